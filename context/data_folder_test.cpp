#include "context/data_folder.h"

#include <gtest/gtest.h>

#include <map>

namespace zelvo::context {
namespace {

TEST(WebviewDataFolder, PrefersAbsoluteXdgDataHomeThenHome) {
    struct Case {
        char const* name;
        std::map<std::string, std::string> env;
        char const* identifier;
        char const* want;  // nullptr: fails
    } const cases[] = {
        {"xdg set", {{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}}, "test.zelvo.games", "/x/data/test.zelvo.games"},
        {"xdg unset", {{"HOME", "/home/u"}}, "test.zelvo.games", "/home/u/.local/share/test.zelvo.games"},
        {"xdg empty", {{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "a.b", "/home/u/.local/share/a.b"},
        {"xdg relative is ignored", {{"XDG_DATA_HOME", "rel"}, {"HOME", "/home/u"}}, "a.b", "/home/u/.local/share/a.b"},
        {"nothing set", {}, "a.b", nullptr},
        {"relative home", {{"HOME", "home"}}, "a.b", nullptr},
        {"identifier with slash", {{"HOME", "/home/u"}}, "a/../../b", nullptr},
        {"identifier dot-dot", {{"HOME", "/home/u"}}, "..", nullptr},
        {"empty identifier", {{"HOME", "/home/u"}}, "", nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto folder = webview_data_folder(c.identifier, [&](char const* name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            if (it == c.env.end())
                return std::nullopt;
            return it->second;
        });
        if (!c.want) {
            ASSERT_FALSE(folder.has_value());
            EXPECT_EQ(folder.error().code, "data-folder");
            continue;
        }
        ASSERT_TRUE(folder.has_value()) << folder.error().message;
        EXPECT_EQ(folder->string(), c.want);
    }
}

}  // namespace
}  // namespace zelvo::context
