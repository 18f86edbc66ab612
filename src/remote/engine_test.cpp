#include "src/remote/engine.h"

#include <gtest/gtest.h>

#include <map>

#include "base/process.h"
#include "tests/kit/kit.h"

namespace zelvo::remote {
namespace {

namespace fs = std::filesystem;

EnvironmentLookup environment(std::map<std::string, std::string> values) {
    return [values](std::string_view name) -> std::optional<std::string> {
        if (auto it = values.find(std::string(name)); it != values.end())
            return it->second;
        return std::nullopt;
    };
}

TEST(EngineCandidates, FollowTheSearchOrder) {
    struct Case {
        char const* name;
        std::optional<fs::path> executable;
        std::map<std::string, std::string> env;
        std::vector<fs::path> want;
    } const cases[] = {
        {"nothing known", std::nullopt, {}, {}},
        {"beside the program", fs::path("/opt/zelvo/zelvo-shell"), {},
         {"/opt/zelvo/engine/zelvoremotedesktop.exe"}},
        {"both folders",
         fs::path("/opt/zelvo/zelvo-shell"),
         {{"ProgramFiles", "/pf"}, {"ProgramW6432", "/pw"}},
         {"/opt/zelvo/engine/zelvoremotedesktop.exe", "/pf/ZelvoRemoteDesktop/ZelvoRemoteDesktop.exe",
          "/pf/ZelvoRemoteDesktop/zelvoremotedesktop.exe", "/pw/ZelvoRemoteDesktop/ZelvoRemoteDesktop.exe",
          "/pw/ZelvoRemoteDesktop/zelvoremotedesktop.exe"}},
        {"only ProgramW6432",
         std::nullopt,
         {{"ProgramW6432", "/pw"}},
         {"/pw/ZelvoRemoteDesktop/ZelvoRemoteDesktop.exe", "/pw/ZelvoRemoteDesktop/zelvoremotedesktop.exe"}},
        {"empty or relative folders name no candidate",
         std::nullopt,
         {{"ProgramFiles", ""}, {"ProgramW6432", "Program Files"}},
         {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(engine_candidates(c.executable, environment(c.env)), c.want);
    }
}

TEST(EngineCandidates, FirstThatIsAFileLinksFollowed) {
    test::TempDir dir;
    test::write_file(dir / "real.exe", "");
    fs::create_directories(dir / "folder.exe");
    fs::create_symlink(dir / "real.exe", dir / "link.exe");
    fs::create_symlink(dir / "gone.exe", dir / "dangling.exe");

    std::vector<fs::path> const link_wins{dir / "missing.exe", dir / "folder.exe", dir / "dangling.exe",
                                          dir / "link.exe", dir / "real.exe"};
    EXPECT_EQ(first_existing_file(link_wins), dir / "link.exe");
    std::vector<fs::path> const none{dir / "missing.exe", dir / "folder.exe", dir / "dangling.exe"};
    EXPECT_EQ(first_existing_file(none), std::nullopt);
}

TEST(EngineInfo, ReadsTheFirstJsonLine) {
    struct Case {
        char const* name;
        std::string output;
        char const* want;
    } const cases[] = {
        {"json after other lines", "engine 2.1\r\nstarting\r\n{\"service\":true,\"id\":\"123 456\",\"v\":2}\r\n{\"x\":1}",
         R"({"id":"123 456","installed":true,"service":true,"v":2})"},
        {"service false drops the id", R"({"service":false,"id":"123"})",
         R"({"id":null,"installed":true,"service":false})"},
        {"service must be the value true", R"({"service":"true","id":"123"})",
         R"({"id":null,"installed":true,"service":"true"})"},
        {"no service key", R"({"id":"123"})", R"({"id":null,"installed":true})"},
        {"engine cannot say it is not installed", R"({"installed":false,"service":true,"id":7})",
         R"({"id":7,"installed":true,"service":true})"},
        {"indented line", "  \t{\"service\":true,\"id\":1}", R"({"id":1,"installed":true,"service":true})"},
        {"no json line", "ready\nid 123", R"({"id":null,"installed":true})"},
        {"empty output", "", R"({"id":null,"installed":true})"},
        {"broken json", "{\"service\":true,", R"({"id":null,"installed":true})"},
        {"text after the closing brace", R"({"service":true,"id":1} trailing)", R"({"id":null,"installed":true})"},
        {"broken first json line hides a later good one", "{oops\n{\"service\":true,\"id\":1}",
         R"({"id":null,"installed":true})"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(engine_info(c.output).dump(), c.want);
    }
}

TEST(Password, LengthInCharactersSizeInBytesNoQuotesNoControls) {
    struct Case {
        char const* name;
        std::string password;
        bool ok;
    } const cases[] = {
        {"8 Persian letters (16 bytes)", "رمزعبورس", true},
        {"7 Persian letters (14 bytes)", "رمزعبور", false},
        {"7 ASCII", "abcdefg", false},
        {"8 ASCII", "abcdefgh", true},
        {"spaces count", "a b c d ", true},
        {"128 bytes", std::string(128, 'x'), true},
        {"129 bytes", std::string(129, 'x'), false},
        {"64 Persian letters are 128 bytes", [] { std::string s; for (int i = 0; i < 64; ++i) s += "س"; return s; }(), true},
        {"apostrophe", "it's a secret", false},
        {"double quote", "say \"hello\"", false},
        {"NUL would cut the argument", std::string("abcdefgh\0--other", 16), false},
        {"line feed", "abcdefgh\nx", false},
        {"tab", "abcd\tefgh", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(acceptable_password(c.password), c.ok);
    }
}

TEST(RunEngineHidden, OneArgumentTrimmedOutputStatusKept) {
    test::FakeProgram engine("engine", {.stdout_text = "\n  {\"a\":1} \n\n", .stderr_text = "noise", .exit_code = 5});
    auto run = run_engine_hidden(engine.path(), "--zelvo-info");
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ(run->output, R"({"a":1})");
    EXPECT_EQ(engine.calls(), (std::vector<std::vector<std::string>>{{"--zelvo-info"}}));
    auto ok = engine_succeeded(*run);
    ASSERT_FALSE(ok);
    EXPECT_EQ(ok.error().message, "engine failed: exit code 5");
}

TEST(RunEngineHidden, FailsWhenTheEngineCannotStartOrHangs) {
    test::TempDir dir;
    test::write_file(dir / "not-executable.exe", "#!/bin/sh\n");
    test::FakeProgram hangs("engine", {.script = "sleep 30"});
    struct Case {
        char const* name;
        fs::path engine;
        std::string want;
    } const cases[] = {
        {"missing", dir / "missing.exe", "No such file or directory (os error 2)"},
        {"not executable", dir / "not-executable.exe", "Permission denied (os error 13)"},
        {"never ends", hangs.path(), process::timed_out_text()},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = run_engine_hidden(c.engine, "--zelvo-new-password", std::chrono::milliseconds(300));
        ASSERT_FALSE(run);
        EXPECT_EQ(run.error().message, c.want);
    }
}

}  // namespace
}  // namespace zelvo::remote
