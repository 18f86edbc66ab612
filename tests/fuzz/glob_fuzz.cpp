#include "base/glob.h"
#include "tests/fuzz/fuzz_check.h"

using namespace zelvo;

// First line: a pattern; the rest: a window label.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto [pattern_text, label] = fuzz_split(fuzz_text(data, size));
    auto glob = glob::Glob::compile(pattern_text);
    if (!glob) {
        FUZZ_CHECK(glob.error().code == "glob");
        return 0;
    }
    (void)glob->matches(label);
    // A pattern of plain characters matches exactly itself.
    if (pattern_text.find_first_of("*?[") == std::string_view::npos)
        FUZZ_CHECK(glob->matches(pattern_text));
    return 0;
}
