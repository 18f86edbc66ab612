/*
 * Runs whole installs against an in-memory server and a temporary folder, then checks the placed
 * files, the staging folder, the record, the requests made and the progress reports. A fixture
 * builds the manifest and the server's content together, so their sizes and digests agree unless a
 * test changes one on purpose. Calling install again on the same fixture acts as a later run,
 * because folder, server and control are kept while the reports start afresh. The last tests drive
 * the record writer and the progress tracker directly, with real waits or a hand-set clock.
 */
#include "game-client/src/install_engine.h"

#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "game-client/src/progress_tracker.h"
#include "game-client/src/sha256.h"
#include "game-client/src/fetch_testing.h"
#include "tests/kit/kit.h"

namespace zelvo::game {
namespace {

using testing::sha_of;
using testing::StringBody;

namespace fs = std::filesystem;

// Serves files by address, with ranges, and records every request.
class FakeServer final : public RangeFetcher {
public:
    std::map<std::string, std::string> files;
    // Holds address and start offset, so a test can tell a resumed download from a fresh one.
    std::vector<std::pair<std::string, std::uint64_t>> requests;
    std::function<void(std::string const&)> on_fetch;

    Result<RangeBody> fetch_range(std::string const& address, std::uint64_t offset) override {
        // Recorded before the hook and the lookup, so requests that end in a 404 count too.
        requests.emplace_back(address, offset);
        if (on_fetch)
            on_fetch(address);
        auto it = files.find(address);
        if (it == files.end())
            return fail("http-status", address + ": HTTP 404");
        // The offset must not exceed the content's length, or substr throws. An offset equal to
        // the length gives an empty body.
        return RangeBody{std::make_unique<StringBody>(it->second.substr(offset)), offset};
    }
};

constexpr char kBase[] = "https://downloads.zelvo.test/downloads/battle/";

struct Content {
    std::string path;
    std::vector<std::string> parts;  // one entry: a file given by url
};

struct Fixture {
    test::TempDir dir;
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    std::shared_ptr<InstallControl> control = new_install_control();
    url::Url manifest_url = *url::parse(std::string(kBase) + "manifest.json");
    Manifest manifest;
    std::vector<GameProgress> reports;
    // Numbers single files and parts from one counter across all packs, so the third single file
    // added to a new fixture is served as f2.
    int next_part = 0;

    Fixture() {
        manifest.schema = 1;
        manifest.product = kProduct;
        manifest.version = "1.0";
        manifest.executable.windows = "bin/game.exe";
    }

    // Enters a file in the manifest and its bytes on the server. One piece becomes a file with a
    // url; any other number becomes a parts list, where each part has its own digest next to the
    // digest of the whole. Calling it again for a pack adds to that pack, and an empty requires_
    // leaves earlier requirements alone.
    void add(std::string const& pack, Content const& c, std::vector<std::string> requires_ = {}) {
        auto& p = manifest.packs[pack];
        if (!requires_.empty())
            p.requires_ = requires_;
        FileEntry f;
        f.path = c.path;
        std::string whole;
        for (auto const& bytes : c.parts)
            whole += bytes;
        f.size = whole.size();
        f.sha256 = sha_of(whole);
        if (c.parts.size() == 1) {
            std::string const name = "f" + std::to_string(next_part++);
            f.url = name;
            server->files[kBase + name] = whole;
        } else {
            f.parts.emplace();
            for (auto const& bytes : c.parts) {
                std::string const name = "p" + std::to_string(next_part++);
                f.parts->push_back(PartEntry{name, bytes.size(), sha_of(bytes)});
                server->files[kBase + name] = bytes;
            }
        }
        p.files.push_back(f);
    }

    InstallOptions options() {
        InstallOptions o;
        // Short backoff and two attempts keep the tests that fail on purpose quick.
        o.backoff = std::chrono::milliseconds(1);
        o.attempts = 2;
        o.fetcher = server;
        o.control = control;
        o.game_folder = dir.path();
        o.policy = UrlPolicy{{"zelvo.test"}, {"/downloads/"}, false};
        return o;
    }

    Result<Record> install(std::string_view pack) {
        // Cleared on each run, so front and back of reports belong to the latest install.
        reports.clear();
        return install_packs(options(), manifest, manifest_url, pack,
                             [this](GameProgress const& p) { reports.push_back(p); });
    }

    std::string client(std::string const& path) const { return test::read_file(dir / "client" / path); }
};

// The four files hold 7, 0, 10 and 2 bytes, 19 in all, which is the total the progress checks
// expect. They cover a plain file, an empty one, a joined one and one in a pack that requires
// another.
void add_game(Fixture& f) {
    f.add("base", {"bin/game.exe", {"MZ-game"}});
    f.add("base", {"data/empty.bin", {""}});
    f.add("base", {"data/big.pak", {"aaaa", "bbbb", "cc"}});
    f.add("hd", {"data/hd.pak", {"HD"}}, {"base"});
}

TEST(InstallEngine, InstallsPacksAndTheirRequirements) {
    Fixture f;
    add_game(f);
    auto record = f.install("hd");
    ASSERT_TRUE(record) << record.error().message;

    EXPECT_EQ(f.client("bin/game.exe"), "MZ-game");
    EXPECT_EQ(f.client("data/big.pak"), "aaaabbbbcc");
    EXPECT_EQ(f.client("data/hd.pak"), "HD");
    EXPECT_TRUE(fs::is_regular_file(f.dir / "client/data/empty.bin"));
    EXPECT_FALSE(fs::exists(f.dir / "client/data/big.pak.zvjoin"));
    // Empty staging shows that verified parts and the early joined file were all moved out or
    // removed.
    EXPECT_TRUE(fs::is_empty(f.dir / ".parts"));

    EXPECT_EQ(record->packs, (std::vector<std::string>{"base", "hd"}));
    EXPECT_EQ(record->executable, "bin/game.exe");
    EXPECT_EQ(record->files.size(), 4u);
    EXPECT_EQ(record->files.at("data/big.pak"), (RecFile{10, sha_of("aaaabbbbcc")}));
    // Reads the file back, so the record on disk is compared with the one returned.
    EXPECT_EQ(read_record(f.dir.path()), *record);

    ASSERT_GE(f.reports.size(), 2u);
    auto const& first = f.reports.front();
    EXPECT_EQ(first.state, "running");
    EXPECT_EQ(first.total, 19u);
    EXPECT_EQ(first.files_total, 4u);
    EXPECT_EQ(first.pack, "hd");
    auto const& last = f.reports.back();
    EXPECT_EQ(last.state, "done");
    EXPECT_EQ(last.bytes, 19u);
    EXPECT_EQ(last.files_done, 4u);
    EXPECT_EQ(last.file, "");
    EXPECT_EQ(last.mbps, 0);
    // files_done is set to i before a file and to i + 1 after it, so it must not fall from one
    // report to the next.
    for (std::size_t i = 1; i < f.reports.size(); ++i)
        EXPECT_GE(f.reports[i].files_done, f.reports[i - 1].files_done);
}

TEST(InstallEngine, SecondPackKeepsTheFirstAndFetchesNothingTwice) {
    Fixture f;
    add_game(f);
    f.add("extra", {"data/extra.pak", {"EX"}}, {"base"});
    ASSERT_TRUE(f.install("hd"));
    f.server->requests.clear();

    auto record = f.install("extra");
    ASSERT_TRUE(record) << record.error().message;
    EXPECT_EQ(record->packs, (std::vector<std::string>{"base", "hd", "extra"}));
    ASSERT_EQ(f.server->requests.size(), 1u);  // only extra.pak

    f.server->requests.clear();
    ASSERT_TRUE(f.install("hd"));
    // With everything in place the plan is empty, so the loop is skipped and just the first and
    // the last report remain.
    EXPECT_TRUE(f.server->requests.empty());
    ASSERT_EQ(f.reports.size(), 2u);
    EXPECT_EQ(f.reports[0].state, "running");
    EXPECT_EQ(f.reports[1].state, "done");
    EXPECT_EQ(f.reports[1].files_total, 0u);
}

TEST(InstallEngine, AnotherVersionEmptiesPacksButReusesFiles) {
    Fixture f;
    add_game(f);
    ASSERT_TRUE(f.install("hd"));
    f.manifest.version = "2.0";
    // With hd gone from the manifest, its file entry can survive only by being carried over from
    // the old record.
    f.manifest.packs.erase("hd");
    f.server->requests.clear();
    auto record = f.install("base");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->version, "2.0");
    EXPECT_EQ(record->packs, std::vector<std::string>{"base"});
    EXPECT_TRUE(record->files.contains("data/hd.pak"));  // entries are never removed
    EXPECT_TRUE(f.server->requests.empty());
}

TEST(InstallEngine, ResumedInstallShowsTheBytesOnDisk) {
    Fixture f;
    f.add("base", {"a.pak", {"0123456789"}});
    // Leaves four of the ten bytes as an unfinished part, named by the digest of the full content.
    // The install must count those 4 bytes in its first report and ask the server for the rest
    // from offset 4.
    test::write_file(f.dir / ".parts" / (sha_of("0123456789") + ".part"), "0123");
    ASSERT_TRUE(f.install("base"));
    EXPECT_EQ(f.reports.front().bytes, 4u);
    ASSERT_EQ(f.server->requests.size(), 1u);
    EXPECT_EQ(f.server->requests[0].second, 4u);
    EXPECT_EQ(f.client("a.pak"), "0123456789");
}

TEST(InstallEngine, JoinedMismatchIsFinalAndLeavesTheParts) {
    Fixture f;
    f.add("base", {"big.pak", {"aaaa", "bbbb", "cc"}});
    // Each part still matches its own digest; only the digest of the whole is wrong, so the
    // failure can come from the join alone.
    f.manifest.packs["base"].files[0].sha256 = sha_of("something else");
    auto record = f.install("base");
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error().code, "mismatch");
    EXPECT_EQ(record.error().message,
              "big.pak: joined sha256 is " + sha_of("aaaabbbbcc") + ", the manifest says " + sha_of("something else"));
    EXPECT_EQ(f.reports.back().state, "error");
    EXPECT_EQ(f.reports.back().code, "mismatch");
    // The rejected join stays under its temporary name, and the three parts stay in staging.
    EXPECT_TRUE(fs::exists(f.dir / "client/big.pak.zvjoin"));
    EXPECT_EQ(std::distance(fs::directory_iterator(f.dir / ".parts"), fs::directory_iterator()), 3);
    // One request for each part, although two attempts are allowed: a wrong joined digest does not
    // start the download over.
    EXPECT_EQ(f.server->requests.size(), 3u);
}

TEST(InstallEngine, JoinedFilesAreCheckedWhateverWasOnDisk) {
    // Parts fetched here are hashed as they arrive; a part left verified by an
    // earlier run is read again at the join. Both must check the whole file.
    struct Case {
        char const* name;
        std::map<std::string, std::string> staged;  // file name under .parts -> content
    } const cases[] = {
        {"every part fetched", {}},
        {"middle part verified earlier", {{sha_of("bbbb") + ".ok", "bbbb"}}},
        {"first part resumed", {{sha_of("aaaa") + ".part", "aa"}}},
        {"last part complete but unverified", {{sha_of("cc") + ".part", "cc"}}},
    };
    for (auto const& c : cases) {
        // Each staging state runs with the right digest and with a wrong one. The second run shows
        // that the check really takes place, since a skipped check would pass the first run as
        // well.
        for (bool const right : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (right ? "" : ", wrong file digest"));
            Fixture f;
            f.add("base", {"big.pak", {"aaaa", "bbbb", "cc"}});
            // Same length as the real content and different only in the last byte, so a size check
            // could not catch it.
            if (!right)
                f.manifest.packs["base"].files[0].sha256 = sha_of("aaaabbbbcX");
            for (auto const& [name, bytes] : c.staged)
                test::write_file(f.dir / ".parts" / name, bytes);
            auto record = f.install("base");
            if (right) {
                ASSERT_TRUE(record) << record.error().message;
                EXPECT_EQ(f.client("big.pak"), "aaaabbbbcc");
                EXPECT_FALSE(fs::exists(f.dir / "client/big.pak.zvjoin"));
            } else {
                ASSERT_FALSE(record);
                EXPECT_EQ(record.error().message, "big.pak: joined sha256 is " + sha_of("aaaabbbbcc") +
                                                      ", the manifest says " + sha_of("aaaabbbbcX"));
            }
        }
    }
}

TEST(InstallEngine, CancelIsReportedAsCancelled) {
    Fixture f;
    add_game(f);
    // Set before the run starts, so the first control point ends it. The last report then has the
    // state cancelled, not error.
    f.control->cancelled = true;
    auto record = f.install("base");
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error(), (Error{"cancelled", "cancelled by the user"}));
    EXPECT_EQ(f.reports.back().state, "cancelled");
    EXPECT_EQ(f.reports.back().code, "cancelled");
}

TEST(InstallEngine, FailuresBeforeTheFirstReportAndOfTheRecordAreNotReported) {
    Fixture f;
    add_game(f);
    // Marks the required build as not ready. The run must stop before its first report and before
    // it creates the client folder.
    f.manifest.packs["hd"].planned = true;
    auto planned = f.install("hd");
    ASSERT_FALSE(planned);
    EXPECT_EQ(planned.error(), (Error{"pack-planned", "pack hd is not built yet"}));
    EXPECT_TRUE(f.reports.empty());
    EXPECT_FALSE(fs::exists(f.dir / "client"));

    auto unknown = f.install("nope");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().code, "pack-unknown");

    // A folder in the way of the record's temporary makes every write fail.
    fs::create_directories(f.dir / "installed.json.tmp");
    auto record = f.install("base");
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error().code, "io");
    EXPECT_TRUE(record.error().message.starts_with("write record: "));
    // The first placed file triggers a write at once, and its failure is returned without a
    // report, so the last report is still one from the running download.
    EXPECT_NE(f.reports.back().state, "error");
}

// The record write after b falls inside the throttle interval of a's, so
// only the early return can write it.
TEST(InstallEngine, StoppedRunKeepsTheFilesItPlacedInTheRecord) {
    using Requests = decltype(FakeServer::requests);
    // The third single file added to a new fixture, here c.txt, gets the name f2.
    std::string const c_address = std::string(kBase) + "f2";
    struct Case {
        char const* name;
        std::function<void(Fixture&)> break_c;
        char const* code;
    };
    Case const cases[] = {
        {"c answers 404", [&](Fixture& f) { f.server->files.erase(c_address); }, "http-status"},
        {"cancelled while c is fetched",
         [&](Fixture& f) {
             // The flag is set while the request for c is being served, after a and b are already
             // placed.
             f.server->on_fetch = [&f, &c_address](std::string const& address) {
                 if (address == c_address)
                     f.control->cancelled = true;
             };
         },
         "cancelled"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.add("base", {"a.txt", {"A"}});
        f.add("base", {"b.txt", {"B"}});
        f.add("base", {"c.txt", {"C"}});
        c.break_c(f);
        auto run = f.install("base");
        ASSERT_FALSE(run);
        EXPECT_EQ(run.error().code, c.code);
        EXPECT_EQ(f.client("b.txt"), "B");
        // Read from disk because the failed run returns no record. The entry for a comes from the
        // immediate first write, the one for b from the flush on stopping.
        auto record = read_record(f.dir.path());
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->files.contains("a.txt"));
        EXPECT_TRUE(record->files.contains("b.txt"));
        EXPECT_FALSE(record->files.contains("c.txt"));

        // The next run fetches only c.
        f.server->on_fetch = nullptr;
        // The control is shared by all runs of the fixture, so the flag would cancel the next run
        // too.
        f.control->cancelled = false;
        f.server->files[c_address] = "C";
        f.server->requests.clear();
        ASSERT_TRUE(f.install("base"));
        EXPECT_EQ(f.server->requests, (Requests{{c_address, 0}}));
    }
}

TEST(InstallEngine, SharedContentIsFetchedOnceAndPlacedTwice) {
    Fixture f;
    f.add("base", {"a/copy1.bin", {"same"}});
    f.add("base", {"b/copy2.bin", {"same"}});
    auto record = f.install("base");
    ASSERT_TRUE(record) << record.error().message;
    EXPECT_EQ(f.client("a/copy1.bin"), "same");
    EXPECT_EQ(f.client("b/copy2.bin"), "same");
    // Both files have the same digest and so the same staged part: the first placing copies it and
    // the second moves it, with one download for the two.
    EXPECT_EQ(f.server->requests.size(), 1u);
}

TEST(RecordWriter, SpacesOutWritesAfterPlacedFilesButNeverTheLast) {
    test::TempDir dir;
    RecordWriter writer(dir.path());
    Record record;
    record.version = "1";
    for (int i = 0; i < 50; ++i) {
        record.files["f" + std::to_string(i)] = RecFile{1, std::string(64, 'a')};
        ASSERT_TRUE(writer.file_placed(record));
    }
    // Fifty writes would need 49 gaps of 250 ms, over 12 seconds, which this loop does not take.
    // The lower bound holds because the first write is never deferred.
    EXPECT_LT(writer.writes(), 50);
    EXPECT_GE(writer.writes(), 1);

    // A deferred write is made up once the interval has passed.
    std::this_thread::sleep_for(RecordWriter::kMinInterval + std::chrono::milliseconds(20));
    writer.catch_up(record);
    EXPECT_EQ(read_record(dir.path())->files.size(), 50u);

    record.files["last"] = RecFile{1, std::string(64, 'b')};
    // Comes right after the write above and so inside the interval, which write does not look at.
    ASSERT_TRUE(writer.write(record));
    EXPECT_EQ(read_record(dir.path())->files.size(), 51u);
}

TEST(ProgressTracker, ReportsAtMostEvery200msWithTheWindowRate) {
    using namespace std::chrono_literals;
    // The tracker reads this variable through the lambda, so the test moves time by setting it and
    // needs no sleeping.
    ProgressTracker::Clock::time_point now{};
    std::vector<GameProgress> reports;
    ProgressTracker tracker([&](GameProgress const& p) { reports.push_back(p); }, GameProgress{}, 100,
                            [&] { return now; });
    struct Step {
        std::chrono::milliseconds at;
        std::uint64_t bytes;
        bool reported;
        double mbps;
    } const steps[] = {
        {0ms, 1048576, true, 0},             // first chunk: at once, one sample
        {100ms, 1048576, false, 0},          // too soon
        {200ms, 1048576, true, 10},          // 2 MiB over 0.2 s
        {4200ms, 1048576, true, 1.0 / 4.0},  // the 0 ms and 100 ms samples left the window
    };
    // The first sample only marks where the window starts: at 200 ms the two later chunks give 2
    // MiB over 0.2 s, a rate of 10. At 4200 ms only the 200 ms sample is left before the new one,
    // so 1 MiB over 4 s gives 0.25.
    for (auto const& s : steps) {
        SCOPED_TRACE(s.at.count());
        now = ProgressTracker::Clock::time_point{} + s.at;
        std::size_t const before = reports.size();
        tracker.count_bytes(s.bytes);
        ASSERT_EQ(reports.size(), before + (s.reported ? 1 : 0));
        if (s.reported) {
            EXPECT_EQ(reports.back().state, "running");
            EXPECT_DOUBLE_EQ(reports.back().mbps, s.mbps);
        }
    }
    // The 100 bytes given at construction count in the total but not in the rate.
    EXPECT_EQ(reports.back().bytes, 100u + 4 * 1048576);
    // Takes back 1 GiB, far more than was counted; the count stops at 0 instead of wrapping
    // around.
    tracker.uncount_bytes(1u << 30);
    EXPECT_EQ(tracker.bytes_done(), 0u);
}

TEST(ProgressTracker, PauseReportsOnceAndResumeRestartsTheRate) {
    std::vector<std::string> states;
    GameProgress start;
    // A rate other than zero at the start, so the zeros expected below show that pausing resets
    // it.
    start.mbps = 5;
    ProgressTracker tracker([&](GameProgress const& p) { states.push_back(p.state + ":" + std::to_string(p.mbps)); },
                            start, 0);
    InstallControl control;
    control.paused = true;
    std::thread resume([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        control.paused = false;
    });
    // Blocks until the other thread clears the flag, and must report paused once however often it
    // looks.
    auto r = check_control(control, tracker);
    resume.join();
    ASSERT_TRUE(r);
    EXPECT_EQ(states, (std::vector<std::string>{"paused:0.000000", "running:0.000000"}));

    // Nothing clears paused this time, so the call returns only because cancelling is noticed
    // during a pause.
    control.paused = true;
    control.cancelled = true;
    EXPECT_EQ(check_control(control, tracker).error().code, "cancelled");
}

}  // namespace
}  // namespace zelvo::game
