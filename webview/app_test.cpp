/*
 * Checks two things with tables of cases: the data folder chosen from the environment, and the
 * address a page opens on. Each row runs under a SCOPED_TRACE, so a failure names its case.
 */
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/kit/kit.h"
#include "webview/app.h"

namespace zelvo::webview {
namespace {

// Sets or unsets an environment variable for one scope.
class EnvVar {
public:
    EnvVar(char const* name, std::optional<std::string> value) : name_(name) {
        // Copied into a string, because the text getenv points to may change once the variable is
        // set.
        if (char const* old = std::getenv(name))
            old_ = old;
        test::set_environment(name, value);
    }
    // A variable that was unset is restored as unset, since old_ stays empty; an empty text counts
    // as a value.
    ~EnvVar() { test::set_environment(name_, old_); }

private:
    char const* name_;
    std::optional<std::string> old_;
};

TEST(DefaultDataDir, NamedByTheIdentifier) {
    struct { char const* name; std::optional<std::string> xdg, home; std::string want; } const kCases[] = {
        {"XDG_DATA_HOME wins", "/x/data", "/home/u", "/x/data/test.zelvo.games"},
        {"empty XDG_DATA_HOME falls back", "", "/home/u", "/home/u/.local/share/test.zelvo.games"},
        {"relative XDG_DATA_HOME is ignored", "rel/data", "/home/u", "/home/u/.local/share/test.zelvo.games"},
        {"unset XDG_DATA_HOME falls back", std::nullopt, "/home/u", "/home/u/.local/share/test.zelvo.games"},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.name);
        // Both variables are put back at the end of each row, so no row sees the values of the one
        // before.
        EnvVar xdg("XDG_DATA_HOME", c.xdg), home("HOME", c.home);
        EXPECT_EQ(default_data_dir("test.zelvo.games").string(), c.want);
    }
}

TEST(Page, AddressOnOurSchemeOrAsGiven) {
    struct { Page page; char const* want; } const kCases[] = {
        {Page::asset("splash.html"), "zelvo://localhost/splash.html"},
        {Page::asset("/index.html"), "zelvo://localhost/index.html"},
        {Page::asset(""), "zelvo://localhost/"},
        {Page::remote("https://panel.zelvo.test/app/games?standalone=1"), "https://panel.zelvo.test/app/games?standalone=1"},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(c.page.address(), c.want);
    }
}

}  // namespace
}  // namespace zelvo::webview
