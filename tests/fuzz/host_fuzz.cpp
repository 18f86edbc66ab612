/*
 * Checks that host parsing and the ASCII form of domains are stable: an accepted result must be
 * accepted again, unchanged. Text that is refused passes.
 */
#include "base/url.h"
#include "tests/fuzz/fuzz_check.h"

using namespace zelvo;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto const text = fuzz_text(data, size);
    // A parsed host is already canonical: parsing it again changes nothing.
    if (auto host = url::parse_host(text)) {
        FUZZ_CHECK(!host->empty());
        auto again = url::parse_host(*host);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(*again == *host);
    }
    if (auto ascii = url::domain_to_ascii(text)) {
        // Without the cast, a signed char from 0x80 up would be negative and pass the test.
        for (char c : *ascii)
            FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80 && !(c >= 'A' && c <= 'Z'));
        auto again = url::domain_to_ascii(*ascii);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(*again == *ascii);
    }
    return 0;
}
