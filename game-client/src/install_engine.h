// Installs one pack and what it requires: plan, download and verify every
// part, place each file, keep the install record, report progress.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "base/url.h"
#include "game-client/src/install_options.h"
#include "game-client/src/install_plan.h"
#include "game-client/src/download_part.h"
#include "game-client/src/early_join.h"
#include "game-client/src/install_record.h"
#include "game-client/src/manifest.h"

namespace zelvo::game {

// Whole seconds since 1970; 0 before it.
std::uint64_t unix_now_secs();

// Moves a single verified part into place, or joins several and checks the
// joined SHA-256. Parts that a later file of the plan shares stay staged.
// With a whole `digest` of the parts as they were fetched, the join copies
// in the kernel (or takes what `early` joined already) and checks that
// digest; else it reads the parts to hash them.
Result<void> place_file(PlannedFile const& file, std::filesystem::path const& client,
                        std::filesystem::path const& staging, InstallControl const& control,
                        FileDigest* digest = nullptr, EarlyJoin* early = nullptr);

Result<void> join_parts(PlannedFile const& file, std::filesystem::path const& destination,
                        std::filesystem::path const& staging, InstallControl const& control,
                        FileDigest* digest = nullptr, EarlyJoin* early = nullptr);

// Rewriting the whole record after every placed file costs O(files²) on large
// manifests, so writes after a placed file are spaced out, and a deferred
// write is made up at the next control point once the interval has passed;
// neither the final write nor a deferred one on a failed or cancelled run is
// skipped. A crash can lose only the entries of
// files placed in the last interval: those files are then planned again,
// fetched, verified and placed over, so the record never claims a file that
// is not in place.
class RecordWriter {
public:
    static constexpr auto kMinInterval = std::chrono::milliseconds(250);

    explicit RecordWriter(std::filesystem::path game_folder) : folder_(std::move(game_folder)) {}
    // Writes unless the last write was less than kMinInterval ago.
    Result<void> file_placed(Record const& record);
    // Makes up a deferred write once it is due. A failure is kept and
    // answered by the next file_placed or write.
    void catch_up(Record const& record);
    // Writes a deferred record now, due or not: a run that stops early must
    // not drop files it already placed.
    Result<void> flush(Record const& record);
    Result<void> write(Record const& record);
    int writes() const { return writes_; }

private:
    bool due() const;

    std::filesystem::path folder_;
    std::chrono::steady_clock::time_point last_{};
    bool written_ = false;
    bool deferred_ = false;
    std::optional<Error> failure_;
    int writes_ = 0;
};

// The install record as last written, or the first failure. Failures of the
// plan, the folders and the record are returned unreported; failures of a
// part or of placing are reported to the sink first.
Result<Record> install_packs(InstallOptions const& options, Manifest const& manifest, url::Url const& manifest_url,
                             std::string_view pack, ProgressSink const& sink);

}  // namespace zelvo::game
