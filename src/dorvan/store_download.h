// The app-store download slot: the one installer the page is streaming in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>

namespace zelvo::dorvan {

struct StoreDownload {
    std::optional<std::filesystem::path> path;  // none: no download in progress
    std::uint64_t total = 0;                    // announced size; 0 = unknown
    std::uint64_t received = 0;                 // bytes appended since begin
    // Files taken by installs that have not finished with them yet; a begin
    // must not replace one under a running installer.
    std::set<std::filesystem::path> installing;
};

}  // namespace zelvo::dorvan
