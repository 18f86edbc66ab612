#include "base/file_text.h"

#include <fstream>
#include <sstream>

namespace zelvo {

std::optional<std::string> read_file_text(std::filesystem::path const& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return std::move(out).str();
}

}  // namespace zelvo
