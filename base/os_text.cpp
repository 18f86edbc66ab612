#include "base/os_text.h"

#include <cerrno>
#include <system_error>

namespace zelvo {

std::string invalid_argument_text() {
    return std::generic_category().message(EINVAL) + " (os error " + std::to_string(EINVAL) + ")";
}

Result<void> check_os_text(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        return fail("invalid-argument", invalid_argument_text());
    return {};
}

Result<void> check_os_texts(std::span<std::string const> texts) {
    for (auto const& text : texts)
        ZELVO_CHECK(check_os_text(text));
    return {};
}

}  // namespace zelvo
