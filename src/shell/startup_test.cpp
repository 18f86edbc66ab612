#include "src/shell/startup.h"

#include <map>

#include <gtest/gtest.h>

#include "src/shell/gate.h"
#include "src/shell/panel_address.h"

namespace zelvo::shell {
namespace {

std::string const kPanel(panel_start_address());

TEST(StartAddress, TakesOnlyAnHttpsAddressOnThePanelHost) {
    struct Case {
        char const* name;
        std::vector<std::string> args;
        std::string want;
    } cases[] = {
        {"no argument", {"zelvo-games"}, kPanel},
        {"other path kept as typed", {"zelvo-games", "https://PANEL.zelvo.test/app/x?y#z"}, "https://PANEL.zelvo.test/app/x?y#z"},
        {"explicit port accepted", {"zelvo-games", "https://panel.zelvo.test:8443/"}, "https://panel.zelvo.test:8443/"},
        {"plain http ignored", {"zelvo-games", "http://panel.zelvo.test/app/games"}, kPanel},
        {"another host ignored", {"zelvo-games", "https://evil.test/app/games"}, kPanel},
        {"sub-host ignored", {"zelvo-games", "https://a.panel.zelvo.test/"}, kPanel},
        {"not a URL ignored", {"zelvo-games", "panel.zelvo.test"}, kPanel},
        {"only the first argument counts", {"zelvo-games", "--x", "https://panel.zelvo.test/later"}, kPanel},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choose_start_address(c.args), c.want);
    }
}

TEST(DisplayName, FollowsTheFirstUiLanguage) {
    struct Case {
        char const* name;
        std::map<std::string, std::string> env;
        bool persian;
    } cases[] = {
        {"nothing set", {}, false},
        {"LANG fa_IR", {{"LANG", "fa_IR.UTF-8"}}, true},
        {"LANGUAGE list, first wins", {{"LANGUAGE", "fa:en"}, {"LANG", "en_US.UTF-8"}}, true},
        {"LANGUAGE first en", {{"LANGUAGE", "en:fa"}, {"LANG", "fa_IR.UTF-8"}}, false},
        {"LC_ALL before LANG", {{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "fa_IR"}}, false},
        {"LC_MESSAGES", {{"LC_MESSAGES", "FA"}}, true},
        {"C locale skipped", {{"LC_ALL", "C"}, {"LANG", "fa_IR"}}, true},
        {"Arabic is not Persian", {{"LANG", "ar_EG.UTF-8"}}, false},
        {"empty LANGUAGE skipped", {{"LANGUAGE", ""}, {"LANG", "fa"}}, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto env = [&](char const* name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            return it == c.env.end() ? std::nullopt : std::optional(it->second);
        };
        EXPECT_EQ(ui_language_is_persian(env), c.persian);
        EXPECT_EQ(product_display_name(env), c.persian ? kPersianDisplayName : kEnglishDisplayName);
    }
}

TEST(PageLanguage, ReadsTheLastWordOfTheRegistryAnswer) {
    struct Case {
        char const* output;
        std::optional<std::string> want;
    } cases[] = {
        {"\r\nHKEY_CURRENT_USER\\Software\\zelvo\\Zelvo-games\r\n    Installer Language    REG_SZ    1065\r\n\r\n", "fa"},
        {"x 1033", "en"},
        {"x 1025", "ar"},
        {"x 1031", ""},  // a number for another language ends the search empty
        {"x +1065", "fa"},
        {"x 0x429", std::nullopt},
        {"ERROR: The system was unable to find the specified registry key or value.", std::nullopt},
        {"", std::nullopt},
        {"   \n", std::nullopt},
        {"x 4294967296", std::nullopt},
        {"x 66601", "fa"},  // 0x10429: only the low ten bits decide
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(page_language_from_reg_output(c.output), c.want);
    }
}

TEST(PageLanguage, CandidatesArePublisherThenSecondLabel) {
    EXPECT_EQ(language_key_candidates(std::nullopt, "test.zelvo.games"), std::vector<std::string>{"zelvo"});
    EXPECT_EQ(language_key_candidates("Maker", "com.zelvo"), (std::vector<std::string>{"Maker", "zelvo"}));
    EXPECT_TRUE(language_key_candidates(std::nullopt, "nodots").empty());
}

TEST(InjectedScripts, PrefixesAreExact) {
    EXPECT_EQ(splash_language_script("fa"), "window.__ZV_LANG=\"fa\";");
    EXPECT_EQ(splash_language_script("fa").size(), 22u);
    EXPECT_EQ(splash_language_script("").size(), 20u);
    EXPECT_EQ(panel_script("https://p/", "en", "B();"),
              "window.__ZV_PANEL_URL=\"https://p/\";\nwindow.__ZV_BOOT_LANG=\"en\";\nwindow.__ZV_SHELL_GATE=true;\nB();");
    EXPECT_EQ(wall_prefix_script("Games", "W();"), "window.__ZV_GATE_TITLE=\"Games\";\nW();");
    EXPECT_EQ(wall_prefix_script(kPersianDisplayName, ""),
              "window.__ZV_GATE_TITLE=\"\u0628\u0627\u0632\u06cc\\u{200c}\u0647\u0627\";\n");
    EXPECT_EQ(forced_offline_script("Games", "W();"),
              "window.__ZV_GATE_FORCE_OFFLINE=true;window.__ZV_GATE_STARTED=false;window.__ZV_GATE_TITLE=\"Games\";\nW();");
}

TEST(MainPanelWindow, NeedsLabelMainAndHttpsOnThePanelHost) {
    struct Case {
        char const* label;
        char const* address;
        bool want;
    } cases[] = {
        {"main", "https://panel.zelvo.test/app/games", true},
        {"main", "https://panel.zelvo.test:8443/other?q#f", true},
        {"main", "http://panel.zelvo.test/app/games", false},
        {"main", "https://globe.zelvo.test/", false},
        {"Main", "https://panel.zelvo.test/", false},
        {"main-2", "https://panel.zelvo.test/", false},
        {"splash", "zelvo://localhost/splash.html", false},
        {"main", "", false},
        {"main", "not a url", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.address);
        EXPECT_EQ(is_main_panel_window(c.label, c.address), c.want);
    }
}

}  // namespace
}  // namespace zelvo::shell
