// Folders of this user that no one else may use: where received installers
// and the shared sign-in live. One rule for what "ours" means; each caller
// says what becomes of access that others have and words its own errors.
#pragma once

#include <expected>
#include <filesystem>

namespace zelvo::platform {

// What to do with a folder of ours that its group or others may enter.
enum class OthersAccess {
    Refuse,   // a failure: someone else set it up or opened it on purpose
    Tighten,  // taken away
    Allow,    // left as it is
};

enum class FolderProblem {
    Create,        // it could not be made
    Link,          // a link stands at the name
    NotFolder,     // something else stands at the name
    OtherOwner,    // a folder of another user
    OpenToOthers,  // with OthersAccess::Refuse
    System,        // it could not be opened, inspected or tightened
};

struct FolderFailure {
    FolderProblem problem;
    int os_error;  // an errno value that fits the problem, for the OS's own text
};

// Makes `dir` (mode 0700) when missing, then checks it through a handle that
// does not follow links, so nothing can be swapped in between. A trailing
// separator is ignored.
std::expected<void, FolderFailure> ensure_private_folder(std::filesystem::path const& dir, OthersAccess others);

// Whether `dir` already is a private folder of ours (a real folder, ours, no
// access for others); never creates or changes it.
bool is_private_folder(std::filesystem::path const& dir);

}  // namespace zelvo::platform
