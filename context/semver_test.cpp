#include "context/semver.h"

#include <gtest/gtest.h>

namespace zelvo::context {
namespace {

TEST(ParseSemver, ReadsPartsAndRefusesMalformedText) {
    struct Case {
        char const* text;
        bool ok;
        SemanticVersion want;
    } const cases[] = {
        {"1.1.0", true, {1, 1, 0, "", ""}},
        {"0.0.0", true, {0, 0, 0, "", ""}},
        {"10.20.30-rc.1+build.5", true, {10, 20, 30, "rc.1", "build.5"}},
        {"1.0.0-0.3.7", true, {1, 0, 0, "0.3.7", ""}},
        {"1.0.0+001", true, {1, 0, 0, "", "001"}},  // build metadata may have leading zeros
        {"1.0.0-x-y", true, {1, 0, 0, "x-y", ""}},
        {"1.1", false, {}},
        {"1.1.0.58", false, {}},
        {"01.1.0", false, {}},
        {"1.1.0-", false, {}},
        {"1.1.0-01", false, {}},
        {"1.1.0-a..b", false, {}},
        {"1.1.0+", false, {}},
        {"1.1.x", false, {}},
        {" 1.1.0", false, {}},
        {"", false, {}},
        {"99999999999999999999.0.0", false, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = parse_semver(c.text);
        ASSERT_EQ(v.has_value(), c.ok);
        if (c.ok)
            EXPECT_EQ(*v, c.want);
        else
            EXPECT_EQ(v.error().code, "semver");
    }
}

}  // namespace
}  // namespace zelvo::context
