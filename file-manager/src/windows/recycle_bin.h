// The Windows recycle bin, through the shell. Windows-only.
#pragma once

#include <span>
#include <string>

#include "base/result.h"

namespace zelvo::file_manager {

// Moves every item (absolute paths) to the recycle bin in one shell file
// operation, without any user interface and so that it can be undone. A
// failure says so after "Error during a `trash` operation: "; which items
// went before it is not known.
Result<void> recycle(std::span<std::string const> paths);

}  // namespace zelvo::file_manager
