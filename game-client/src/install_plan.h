// What an install must fetch: the pack order, the files to place and their
// parts, and the byte totals for progress.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/url.h"
#include "game-client/src/install_record.h"
#include "game-client/src/manifest.h"
#include "game-client/src/url_policy.h"

namespace zelvo::game {

struct PlannedFile {
    FileEntry entry;
    std::vector<PlannedPart> parts;  // in file order
    // One flag per part: a later file of the plan uses the same staged part,
    // so placing this file must leave its "<sha256>.ok" in the staging folder.
    std::vector<bool> keep_staged;
};

using Plan = std::vector<PlannedFile>;  // ascending byte order of paths

// ("pack-planned", "pack <name> is not built yet") for the first planned pack
// of the order.
Result<void> check_packs_built(Manifest const& manifest, std::vector<std::string> const& order);

// path -> entry over the pack order; a later pack, or a later entry of one
// pack, wins.
std::map<std::string, FileEntry const*> build_file_map(Manifest const& manifest,
                                                       std::vector<std::string> const& order);

// The record lists the path with this size and sha256 and the client file
// has that length. The content is not hashed.
bool is_installed(Record const& record, FileEntry const& file, std::filesystem::path const& client);

// Every file of the map that is not installed, with its parts planned.
Result<Plan> plan_files(Manifest const& manifest, std::vector<std::string> const& order, Record const& record,
                        std::filesystem::path const& client, url::Url const& manifest_url, UrlPolicy const& policy);

// Parts that share one SHA-256 share one staged file, so each distinct part
// counts once in both totals: the bytes on disk never exceed the total.
std::uint64_t total_planned_bytes(Plan const& plan);
std::uint64_t bytes_on_disk(std::filesystem::path const& staging, Plan const& plan);
std::uint64_t part_bytes_on_disk(std::filesystem::path const& staging, PlannedPart const& part);

}  // namespace zelvo::game
