/*
 * Checks that an address the parser accepts, alone or against a base, gives an href that parses
 * again to the same href.
 */
#include "base/url.h"
#include "tests/fuzz/fuzz_check.h"

using namespace zelvo;

namespace {

void check_round_trip(url::Url const& u) {
    // No base is passed, so the href must stand alone even when the input needed one.
    auto again = url::parse(u.href());
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->href() == u.href());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto const text = fuzz_text(data, size);
    if (auto u = url::parse(text))
        check_round_trip(*u);
    // The same input resolved against a base, as page links are.
    static url::Url const base = url::parse("https://panel.zelvo.test/app/games?x=1#top").value();
    if (auto u = url::parse(text, &base))
        check_round_trip(*u);
    return 0;
}
