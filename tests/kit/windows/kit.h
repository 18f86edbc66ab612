// Windows-only helpers of the test kit.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::test {

// tests/kit/windows/child.cpp, built beside the test programs.
std::filesystem::path win_child();
// tests/kit/windows/console_shell.cpp, beside it.
std::filesystem::path win_console_shell();
// tests/kit/windows/fake_program.cpp, beside it: what FakeProgram copies.
std::filesystem::path win_fake_program();

// Waits at most `limit` for the processes that this one started to end, and
// answers the file names of those still running.
std::vector<std::wstring> children_left(std::chrono::milliseconds limit);

// Sets (or with none removes) a variable of the process environment, wide,
// and puts back the old value when the object goes.
class WideEnvVar {
public:
    WideEnvVar(wchar_t const* name, std::optional<std::wstring> value);
    ~WideEnvVar();
    WideEnvVar(WideEnvVar const&) = delete;
    WideEnvVar& operator=(WideEnvVar const&) = delete;

private:
    std::wstring name_;
    std::optional<std::wstring> old_;
};

}  // namespace zelvo::test
