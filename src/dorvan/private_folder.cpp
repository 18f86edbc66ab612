#include "src/dorvan/private_folder.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/os_error.h"

namespace zelvo::dorvan {
namespace fs = std::filesystem;

fs::path private_base_for(std::optional<std::string_view> runtime_dir, fs::path const& temp_dir, unsigned uid) {
    // A relative value would make the folder depend on the working folder.
    if (runtime_dir && !runtime_dir->empty() && fs::path(*runtime_dir).is_absolute())
        return fs::path(*runtime_dir);
    return temp_dir / ("zelvo-" + std::to_string(uid));
}

Result<void> ensure_private_folder(fs::path const& dir) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return fail("io", os_error_text(errno));
    // O_NOFOLLOW: another user may have planted a link under a shared temp folder.
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail("io", os_error_text(errno));
    struct stat st {};
    Result<void> done;
    if (fstat(fd, &st) != 0)
        done = fail("io", os_error_text(errno));
    else if (st.st_uid != geteuid())
        done = fail("io", os_error_text(EACCES));
    else if ((st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0)
        done = fail("io", os_error_text(errno));
    close(fd);
    return done;
}

Result<fs::path> store_folder() {
    std::optional<std::string_view> runtime;
    if (char const* value = std::getenv("XDG_RUNTIME_DIR"))
        runtime = value;
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec)
        temp = "/tmp";
    fs::path base = private_base_for(runtime, temp, geteuid());
    ZELVO_CHECK(ensure_private_folder(base));
    fs::path folder = base / "zelvo-dorvan";
    ZELVO_CHECK(ensure_private_folder(folder));
    return folder;
}

}  // namespace zelvo::dorvan
