// Starting the installed game: the command line from the page's choices, the
// sign-in ticket handed over in the child's environment, the optional
// pre-launch program, and the watcher that empties the running-game slot.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "game-client/src/game_dir.h"
#include "game-client/src/game_error.h"
#include "game-client/src/game_process.h"
#include "game-client/src/game_state.h"

namespace zelvo::game {

inline constexpr char const kTicketVariable[] = "ZELVO_SSO_TICKET";
inline constexpr char const kAdapterVariable[] = "ZELVO_GAME_GPU_ADAPTER";
inline constexpr std::chrono::milliseconds kPrelaunchLimit{120'000};

// What the page chose; absent fields take their defaults.
struct LaunchChoices {
    std::string preset;
    std::optional<std::string> ticket;
    std::optional<std::string> mode;
    std::optional<std::string> diff;
    std::optional<std::string> display;
    std::optional<std::string> res;
    std::optional<std::string> gfx;
    std::optional<bool> vsync;
    std::optional<bool> sound;
    std::optional<std::string> lang;
    std::optional<std::string> kind;
    std::optional<std::string> tank;
};

// The first argument: the map, the game mode and every option's word.
std::string map_address(LaunchChoices const& choices);

// The adapter number from the variable's value: -1 to 15, else -1.
int graphics_adapter(std::optional<std::string> const& variable);

struct Resolution {
    std::uint32_t width = 1600;
    std::uint32_t height = 900;

    bool operator==(Resolution const&) const = default;
};

// "1920x1080", "1920×1080" or "2560 x 1440"; anything else gives 1600 by 900.
Resolution parse_resolution(std::optional<std::string> const& res);

// 8 to 2048 bytes of ASCII letters, digits and + - . / = _ ~.
bool is_ticket_shape(std::string_view ticket);

// The game's argument list; ("preset-unknown", ...) for a preset not in the table.
Result<std::vector<std::string>> game_arguments(LaunchChoices const& choices,
                                                std::optional<std::string> const& adapter_variable);

// Edit an environment block of "NAME=value" entries.
void remove_sso_ticket_env(std::vector<std::string>& environment);
void set_sso_ticket_env(std::vector<std::string>& environment, std::string_view ticket);

// A failed start as ("launch-failed", "<executable>: <the system's text>").
GameError launch_error(std::string_view executable, Error const& start_failure);

struct LaunchTarget {
    std::string executable;  // as the record holds it
    std::filesystem::path program;
    std::filesystem::path working_dir;
};

// The recorded, verified executable under root/client, or "not-installed".
Result<LaunchTarget> find_launch_target(std::filesystem::path const& root);

// Runs root/prelaunch, when it is a file, and waits for it at most `limit`;
// a program still running then is ended. Never fails.
void run_prelaunch(std::filesystem::path const& root, std::chrono::milliseconds limit = kPrelaunchLimit);

// Body of the watcher thread: waits for the game, then empties the slot if it
// still holds this game's id.
void watch_game_process(std::unique_ptr<platform::GameProcess> game, std::uint32_t pid,
                        std::shared_ptr<RunningGameSlot> slot);

struct LaunchContext {
    EnvLookup env;  // the shell's environment variables
    std::shared_ptr<RunningGameSlot> slot;  // shared with the game's watcher thread
    std::chrono::milliseconds prelaunch_limit = kPrelaunchLimit;
};

// The shell's real environment and the process-wide slot.
LaunchContext default_launch_context();

// Everything after the caller policy: starts the game and answers its id.
// Failures are game errors; each leaves the slot as it was.
Result<std::uint32_t> launch_game(LaunchChoices const& choices, LaunchContext const& context);

}  // namespace zelvo::game
