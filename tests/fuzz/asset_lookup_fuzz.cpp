#include "context/assets.h"
#include "tests/fuzz/fuzz_check.h"

using namespace zelvo;

// First line: the request's path; the rest: the address its webview was opened on.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    static auto const assets = context::EmbeddedAssetTable::compiled_in();
    auto [path, address] = fuzz_split(fuzz_text(data, size));
    auto const origin = context::opener_origin(address);
    auto response = context::serve_asset(assets, path, origin);
    FUZZ_CHECK(response.status >= 100 && response.status <= 599);
    if (response.status == 200)
        FUZZ_CHECK(!response.content_type.empty());
    return 0;
}
