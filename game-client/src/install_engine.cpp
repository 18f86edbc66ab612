/*
 * Turns a manifest and a pack name into placed files and a saved record. The wanted packs are
 * resolved and planned against the old record, then each planned file has its parts downloaded
 * into staging, is placed in the client folder and is entered in the record. A file is entered
 * only once it is in place, and the packs only after the whole plan is done, so a stopped run can
 * be taken up again. Record writes are throttled, so a run stopped by a part or by placing flushes
 * a deferred write before it returns.
 */
#include "game-client/src/install_engine.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/utf8_path.h"
#include "game-client/src/download_part.h"
#include "game-client/src/game_dir.h"
#include "game-client/src/game_error.h"
#include "game-client/src/progress_tracker.h"
#include "game-client/src/sha256.h"
#include "game-client/src/staged_file.h"

namespace zelvo::game {

namespace fs = std::filesystem;

std::uint64_t unix_now_secs() {
    auto const since = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before 1970 gives a negative count, which the unsigned cast below would turn
    // into a huge time.
    if (since.count() < 0)
        return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

namespace {

std::unexpected<Error> file_error(std::string_view step, std::error_code ec) {
    return std::unexpected(io_install_error(step, ec));
}

std::unexpected<Error> cancelled() { return fail("cancelled", "cancelled by the user"); }

// The name comes from the content's digest alone, so files with equal content share one staged
// part. That sharing is why a part may have to outlive the first file that uses it.
fs::path ok_path(fs::path const& staging, PlannedPart const& part) { return staging / (part.sha256 + ".ok"); }

constexpr std::size_t kJoinChunk = 8 * 1024 * 1024;

// An index past the end of keep_staged counts as not kept, so a short or empty list means the part
// is used up by this file.
bool keeps(PlannedFile const& file, std::size_t i) { return i < file.keep_staged.size() && file.keep_staged[i]; }

}  // namespace

// Builds the file under a temporary name, checks its digest and only then renames it over the
// destination. A mismatch returns before the rename and the clean-up, so the old destination and
// the staged parts stay as they were.
Result<void> join_parts(PlannedFile const& file, fs::path const& destination, fs::path const& staging,
                        InstallControl const& control, FileDigest* digest, EarlyJoin* early) {
    std::string name = path_utf8(destination.filename());
    if (name.empty())
        name = "file";
    // The temporary sits in the destination's own folder, so the final rename does not cross file
    // systems.
    fs::path const temporary = destination.parent_path() / utf8_path(name + ".zvjoin");
    bool const hashed = digest && digest->whole;
    // Parts already copied on the side leave only the checks below.
    std::optional<StagedFile> joined_early;
    // An empty result from take is no error: the parts are then copied in the loop below.
    if (hashed && early)
        joined_early = early->take(temporary);
    bool const prejoined = joined_early.has_value();
    StagedFile out;
    if (prejoined)
        out = std::move(*joined_early);
    else if (auto e = out.open(temporary, StagedFile::Mode::Replace))
        return file_error("create joined file", e);
    // With an early join the loop below ends at once and never reaches its own cancel checks, so
    // the flag is read here.
    if (prejoined && control.cancelled.load())
        return cancelled();

    Sha256 sha;
    // Only the path that hashes while copying needs the buffer; copy_from moves the bytes without
    // it.
    std::vector<char> buffer(hashed ? 0 : kHashBuffer);
    std::uint64_t written = 0;
    for (auto const& part : file.parts) {
        if (prejoined)
            break;
        StagedFile in;
        if (auto e = in.open(ok_path(staging, part), StagedFile::Mode::Read))
            return file_error("open a verified part", e);
        if (control.cancelled.load())
            return cancelled();
        // Runs until a step yields zero bytes, which marks the end of the part. With full chunks a
        // 20 MiB part is copied as 8, 8 and 4 MiB, and cancelling takes effect between chunks.
        for (;;) {
            std::size_t n = 0;
            if (hashed) {
                if (auto e = out.copy_from(in, kJoinChunk, n))
                    return file_error("write joined file", e);
            } else {
                if (auto e = in.read(buffer, n))
                    return file_error("read a verified part", e);
                if (n > 0) {
                    std::span<char const> bytes(buffer.data(), n);
                    sha.update(bytes);
                    if (auto e = out.write_all(bytes))
                        return file_error("write joined file", e);
                }
            }
            if (n == 0)
                break;
            // Writing back as the join goes keeps the sync before the rename short.
            out.start_writeback(written, n);
            written += n;
            if (control.cancelled.load())
                return cancelled();
        }
    }
    // The data is flushed and the file closed before the rename, so the final name is not given to
    // bytes still waiting to be written.
    if (auto e = out.sync())
        return file_error("flush joined file", e);
    if (auto e = out.close())
        return file_error("flush joined file", e);

    std::string const joined = hashed ? digest->sha.hex() : sha.hex();
    if (joined != file.entry.sha256)
        return fail("mismatch", file.entry.path + ": joined sha256 is " + joined + ", the manifest says " +
                                    file.entry.sha256);
    std::error_code ec;
    fs::rename(temporary, destination, ec);
    if (ec)
        return file_error("move into place", ec);
    // Parts go only after the rename has succeeded, since until then they are needed to join
    // again. A failed removal is ignored because the file is already in place.
    for (std::size_t i = 0; i < file.parts.size(); ++i)
        if (!keeps(file, i))
            fs::remove(ok_path(staging, file.parts[i]), ec);
    return {};
}

Result<void> place_file(PlannedFile const& file, fs::path const& client, fs::path const& staging,
                        InstallControl const& control, FileDigest* digest, EarlyJoin* early) {
    fs::path const destination = client / fs::path(file.entry.path);
    std::error_code ec;
    fs::create_directories(destination.parent_path(), ec);
    if (ec)
        return file_error("create folder", ec);
    // A file with no parts takes this way too: the join writes an empty file and checks it against
    // the digest of no bytes.
    if (file.parts.size() != 1)
        return join_parts(file, destination, staging, control, digest, early);

    fs::path const source = ok_path(staging, file.parts.front());
    // A shared part is copied so that the later file still finds it; the last user renames it
    // away. With two files of equal content, the first is a copy and the second a move.
    if (keeps(file, 0))
        fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
    else
        fs::rename(source, destination, ec);
    if (ec)
        return file_error("move into place", ec);
    return {};
}

// The first write is due at once, whatever last_ holds. The steady clock keeps changes of the
// system time from stretching or skipping the interval.
bool RecordWriter::due() const { return !written_ || std::chrono::steady_clock::now() - last_ >= kMinInterval; }

Result<void> RecordWriter::file_placed(Record const& record) {
    if (failure_)
        return fail(*failure_);
    // Deferring stores only a flag, not the record, so the caller must pass the current record to
    // the call that makes the write up.
    if (!due()) {
        deferred_ = true;
        return {};
    }
    return write(record);
}

void RecordWriter::catch_up(Record const& record) {
    if (!deferred_ || failure_ || !due())
        return;
    if (auto written = write(record); !written)
        failure_ = written.error();
}

Result<void> RecordWriter::flush(Record const& record) {
    if (!deferred_)
        return {};
    return write(record);
}

Result<void> RecordWriter::write(Record const& record) {
    // After a failure kept by catch_up nothing more is written; the same error is given again. The
    // fields below change only after a successful write, so a failed one leaves deferred_ set.
    if (failure_)
        return fail(*failure_);
    ZELVO_CHECK(write_record(folder_, record));
    written_ = true;
    deferred_ = false;
    last_ = std::chrono::steady_clock::now();
    ++writes_;
    return {};
}

namespace {

// Carries the old record's files into the new run even across versions. Going from 1.0 with base
// and hd to 2.0 empties packs but keeps the file entries for the planner to compare.
Record prepare_record(fs::path const& game_folder, Manifest const& manifest) {
    Record record;
    if (auto old = read_record(game_folder)) {
        record = std::move(*old);
        // Another version: its files may still be reused, its packs are not complete.
        if (record.version != manifest.version)
            record.packs.clear();
    }
    record.schema = 1;
    record.product = kProduct;
    record.version = manifest.version;
    record.executable = manifest.executable.windows;
    return record;
}

}  // namespace

Result<Record> install_packs(InstallOptions const& options, Manifest const& manifest, url::Url const& manifest_url,
                             std::string_view pack, ProgressSink const& sink) {
    // Both checks come before any folder is created, so an unknown or unbuilt pack leaves the disk
    // untouched.
    ZELVO_TRY(order, resolve_packs(manifest, pack));
    ZELVO_CHECK(check_packs_built(manifest, order));

    fs::path const client = client_folder(options.game_folder);
    fs::path const staging = staging_folder(options.game_folder);
    std::error_code ec;
    fs::create_directories(client, ec);
    if (ec)
        return file_error("create the install folder", ec);
    fs::create_directories(staging, ec);
    if (ec)
        return file_error("create the staging folder", ec);

    Record record = prepare_record(options.game_folder, manifest);
    ZELVO_TRY(plan, plan_files(manifest, order, record, client, manifest_url, options.policy));

    std::uint64_t const total = total_planned_bytes(plan);
    GameProgress start;
    start.pack = std::string(pack);
    start.total = total;
    start.files_total = static_cast<std::uint32_t>(plan.size());
    ProgressTracker tracker(sink, std::move(start), bytes_on_disk(staging, plan));
    tracker.set_status("running");

    InstallControl const& control = *options.control;
    RecordWriter writer(options.game_folder);
    PartHooks const hooks{
        [&] {
            // The due record is written first because check_control can wait for as long as the
            // run is paused.
            writer.catch_up(record);
            return check_control(control, tracker);
        },
        [&](std::uint64_t n) { tracker.count_bytes(n); },
        [&](std::uint64_t n) { tracker.uncount_bytes(n); },
        [&] { tracker.begin_verifying(); },
    };

    // Eight blocks ride out the helpers' scheduling delays on a busy machine.
    HashPipe pipe(kPipeSinks, pipe_block_size(options), 8);
    // The run's own error is the answer; a record that cannot be written
    // then is answered by the next run.
    auto stop = [&](Error error) {
        (void)writer.flush(record);
        // The error is reported before the move on the next line, which may leave it empty.
        tracker.report_error(error);
        return fail(std::move(error));
    };

    for (std::size_t i = 0; i < plan.size(); ++i) {
        PlannedFile const& file = plan[i];
        tracker.record().file = file.entry.path;
        tracker.record().files_done = static_cast<std::uint32_t>(i);
        // Only a joined file needs the digest of its parts together.
        std::optional<FileDigest> digest;
        // The parts are joined from the bytes as they are written.
        std::optional<EarlyJoin> early;
        if (file.parts.size() > 1) {
            digest.emplace();
            digest->join = &early.emplace(staging / (file.entry.sha256 + ".zvjoin"));
        }
        FileDigest* const whole = digest ? &*digest : nullptr;
        for (auto const& part : file.parts) {
            if (auto got = download_part(options, part, staging, control, hooks, whole, &pipe); !got)
                return stop(std::move(got.error()));
            if (whole && !whole->whole) {
                // A part from an earlier run: the join reads them all.
                whole->join = nullptr;
                // digest->join pointed into early, so it is cleared before early is destroyed;
                // later parts would otherwise reach a dead object.
                early.reset();
            }
            tracker.set_status("running");
        }
        if (auto placed = place_file(file, client, staging, control, whole, early ? &*early : nullptr); !placed)
            return stop(std::move(placed.error()));
        record.files[file.entry.path] = RecFile{file.entry.size, file.entry.sha256};
        record.installed_at = unix_now_secs();
        ZELVO_CHECK(writer.file_placed(record));
        tracker.record().files_done = static_cast<std::uint32_t>(i + 1);
        tracker.set_status("running");
    }

    // Names already present are skipped and the order is kept: a record with base and hd that
    // gains base and extra ends as base, hd, extra.
    for (auto const& name : order)
        if (std::find(record.packs.begin(), record.packs.end(), name) == record.packs.end())
            record.packs.push_back(name);
    record.installed_at = unix_now_secs();
    // Calls write rather than file_placed, so the finished record cannot be deferred by the
    // interval.
    ZELVO_CHECK(writer.write(record));

    tracker.record().file.clear();
    tracker.record().files_done = tracker.record().files_total;
    tracker.record().mbps = 0;
    tracker.set_bytes_done(total);
    tracker.set_status("done");
    return record;
}

}  // namespace zelvo::game
