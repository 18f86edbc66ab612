// A small file's whole content, its bytes as they are on disk.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace zelvo {

// Nothing when the file cannot be opened. A read that fails part way is not
// told from the end of the file: it gives the bytes read until then (and a
// folder, which Linux opens, gives "").
inline std::optional<std::string> read_file_text(std::filesystem::path const& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return std::move(out).str();
}

}  // namespace zelvo
