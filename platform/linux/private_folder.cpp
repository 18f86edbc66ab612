#include "platform/private_folder.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/linux/unique_fd.h"

namespace zelvo::platform {
namespace fs = std::filesystem;
namespace {

// A final "/" would make the checks follow a link.
fs::path without_trailing_separator(fs::path const& dir) {
    return dir.filename().empty() && dir.has_parent_path() ? dir.parent_path() : dir;
}

std::unexpected<FolderFailure> failure(FolderProblem problem, int os_error) {
    return std::unexpected(FolderFailure{problem, os_error});
}

}  // namespace

std::expected<void, FolderFailure> ensure_private_folder(fs::path const& given, OthersAccess others) {
    fs::path dir = without_trailing_separator(given);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return failure(FolderProblem::Create, errno);
    // O_NOFOLLOW: another user may have planted a link under a shared temporary folder.
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        int code = errno;
        struct stat st{};
        if (::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return failure(FolderProblem::Link, code);
        if (::lstat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            return failure(FolderProblem::NotFolder, code);
        return failure(FolderProblem::System, code);
    }
    struct stat st{};
    std::expected<void, FolderFailure> done;
    if (::fstat(fd.get(), &st) != 0)
        done = failure(FolderProblem::System, errno);
    else if (st.st_uid != ::geteuid())
        done = failure(FolderProblem::OtherOwner, EACCES);
    else if ((st.st_mode & 077) != 0 && others == OthersAccess::Refuse)
        done = failure(FolderProblem::OpenToOthers, EACCES);
    else if ((st.st_mode & 077) != 0 && others == OthersAccess::Tighten && ::fchmod(fd.get(), 0700) != 0)
        done = failure(FolderProblem::System, errno);
    return done;
}

bool is_private_folder(fs::path const& given) {
    struct stat st{};
    if (::lstat(without_trailing_separator(given).c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace zelvo::platform
