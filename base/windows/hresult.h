// The text of a failed HRESULT, in the shape of the other OS errors. Its low
// 16 bits are a Win32 code only when its facility says so: E_NOTIMPL's
// 0x4001 read as one is "Unknown error code (os error 16385)". Windows-only.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

#include "base/windows/utf16.h"

namespace zelvo::win {

// A Win32 error wrapped in an HRESULT reads as the error itself; any other
// is the system's message for the whole value and that value in decimal.
inline std::string hresult_text(HRESULT hr) {
    if (HRESULT_FACILITY(hr) == FACILITY_WIN32)
        return windows_error_text(static_cast<DWORD>(HRESULT_CODE(hr)));
    std::string message = system_message(static_cast<DWORD>(hr));
    if (message.empty()) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(static_cast<DWORD>(hr)));
        message = std::string("Unknown error ") + hex;
    }
    return message + " (os error " + std::to_string(hr) + ")";
}

}  // namespace zelvo::win
