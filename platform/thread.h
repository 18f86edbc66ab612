// A thread whose stack size we choose: std::thread cannot.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace zelvo::platform {

// Runs `job` on a new thread with a stack of `stack_bytes` and waits for it
// to end. Fails with the system's text when no such thread can be made.
std::expected<void, std::string> run_with_stack(std::size_t stack_bytes, std::function<void()> const& job);

}  // namespace zelvo::platform
