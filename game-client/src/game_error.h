// The game client's error pair and the helpers every file-handling step uses.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"

namespace zelvo::game {

// A short lower-case code ("busy", "url-refused") and an English message.
using GameError = zelvo::Error;

inline GameError new_game_error(std::string_view code, std::string_view message) {
    return GameError{std::string(code), std::string(message)};
}

// {"code":"...","message":"..."}: compact, in that key order, both escaped as
// JSON strings. Every game command answers a failure with this text.
std::string game_error_json(std::string_view code, std::string_view message);
inline std::string game_error_json(GameError const& e) { return game_error_json(e.code, e.message); }

// "disk-full" when the system ran out of space, else "io"; the message is
// "<step>: <the system's text>".
GameError io_install_error(std::string_view step, std::error_code error);

// Two lower-case hex digits per byte, in byte order.
std::string hex_lower(std::span<unsigned char const> digest);

}  // namespace zelvo::game
