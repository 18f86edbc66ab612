// What the suite's tests share: a headless shell of the security-suite build,
// and one whose quarantine folder is a temporary one.
#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/build_settings.h"
#include "src/shell/family_states.h"
#include "src/shell/test_shell.h"
#include "tests/kit/kit.h"

namespace zelvo::security_suite::testing {

struct SuiteShell : shell::testing::TestShell {
    SuiteShell() : TestShell(shell::register_family_states) {}

    // The answer as JSON; a failed call fails the test and gives null.
    nlohmann::json json_of(std::string command, nlohmann::json args = nlohmann::json::object()) {
        auto got = call(std::move(command), args.dump());
        EXPECT_TRUE(got.ok) << got.text;
        return got.ok ? nlohmann::json::parse(got.text) : nlohmann::json();
    }
    // The error text of a call that must fail.
    std::string error_of(std::string command, nlohmann::json args = nlohmann::json::object()) {
        auto got = call(std::move(command), args.dump());
        EXPECT_FALSE(got.ok) << got.text;
        return got.text;
    }
};

// A shell whose quarantine folder is under a temporary data folder: the
// per-user data folder is XDG_DATA_HOME on Linux and LOCALAPPDATA on Windows.
struct QuarantineTest : ::testing::Test {
    test::TempDir dir;
    shell::testing::ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
    shell::testing::ScopedEnv local{"LOCALAPPDATA", (dir / "data").string()};
    std::filesystem::path folder = dir / "data" / build::app_identifier / "security-quarantine";
    SuiteShell shell;

    std::vector<std::filesystem::path> copies() const {
        std::vector<std::filesystem::path> out;
        std::error_code ec;
        for (auto const& e : std::filesystem::directory_iterator(folder, ec))
            out.push_back(e.path());
        return out;
    }
    nlohmann::json list() { return shell.json_of("av_quarantine_list")["items"]; }
    nlohmann::json count() { return shell.json_of("status")["quarantine_count"]; }
};

}  // namespace zelvo::security_suite::testing
