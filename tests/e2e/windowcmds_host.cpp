// Test host for the window and self-update commands in real windows: the
// shell's dispatcher and access table over the GTK backend, with one "main"
// window. Standard input takes lines "<window label> <id> <command> <json args>",
// each run by that window's page; "<label> <id> listen <event>" subscribes it.
// The page's answers come back as lines "REPORT <json>" on standard output.
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "context/application_context.h"
#include "context/assets.h"
#include "src/shell/dispatcher.h"
#include "src/shell/self_update.h"
#include "webview/gtk/gtk_app.h"

using namespace zelvo;
using nlohmann::json;

namespace {

// Builds a script that invokes the command and reports its outcome under the given id. The id and
// command are dumped as JSON strings, but args is pasted in as it stands and so must be a valid
// script expression such as {"a":1}. An id of 7 on the input line comes back as the string "7".
std::string page_call(std::string const& id, std::string const& command, std::string const& args) {
    return "(function(){var s=window.__ZELVO_SHELL__;function r(o){return s.core.invoke('test_report',o);}"
           "s.core.invoke(" + json(command).dump() + "," + args + ").then(function(v){r({id:" + json(id).dump() +
           ",ok:true,value:v});},function(e){r({id:" + json(id).dump() + ",ok:false,error:String(e)});});})();";
}

// Produces two kinds of report: one under the caller's id once the subscription is in place, and
// one under the id "event" for each event received. A test should wait for the first before it
// triggers the event.
std::string page_listen(std::string const& id, std::string const& event) {
    return "(function(){var s=window.__ZELVO_SHELL__;s.event.listen(" + json(event).dump() +
           ",function(e){s.core.invoke('test_report',{id:'event',ok:true,value:e.payload});}).then("
           "function(){s.core.invoke('test_report',{id:" + json(id).dump() + ",ok:true,value:null});});})();";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: windowcmds_host <panel page address>\n", stderr);
        return 2;
    }
    std::string const page = argv[1];
    auto made = context::generated_context(context::EmbeddedAssetTable::compiled_in());
    if (!made) {
        std::fprintf(stderr, "windowcmds_host: %s\n", made.error().message.c_str());
        return 101;
    }
    // Shared so that the access check's own copy keeps the table alive after config has been moved
    // into the app.
    auto access = std::make_shared<context::ApplicationContext>(std::move(*made));

    webview::AppConfig config;
    config.product_name = "Zelvo-games";
    config.version = "1.1.0";
    config.identifier = "test.zelvo.games";
    // The real table decides every call but the host's own report channel.
    config.access_check = [access](webview::CallContext const& c) -> std::optional<std::string> {
        if (c.command == "test_report")
            return std::nullopt;
        return context::access_refusal(access->access.table, c.command, c.window_label, c.webview_label, c.origin);
    };

    webview::CommandHandler handler = [](webview::Invocation& call) {
        // The report channel is answered here and never reaches the shell's dispatcher, which gets
        // all other commands.
        if (call.command == "test_report") {
            std::cout << "REPORT " << json::parse(call.args_json, nullptr, false).dump() << std::endl;
            call.reply.resolve("null");
            return true;
        }
        return shell::dispatch_command(call);
    };

    webview::SetupStep setup = [&](webview::App& app) -> Result<void> {
        // Set up before the window is created, so the slot is there before the page can send a
        // command.
        app.manage<Guarded<shell::UpdateSlot>>();
        webview::WindowOptions options;
        options.label = "main";
        options.page = webview::Page::remote(page);
        options.title = "windowcmds main";
        options.inner_size = webview::Size{900, 600};
        auto window = app.create_window(options);
        if (!window)
            return fail(std::move(window.error()));
        // The thread outlives this setup call, so it captures a copy of the app's address and not
        // a reference to the parameter.
        webview::App* owner = &app;
        std::thread([owner] {
            for (std::string line; std::getline(std::cin, line);) {
                // Cuts the line at its first three spaces and leaves the rest whole: "main 7
                // listen tick" gives "main", "7" and "listen", with at at 14, where "tick" begins.
                // The third space is required, so "main 7 name" is skipped without an answer; a
                // command without arguments still needs something like "{}" after it.
                std::string part[3];
                std::size_t at = 0;
                bool whole = true;
                for (auto& p : part) {
                    auto space = line.find(' ', at);
                    if (space == std::string::npos) {
                        whole = false;
                        break;
                    }
                    p = line.substr(at, space - at);
                    at = space + 1;
                }
                if (!whole)
                    continue;
                auto const& label = part[0];
                auto const& id = part[1];
                auto const& command = part[2];
                // Taken uncut, so the JSON arguments may contain spaces.
                auto rest = line.substr(at);
                auto target = owner->window(label);
                // With no window there is no page to answer, so the host prints the failure under
                // the same id.
                if (!target) {
                    std::cout << "REPORT " << json{{"id", id}, {"ok", false}, {"error", "no window " + label}}.dump()
                              << std::endl;
                    continue;
                }
                // The page reports back itself; no report is the failure the test sees.
                (void)target->eval(command == "listen" ? page_listen(id, rest) : page_call(id, command, rest));
            }
        }).detach();
        return {};
    };

    auto app = webview::gtk::make_app(std::move(config), std::move(handler), std::move(setup));
    if (!app) {
        std::fprintf(stderr, "windowcmds_host: %s\n", app.error().message.c_str());
        return 101;
    }
    return (*app)->run();
}
