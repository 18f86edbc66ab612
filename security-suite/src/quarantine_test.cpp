// The quarantine's entry names, on every system.
#include <gtest/gtest.h>

#include "security-suite/src/quarantine.h"

namespace zelvo::security_suite {
namespace {

// Trailing separators and "." fall away before the last component is taken, so "/a/b/." gives "b",
// but ".." is not resolved: "/a/.." gives "file".
TEST(EntryName, IsTheLastComponent) {
    struct Case {
        char const* path;
        char const* name;
    } const cases[] = {
        {"/home/u/eicar.com", "eicar.com"}, {"eicar.com", "eicar.com"}, {"/a/b/", "b"}, {"/a/b//", "b"},
        {"/a/b/.", "b"},  {"/", "file"},     {"", "file"},          {"..", "file"}, {"/a/..", "file"},
        {".", "file"},
    };
    // The path is printed on failure, as all cases share one check.
    for (auto const& c : cases)
        EXPECT_EQ(entry_name(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace zelvo::security_suite
