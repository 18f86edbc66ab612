// Built into the games build and the remote-desktop build: the commands work
// only in the second.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "src/remote/remote_test_util.h"
#include "src/shell/family.h"

namespace zelvo::shell {
namespace {

namespace fs = std::filesystem;
using testing::err;
using testing::ok;
using testing::ok_null;
using testing::RemoteDesktop;

bool remote_build() { return panel_names("app/remote-desktop"); }

TEST(RemoteDesktopCommands, RefuseInOtherBuildsEvenWithAnEngine) {
    if (remote_build())
        GTEST_SKIP() << "the remote-desktop build";
    RemoteDesktop rd;
    rd.install(rd.program_files);
    for (auto const& [command, args] : std::vector<std::pair<std::string, std::string>>{
             {"zelvo_rd_info", "{}"},
             {"zelvo_rd_new_password", "{}"},
             {"zelvo_rd_set_password", R"({"password":"a good password"})"},
             {"zelvo_rd_start", "{}"}}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(rd.call(command, args), err("not the remote-desktop app"));
    }
    // The arguments are read before the switch.
    EXPECT_EQ(rd.call("zelvo_rd_set_password"),
              err("invalid args `password` for command `zelvo_rd_set_password`: command zelvo_rd_set_password "
                  "missing required key password"));
    EXPECT_TRUE(rd.engine_calls().empty());
    EXPECT_TRUE(rd.pkexec.calls().empty());
}

class RemoteDesktopBuild : public ::testing::Test {
protected:
    void SetUp() override {
        if (!remote_build())
            GTEST_SKIP() << "only the remote-desktop build runs the engine";
    }
};

TEST_F(RemoteDesktopBuild, InfoReportsWhatTheEngineSays) {
    RemoteDesktop rd;
    EXPECT_EQ(rd.call("zelvo_rd_info"), ok(R"({"installed":false})"));

    // Only under ProgramW6432, with the lower-case name: the fifth candidate.
    rd.install(rd.program_w6432, "zelvoremotedesktop.exe");
    rd.engine.set({.stdout_text = "ZelvoRemoteDesktop 3.2\r\n{\"service\":true,\"id\":\"481 220 975\",\"version\":\"3.2\"}\r\n"});
    EXPECT_EQ(rd.call("zelvo_rd_info"), ok(R"({"id":"481 220 975","installed":true,"service":true,"version":"3.2"})"));

    rd.engine.set({.stdout_text = R"({"service":false,"id":"481 220 975"})", .exit_code = 1});
    EXPECT_EQ(rd.call("zelvo_rd_info"), ok(R"({"id":null,"installed":true,"service":false})"));

    rd.engine.set({.stdout_text = "no json here"});
    EXPECT_EQ(rd.call("zelvo_rd_info"), ok(R"({"id":null,"installed":true})"));
    EXPECT_EQ(rd.engine_calls(), (std::vector<std::vector<std::string>>(3, {"--zelvo-info"})));
    EXPECT_TRUE(rd.pkexec.calls().empty());
}

TEST_F(RemoteDesktopBuild, InfoAnswersTheSystemErrorWhenTheEngineCannotStart) {
    RemoteDesktop rd;
    test::write_file(rd.program_files / "ZelvoRemoteDesktop" / "ZelvoRemoteDesktop.exe", "not a program");
    EXPECT_EQ(rd.call("zelvo_rd_info"), err("Permission denied (os error 13)"));
    EXPECT_EQ(rd.call("zelvo_rd_new_password"), err("Permission denied (os error 13)"));
}

TEST_F(RemoteDesktopBuild, NewPasswordRunsTheEngineHiddenAndChecksItsStatus) {
    RemoteDesktop rd;
    EXPECT_EQ(rd.call("zelvo_rd_new_password"), err("engine not installed"));
    rd.install(rd.program_files);
    rd.engine.set({.stdout_text = "{\"password\":\"not for the page\"}"});
    EXPECT_EQ(rd.call("zelvo_rd_new_password"), ok_null());
    rd.engine.set({.exit_code = 4});
    EXPECT_EQ(rd.call("zelvo_rd_new_password"), err("engine failed: exit code 4"));
    EXPECT_EQ(rd.engine_calls(), (std::vector<std::vector<std::string>>(2, {"--zelvo-new-password"})));
    EXPECT_TRUE(rd.pkexec.calls().empty());
}

TEST_F(RemoteDesktopBuild, SetPasswordChecksThePasswordBeforeLookingForTheEngine) {
    RemoteDesktop rd;
    std::string const persian = "رمزعبورس";  // 8 letters, 16 bytes
    struct Case {
        char const* name;
        std::string args;
        webview::Outcome want;
    } const cases[] = {
        {"129 bytes", R"({"password":")" + std::string(129, 'x') + R"("})", err("bad password")},
        {"apostrophe", R"({"password":"it's my secret"})", err("bad password")},
        {"double quote", R"({"password":"my \"secret\""})", err("bad password")},
        {"NUL", R"({"password":"abcdefgh\u0000--install-service"})", err("bad password")},
        {"7 letters", R"({"password":"رمزعبور"})", err("bad password")},
        {"good but no engine", R"({"password":")" + persian + R"("})", err("engine not installed")},
        {"not a text", R"({"password":12345678})",
         err("invalid args `password` for command `zelvo_rd_set_password`: invalid type: integer `12345678`, "
             "expected a string")},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rd.call("zelvo_rd_set_password", c.args), c.want);
    }
    EXPECT_TRUE(rd.pkexec.calls().empty());
}

TEST_F(RemoteDesktopBuild, SetPasswordElevatesWithSeparateItemsAndWaits) {
    RemoteDesktop rd;
    fs::path const engine = rd.install(rd.program_files);
    std::string const password = "رمز عبور امن";  // spaces: still one argument

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(rd.call("zelvo_rd_set_password", R"({"password":")" + password + R"("})"), ok_null());
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find(password), std::string::npos);
    ASSERT_EQ(rd.pkexec.calls().size(), 1u);
    EXPECT_EQ(rd.pkexec.calls()[0], (std::vector<std::string>{engine.string(), "--password", password}));
    EXPECT_EQ(rd.engine_calls(), (std::vector<std::vector<std::string>>{{"--password", password}}));

    struct Case {
        char const* name;
        test::FakeBehaviour pkexec;
        int engine_exit;
        char const* want;
    } const failures[] = {
        {"prompt dismissed", {.exit_code = 126}, 0, "elevation dismissed"},
        {"not authorised", {.exit_code = 127}, 0, "elevation not authorised"},
        {"engine fails", {.script = "exec \"$@\""}, 2, "engine failed: exit code 2"},
    };
    for (auto const& c : failures) {
        SCOPED_TRACE(c.name);
        rd.pkexec.set(c.pkexec);
        rd.engine.set({.exit_code = c.engine_exit});
        EXPECT_EQ(rd.call("zelvo_rd_set_password", R"({"password":"abcdefgh"})"), err(c.want));
    }
}

TEST_F(RemoteDesktopBuild, StartAnswersOnceTheEngineRunsNotWhenItEnds) {
    RemoteDesktop rd;
    EXPECT_EQ(rd.call("zelvo_rd_start"), err("engine not installed"));
    fs::path const engine = rd.install(rd.program_files);
    test::TempDir marks;
    fs::path const ended = marks / "ended";
    rd.engine.set({.script = "sleep 2; : > '" + ended.string() + "'"});

    EXPECT_EQ(rd.call("zelvo_rd_start"), ok_null());
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_EQ(rd.pkexec.calls(), (std::vector<std::vector<std::string>>{{engine.string(), "--install-service"}}));
    for (int i = 0; i < 500 && !fs::exists(ended); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(ended));

    rd.pkexec.set({.exit_code = 126});
    EXPECT_EQ(rd.call("zelvo_rd_start"), err("elevation dismissed"));
}

}  // namespace
}  // namespace zelvo::shell
