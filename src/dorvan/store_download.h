// The app-store download slot: the one installer the page is streaming in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>

#include "platform/upload_file.h"

namespace zelvo::dorvan {

// Installers handed to the desktop's opener: the program it started reads
// the file after the opener has ended, so the file stays until a begin of
// its name or the end of the shell.
class OpenedFiles {
public:
    OpenedFiles() = default;
    OpenedFiles(OpenedFiles const&) = delete;
    OpenedFiles& operator=(OpenedFiles const&) = delete;
    ~OpenedFiles();  // deletes the files still kept

    void keep(std::filesystem::path path) { paths_.insert(std::move(path)); }
    // The file is no longer ours to delete (a begin makes it anew).
    void forget(std::filesystem::path const& path) { paths_.erase(path); }
    bool contains(std::filesystem::path const& path) const { return paths_.contains(path); }

private:
    std::set<std::filesystem::path> paths_;
};

struct StoreDownload {
    std::optional<std::filesystem::path> path;  // none: no download in progress
    std::uint64_t total = 0;                    // announced size; 0 = unknown
    std::uint64_t received = 0;                 // bytes appended since begin
    platform::FileIdentity identity;            // the file as the last begin or chunk left it
    // Files taken by installs that have not finished with them yet; a begin
    // must not replace one under a running installer.
    std::set<std::filesystem::path> installing;
    OpenedFiles opened;
};

}  // namespace zelvo::dorvan
