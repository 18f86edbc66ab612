// Windows-only helpers of the test kit.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zelvo::test {

// tests/kit/windows/child.cpp, built beside the test programs.
std::filesystem::path win_child();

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
