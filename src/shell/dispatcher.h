// The program's single command handler: matches the exact command name and
// runs its handler on the main thread or as a task.
#pragma once

#include <span>
#include <string_view>

#include "src/shell/command.h"
#include "webview/invocation.h"

namespace zelvo::shell {

// Every command this program knows, in one table.
std::span<CommandEntry const> command_table();

// The entry of `name`, matched byte for byte, or nullptr.
CommandEntry const* find_command(std::string_view name);

// False declines the call (the layer answers "Command <name> not found").
bool dispatch_command(webview::Invocation& call);

// Settles the call's reply with the answer.
void answer(webview::Invocation& call, Answer const& result);

}  // namespace zelvo::shell
