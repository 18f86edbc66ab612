#include "src/shell/dispatcher.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/game_client/game_commands.h"
#include "src/shell/command.h"
#include "src/shell/family.h"
#include "src/shell/gate.h"
#include "src/shell/test_shell.h"

namespace zelvo::shell {
namespace {

using namespace testing;

std::string state_error(std::string const& command) {
    return webview::state_not_managed_text("state", command);
}

TEST(CommandTable, KnowsEightyOneNamesOnce) {
    std::set<std::string_view> names;
    for (auto const& entry : command_table())
        names.insert(entry.name);
    EXPECT_EQ(command_table().size(), 81u);
    EXPECT_EQ(names.size(), 81u);
    int tasks = 0;
    for (auto const& entry : command_table())
        tasks += entry.runs == Runs::Task;
    EXPECT_EQ(tasks, 17);
    for (auto name : {"mivo_devtools", "mivo_set_options", "mivo_private_window"})
        EXPECT_EQ(find_command(name), nullptr) << name;
}

TEST(Dispatcher, AnswersTheGamesBuildAsDesigned) {
    if (!panel_names("app/games"))
        GTEST_SKIP() << "the games build's answers";
    TestShell shell;
    struct Case {
        char const* name;
        std::string command;
        std::string args;
        Outcome want;
    } cases[] = {
        {"letter case", "TTS_STOP", "{}", err("Command TTS_STOP not found")},
        {"trailing space", "tts_stop ", "{}", err("Command tts_stop  not found")},
        {"browser command has no handler", "mivo_devtools", "{}", err("Command mivo_devtools not found")},
        {"unregistered state before arguments", "pty_write", R"({"id":"3","data":"x"})", err(state_error("pty_write"))},
        {"state error names the command", "sysmon_kill", R"({"pid":7})", err(state_error("sysmon_kill"))},
        {"family refusal without state", "sysmon_services", "{}",
         err("system monitor commands are only available in the System Monitor app")},
        {"missing argument before the family test", "sysmon_priority", R"({"level":"low"})",
         err("invalid args `pid` for command `sysmon_priority`: command sysmon_priority missing required key pid")},
        {"wrong kind", "sysmon_priority", R"({"pid":"7","level":"low"})",
         err("invalid args `pid` for command `sysmon_priority`: invalid type: string \"7\", expected u32")},
        {"u32 out of range", "sysmon_priority", R"({"pid":4294967296,"level":"low"})",
         err("invalid args `pid` for command `sysmon_priority`: invalid value: integer `4294967296`, expected u32")},
        {"null optional is absent", "fm_search", R"({"root":"/","query":"a","limit":null})",
         err("file commands are only available in the File Manager app")},
        {"negative optional", "fm_search", R"({"root":"/","query":"a","limit":-1})",
         err("invalid args `limit` for command `fm_search`: invalid value: integer `-1`, expected u64")},
        {"null required text", "fm_list", R"({"path":null})",
         err("invalid args `path` for command `fm_list`: invalid type: null, expected a string")},
        {"list of text", "fm_trash", R"({"paths":["a",1]})",
         err("invalid args `paths` for command `fm_trash`: invalid type: integer `1`, expected a string")},
        {"task family command", "zelvo_rd_set_password", R"({"password":"12345678"})",
         err("not the remote-desktop app")},
        {"task argument error", "zelvo_rd_set_password", "{}",
         err("invalid args `password` for command `zelvo_rd_set_password`: command zelvo_rd_set_password missing "
             "required key password")},
        {"security suite state", "status", "{}", err(state_error("status"))},
        {"terminal shells", "pty_shells", "{}", err("terminal commands are only available in the Terminal app")},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shell.call(c.command, c.args), c.want);
    }
}

TEST(Dispatcher, GateCommandsSetTheFlagsOnlyForTheMainPanelPage) {
    TestShell shell({}, {"main", "splash"});
    GATE_OPEN = false;
    GATE_SEEN = false;
    APP_READY = false;
    auto main = shell.host.window("main");
    (void)main->hide();

    EXPECT_EQ(shell.call("zelvo_gate_open", "{}", "splash"), err("gate: not the application's own page"));
    EXPECT_EQ(shell.call("zelvo_gate_open", "{}", "main", "http://panel.zelvo.test/"),
              err("gate: not the application's own page"));
    EXPECT_EQ(shell.call("zelvo_app_ready", "{}", "main", "https://globe.zelvo.test/"),
              err("ready: not the application's own page"));
    // Both the window's address and the calling document's own origin count:
    // a panel frame under a foreign page, and a frame of another host under
    // the panel, are not the panel.
    struct { char const* name; char const* window; char const* document; } const kFrames[] = {
        {"panel frame, foreign window", "https://evil.example.test/app/games", kPanelOrigin},
        {"maker's frame, panel window", kPanelPage, "https://globe.zelvo.test"},
    };
    for (auto const& f : kFrames) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(shell.call_from_frame("zelvo_gate_open", "main", f.window, f.document),
                  err("gate: not the application's own page"));
        EXPECT_EQ(shell.call_from_frame("zelvo_app_ready", "main", f.window, f.document),
                  err("ready: not the application's own page"));
    }
    EXPECT_FALSE(GATE_SEEN.load());
    EXPECT_FALSE(APP_READY.load());

    EXPECT_EQ(shell.call("zelvo_gate_open", "{}", "main", "https://panel.zelvo.test:444/x"), ok("null"));
    EXPECT_TRUE(GATE_OPEN.load());
    EXPECT_TRUE(GATE_SEEN.load());
    EXPECT_TRUE(main->is_visible());

    EXPECT_EQ(shell.call("zelvo_gate_show"), ok("null"));
    EXPECT_FALSE(GATE_OPEN.load());
    EXPECT_TRUE(GATE_SEEN.load());

    EXPECT_EQ(shell.call("zelvo_app_ready"), ok("null"));
    EXPECT_TRUE(APP_READY.load());
    // A srcdoc or about:blank frame the panel makes has the panel's origin.
    EXPECT_EQ(shell.call_from_frame("zelvo_gate_open", "main", kPanelPage, kPanelOrigin), ok("null"));
    EXPECT_TRUE(GATE_OPEN.load());
    GATE_OPEN = false;
}

// A job's captures (a held download name, a lock) are let go before the page
// hears the answer: the page's next call must find them free.
TEST(AnswerFromBlocking, TheJobIsLetGoBeforeTheAnswerGoesOut) {
    struct Holder {
        explicit Holder(std::shared_ptr<std::atomic<bool>> flag) : released(std::move(flag)) {}
        Holder(Holder const&) = delete;
        std::shared_ptr<std::atomic<bool>> released;
        ~Holder() {
            // Slow to let go, so an answer sent first is seen.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            released->store(true);
        }
    };
    webview::headless::HeadlessApp host(open_config(), dispatch_command);
    for (bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "the job throws" : "the job answers");
        auto released = std::make_shared<std::atomic<bool>>(false);
        std::promise<bool> released_at_answer;
        auto seen = released_at_answer.get_future();
        webview::Invocation invocation;
        invocation.command = "test_blocking";
        invocation.args_json = "{}";
        invocation.app = host.app().handle();
        invocation.reply = webview::Reply("test_blocking", [&released_at_answer, released](webview::Outcome) {
            released_at_answer.set_value(released->load());
        });
        {
            Call call(invocation);
            // The job alone holds it.
            auto answer = call.answer_from_blocking([holder = std::make_shared<Holder>(released), throws]() -> Answer {
                if (throws)
                    throw std::runtime_error("boom");
                return nlohmann::json(1);
            });
            EXPECT_TRUE(answer);
            EXPECT_TRUE(call.deferred());
        }
        invocation.reply = {};
        ASSERT_EQ(seen.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_TRUE(seen.get());
    }
}

// A task that hands its wait to the blocking pool is free at once: with more
// such waits in flight than the task pool has threads (slow installed-program
// scans, engine runs), a task command still answers.
TEST(AnswerFromBlocking, WaitsInFlightLeaveTheTaskThreadsFree) {
    using namespace std::chrono_literals;
    TestShell shell([](webview::App& app) { app.manage<game_client::GameStateSlot>(); });
    GATE_OPEN.store(true);
    auto& app = shell.host.app();
    std::size_t const count = std::max<std::size_t>(15, app.tasks().max_threads() + 1);
    std::promise<void> go;
    std::shared_future<void> const let_go = go.get_future().share();
    std::vector<std::future<webview::Outcome>> waits;
    for (std::size_t i = 0; i < count; ++i) {
        auto answered = std::make_shared<std::promise<webview::Outcome>>();
        waits.push_back(answered->get_future());
        app.tasks().spawn([handle = app.handle(), let_go, answered] {
            webview::Invocation invocation;
            invocation.command = "test_wait";
            invocation.args_json = "{}";
            invocation.app = handle;
            invocation.reply =
                webview::Reply("test_wait", [answered](webview::Outcome o) { answered->set_value(std::move(o)); });
            Call call(invocation);
            (void)call.answer_from_blocking([let_go]() -> Answer {
                let_go.wait();
                return nlohmann::json(1);
            });
        });
    }
    auto status = shell.start("zelvo_game_status");
    ASSERT_EQ(status.wait_for(60s), std::future_status::ready) << "game status waited for the blocking jobs";
    EXPECT_TRUE(status.get().ok);
    for (auto& wait : waits)
        EXPECT_EQ(wait.wait_for(0s), std::future_status::timeout) << "a job ended before it was let go";
    go.set_value();
    for (auto& wait : waits)
        EXPECT_EQ(wait.get(), ok("1"));
    GATE_OPEN.store(false);
}

}  // namespace
}  // namespace zelvo::shell
