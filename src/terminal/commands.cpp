// Terminal commands: the state and the arguments, then the family switch,
// then the session work under the table's lock. A write looks its session up
// on the main thread and runs in the session's lane, without the lock.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "src/shell/family.h"
#include "src/terminal/state.h"

namespace zelvo::shell {
namespace {

namespace t = terminal;
using Slot = t::TerminalSlot;
using nlohmann::json;

Result<void> require_terminal_app() {
    return require_family(t::kPanelNeedle, "terminal commands are only available in the Terminal app");
}

// Output goes to every page; the handle goes quiet, and the reader stops,
// when the application shuts down.
t::OutputSink page_events(webview::AppHandle const& app) {
    t::OutputSink sink;
    sink.data = [app](std::uint32_t id, std::string const& text, std::function<void()> taken) {
        return app.emit("pty-data", t::data_payload(id, text), std::move(taken)).has_value();
    };
    sink.exit = [app](std::uint32_t id) { (void)app.emit("pty-exit", t::exit_payload(id)); };
    sink.stop = app.stop_token();
    return sink;
}

Answer shells(Call&) {
    ZELVO_CHECK(require_terminal_app());
    auto list = json::array();
    for (auto const& shell : t::available_shells())
        list.push_back(t::to_json(shell));
    return json{{"shells", std::move(list)}};
}

Answer spawn(Call& call) {
    ZELVO_TRY(slot, call.state<Slot>());
    t::SpawnRequest request;
    ZELVO_TRY(shell, call.args().optional_os_text("shell"));
    ZELVO_TRY(cwd, call.args().optional_os_text("cwd"));
    ZELVO_TRY(cols, call.args().optional_u16("cols"));
    ZELVO_TRY(rows, call.args().optional_u16("rows"));
    ZELVO_CHECK(require_terminal_app());
    request.shell = std::move(shell);
    request.cwd = std::move(cwd);
    request.cols = cols;
    request.rows = rows;
    ZELVO_TRY(spawned, t::spawn_session(slot->table, request, page_events(call.app())));
    return json{{"id", spawned.id}, {"shell", spawned.shell}};
}

Answer write(Call& call) {
    ZELVO_TRY(slot, call.state<Slot>());
    ZELVO_TRY(id, call.args().u32("id"));
    ZELVO_TRY(data, call.args().text("data"));
    ZELVO_CHECK(require_terminal_app());
    ZELVO_TRY(input, t::session_input(slot->table, id));
    return call.answer_in_lane(*slot->lane(id), [input, data = std::move(data)]() -> Answer {
        ZELVO_CHECK(input->write(data));
        return json(nullptr);
    });
}

Answer resize(Call& call) {
    ZELVO_TRY(slot, call.state<Slot>());
    ZELVO_TRY(id, call.args().u32("id"));
    ZELVO_TRY(cols, call.args().u16("cols"));
    ZELVO_TRY(rows, call.args().u16("rows"));
    ZELVO_CHECK(require_terminal_app());
    ZELVO_CHECK(t::resize_session(slot->table, id, cols, rows));
    return json(nullptr);
}

Answer kill(Call& call) {
    ZELVO_TRY(slot, call.state<Slot>());
    ZELVO_TRY(id, call.args().u32("id"));
    ZELVO_CHECK(require_terminal_app());
    ZELVO_CHECK(t::kill_session(slot->table, id));
    slot->drop_lane(id);
    return json(nullptr);
}

constexpr CommandEntry kCommands[] = {
    {"pty_shells", Runs::Main, shells},
    {"pty_spawn", Runs::Main, spawn},
    {"pty_write", Runs::Main, write},
    {"pty_resize", Runs::Main, resize},
    {"pty_kill", Runs::Main, kill},
};

}  // namespace

std::span<CommandEntry const> terminal_commands() { return kCommands; }

}  // namespace zelvo::shell
