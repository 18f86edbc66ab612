#include "game-client/src/game_dir.h"

#include <cstdlib>

#include "game-client/src/platform.h"

namespace zelvo::game {

Result<std::filesystem::path> game_dir_from(EnvLookup const& env) {
    // A relative override is ignored rather than resolved against a working
    // folder that nobody chose.
    if (auto dir = env("ZELVO_GAME_DIR"); dir && platform::is_absolute_folder(*dir))
        return std::filesystem::path(*dir);
    if (auto base = platform::per_user_data_folder(env))
        return *base / "Zelvo" / "Battle";
    return fail("no-folder", "no per-user folder");
}

Result<std::filesystem::path> game_dir() {
    return game_dir_from([](char const* name) -> std::optional<std::string> {
        if (char const* v = std::getenv(name))
            return std::string(v);
        return std::nullopt;
    });
}

}  // namespace zelvo::game
