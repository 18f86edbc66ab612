// The remote-desktop build's elevated engine starts on Windows: the shell's
// run-as verb, which wine grants without a prompt, so a declined prompt is
// not seen here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/remote/remote_test_util.h"

namespace zelvo::shell {
namespace {

using testing::err;
using testing::ok_null;
using testing::RemoteDesktop;
using Calls = std::vector<std::vector<std::string>>;

TEST(WindowsRemoteDesktop, SetPasswordElevatesWithSeparateItemsAndWaits) {
    RemoteDesktop rd;
    rd.install(rd.program_files);
    std::string const password = "\u0631\u0645\u0632 \u0639\u0628\u0648\u0631 \u0627\u0645\u0646";  // spaces: still one item
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(rd.call("zelvo_rd_set_password", nlohmann::json{{"password", password}}.dump()), ok_null());
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find(password), std::string::npos);
    rd.engine.set({.exit_code = 2});
    EXPECT_EQ(rd.call("zelvo_rd_set_password", R"({"password":"abcdefgh"})"), err("engine failed: exit code 2"));
    EXPECT_EQ(rd.engine_calls(), (Calls{{"--password", password}, {"--password", "abcdefgh"}}));
    EXPECT_TRUE(rd.pkexec.calls().empty());
}

TEST(WindowsRemoteDesktop, StartAnswersOnceTheEngineRuns) {
    RemoteDesktop rd;
    EXPECT_EQ(rd.call("zelvo_rd_start"), err("engine not installed"));
    rd.install(rd.program_w6432);
    // Its status is not waited for.
    rd.engine.set({.exit_code = 5});
    EXPECT_EQ(rd.call("zelvo_rd_start"), ok_null());
    EXPECT_TRUE(rd.engine.wait_for_runs(1));
    EXPECT_EQ(rd.engine_calls(), (Calls{{"--install-service"}}));
}

}  // namespace
}  // namespace zelvo::shell
