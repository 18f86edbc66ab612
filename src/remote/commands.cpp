// Remote-desktop commands: arguments, the family switch, then the engine on
// the blocking pool.
// The password goes on the engine's command line (its contract); it is never
// written to a log or into an answer.
#include <string>
#include <vector>

#include "remote-desktop/remote_desktop.h"
#include "src/shell/command.h"
#include "src/shell/family.h"

namespace zelvo::shell {
namespace {

using platform::ElevatedWait;

Result<void> require_remote_desktop_app() { return require_family("app/remote-desktop", "not the remote-desktop app"); }

Result<std::filesystem::path> installed_engine() {
    auto engine = remote::find_remote_engine();
    if (!engine)
        return refuse("engine not installed");
    return *engine;
}

Answer info(Call& call) {
    ZELVO_CHECK(require_remote_desktop_app());
    return call.answer_from_blocking([]() -> Answer {
        auto engine = remote::find_remote_engine();
        if (!engine)
            return nlohmann::json{{"installed", false}};
        ZELVO_TRY(run, remote::run_engine_hidden(*engine, "--zelvo-info"));
        return remote::engine_info(run.output);
    });
}

Answer new_password(Call& call) {
    ZELVO_CHECK(require_remote_desktop_app());
    return call.answer_from_blocking([]() -> Answer {
        ZELVO_TRY(engine, installed_engine());
        ZELVO_TRY(run, remote::run_engine_hidden(engine, "--zelvo-new-password"));
        ZELVO_CHECK(remote::engine_succeeded(run));
        return nlohmann::json(nullptr);
    });
}

Answer set_password(Call& call) {
    ZELVO_TRY(password, call.args().text("password"));
    ZELVO_CHECK(require_remote_desktop_app());
    if (!remote::acceptable_password(password))
        return refuse("bad password");
    return call.answer_from_blocking([password = std::move(password)]() -> Answer {
        ZELVO_TRY(engine, installed_engine());
        std::vector<std::string> const args{"--password", password};
        ZELVO_CHECK(remote::start_engine_elevated(engine, args, ElevatedWait::UntilEnd));
        return nlohmann::json(nullptr);
    });
}

Answer start(Call& call) {
    ZELVO_CHECK(require_remote_desktop_app());
    return call.answer_from_blocking([]() -> Answer {
        ZELVO_TRY(engine, installed_engine());
        std::vector<std::string> const args{"--install-service"};
        ZELVO_CHECK(remote::start_engine_elevated(engine, args, ElevatedWait::UntilStarted));
        return nlohmann::json(nullptr);
    });
}

constexpr CommandEntry kCommands[] = {
    {"zelvo_rd_info", Runs::Task, info},
    {"zelvo_rd_start", Runs::Task, start},
    {"zelvo_rd_new_password", Runs::Task, new_password},
    {"zelvo_rd_set_password", Runs::Task, set_password},
};

}  // namespace

std::span<CommandEntry const> remote_desktop_commands() { return kCommands; }

}  // namespace zelvo::shell
