#include "src/dorvan/private_folder.h"

#include <cstdlib>
#include <string>


#include "base/os_error.h"
#include "platform/environment.h"
#include "platform/private_folder.h"

namespace zelvo::dorvan {
namespace fs = std::filesystem;

fs::path private_base_for(std::optional<std::string_view> runtime_dir, fs::path const& temp_dir, std::string_view user) {
    // A relative value would make the folder depend on the working folder.
    if (runtime_dir && !runtime_dir->empty() && fs::path(*runtime_dir).is_absolute())
        return fs::path(*runtime_dir);
    return temp_dir / ("zelvo-" + std::string(user));
}

Result<void> ensure_private_folder(fs::path const& dir) {
    auto made = platform::ensure_private_folder(dir, platform::OthersAccess::Tighten);
    if (!made)
        return fail("io", os_error_text(made.error().os_error));
    return {};
}

Result<fs::path> store_folder() {
    std::optional<std::string_view> runtime;
    if (char const* value = std::getenv("XDG_RUNTIME_DIR"))
        runtime = value;
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec)
        temp = "/tmp";
    fs::path base = private_base_for(runtime, temp, platform::user_tag());
    ZELVO_CHECK(ensure_private_folder(base));
    fs::path folder = base / "zelvo-dorvan";
    ZELVO_CHECK(ensure_private_folder(folder));
    return folder;
}

}  // namespace zelvo::dorvan
