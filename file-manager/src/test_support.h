// What the file manager's tests share: the working folder for a while, and
// what they read of a listing, a search and an item's properties.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "file-manager/src/file_manager.h"

namespace zelvo::file_manager::test_support {

// The working folder moved to `to` until the object goes.
class ScopedCwd {
public:
    explicit ScopedCwd(std::filesystem::path const& to) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(to);
    }
    ~ScopedCwd() { std::filesystem::current_path(old_); }
    ScopedCwd(ScopedCwd const&) = delete;
    ScopedCwd& operator=(ScopedCwd const&) = delete;

private:
    std::filesystem::path old_;
};

inline std::vector<std::string> listed_names(FmListing const& listing) {
    std::vector<std::string> names;
    for (auto const& e : listing.entries)
        names.push_back(e.name);
    return names;
}

// The entry of that name; a test failure when there is none.
inline FmEntry only_entry(FmListing const& listing, std::string_view name) {
    for (auto const& e : listing.entries)
        if (e.name == name)
            return e;
    ADD_FAILURE() << name << " not listed";
    return {};
}

// The names a search found, in no order.
inline std::set<std::string> found_names(FmSearchResult const& result) {
    std::set<std::string> names;
    for (auto const& e : result.entries)
        names.insert(e.name);
    return names;
}

// The properties of `path` name it, and count what a folder holds; anything
// else holds nothing.
inline void expect_properties(std::string const& path, std::optional<FmContains> const& contains) {
    auto props = properties(path);
    ASSERT_TRUE(props) << path;
    EXPECT_EQ(props->entry.path, path);
    ASSERT_EQ(props->contains.has_value(), contains.has_value()) << path;
    if (contains) {
        EXPECT_EQ(props->contains->files, contains->files) << path;
        EXPECT_EQ(props->contains->dirs, contains->dirs) << path;
        EXPECT_EQ(props->contains->bytes, contains->bytes) << path;
    }
}

}  // namespace zelvo::file_manager::test_support
