#include <vector>

#include "base/strict_json.h"
#include "tests/fuzz/fuzz_check.h"

using namespace zelvo;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto const text = fuzz_text(data, size);
    auto parsed = strict_json::parse(text);
    if (!parsed) {
        FUZZ_CHECK(parsed.error().code == "json");
        return 0;
    }
    // What the reader accepts never nests past the limit the bridge checks for.
    FUZZ_CHECK(strict_json::check_nesting(text, strict_json::kMaxDepth).has_value());
    // Every value can be described and read as each type without harm.
    std::vector<strict_json::Value const*> stack{&*parsed};
    while (!stack.empty()) {
        auto const* v = stack.back();
        stack.pop_back();
        (void)strict_json::describe(*v);
        (void)strict_json::read_u64(*v);
        (void)strict_json::read_i64(*v);
        (void)strict_json::read_f64(*v);
        (void)strict_json::read_string_list(*v);
        for (auto const& item : v->items())
            stack.push_back(&item);
        for (auto const& member : v->members())
            stack.push_back(&member.value);
    }
    // A copy is the same value, down to its last text.
    strict_json::Value const copy = *parsed;
    FUZZ_CHECK(copy.kind() == parsed->kind() && copy.text() == parsed->text() &&
               copy.items().size() == parsed->items().size() && copy.members().size() == parsed->members().size());
    return 0;
}
