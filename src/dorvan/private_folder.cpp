#include "src/dorvan/private_folder.h"

#include <cstdlib>
#include <string>


#include "base/os_error.h"
#include "base/utf8_path.h"
#include "platform/environment.h"
#include "platform/known_folders.h"
#include "platform/private_folder.h"

namespace zelvo::dorvan {
namespace fs = std::filesystem;

fs::path private_base_for(std::optional<std::string_view> runtime_dir, fs::path const& temp_dir, std::string_view user) {
    // A relative value would make the folder depend on the working folder.
    if (runtime_dir && !runtime_dir->empty() && utf8_path(*runtime_dir).is_absolute())
        return utf8_path(*runtime_dir);
    return temp_dir / ("zelvo-" + std::string(user));
}

Result<void> ensure_private_folder(fs::path const& dir) {
    auto made = platform::ensure_private_folder(dir, platform::OthersAccess::Tighten);
    if (!made)
        return fail("io", os_error_text(made.error().os_error));
    return {};
}

Result<fs::path> store_folder() {
    // Read wide on Windows, and the temporary folder the system reports for the user.
    auto const runtime_value = platform::environment_text("XDG_RUNTIME_DIR");
    std::optional<std::string_view> runtime;
    if (runtime_value)
        runtime = *runtime_value;
    fs::path base = private_base_for(runtime, platform::temp_folder(), platform::user_tag());
    ZELVO_CHECK(ensure_private_folder(base));
    fs::path folder = base / "zelvo-dorvan";
    ZELVO_CHECK(ensure_private_folder(folder));
    return folder;
}

}  // namespace zelvo::dorvan
