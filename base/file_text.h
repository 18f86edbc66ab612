// A small file's whole content, its bytes as they are on disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zelvo {

// Nothing when the file cannot be opened or read.
std::optional<std::string> read_file_text(std::filesystem::path const& path);

}  // namespace zelvo
