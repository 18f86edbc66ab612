#include "base/url.h"
#include "base/url_pattern.h"
#include "tests/fuzz/fuzz_check.h"

using namespace zelvo;

// First line: a pattern; the rest: an address to match against it.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto [pattern_text, address_text] = fuzz_split(fuzz_text(data, size));
    auto pattern = url_pattern::UrlPattern::compile(pattern_text);
    if (!pattern) {
        FUZZ_CHECK(pattern.error().code == "url-pattern");
        return 0;
    }
    FUZZ_CHECK(pattern->text() == pattern_text);
    if (auto address = url::parse(address_text))
        (void)pattern->matches(*address);
    return 0;
}
