#include "src/shell/speech.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "base/process.h"
#include "src/shell/dispatcher.h"
#include "src/shell/fake_run_log.h"
#include "tests/kit/kit.h"
#include "webview/headless/headless_app.h"

namespace zelvo::shell {
namespace {

using Args = std::vector<std::string>;

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST(SpeechRate, PercentTable) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<double> rate;
        std::int32_t want;
    } cases[] = {
        {std::nullopt, 0}, {1.0, 0},     {1.5, 50},     {0.5, -50}, {2.0, 100},   {3.0, 100},
        {0.0, -90},        {0.1, -90},   {-4.0, -90},   {1.234, 23}, {1.235, 24},  {kInf, 100},
        {-kInf, -90},      {std::nan(""), 0}, {1e300, 100},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.rate ? std::to_string(*c.rate) : "absent");
        EXPECT_EQ(speech_rate_percent(c.rate), c.want);
    }
}

TEST(SpeechLanguage, PrimaryPart) {
    struct Case {
        char const* lang;
        char const* want;
    } cases[] = {
        {"fa-IR", "fa"}, {"en_US", "en"}, {"ar", "ar"}, {"", ""}, {"-x", ""}, {"_x", ""}, {"zh-Hant-TW", "zh"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.lang);
        EXPECT_EQ(speech_language(c.lang), c.want);
    }
}

TEST(SpeechArguments, LimitLanguageAndOptionLikeText) {
    std::string long_text = " " + repeat("\u0632", 449);  // 450 characters, 899 bytes
    struct Case {
        char const* name;
        std::string text;
        std::optional<std::string> lang;
        std::optional<Args> want;
    } cases[] = {
        {"plain", "hello", std::nullopt, Args{"-r", "0", "--", "hello"}},
        {"language", "salam", "fa-IR", Args{"-r", "0", "-l", "fa", "--", "salam"}},
        {"empty language", "x", "", Args{"-r", "0", "-l", "", "--", "x"}},
        {"looks like an option", "-C", std::nullopt, Args{"-r", "0", "--", "-C"}},
        {"first 400 characters, untrimmed", long_text, std::nullopt,
         Args{"-r", "0", "--", " " + repeat("\u0632", 399)}},
        {"only spaces", "  \t\u3000 ", std::nullopt, std::nullopt},
        {"empty", "", "fa", std::nullopt},
        {"spaces within the first 400", repeat(" ", 400) + "late words", std::nullopt, std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(speech_arguments(c.text, c.lang, std::nullopt), c.want);
    }
}

webview::AppConfig let_everything_through() {
    webview::AppConfig c;
    c.product_name = "Zelvo-games";
    c.version = "1.1.0";
    c.identifier = "test.zelvo.games";
    c.access_check = [](webview::CallContext const&) { return std::nullopt; };
    return c;
}

struct Shell {
    webview::headless::HeadlessApp host{let_everything_through(), dispatch_command, [](webview::App& app) {
                                            webview::WindowOptions options;
                                            options.label = "main";
                                            options.page = webview::Page::remote("https://panel.zelvo.test/");
                                            if (auto w = app.create_window(options); !w)
                                                return Result<void>(fail(w.error()));
                                            return Result<void>();
                                        }};
    Shell() { EXPECT_TRUE(host.setup()); }

    webview::Outcome call(std::string command, std::string args = "{}") {
        return host.invoke("main", "https://panel.zelvo.test", "https://panel.zelvo.test/", std::move(command),
                           std::move(args))
            .get();
    }
};

TEST(SpeechCommands, SpeakAndStopReachTheTool) {
    Shell shell;
    std::string long_text = repeat("ab", 225);

    struct Case {
        char const* name;
        std::string args;
        std::vector<Args> want;
    } cases[] = {
        {"speak", R"({"text":"hello there","lang":"en_US","rate":1.5})",
         {{"-C"}, {"-r", "50", "-l", "en", "--", "hello there"}}},
        {"null options", R"({"text":"hi","lang":null,"rate":null})", {{"-C"}, {"-r", "0", "--", "hi"}}},
        {"400 characters", nlohmann::json{{"text", long_text}}.dump(),
         {{"-C"}, {"-r", "0", "--", long_text.substr(0, 400)}}},
        {"blank runs nothing", R"({"text":"   "})", {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir logs;
        test::FakeProgram fresh("spd-say", testing::logging_runs(logs / "runs"));
        EXPECT_EQ(shell.call("tts_speak", c.args), (webview::Outcome{true, "null"}));
        // The speaking run is not waited for by the command.
        ASSERT_TRUE(testing::wait_for_runs(logs / "runs", c.want.size()));
        EXPECT_EQ(fresh.calls(), c.want);
    }

    test::FakeProgram stopper("spd-say");
    EXPECT_EQ(shell.call("tts_stop"), (webview::Outcome{true, "null"}));
    EXPECT_EQ(stopper.calls(), (std::vector<Args>{{"-C"}}));

    auto bad = shell.call("tts_speak", R"({"text":"x","rate":"fast"})");
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.text.starts_with("invalid args `rate` for command `tts_speak`: ")) << bad.text;
}

// PATH holds only "which", so the tool is found nowhere.
class OnlyWhichOnPath {
public:
    OnlyWhichOnPath() {
        saved_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        auto which = process::find_program("which");
        EXPECT_TRUE(which);
        if (which)
            std::filesystem::create_symlink(*which, dir_ / "which");
        setenv("PATH", dir_.path().c_str(), 1);
    }
    ~OnlyWhichOnPath() { setenv("PATH", saved_.c_str(), 1); }

private:
    test::TempDir dir_;
    std::string saved_;
};

TEST(SpeechCommands, WithoutTheToolAvailabilityIsProbedOnce) {
    Shell shell;
    {
        OnlyWhichOnPath no_tool;
        EXPECT_EQ(shell.call("tts_available"), (webview::Outcome{true, "false"}));
        EXPECT_EQ(shell.call("tts_stop"), (webview::Outcome{true, "null"}));
        EXPECT_EQ(shell.call("tts_speak", R"({"text":""})"), (webview::Outcome{false, "no tts backend"}));
    }
    // Installed later: seen by speak and stop, not by the cached availability.
    test::FakeProgram spd_say("spd-say");
    EXPECT_EQ(shell.call("tts_available"), (webview::Outcome{true, "false"}));
    EXPECT_EQ(shell.call("tts_stop"), (webview::Outcome{true, "null"}));
    EXPECT_EQ(spd_say.calls(), (std::vector<Args>{{"-C"}}));
}

}  // namespace
}  // namespace zelvo::shell
