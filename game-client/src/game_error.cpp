#include "game-client/src/game_error.h"

#include <nlohmann/json.hpp>

#include "game-client/src/platform.h"

namespace zelvo::game {

std::string game_error_json(std::string_view code, std::string_view message) {
    nlohmann::ordered_json j;
    j["code"] = std::string(code);
    j["message"] = std::string(message);
    // Messages can carry OS or path text that is not valid UTF-8; dumping must not throw.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

GameError io_install_error(std::string_view step, std::error_code error) {
    std::string message = std::string(step) + ": " + error.message();
    return GameError{platform::is_storage_full(error) ? "disk-full" : "io", std::move(message)};
}

std::string hex_lower(std::span<unsigned char const> digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(digest.size() * 2);
    for (unsigned char b : digest) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0f]);
    }
    return out;
}

}  // namespace zelvo::game
