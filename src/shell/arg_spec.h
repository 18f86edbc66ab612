// Declared arguments of the family commands whose bodies this build does not
// carry: read in order with the same texts a body would give.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <type_traits>

#include "src/shell/command.h"
#include "src/shell/family.h"

namespace zelvo::shell {

// The OsText kinds are texts handed to the OS (paths, child-program arguments):
// CommandArgs::os_text and its kin.
enum class ArgKind {
    Text,
    OptionalText,
    Boolean,
    OptionalBoolean,
    U16,
    U32,
    OptionalU16,
    OptionalU64,
    TextList,
    OsText,
    OptionalOsText,
    OsTextList,
};

struct ArgSpec {
    std::string_view key;
    ArgKind kind;
};

template <std::size_t N>
using ArgSpecs = std::array<ArgSpec, N>;
inline constexpr ArgSpecs<0> kNoArgs{};

Result<void> read_declared(CommandArgs const& args, std::span<ArgSpec const> specs);

struct Family {
    std::string_view needle;   // what the panel start address must contain
    std::string_view refusal;  // the answer everywhere else
};

// A family command of this build without its body: the state (when it has
// one), then the arguments, then the family switch, each failing as the real
// command would, and then "not available in this build".
template <class Slot, auto const& Specs, Family const& F>
Answer unbuilt_command(Call& call) {
    if constexpr (!std::is_void_v<Slot>) {
        ZELVO_TRY(state, call.state<Slot>());
    }
    ZELVO_CHECK(read_declared(call.args(), Specs));
    ZELVO_CHECK(require_family(F.needle, F.refusal));
    return not_built(call);
}

}  // namespace zelvo::shell
