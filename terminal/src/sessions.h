// Terminal sessions: the table of live sessions, what starts and ends one,
// and the reader that hands each session's output on.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>

#include "base/guarded.h"
#include "base/result.h"
#include "terminal/src/pty.h"

namespace zelvo::terminal {

// One live session; its three parts are released together, in the order
// that ends the output for its reader.
class PtySession {
public:
    PtySession(PseudoTerminal master, PtyInput writer, std::shared_ptr<PtyChild> child);
    PtySession(PtySession&&) noexcept = default;
    PtySession& operator=(PtySession&&) noexcept = default;
    ~PtySession() { end(); }

    // Ends the shell at once, then releases the terminal, which ends the
    // session's output, then the input and the child.
    void end();

    std::optional<PseudoTerminal>& master() { return master_; }
    std::optional<PtyInput>& writer() { return writer_; }
    std::shared_ptr<PtyChild> const& child() const { return child_; }

private:
    std::optional<PseudoTerminal> master_;
    std::optional<PtyInput> writer_;
    std::shared_ptr<PtyChild> child_;
};

struct TerminalState {
    std::unordered_map<std::uint32_t, PtySession> sessions;
    std::uint32_t next_id = 0;  // the last id given out
};
using TerminalSlot = Guarded<TerminalState>;

// Where a session's output goes, and when its reader must stop (the
// application shutting down).
struct OutputSink {
    std::function<void(std::uint32_t id, std::string const& text)> data;
    std::function<void(std::uint32_t id)> exit;
    std::stop_token stop;
};

// The page's event payloads, fields in this order.
std::string data_payload(std::uint32_t id, std::string const& text);
std::string exit_payload(std::uint32_t id);

inline constexpr std::size_t kReadSize = 16384;
// How long a write may wait for a shell to take its input.
inline constexpr std::chrono::milliseconds kWriteLimit{5000};

// The reader's work: each read of the output, decoded with the carry-over,
// goes to `sink.data` (also when empty); at the end of the output the shell
// is reaped and `sink.exit` told once. Nothing is told after a stop.
void read_output(PtyOutput output, std::shared_ptr<PtyChild> child, std::uint32_t id, OutputSink const& sink);

struct SpawnRequest {
    std::optional<std::string> shell;
    std::optional<std::string> cwd;
    std::optional<std::uint16_t> cols;
    std::optional<std::uint16_t> rows;
};
struct Spawned {
    std::uint32_t id;
    std::string shell;
};

// Opens the terminal and starts the shell before the table is locked; the
// session joins the table under the next id and its reader starts.
// A poisoned table answers "busy".
Result<Spawned> spawn_session(TerminalSlot& slot, SpawnRequest const& request, OutputSink sink);
Result<void> write_session(TerminalSlot& slot, std::uint32_t id, std::string_view data);
Result<void> resize_session(TerminalSlot& slot, std::uint32_t id, std::uint16_t cols, std::uint16_t rows);
// No error for an unknown id.
Result<void> kill_session(TerminalSlot& slot, std::uint32_t id);

}  // namespace zelvo::terminal
