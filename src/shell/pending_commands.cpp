// Families whose commands land with their own change: the names are known to
// the dispatcher, and each answers that it is not built yet.
#include "src/shell/command.h"

namespace zelvo::shell {
namespace {

Answer pending(Call& call) { return refuse(std::string(call.command()) + ": not available in this build"); }

constexpr CommandEntry kSignin[] = {
    {"zelvo_signin_state", Runs::Main, pending},      {"zelvo_signin_forget_here", Runs::Task, pending},
    {"zelvo_signin_forget", Runs::Task, pending},     {"zelvo_signin_mint", Runs::Task, pending},
    {"zelvo_signin_share", Runs::Task, pending},
};
constexpr CommandEntry kDorvan[] = {
    {"zelvo_dorvan_begin", Runs::Main, pending},      {"zelvo_dorvan_chunk", Runs::Main, pending},
    {"zelvo_dorvan_cancel", Runs::Main, pending},     {"zelvo_dorvan_install", Runs::Task, pending},
    {"zelvo_dorvan_installed", Runs::Task, pending},  {"zelvo_dorvan_launch", Runs::Main, pending},
};

}  // namespace

std::span<CommandEntry const> signin_commands() { return kSignin; }
std::span<CommandEntry const> dorvan_commands() { return kDorvan; }

}  // namespace zelvo::shell
