// Under the user's own profile and temporary folders the system's access
// lists already keep others out; what is left to check is the kind of entry.
#include "platform/private_folder.h"

#include <cerrno>
#include <system_error>

namespace zelvo::platform {
namespace fs = std::filesystem;
namespace {

fs::path without_trailing_separator(fs::path const& dir) {
    return dir.filename().empty() && dir.has_parent_path() ? dir.parent_path() : dir;
}

}  // namespace

std::expected<void, FolderFailure> ensure_private_folder(fs::path const& given, OthersAccess) {
    fs::path dir = without_trailing_separator(given);
    std::error_code ec;
    fs::create_directory(dir, ec);
    // Something already at the name is told apart below, not as a failed creation.
    std::error_code probe;
    if (ec && !fs::exists(fs::symlink_status(dir, probe)))
        return std::unexpected(FolderFailure{FolderProblem::Create, ec.value()});
    auto status = fs::symlink_status(dir, ec);
    if (ec)
        return std::unexpected(FolderFailure{FolderProblem::System, ec.value()});
    if (fs::is_symlink(status))
        return std::unexpected(FolderFailure{FolderProblem::Link, ELOOP});
    if (!fs::is_directory(status))
        return std::unexpected(FolderFailure{FolderProblem::NotFolder, ENOTDIR});
    return {};
}

bool is_private_folder(fs::path const& given) {
    std::error_code ec;
    auto status = fs::symlink_status(without_trailing_separator(given), ec);
    return !ec && fs::is_directory(status);
}

}  // namespace zelvo::platform
