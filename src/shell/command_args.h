// Reading a command's arguments by key, with the texts pages see when an
// argument is missing or of the wrong kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/strict_json.h"

namespace zelvo::shell {

class CommandArgs {
public:
    // `object` is the JSON value the page passed; anything but an object has no keys.
    CommandArgs(strict_json::Value const& object, std::string_view command);

    Result<std::string> text(std::string_view key) const;
    Result<std::optional<std::string>> optional_text(std::string_view key) const;
    Result<bool> boolean(std::string_view key) const;
    Result<std::optional<bool>> optional_boolean(std::string_view key) const;
    Result<std::uint16_t> u16(std::string_view key) const;
    Result<std::uint32_t> u32(std::string_view key) const;
    Result<std::optional<std::uint16_t>> optional_u16(std::string_view key) const;
    Result<std::optional<std::uint64_t>> optional_u64(std::string_view key) const;
    Result<std::optional<double>> optional_number(std::string_view key) const;
    Result<std::vector<std::string>> text_list(std::string_view key) const;

    // Texts the command hands to the OS: a path, a child program or one of its
    // arguments. Read as text, then one holding U+0000 fails the call with
    // "Invalid argument (os error 22)" before any work, since the OS would
    // cut it short at the NUL.
    Result<std::string> os_text(std::string_view key) const;
    Result<std::optional<std::string>> optional_os_text(std::string_view key) const;
    Result<std::vector<std::string>> os_text_list(std::string_view key) const;

    std::string_view command() const { return command_; }

private:
    strict_json::Value const* lookup(std::string_view key) const;
    Error invalid(std::string_view key, std::string reason) const;
    Error missing(std::string_view key) const;

    template <class T, class Read>
    Result<T> required(std::string_view key, Read read) const;
    template <class T, class Read>
    Result<std::optional<T>> optional(std::string_view key, Read read) const;

    strict_json::Value const& object_;
    std::string command_;
};

}  // namespace zelvo::shell
