#include "platform/environment.h"

#include <cstdlib>
#include <system_error>

#include <unistd.h>

#include "base/text.h"

namespace zelvo::platform {

std::optional<std::string> environment_text(std::string_view name) {
    char const* value = std::getenv(std::string(name).c_str());
    if (!value)
        return std::nullopt;
    std::string text = value;
    if (text::decode_utf8_lossy(text) != text)
        return std::nullopt;
    return text;
}

std::optional<std::filesystem::path> running_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    return path;
}

int process_id() { return static_cast<int>(::getpid()); }

std::string user_tag() { return std::to_string(::geteuid()); }

}  // namespace zelvo::platform
