// Typed reads of single registry values. Windows-only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace zelvo::system_monitor {

// A REG_SZ (or REG_EXPAND_SZ, unexpanded) value as UTF-8; none when the key
// or value is missing or of another type.
std::optional<std::string> registry_text(HKEY root, std::wstring const& key, wchar_t const* name);
// A REG_DWORD value.
std::optional<std::uint32_t> registry_number(HKEY root, std::wstring const& key, wchar_t const* name);

}  // namespace zelvo::system_monitor
