#include "security-suite/src/quarantine.h"

#include <random>

#include "config/build_settings.h"
#include "platform/known_folders.h"

namespace zelvo::security_suite {
namespace fs = std::filesystem;

std::string fresh_copy_name(std::string_view prefix, std::string_view suffix) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name(prefix);
    auto bits = random();
    for (int i = 0; i < 16; ++i, bits >>= 4)
        name += kHex[bits & 15];
    name += suffix;
    return name;
}

Result<fs::path> quarantine_folder() {
    auto base = platform::local_app_data(platform::process_environment());
    if (!base)
        return fail("refused", "cannot read file");
    return *base / build::app_identifier / "security-quarantine";
}

std::string entry_name(std::string_view source) {
    // Components as a path reads them: empty ones and "." drop out, and a
    // path that ends in ".." names no file.
    std::string_view last;
    bool any = false;
    std::size_t start = 0;
    while (start <= source.size()) {
        auto end = source.find('/', start);
        if (end == std::string_view::npos)
            end = source.size();
        auto part = source.substr(start, end - start);
        if (!part.empty() && part != ".") {
            last = part;
            any = true;
        }
        start = end + 1;
    }
    if (!any || last == "..")
        return "file";
    return std::string(last);
}

}  // namespace zelvo::security_suite
