#include "game-client/src/download_part.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "game-client/src/game_error.h"
#include "game-client/src/hash_pipe.h"
#include "game-client/src/sha256.h"
#include "game-client/src/staged_file.h"

namespace zelvo::game {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool is_retried(std::string_view code) { return code == "network" || code == "server" || code == "mismatch"; }

std::chrono::milliseconds backoff_before(std::chrono::milliseconds backoff, std::uint32_t attempt) {
    std::uint32_t const exponent = std::min<std::uint32_t>(attempt == 0 ? 0 : attempt - 1, 4);
    return backoff * (1u << exponent);
}

std::size_t pipe_block_size(InstallOptions const& options) {
    return std::max({options.read_buffer, kMinReadBuffer, kHashBuffer});
}

namespace {

constexpr auto kWaitSlice = std::chrono::milliseconds(20);
// On a slow link a block would fill for seconds; progress and the ".part"
// should not wait for it (reports go out every 200 ms).
constexpr auto kHandOnAfter = std::chrono::milliseconds(100);

std::unexpected<Error> file_error(std::string_view step, std::error_code ec) {
    return std::unexpected(io_install_error(step, ec));
}

std::unexpected<Error> cancelled() { return fail("cancelled", "cancelled by the user"); }

std::uint64_t length_or_zero(fs::path const& path) {
    std::error_code ec;
    auto const length = fs::file_size(path, ec);
    return ec ? 0 : length;
}

// Writes the fetched bytes to the ".part" on a sink of the pipe, so the body
// is read while the last block goes to the disk. Bytes of the stream before
// `from` are already in the file (read back); with no `from` nothing is written.
struct PartWriter {
    StagedFile file;
    std::optional<std::uint64_t> from;
    std::uint64_t seen = 0;  // the sink's own
    std::atomic<std::uint64_t> written = 0;
    std::atomic<bool> failed = false;
    std::error_code error;  // set before `failed`

    void take(std::span<char const> bytes) {
        std::uint64_t const at = seen;
        seen += bytes.size();
        if (!from || failed.load() || seen <= *from)
            return;
        if (at < *from)
            bytes = bytes.subspan(static_cast<std::size_t>(*from - at));
        if (auto e = file.write_all(bytes)) {
            error = e;
            failed = true;
            return;
        }
        written += bytes.size();
    }

    void reset() {
        file.close();
        from.reset();
        seen = 0;
        written = 0;
        failed = false;
        error = {};
    }
};

class PartDownload {
public:
    PartDownload(InstallOptions const& options, PlannedPart const& part, fs::path const& staging,
                 InstallControl const& control, PartHooks const& hooks, FileDigest* file, HashPipe* pipe)
        : options_(options),
          part_(part),
          control_(control),
          hooks_(hooks),
          file_(file),
          pipe_(pipe),
          ok_path_(staging / (part.sha256 + ".ok")),
          part_path_(staging / (part.sha256 + ".part")) {}

    Result<void> attempt(std::uint32_t n) {
        if (n > 0)
            ZELVO_CHECK(wait(backoff_before(options_.backoff, n)));
        ZELVO_CHECK(hooks_.check_control());

        // Both digests and the early join are fed from the bytes as they are
        // written; the file only takes this part's bytes once the part checks out.
        Sha256 part_sha;
        std::optional<Sha256> file_sha;
        writer_.reset();
        std::vector<HashPipe::Sink> sinks{[this](std::span<char const> bytes) { writer_.take(bytes); }};
        bool const whole = file_ && file_->whole;
        if (whole) {
            file_sha = file_->sha.copy();
            sinks.push_back(digests_sink(part_sha, *file_sha));
            if (file_->join)
                sinks.push_back(file_->join->next_part());
        } else {
            sinks.push_back(digest_sink(part_sha));
        }
        std::optional<HashPipe> own;
        HashPipe* const pipe = pipe_ ? pipe_ : &own.emplace(kPipeSinks, pipe_block_size(options_));
        pipe->start(std::move(sinks));
        // However the attempt ends, the helpers are done with its digests first.
        struct Drain {
            HashPipe* pipe;
            ~Drain() { pipe->finish(); }
        } const drain{pipe};

        std::error_code ec;
        std::uint64_t resume = fs::file_size(part_path_, ec);
        if (ec)
            resume = 0;
        if (resume > part_.size) {
            hooks_.uncount_bytes(resume);
            StagedFile file;
            if (auto e = file.open(part_path_, StagedFile::Mode::Replace))
                return file_error("restart part", e);
            resume = 0;
        }
        bool const fetch = resume < part_.size;
        if (fetch) {
            ZELVO_CHECK(transfer(resume, *pipe));
        } else if (part_.size == 0 && !fs::exists(part_path_, ec)) {
            // An empty part needs no request, but verification wants a file.
            StagedFile file;
            if (auto e = file.open(part_path_, StagedFile::Mode::Replace))
                return file_error("open part", e);
        }
        hooks_.begin_verifying();
        // Fetched in full by an earlier attempt: reading it back is the check.
        if (!fetch)
            ZELVO_CHECK(read_back(part_.size, *pipe));
        pipe->finish();
        ZELVO_CHECK(verify(part_sha.hex()));
        if (whole) {
            file_->sha = std::move(*file_sha);
            if (file_->join)
                file_->join->part_verified(part_.size);
        }
        return {};
    }

private:
    Result<void> wait(std::chrono::milliseconds pause) {
        // A fixed end: time spent paused inside the wait counts towards it.
        auto const until = Clock::now() + pause;
        for (;;) {
            ZELVO_CHECK(hooks_.check_control());
            auto const now = Clock::now();
            if (now >= until)
                return {};
            std::this_thread::sleep_for(std::min<Clock::duration>(kWaitSlice, until - now));
        }
    }

    // The first `length` bytes already in the ".part", into the digests.
    Result<void> read_back(std::uint64_t length, HashPipe& pipe) {
        StagedFile file;
        if (auto e = file.open(part_path_, StagedFile::Mode::Read))
            return file_error("open for hashing", e);
        while (length > 0) {
            if (control_.cancelled.load())
                return cancelled();
            auto block = pipe.next();
            std::size_t const want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), length));
            std::size_t n = 0;
            if (auto e = file.read(block.first(want), n))
                return file_error("read for hashing", e);
            if (n == 0)
                break;  // shorter than it was: the length check fails the part
            pipe.publish(n);
            length -= n;
        }
        return {};
    }

    Result<void> transfer(std::uint64_t resume, HashPipe& pipe) {
        auto body = options_.fetcher->fetch_range(part_.url, resume);
        if (!body && body.error().code == "range") {
            // The server refused the range: start the part again from nothing.
            hooks_.uncount_bytes(resume);
            resume = 0;
            body = options_.fetcher->fetch_range(part_.url, 0);
        }
        if (!body)
            return fail(std::move(body.error()));

        StagedFile& file = writer_.file;
        if (auto e = file.open(part_path_, StagedFile::Mode::Write))
            return file_error("open part", e);
        if (body->start != resume) {
            if (body->start != 0)
                return fail("server", "server answered from byte " + std::to_string(body->start) + " when asked for " +
                                          std::to_string(resume));
            // The whole part came back; appending would duplicate bytes.
            hooks_.uncount_bytes(resume);
            resume = 0;
        }
        if (auto e = file.truncate(resume))
            return file_error("trim part", e);
        if (auto e = file.seek(resume))
            return file_error("seek part", e);
        writer_.from = resume;

        // Several reads fill one block before it is handed on: fewer hand-offs
        // between the threads.
        std::span<char> block;
        std::size_t used = 0;
        auto block_from = Clock::now();
        std::uint64_t counted = 0;
        auto count_written = [&] {
            std::uint64_t const written = writer_.written.load();
            if (written > counted)
                hooks_.count_bytes(written - counted);
            counted = written;
        };
        // Every byte read is written before the attempt ends, however it
        // ends, and a failed write is the failure that came first.
        auto end = [&](std::optional<Error> error) -> Result<void> {
            if (used > 0)
                pipe.publish(std::exchange(used, 0));
            pipe.finish();
            count_written();
            if (writer_.failed.load()) {
                writer_.file.close();
                // Part of the failed write may have reached the file.
                std::uint64_t const length = length_or_zero(part_path_);
                if (length > *writer_.from + counted)
                    hooks_.count_bytes(length - *writer_.from - counted);
                return file_error("write part", writer_.error);
            }
            if (error) {
                writer_.file.close();
                return fail(std::move(*error));
            }
            if (auto e = writer_.file.close())
                return file_error("write part", e);
            return {};
        };
        if (auto back = read_back(resume, pipe); !back)
            return end(std::move(back.error()));

        std::size_t const read_size = std::max(options_.read_buffer, kMinReadBuffer);
        while (resume < part_.size) {
            auto const held_from = Clock::now();
            if (auto go = hooks_.check_control(); !go)
                return end(std::move(go.error()));
            // The control point holds us only while the user pauses the job.
            body->body->paused_for(Clock::now() - held_from);
            if (writer_.failed.load())
                return end(std::nullopt);
            if (used == block.size() || (used > 0 && Clock::now() - block_from >= kHandOnAfter)) {
                if (used > 0)
                    pipe.publish(used);
                block = pipe.next();
                used = 0;
                block_from = Clock::now();
            }
            std::size_t const want = static_cast<std::size_t>(
                std::min<std::uint64_t>(std::min(read_size, block.size() - used), part_.size - resume));
            auto got = body->body->read(block.subspan(used, want));
            if (!got)
                return end(Error{"network", part_.url + ": " + got.error().message});
            if (*got == 0)
                return end(Error{"network", part_.url + ": the connection ended at " + std::to_string(resume) +
                                                " of " + std::to_string(part_.size) + " bytes"});
            used += *got;
            resume += *got;
            count_written();
        }
        return end(std::nullopt);
    }

    Result<void> verify(std::string const& digest) {
        std::uint64_t const length = length_or_zero(part_path_);
        if (digest == part_.sha256 && length == part_.size) {
            std::error_code ec;
            fs::rename(part_path_, ok_path_, ec);
            if (ec)
                return file_error("place verified part", ec);
            return {};
        }
        hooks_.uncount_bytes(length);
        StagedFile empty;
        if (auto e = empty.open(part_path_, StagedFile::Mode::Replace))
            return file_error("restart part", e);
        return fail("mismatch", "sha256 of " + part_.url + " is " + digest + ", the manifest says " + part_.sha256);
    }

    InstallOptions const& options_;
    PlannedPart const& part_;
    InstallControl const& control_;
    PartHooks const& hooks_;
    FileDigest* file_;
    HashPipe* pipe_;
    PartWriter writer_;
    fs::path ok_path_;
    fs::path part_path_;
};

}  // namespace

Result<void> download_part(InstallOptions const& options, PlannedPart const& part, fs::path const& staging,
                           InstallControl const& control, PartHooks const& hooks, FileDigest* file, HashPipe* pipe) {
    std::error_code ec;
    fs::create_directories(staging, ec);
    if (ec)
        return file_error("create staging folder", ec);

    auto const ok_path = staging / (part.sha256 + ".ok");
    if (fs::is_regular_file(ok_path, ec) && length_or_zero(ok_path) == part.size) {
        if (file)
            file->whole = false;  // its bytes were not seen here
        return {};
    }
    if (options.attempts == 0)
        return fail("network", "no attempt was made");

    PartDownload download(options, part, staging, control, hooks, file, pipe);
    for (std::uint32_t n = 0;; ++n) {
        auto result = download.attempt(n);
        if (result)
            return {};
        if (!is_retried(result.error().code) || n + 1 >= options.attempts)
            return result;
    }
}

}  // namespace zelvo::game
