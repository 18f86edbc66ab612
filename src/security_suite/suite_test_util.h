// What the suite's tests share: a headless shell of the security-suite build.
#pragma once

#include <nlohmann/json.hpp>

#include "src/shell/family_states.h"
#include "src/shell/test_shell.h"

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

}  // namespace zelvo::security_suite::testing
