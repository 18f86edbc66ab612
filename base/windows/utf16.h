// Windows speaks UTF-16; everything of ours is UTF-8. Windows-only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "base/os_error.h"

namespace zelvo::win {

// Invalid input gives an empty or shortened text, never a failure: these are
// for names and arguments on their way to the system, which refuses bad ones.
inline std::wstring wide(std::string_view utf8) {
    if (utf8.empty())
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

inline std::string narrow(std::wstring_view utf16) {
    if (utf16.empty())
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The system's own message for a Win32 code or an HRESULT, without its line
// end; empty when the system has none.
inline std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message(buffer ? buffer : L"", n);
    LocalFree(buffer);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
        message.pop_back();
    return narrow(message);
}

// The system's own message: the C++ library of MinGW knows no Windows codes.
inline std::string windows_error_text(DWORD code) {
    std::string message = system_message(code);
    if (message.empty())
        return os_error_text(static_cast<int>(code));
    return message + " (os error " + std::to_string(code) + ")";
}

}  // namespace zelvo::win
