// Lower case for the Windows build without ICU: the system's own mapping
// (LCMapStringEx, invariant locale), which maps one code unit to one and so
// differs from ICU's full mapping only for the few letters that grow.
#include <windows.h>

#include "base/windows/utf16.h"
#include "terminal/src/shells.h"

namespace zelvo::terminal {

std::string unicode_lower(std::string_view utf8) {
    std::wstring text = win::wide(utf8);
    if (text.empty())
        return {};
    int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.data(), static_cast<int>(text.size()), nullptr,
                          0, nullptr, nullptr, 0);
    if (n <= 0)
        return std::string(utf8);
    std::wstring lower(static_cast<std::size_t>(n), L'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.data(), static_cast<int>(text.size()), lower.data(), n,
                  nullptr, nullptr, 0);
    return win::narrow(lower);
}

}  // namespace zelvo::terminal
