#include "game-client/src/install_record.h"
#include "tests/fuzz/fuzz_check.h"

using namespace zelvo;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    // A record read back after it is written is the record that was written.
    if (auto record = game::parse_record(fuzz_text(data, size))) {
        auto again = game::parse_record(game::record_json(*record));
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(*again == *record);
    }
    return 0;
}
