#include <windows.h>
#include <sddl.h>

#include <cstdlib>
#include <vector>

#include "base/windows/unique_handle.h"

#include "platform/environment.h"

namespace zelvo::platform {
namespace {

std::optional<std::string> narrow(std::wstring_view wide) {
    if (wide.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, nullptr);
    if (n <= 0)
        return std::nullopt;  // a lone surrogate: not Unicode
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

}  // namespace

std::optional<std::string> environment_text(std::string_view name) {
    std::wstring wide_name(name.begin(), name.end());  // variable names here are ASCII
    DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::wstring value(size, L'\0');
    DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
    if (n == 0 || n >= size)
        return std::nullopt;
    value.resize(n);
    return narrow(value);
}

std::optional<std::filesystem::path> running_executable() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return std::nullopt;
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

int process_id() { return static_cast<int>(GetCurrentProcessId()); }

std::string user_tag() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
        return "unknown";
    win::UniqueHandle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return "unknown";
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return "unknown";
    std::wstring sid(text);
    LocalFree(text);
    return narrow(sid).value_or("unknown");
}

}  // namespace zelvo::platform
