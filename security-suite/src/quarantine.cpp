#include "security-suite/src/quarantine.h"

#include <random>

#include "base/utf8_path.h"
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
    // Components as the system's paths read them: the root (and on Windows a
    // drive) is none, empty ones and "." drop out, and a path that ends in
    // ".." names no file.
    fs::path last;
    for (auto const& part : utf8_path(source).relative_path())
        if (!part.empty() && part != ".")
            last = part;
    if (last.empty() || last == "..")
        return "file";
    return path_utf8(last);
}

Result<Quarantined> quarantine_file(Quarantine& quarantine, std::string const& source) {
    ZELVO_TRY(folder, quarantine_folder());
    ZELVO_TRY(entry, store_copy(source, folder));
    Quarantined added{entry_name(source), entry.size};
    quarantine[added.name] = std::move(entry);
    return added;
}

Result<std::string> restore_file(Quarantine& quarantine, std::string const& name) {
    auto it = quarantine.find(name);
    if (it == quarantine.end())
        return fail("refused", "not quarantined");
    auto folder = quarantine_folder();
    if (!folder)
        return fail("refused", "cannot restore");
    // Kept on a failed write: the copy is still there to try again.
    ZELVO_CHECK(restore_copy(it->second, *folder));
    std::string to = std::move(it->second.original);
    quarantine.erase(it);
    return to;
}

Result<void> forget_file(Quarantine& quarantine, std::string const& name) {
    if (quarantine.erase(name) == 0)
        return fail("refused", "not quarantined");
    return {};
}

}  // namespace zelvo::security_suite
