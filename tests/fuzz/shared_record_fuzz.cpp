/*
 * Checks that a sign-in record the parser accepts has valid fields and survives being written as
 * JSON and read again.
 */
#include "shared-signin/src/record.h"
#include "tests/fuzz/fuzz_check.h"

using namespace zelvo;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto const text = fuzz_text(data, size);
    if (auto record = signin::parse_shared_record(text)) {
        // Text with a NUL byte anywhere must have been refused.
        FUZZ_CHECK(text.find('\0') == std::string_view::npos);
        FUZZ_CHECK(signin::valid_user_id(record->user_id) && signin::valid_refresh_token(record->refresh_token));
        auto again = signin::parse_shared_record(signin::shared_record_to_json(*record));
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(*again == *record);
    }
    return 0;
}
