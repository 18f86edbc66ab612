// The mirror check through a fake curl.
#include <gtest/gtest.h>

#include "security-suite/src/mirror.h"
#include "src/security_suite/suite_test_util.h"
#include "tests/kit/kit.h"

namespace zelvo::security_suite {
namespace {

using nlohmann::json;
using shell::testing::ScopedEnv;
using test::FakeProgram;
using test::TempDir;
using testing::SuiteShell;

TEST(Mirror, OnlineOnlyWhenCurlPrintsStatus200) {
    SuiteShell shell;
    std::string const mirror = "https://panel.zelvo.test/clamav";
    std::string const offline = "offline \u2014 last signatures kept";
    EXPECT_EQ(offline.size(), 32u);
    struct Case {
        char const* prints;
        int exit_code;
        bool online;
    } const cases[] = {
        {"200", 0, true}, {" 200\n", 0, true}, {"404", 0, false}, {"000", 28, false}, {"2000", 0, false}, {"", 6, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.prints);
        FakeProgram curl("curl", {.stdout_text = c.prints, .exit_code = c.exit_code});
        EXPECT_EQ(shell.json_of("av_update"),
                  json({{"message", c.online ? "signatures updated" : offline}, {"mirror", mirror}, {"online", c.online}}));
        EXPECT_EQ(curl.calls(), (std::vector<std::vector<std::string>>{
                                    {"-s", "-o", std::string(null_device()), "-w", "%{http_code}", "--max-time", "5", mirror}}));
    }
    TempDir empty;
    ScopedEnv path("PATH", empty.path().string());
    EXPECT_EQ(shell.json_of("av_update"), json({{"message", offline}, {"mirror", mirror}, {"online", false}}));
}

}  // namespace
}  // namespace zelvo::security_suite
