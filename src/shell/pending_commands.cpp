// Families whose commands land with their own change: the names are known to
// the dispatcher, and each answers that it is not built yet.
#include "src/shell/command.h"

namespace zelvo::shell {
namespace {

Answer pending(Call& call) { return refuse(std::string(call.command()) + ": not available in this build"); }

Answer pending_game(Call& call) {
    return refuse(nlohmann::json{{"code", "internal"},
                                 {"message", std::string(call.command()) + ": not available in this build"}}
                      .dump());
}

constexpr CommandEntry kGame[] = {
    {"zelvo_game_launch", Runs::Task, pending_game},  {"zelvo_game_status", Runs::Task, pending_game},
    {"zelvo_game_control", Runs::Task, pending_game}, {"zelvo_game_install", Runs::Task, pending_game},
    {"zelvo_game_detect", Runs::Task, pending_game},
};
constexpr CommandEntry kDorvan[] = {
    {"zelvo_dorvan_begin", Runs::Main, pending},      {"zelvo_dorvan_chunk", Runs::Main, pending},
    {"zelvo_dorvan_cancel", Runs::Main, pending},     {"zelvo_dorvan_install", Runs::Task, pending},
    {"zelvo_dorvan_installed", Runs::Task, pending},  {"zelvo_dorvan_launch", Runs::Main, pending},
};

}  // namespace

std::span<CommandEntry const> game_commands() { return kGame; }
std::span<CommandEntry const> dorvan_commands() { return kDorvan; }

}  // namespace zelvo::shell
