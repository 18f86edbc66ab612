/*
 * Reads a command's declared arguments only for the errors this can give. The specs are taken in
 * order, each by the CommandArgs reader of its kind, the values are thrown away and the first
 * failure ends the walk, so of two bad arguments the one declared earlier is reported.
 */
#include "src/shell/arg_spec.h"

namespace zelvo::shell {
namespace {

// Brings results of different value types to one, so that a single switch can return them all.
template <class T>
Result<void> drop(Result<T> const& r) {
    if (!r)
        return std::unexpected(r.error());
    return {};
}

Result<void> read_one(CommandArgs const& args, ArgSpec const& spec) {
    switch (spec.kind) {
    case ArgKind::Text: return drop(args.text(spec.key));
    case ArgKind::OptionalText: return drop(args.optional_text(spec.key));
    case ArgKind::Boolean: return drop(args.boolean(spec.key));
    case ArgKind::OptionalBoolean: return drop(args.optional_boolean(spec.key));
    case ArgKind::U16: return drop(args.u16(spec.key));
    case ArgKind::U32: return drop(args.u32(spec.key));
    case ArgKind::OptionalU16: return drop(args.optional_u16(spec.key));
    case ArgKind::OptionalU64: return drop(args.optional_u64(spec.key));
    case ArgKind::TextList: return drop(args.text_list(spec.key));
    case ArgKind::OsText: return drop(args.os_text(spec.key));
    case ArgKind::OptionalOsText: return drop(args.optional_os_text(spec.key));
    case ArgKind::OsTextList: return drop(args.os_text_list(spec.key));
    }
    // Reached only by a kind outside the enum.
    return {};
}

}  // namespace

Result<void> read_declared(CommandArgs const& args, std::span<ArgSpec const> specs) {
    for (auto const& spec : specs)
        ZELVO_CHECK(read_one(args, spec));
    return {};
}

}  // namespace zelvo::shell
