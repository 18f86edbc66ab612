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
#include <string_view>
#include <unordered_map>

#include "base/guarded.h"
#include "base/result.h"
#include "terminal/src/backlog.h"
#include "terminal/src/pty.h"

namespace zelvo::terminal {

inline constexpr std::size_t kReadSize = 16384;
// How long a write may wait for a shell to take its input.
inline constexpr std::chrono::milliseconds kWriteLimit{5000};

// A session's input, shared by the session and the write in progress: the
// descriptor stays open until that write returns, and ending the session
// answers a write that waits for the shell at once.
class SessionInput {
public:
    explicit SessionInput(PtyInput input) : input_(std::move(input)) {}

    // Every byte within kWriteLimit, else the OS text of EAGAIN; "no such
    // terminal" once the session was ended, also in the middle of a write.
    // One write at a time.
    Result<void> write(std::string_view bytes);
    void close() { closed_.request_stop(); }

private:
    PtyInput input_;
    std::stop_source closed_;
};

// One live session; its parts are released together, in the order that ends
// the output for its reader.
class PtySession {
public:
    PtySession(PseudoTerminal master, PtyInput writer, std::shared_ptr<PtyChild> child,
               std::shared_ptr<Backlog> backlog);
    PtySession(PtySession&&) noexcept = default;
    PtySession& operator=(PtySession&&) noexcept = default;
    ~PtySession() { end(); }

    // Ends the shell at once and lets the reader go on past a full backlog;
    // then releases the terminal, which ends the session's output, then the
    // input (a waiting write answers) and the child.
    void end();

    std::optional<PseudoTerminal>& master() { return master_; }
    std::shared_ptr<SessionInput> const& writer() const { return writer_; }
    std::shared_ptr<PtyChild> const& child() const { return child_; }

private:
    std::optional<PseudoTerminal> master_;
    std::shared_ptr<SessionInput> writer_;
    std::shared_ptr<PtyChild> child_;
    std::shared_ptr<Backlog> backlog_;
};

struct TerminalState {
    std::unordered_map<std::uint32_t, PtySession> sessions;
    std::uint32_t next_id = 0;  // the last id given out
};
using SessionTable = Guarded<TerminalState>;

// Where a session's output goes, and when its reader must stop (the
// application shutting down).
struct OutputSink {
    // Hands one read on; `taken` runs once the pages have it. False when
    // they never will (the event was refused, or the application is ending),
    // and then `taken` never runs.
    std::function<bool(std::uint32_t id, std::string const& text, std::function<void()> taken)> data;
    std::function<void(std::uint32_t id)> exit;
    std::stop_token stop;
};

// The page's event payloads, fields in this order.
std::string data_payload(std::uint32_t id, std::string const& text);
std::string exit_payload(std::uint32_t id);

// The reader's work: each read of the output, decoded with the carry-over,
// goes to `sink.data` (also when empty), counted in `backlog` until the pages
// have it, and no read starts while a full one would not fit; at the end of
// the output the shell is reaped and `sink.exit` told once, after the last
// data. Nothing is told after a stop.
void read_output(PtyOutput output, std::shared_ptr<PtyChild> child, std::uint32_t id,
                 std::shared_ptr<Backlog> backlog, OutputSink const& sink);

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
Result<Spawned> spawn_session(SessionTable& table, SpawnRequest const& request, OutputSink sink);
// The input of a live session, for a write that runs without the table's
// lock; "busy" or "no such terminal".
Result<std::shared_ptr<SessionInput>> session_input(SessionTable& table, std::uint32_t id);
Result<void> resize_session(SessionTable& table, std::uint32_t id, std::uint16_t cols, std::uint16_t rows);
// No error for an unknown id.
Result<void> kill_session(SessionTable& table, std::uint32_t id);

}  // namespace zelvo::terminal
