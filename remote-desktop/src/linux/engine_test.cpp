// The engine search on Linux paths and links, and hidden runs of fake engines.
#include "remote-desktop/src/engine.h"

#include <gtest/gtest.h>

#include <map>

#include "base/process.h"
#include "remote-desktop/src/engine_test_util.h"
#include "tests/kit/kit.h"

namespace zelvo::remote {
namespace {

namespace fs = std::filesystem;

using testing::environment;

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
