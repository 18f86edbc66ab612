#include <string>
#include <vector>

#include "base/strict_json.h"
#include "src/shell/command_args.h"
#include "tests/fuzz/fuzz_check.h"

using namespace zelvo;

// The arguments a page sends, read by every reader under every key they hold
// and a few they do not.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto parsed = strict_json::parse(fuzz_text(data, size));
    if (!parsed)
        return 0;
    shell::CommandArgs const args(*parsed, "fuzz_command");
    std::vector<std::string> keys{"", "path", "missing"};
    for (auto const& member : parsed->members())
        keys.push_back(member.key);
    for (auto const& key : keys) {
        auto text = args.text(key);
        if (text)
            FUZZ_CHECK(parsed->find(key) != nullptr);
        (void)args.optional_text(key);
        (void)args.boolean(key);
        (void)args.optional_boolean(key);
        (void)args.u16(key);
        (void)args.u32(key);
        (void)args.optional_u16(key);
        (void)args.optional_u64(key);
        (void)args.optional_number(key);
        (void)args.text_list(key);
    }
    return 0;
}
