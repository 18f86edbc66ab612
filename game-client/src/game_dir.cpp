#include "game-client/src/game_dir.h"

#include "base/utf8_path.h"
#include "game-client/src/platform.h"
#include "platform/known_folders.h"

namespace zelvo::game {

Result<std::filesystem::path> game_dir_from(EnvLookup const& env) {
    // A relative override is ignored rather than resolved against a working
    // folder that nobody chose.
    if (auto dir = env("ZELVO_GAME_DIR"); dir && platform::is_absolute_folder(*dir))
        return utf8_path(*dir);
    if (auto base = platform::per_user_data_folder(env))
        return *base / "Zelvo" / "Battle";
    return fail("no-folder", "no per-user folder");
}

Result<std::filesystem::path> game_dir() {
    // Read wide on Windows: the ANSI code page has no letters for most user names.
    return game_dir_from(zelvo::platform::process_environment());
}

}  // namespace zelvo::game
