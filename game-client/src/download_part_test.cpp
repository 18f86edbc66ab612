/*
 * Runs download_part against scripted bodies in a temporary folder and checks what it leaves
 * behind: the staged files, the offsets it asked for, the net byte count and the error. A fixture
 * run turns a list of answers into a fetcher, binds hooks that count into the result, and passes a
 * file digest and early join that have already taken the bytes "head", so that a run also shows
 * whether the part reached both exactly once. Two tests bind their own bodies and hooks instead,
 * because they depend on when reads and control points happen.
 */
#include "game-client/src/download_part.h"

#include <algorithm>
#include <csignal>
#include <deque>
#include <functional>
#include <thread>
#include <optional>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "game-client/src/sha256.h"
#include "game-client/src/fetch_testing.h"
#include "tests/kit/kit.h"

namespace zelvo::game {
namespace {

using testing::sha_of;
using testing::StringBody;

// One scripted answer: an error, or `body` (what the server sends) starting
// at `start`, ending early after `cut` bytes when given.
struct Answer {
    // Takes precedence: with an error set, the other fields are not used.
    std::optional<Error> error;
    std::string body;
    std::uint64_t start = 0;
    std::optional<std::size_t> cut;
};

// Hands out its answers in order and keeps the last one for later requests, so a single scripted
// error covers all of a run's attempts. With an empty list any request fails, which lets a test
// show that none was needed.
class ScriptedFetcher final : public RangeFetcher {
public:
    explicit ScriptedFetcher(std::vector<Answer> answers) : answers_(answers.begin(), answers.end()) {}
    Result<RangeBody> fetch_range(std::string const&, std::uint64_t offset) override {
        // Recorded before the answer is chosen, so requests that fail are in the list too.
        offsets.push_back(offset);
        if (answers_.empty())
            return fail("test", "no answer scripted");
        Answer a = answers_.front();
        if (answers_.size() > 1)
            answers_.pop_front();
        if (a.error)
            return fail(*a.error);
        // The body stops short while its start stays as scripted: a cut of 4 sends "0123" of the
        // ten bytes.
        std::string sent = a.cut ? a.body.substr(0, *a.cut) : a.body;
        return RangeBody{std::make_unique<StringBody>(std::move(sent)), a.start};
    }
    std::vector<std::uint64_t> offsets;

private:
    std::deque<Answer> answers_;
};

constexpr char kContent[] = "0123456789";  // the part: 10 bytes

// Doubles as the reply of a server that ignores a range, since it starts at 0 whatever offset was
// asked for.
Answer whole() { return Answer{std::nullopt, kContent, 0, std::nullopt}; }
// from(3) carries "3456789" and says that it starts at 3.
Answer from(std::uint64_t start) { return Answer{std::nullopt, std::string(kContent).substr(start), start, std::nullopt}; }
Answer error(char const* code) { return Answer{Error{code, "scripted"}, {}, 0, std::nullopt}; }

struct Run {
    Result<void> result;
    std::vector<std::uint64_t> offsets;
    std::int64_t counted = 0;  // net of count_bytes and uncount_bytes
    int verifying = 0;
    std::string file_digest;  // of "head" and then the part, when the part was seen
    std::string joined;       // the early join of "head" and the part, likewise
};

struct Fixture {
    test::TempDir dir;
    std::filesystem::path staging = dir / ".parts";
    // The digest and the length must both describe kContent, or a whole answer would not verify.
    PlannedPart part{"https://downloads.zelvo.test/downloads/p", sha_of(kContent), 10};
    InstallControl control;

    std::filesystem::path part_file() const { return staging / (part.sha256 + ".part"); }
    std::filesystem::path ok_file() const { return staging / (part.sha256 + ".ok"); }

    // Runs on one fixture share its folder, so files planted by the test or left by an earlier run
    // are what the next one starts from.
    Run run(std::vector<Answer> answers, std::uint32_t attempts = 5) {
        // Held here as well as in the options, so that the offsets can be read after the download.
        auto fetcher = std::make_shared<ScriptedFetcher>(std::move(answers));
        InstallOptions options;
        options.backoff = std::chrono::milliseconds(1);
        options.read_buffer = 3;  // raised to 4 KiB; parts here are smaller
        options.attempts = attempts;
        options.fetcher = fetcher;
        Run out{{}, {}, 0, 0};
        PartHooks hooks{
            [&]() -> Result<void> {
                if (control.cancelled.load())
                    return fail("cancelled", "cancelled by the user");
                return {};
            },
            [&](std::uint64_t n) { out.counted += static_cast<std::int64_t>(n); },
            [&](std::uint64_t n) { out.counted -= static_cast<std::int64_t>(n); },
            [&] { ++out.verifying; },
        };
        // The file's digest and join have already taken an earlier part, "head".
        std::string_view const head = "head";
        FileDigest file;
        file.sha.update(head);
        EarlyJoin join(dir / "early.zvjoin");
        // The order matters: the four bytes are written at 0, then marking them verified moves the
        // start of the next part to 4. Without that the part would overwrite "head".
        join.next_part()(head);
        join.part_verified(head.size());
        file.join = &join;
        out.result = download_part(options, part, staging, control, hooks, &file);
        out.offsets = fetcher->offsets;
        // When the part's bytes were not seen, both strings stay empty and the join is not taken,
        // so its destructor removes the temporary.
        if (file.whole) {
            out.file_digest = file.sha.hex();
            if (auto joined = join.take(dir / "joined")) {
                EXPECT_FALSE(joined->close());
                out.joined = test::read_file(dir / "joined");
            }
        }
        return out;
    }
};

TEST(DownloadPart, FetchesResumesAndRecovers) {
    // The first answer sends "0123" and ends, so the retry has to ask from 4.
    Answer cut_after_4 = whole();
    cut_after_4.cut = 4;
    Answer wrong_start = from(5);
    std::string bad = kContent;
    // The length stays right, so only the digest can reject this part; the retry must then drop
    // all ten bytes instead of resuming after them.
    bad[0] = 'X';
    struct Case {
        char const* name;
        std::optional<std::string> part_before;
        std::vector<Answer> answers;
        std::vector<std::uint64_t> offsets;
        // Bytes found on disk are not counted when resumed, but are taken off when thrown away.
        // Rewriting over "012" gives 10 − 3 = 7, a mismatch gives 10 − 10 + 10 = 10, and dropping
        // a 12-byte partial gives 10 − 12 = −2.
        std::int64_t counted;
    } const cases[] = {
        {"fresh part", std::nullopt, {whole()}, {0}, 10},
        {"resume from the partial file", "012", {from(3)}, {3}, 7},
        {"200 to a range request rewrites from 0", "012", {whole()}, {3}, 7},
        {"416 asks again without a range", "012", {error("range"), whole()}, {3, 0}, 7},
        {"wrong start is a server failure, retried", "012", {wrong_start, from(3)}, {3, 3}, 7},
        {"cut body resumes where it ended", std::nullopt, {cut_after_4, from(4)}, {0, 4}, 10},
        {"network and server failures are retried", std::nullopt, {error("network"), error("server"), whole()}, {0, 0, 0}, 10},
        {"mismatch starts again from 0", std::nullopt, {Answer{std::nullopt, bad, 0, std::nullopt}, whole()}, {0, 0}, 10},
        {"partial longer than the part is dropped", "0123456789AB", {whole()}, {0}, -2},
        {"complete partial is verified without a request", kContent, {}, {}, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // No value means no ".part" at all, which is different from an empty one.
        if (c.part_before)
            test::write_file(f.part_file(), *c.part_before);
        auto run = f.run(c.answers);
        ASSERT_TRUE(run.result) << run.result.error().message;
        EXPECT_EQ(run.offsets, c.offsets);
        EXPECT_EQ(run.counted, c.counted);
        EXPECT_EQ(test::read_file(f.ok_file()), kContent);
        EXPECT_FALSE(std::filesystem::exists(f.part_file()));
        // Resumed, rewritten or retried, the file's digest and join take the part's bytes once.
        EXPECT_EQ(run.file_digest, sha_of(std::string("head") + kContent));
        EXPECT_EQ(run.joined, std::string("head") + kContent);
    }
}

// Many reads fill each hashing block; a cut inside a block resumes from the
// ".part", whose bytes are read back in whole blocks.
TEST(DownloadPart, LargePartReachesTheDigestsAndJoinWhole) {
    // 2 MiB + 512 KiB + 100 is no multiple of 4 KiB or of 1 MiB, so the part ends inside a read.
    std::string big(2 * 1024 * 1024 + 512 * 1024 + 100, '\0');
    // The low byte of i × 7 repeats every 256 bytes, and i / 4099 shifts it by one every 4099, so
    // blocks swapped or written at the wrong place show up in the digest.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7 + i / 4099) & 0xff);
    // This is 1,053,576 bytes: past the first MiB and off a 4 KiB boundary, since 5000 = 4096 +
    // 904.
    std::size_t const cut_at = 1024 * 1024 + 5000;
    Fixture f;
    f.part = PlannedPart{"https://downloads.zelvo.test/downloads/big", sha_of(big), big.size()};
    auto run = f.run({Answer{std::nullopt, big, 0, cut_at}, Answer{std::nullopt, big.substr(cut_at), cut_at, std::nullopt}});
    ASSERT_TRUE(run.result) << run.result.error().message;
    EXPECT_EQ(run.offsets, (std::vector<std::uint64_t>{0, cut_at}));
    // The bytes of the first attempt are read back for the digests after the cut, but must not be
    // counted a second time.
    EXPECT_EQ(run.counted, static_cast<std::int64_t>(big.size()));
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of content.
    EXPECT_TRUE(test::read_file(f.ok_file()) == big);
    EXPECT_EQ(run.file_digest, sha_of("head" + big));
    EXPECT_TRUE(run.joined == "head" + big);
}

#ifndef _WIN32
// A write that fails ends the part with "write part" at once, not retried:
// the ".part" keeps and the count holds exactly what reached the disk.
TEST(DownloadPart, FailedWriteEndsThePartWithWhatWasWritten) {
    std::string big(3 * 1024 * 1024, 'w');
    std::uint64_t const limit = 1024 * 1024 + 1000;  // inside a read and a block
    Fixture f;
    f.part = PlannedPart{"https://downloads.zelvo.test/downloads/big", sha_of(big), big.size()};
    std::filesystem::create_directories(f.staging);
    // Writes past `limit` fail with EFBIG while the limit holds.
    auto const old_handler = std::signal(SIGXFSZ, SIG_IGN);
    // The limit holds for the whole process, so the early join's file is under it too. A failed
    // write there only sets the join's own flag and cannot be the error reported.
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit lowered = old_limit;
    // Only the soft limit goes down, which lets an unprivileged process raise it again afterwards.
    lowered.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
    auto run = f.run({Answer{std::nullopt, big, 0, std::nullopt}});
    // Put back before the checks, which may leave the test early. The limit goes first and the
    // signal handler second, so no write can meet the lowered limit while SIGXFSZ has its default
    // action, which ends the process.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error().code, "io");
    EXPECT_EQ(run.result.error().message, "write part: " + std::error_code(EFBIG, std::system_category()).message());
    EXPECT_EQ(run.offsets.size(), 1u);
    // A write that crosses the limit stores the bytes up to it and the next one fails, so the file
    // ends at exactly 1,049,576 bytes and the count must agree.
    EXPECT_EQ(std::filesystem::file_size(f.part_file()), limit);
    EXPECT_EQ(run.counted, static_cast<std::int64_t>(limit));
    EXPECT_FALSE(std::filesystem::exists(f.ok_file()));
}
#endif

TEST(DownloadPart, EndsWithTheRightError) {
    std::string bad = kContent;
    bad[9] = 'X';
    // Sends three bytes from 0 each time. The second attempt asks from 3, is given a body from 0,
    // rewrites the part and ends at 3 again, so the message says 3 and not 6.
    Answer cut = whole();
    cut.cut = 3;
    struct Case {
        char const* name;
        std::vector<Answer> answers;
        std::uint32_t attempts;
        // A retried failure uses up the attempts, five of five for "server", while the 404 stops
        // after one.
        std::size_t requests;
        char const* code;
        char const* message;  // empty: not compared
    } const cases[] = {
        {"server failure every time", {error("server")}, 5, 5, "server", "scripted"},
        {"404 is not retried", {error("http-status")}, 5, 1, "http-status", "scripted"},
        {"mismatch every time", {Answer{std::nullopt, bad, 0, std::nullopt}}, 5, 5, "mismatch", ""},
        {"cut on the last attempt", {cut}, 2, 2, "network",
         "https://downloads.zelvo.test/downloads/p: the connection ended at 3 of 10 bytes"},
        {"no attempts", {whole()}, 0, 0, "network", "no attempt was made"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto run = f.run(c.answers, c.attempts);
        ASSERT_FALSE(run.result);
        EXPECT_EQ(run.result.error().code, c.code);
        if (*c.message) {
            EXPECT_EQ(run.result.error().message, c.message);
        }
        EXPECT_EQ(run.offsets.size(), c.requests);
        EXPECT_FALSE(std::filesystem::exists(f.ok_file()));
    }
}

TEST(DownloadPart, MismatchMessageAndEmptiedPart) {
    Fixture f;
    std::string bad = kContent;
    bad[9] = 'X';
    // With a single attempt nothing refills the part after the mismatch, so its emptied state can
    // be seen: ten bytes counted, ten taken back.
    auto run = f.run({Answer{std::nullopt, bad, 0, std::nullopt}}, 1);
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error().message,
              "sha256 of " + f.part.url + " is " + sha_of(bad) + ", the manifest says " + f.part.sha256);
    EXPECT_EQ(test::read_file(f.part_file()), "");
    EXPECT_EQ(run.counted, 0);
}

TEST(DownloadPart, VerifiedPartOnDiskShortcutsOnlyWithTheRightLength) {
    Fixture f;
    test::write_file(f.ok_file(), kContent);
    // The scripted answer must stay unused: a ".ok" of the planned ten bytes ends the run with no
    // request and no verifying step.
    auto run = f.run({whole()});
    ASSERT_TRUE(run.result);
    EXPECT_TRUE(run.offsets.empty());
    EXPECT_EQ(run.verifying, 0);
    EXPECT_EQ(run.file_digest, "") << "a part not seen leaves the file's digest unusable";

    // Five bytes against the planned ten: the file is not accepted, and the part is fetched from 0
    // to replace it.
    test::write_file(f.ok_file(), "short");
    run = f.run({whole()});
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.offsets, std::vector<std::uint64_t>{0});
    EXPECT_EQ(test::read_file(f.ok_file()), kContent);
}

TEST(DownloadPart, EmptyPartIsStagedWithoutARequest) {
    Fixture f;
    // Zero bytes with the digest of no bytes. The fetcher below has no answers, so a request would
    // fail the run.
    f.part = PlannedPart{"https://downloads.zelvo.test/downloads/empty", sha_of(""), 0};
    auto run = f.run({});
    ASSERT_TRUE(run.result) << run.result.error().message;
    EXPECT_TRUE(run.offsets.empty());
    EXPECT_TRUE(std::filesystem::exists(f.ok_file()));
}

TEST(DownloadPart, CancelIsNotRetried) {
    Fixture f;
    // Set before the run, so the hook fails at the first control point; its error must come back
    // unchanged.
    f.control.cancelled = true;
    auto run = f.run({whole()});
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error(), (Error{"cancelled", "cancelled by the user"}));
    EXPECT_TRUE(run.offsets.empty());
}

// A control point that holds the part (the user's pause) tells the body, so
// that its time limit leaves the pause out.
TEST(DownloadPart, TimeHeldAtAControlPointIsAPauseForTheBody) {
    using namespace std::chrono_literals;
    // Adds up the pauses it is told of. At most four bytes a read give 4, 4 and 2, so there are
    // control points between reads at which to hold the part.
    class PauseCountingBody final : public BodyReader {
    public:
        explicit PauseCountingBody(std::chrono::steady_clock::duration& paused) : paused_(paused) {}
        Result<std::size_t> read(std::span<char> buffer) override {
            std::size_t const n = std::min<std::size_t>({buffer.size(), 4, rest_.size()});
            std::copy_n(rest_.data(), n, buffer.data());
            rest_.remove_prefix(n);
            return n;
        }
        void paused_for(std::chrono::steady_clock::duration pause) override { paused_ += pause; }

    private:
        std::string_view rest_ = kContent;
        // Refers to the fetcher's total, because the body itself is handed over to download_part
        // and the test cannot ask it afterwards.
        std::chrono::steady_clock::duration& paused_;
    };
    class OneBody final : public RangeFetcher {
    public:
        std::chrono::steady_clock::duration paused{};
        Result<RangeBody> fetch_range(std::string const&, std::uint64_t) override {
            return RangeBody{std::make_unique<PauseCountingBody>(paused), 0};
        }
    };

    Fixture f;
    auto fetcher = std::make_shared<OneBody>();
    InstallOptions options;
    options.attempts = 1;
    options.fetcher = fetcher;
    int controls = 0;
    PartHooks hooks{
        [&]() -> Result<void> {
            // By the third call four bytes have been read, so there is an open body to be told of
            // the pause.
            if (++controls == 3)  // the attempt's, then one before each read
                std::this_thread::sleep_for(200ms);
            return {};
        },
        [](std::uint64_t) {}, [](std::uint64_t) {}, [] {},
    };
    ASSERT_TRUE(download_part(options, f.part, f.staging, f.control, hooks));
    EXPECT_GE(fetcher->paused, 200ms);
    // Loose, since a busy machine may sleep longer than asked, yet a total far above the one hold
    // still fails.
    EXPECT_LT(fetcher->paused, 2s);
}

// On a slow link the bytes in hand reach the ".part" and the progress long
// before a block fills.
TEST(DownloadPart, ASlowBodyIsCountedAndWrittenAsItComes) {
    using namespace std::chrono_literals;
    Fixture f;
    std::uint64_t counted = 0;
    std::uint64_t counted_before_last = 0;
    std::uint64_t on_disk_before_last = 0;
    class SlowBody final : public BodyReader {
    public:
        explicit SlowBody(std::function<void()> before_last) : before_last_(std::move(before_last)) {}
        Result<std::size_t> read(std::span<char> buffer) override {
            if (rest_.size() <= 2)
                before_last_();
            // The first read answers at once and later ones wait 150 ms each, so ten bytes in five
            // reads take four waits, 600 ms.
            if (reads_++ > 0)
                std::this_thread::sleep_for(150ms);
            std::size_t const n = std::min<std::size_t>({buffer.size(), 2, rest_.size()});
            std::copy_n(rest_.data(), n, buffer.data());
            rest_.remove_prefix(n);
            return n;
        }

    private:
        std::string_view rest_ = kContent;
        int reads_ = 0;
        std::function<void()> before_last_;
    };
    class OneBody final : public RangeFetcher {
    public:
        explicit OneBody(std::function<void()> before_last) : before_last_(std::move(before_last)) {}
        Result<RangeBody> fetch_range(std::string const&, std::uint64_t) override {
            return RangeBody{std::make_unique<SlowBody>(before_last_), 0};
        }

    private:
        std::function<void()> before_last_;
    };

    InstallOptions options;
    options.attempts = 1;
    // Runs inside the body's read, while the download is still going, so it sees what has been
    // counted and written by then.
    options.fetcher = std::make_shared<OneBody>([&] {
        counted_before_last = counted;
        std::error_code ec;
        // The error code form keeps a ".part" that does not exist yet from throwing; it is taken
        // as 0 bytes and fails the check below.
        auto const length = std::filesystem::file_size(f.part_file(), ec);
        on_disk_before_last = ec ? 0 : length;
    });
    PartHooks hooks{
        [] -> Result<void> { return {}; },
        [&](std::uint64_t n) { counted += n; },
        [&](std::uint64_t n) { counted -= n; },
        [] {},
    };
    ASSERT_TRUE(download_part(options, f.part, f.staging, f.control, hooks));
    EXPECT_EQ(counted, 10u);
    // How much has arrived by then depends on timing, so these two ask for more than nothing, not
    // for a fixed number.
    EXPECT_GT(counted_before_last, 0u);
    EXPECT_GT(on_disk_before_last, 0u);
}

// With 800 ms, attempt 4 waits 800 × 2^3 = 6400 and attempt 5 waits 800 × 2^4 = 12800. The
// exponent stops at 4, so attempt 9 waits no longer than attempt 5.
TEST(DownloadPart, BackoffDoublesAndStopsGrowing) {
    using ms = std::chrono::milliseconds;
    EXPECT_EQ(backoff_before(ms(800), 1), ms(800));
    EXPECT_EQ(backoff_before(ms(800), 4), ms(6400));
    EXPECT_EQ(backoff_before(ms(800), 5), ms(12800));
    EXPECT_EQ(backoff_before(ms(800), 9), ms(12800));
}

}  // namespace
}  // namespace zelvo::game
