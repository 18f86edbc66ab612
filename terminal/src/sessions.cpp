#include "terminal/src/sessions.h"

#include <array>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "terminal/src/utf8_carry.h"

namespace zelvo::terminal {
namespace {

std::unexpected<Error> busy() { return fail("busy", "busy"); }
std::unexpected<Error> no_such_terminal() { return fail("not-found", "no such terminal"); }

}  // namespace

Result<void> SessionInput::write(std::string_view bytes) {
    auto wrote = input_.write_all(bytes, kWriteLimit, closed_.get_token());
    if (!wrote && closed_.stop_requested())
        return no_such_terminal();
    return wrote;
}

PtySession::PtySession(PseudoTerminal master, PtyInput writer, std::shared_ptr<PtyChild> child,
                       std::shared_ptr<Backlog> backlog)
    : master_(std::move(master)),
      writer_(std::make_shared<SessionInput>(std::move(writer))),
      child_(std::move(child)),
      backlog_(std::move(backlog)) {}

void PtySession::end() {
    if (child_)
        child_->kill();
    // Before the terminal goes: a pseudo console that closes waits for its
    // output to be read, and a reader held by the pages would never read it.
    if (backlog_)
        backlog_->close();
    master_.reset();
    if (writer_)
        writer_->close();
    writer_.reset();
    child_.reset();
    backlog_.reset();
}

std::string data_payload(std::uint32_t id, std::string const& text) {
    nlohmann::ordered_json payload{{"id", id}, {"data", text}};
    return payload.dump();
}

std::string exit_payload(std::uint32_t id) {
    nlohmann::ordered_json payload{{"id", id}};
    return payload.dump();
}

void read_output(PtyOutput output, std::shared_ptr<PtyChild> child, std::uint32_t id,
                 std::shared_ptr<Backlog> backlog, OutputSink const& sink) {
    std::array<char, kReadSize> buffer;
    Utf8Carry carry;
    for (;;) {
        if (!backlog->wait_for_room(buffer.size(), sink.stop))
            return;
        auto n = output.read(buffer, sink.stop);
        if (!n || *n == 0)
            break;
        std::size_t const bytes = *n;
        // Counted from the read until the pages have it; the callback holds
        // the backlog, since the last event may be taken after the reader ended.
        backlog->add(bytes);
        auto taken = [backlog, bytes] { backlog->taken(bytes); };
        if (!sink.data(id, carry.push(std::string_view(buffer.data(), bytes)), taken))
            taken();
    }
    if (sink.stop.stop_requested())
        return;
    // Reaped first where it is quick, so that whoever sees the exit finds no
    // zombie; a shell that let go of its terminal but runs on is reaped later.
    bool reaped = child->reap(sink.stop, std::chrono::milliseconds(1000));
    sink.exit(id);
    if (!reaped)
        child->reap(sink.stop);
}

Result<Spawned> spawn_session(SessionTable& table, SpawnRequest const& request, OutputSink sink) {
    TerminalSize const size = terminal_size(request.rows, request.cols);
    ZELVO_TRY(master, PseudoTerminal::open(size));
    PtyCommand command;
    command.program = request.shell && !request.shell->empty() ? *request.shell : default_shell();
    command.args = shell_arguments(command.program);
    command.working_dir = start_folder(request.cwd, home_folder(), is_folder);
    command.variables = {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}, {"TERM_PROGRAM", "ZelvoTerminal"}};
    ZELVO_TRY(child, master.start(command));
    ZELVO_TRY(writer, master.input());
    ZELVO_TRY(output, master.output());

    auto backlog = std::make_shared<Backlog>();
    std::uint32_t id = 0;
    {
        auto state = table.lock();
        if (!state)
            return busy();  // the session ends as it goes out of scope
        id = ++(*state)->next_id;
        (*state)->sessions.emplace(id, PtySession(std::move(master), std::move(writer), child, backlog));
    }
    try {
        std::thread([output = std::move(output), child, id, backlog, sink = std::move(sink)]() mutable {
            read_output(std::move(output), std::move(child), id, std::move(backlog), sink);
        }).detach();
    } catch (std::system_error const& e) {
        // A session without a reader would never report its output.
        if (auto state = table.lock())
            (*state)->sessions.erase(id);
        return fail("spawn", std::string("unable to start the terminal's reader: ") + e.what());
    }
    return Spawned{id, command.program};
}

Result<std::shared_ptr<SessionInput>> session_input(SessionTable& table, std::uint32_t id) {
    auto state = table.lock();
    if (!state)
        return busy();
    auto it = (*state)->sessions.find(id);
    if (it == (*state)->sessions.end())
        return no_such_terminal();
    return it->second.writer();
}

Result<void> resize_session(SessionTable& table, std::uint32_t id, std::uint16_t cols, std::uint16_t rows) {
    auto state = table.lock();
    if (!state)
        return busy();
    auto it = (*state)->sessions.find(id);
    if (it == (*state)->sessions.end())
        return no_such_terminal();
    return it->second.master()->resize(terminal_size(rows, cols));
}

Result<void> kill_session(SessionTable& table, std::uint32_t id) {
    auto state = table.lock();
    if (!state)
        return busy();
    auto node = (*state)->sessions.extract(id);
    if (node)
        node.mapped().end();
    return {};
}

}  // namespace zelvo::terminal
