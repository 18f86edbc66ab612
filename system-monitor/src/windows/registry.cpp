#include "system-monitor/src/windows/registry.h"

#include "base/windows/utf16.h"

namespace zelvo::system_monitor {

std::optional<std::string> registry_text(HKEY root, std::wstring const& key, wchar_t const* name) {
    // No expansion: RRF_NOEXPAND keeps an expandable value as it is stored.
    DWORD const flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    DWORD bytes = 0;
    if (RegGetValueW(root, key.c_str(), name, flags, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    // The value may grow between the two calls; ask again with what it says then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        LSTATUS status = RegGetValueW(root, key.c_str(), name, flags, nullptr, value.data(), &bytes);
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        value.resize(bytes / sizeof(wchar_t));
        while (!value.empty() && value.back() == L'\0')
            value.pop_back();
        return win::narrow(value);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> registry_number(HKEY root, std::wstring const& key, wchar_t const* name) {
    DWORD value = 0;
    DWORD bytes = sizeof value;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

}  // namespace zelvo::system_monitor
