// The three scans: a whole folder tree, one folder level, one file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelvo::security_suite {

struct ScanHit {
    std::string path;  // as text, what cannot be shown replaced by U+FFFD
    std::string signature;
};

nlohmann::json to_json(ScanHit const& hit);

// A path as text for the page, what cannot be shown replaced by U+FFFD: bytes
// that are not UTF-8 on Linux, lone surrogates on Windows. The OS side's.
std::string path_text(std::filesystem::path const& path);

struct ScanTally {
    std::uint64_t scanned = 0;
    std::vector<ScanHit> hits;
};

// Walks `path`, links into folders followed: every path that is not a folder
// (also one that does not exist) counts once and is tested. A folder already
// open further up the walk is not entered again, so a link cycle ends. A stop
// request ends the walk where it is.
void scan_tree(std::filesystem::path const& path, ScanTally& tally, std::stop_token stop = {});

// One level of `path` when it is a folder (links followed): every entry the
// listing yields counts and is tested, folders too (they test clean).
ScanTally scan_folder_level(std::filesystem::path const& path, std::stop_token stop = {});

}  // namespace zelvo::security_suite
