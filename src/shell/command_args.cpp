#include "src/shell/command_args.h"

#include "base/os_text.h"

namespace zelvo::shell {

CommandArgs::CommandArgs(strict_json::Value const& object, std::string_view command)
    : object_(object), command_(command) {}

strict_json::Value const* CommandArgs::lookup(std::string_view key) const {
    if (object_.kind() != strict_json::Value::Kind::Object)
        return nullptr;
    // A repeated key: the last one wins, as a map built from the object would keep it.
    strict_json::Value const* found = nullptr;
    for (auto const& member : object_.members())
        if (member.key == key)
            found = &member.value;
    return found;
}

Error CommandArgs::invalid(std::string_view key, std::string reason) const {
    return Error{"invalid-args", "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason};
}

Error CommandArgs::missing(std::string_view key) const {
    return invalid(key, "command " + command_ + " missing required key " + std::string(key));
}

template <class T, class Read>
Result<T> CommandArgs::required(std::string_view key, Read read) const {
    auto const* value = lookup(key);
    if (value == nullptr)
        return std::unexpected(missing(key));
    auto result = read(*value);
    if (!result)
        return std::unexpected(invalid(key, result.error().message));
    return std::move(*result);
}

template <class T, class Read>
Result<std::optional<T>> CommandArgs::optional(std::string_view key, Read read) const {
    auto const* value = lookup(key);
    if (value == nullptr || value->is_null())
        return std::optional<T>{};
    auto result = read(*value);
    if (!result)
        return std::unexpected(invalid(key, result.error().message));
    return std::optional<T>{std::move(*result)};
}

Result<std::string> CommandArgs::text(std::string_view key) const {
    return required<std::string>(key, strict_json::read_string);
}
Result<std::optional<std::string>> CommandArgs::optional_text(std::string_view key) const {
    return optional<std::string>(key, strict_json::read_string);
}
Result<bool> CommandArgs::boolean(std::string_view key) const {
    return required<bool>(key, strict_json::read_bool);
}
Result<std::optional<bool>> CommandArgs::optional_boolean(std::string_view key) const {
    return optional<bool>(key, strict_json::read_bool);
}
Result<std::uint16_t> CommandArgs::u16(std::string_view key) const {
    return required<std::uint16_t>(key, strict_json::read_u16);
}
Result<std::uint32_t> CommandArgs::u32(std::string_view key) const {
    return required<std::uint32_t>(key, strict_json::read_u32);
}
Result<std::optional<std::uint16_t>> CommandArgs::optional_u16(std::string_view key) const {
    return optional<std::uint16_t>(key, strict_json::read_u16);
}
Result<std::optional<std::uint64_t>> CommandArgs::optional_u64(std::string_view key) const {
    return optional<std::uint64_t>(key, strict_json::read_u64);
}
Result<std::optional<double>> CommandArgs::optional_number(std::string_view key) const {
    return optional<double>(key, strict_json::read_f64);
}
Result<std::vector<std::string>> CommandArgs::text_list(std::string_view key) const {
    return required<std::vector<std::string>>(key, strict_json::read_string_list);
}

Result<std::string> CommandArgs::os_text(std::string_view key) const {
    ZELVO_TRY(value, text(key));
    ZELVO_CHECK(check_os_text(value));
    return value;
}
Result<std::optional<std::string>> CommandArgs::optional_os_text(std::string_view key) const {
    ZELVO_TRY(value, optional_text(key));
    if (value)
        ZELVO_CHECK(check_os_text(*value));
    return value;
}
Result<std::vector<std::string>> CommandArgs::os_text_list(std::string_view key) const {
    ZELVO_TRY(values, text_list(key));
    ZELVO_CHECK(check_os_texts(values));
    return values;
}

}  // namespace zelvo::shell
