#include "src/game_client/game_commands.h"

#include "base/text.h"
#include "base/url.h"
#include "engine-bridge/src/policy.h"
#include "game-client/game_client.h"

namespace zelvo::game_client {

namespace fs = std::filesystem;
using shell::Answer;

namespace {

// The page reads the code from the JSON text of the pair.
std::unexpected<Error> refuse(std::string_view code, std::string_view message) {
    return std::unexpected(Error{std::string(code), game::game_error_json(code, message)});
}
std::unexpected<Error> refuse(Error const& error) { return refuse(error.code, error.message); }

Result<engine_bridge::PanelOrigin> check_caller(GameCommandContext const& context) {
    auto origin = engine_bridge::check_game_caller(context.gate_open.load(), context.panel_address,
                                                   engine_bridge::EXTRA_GAME_PATH_PREFIXES, context.window_address);
    if (!origin)
        return refuse(origin.error());
    return origin;
}

// Sorted keys, as every answer built as a value has them.
Result<nlohmann::json> progress_value(game::GameProgress const& progress) {
    try {
        return nlohmann::json::parse(game::game_progress_payload(progress));
    } catch (std::exception const& e) {
        return refuse("internal", e.what());
    }
}

std::string path_text(fs::path const& path) {
    // Not every path is valid text; the JSON writer replaces what is not.
    auto const text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

Answer game_install(GameCommandContext const& context, GameStateSlot& state, std::string const& manifest_url,
                    std::string const& pack) {
    ZELVO_TRY(origin, check_caller(context));
    if (!game::is_pack_name(pack))
        return refuse("pack-unknown", "bad pack name");
    auto parsed = url::parse(manifest_url);
    if (!parsed)
        return refuse("url-refused", "bad manifest address");
    parsed = url::parse(parsed->href());
    if (!parsed)
        return refuse("url-refused", "bad manifest address");
    if (!text::ascii_iequals(parsed->host.value_or(""), origin.host))
        return refuse("url-refused", "the manifest must come from this application's own host");
    auto root = context.game_dir();
    if (!root)
        return refuse(root.error());

    game::InstallJob job;
    {
        auto guard = state.lock();
        if (!guard)
            return refuse("internal", "state");
        auto& current = (*guard)->job;
        if (current && current->running())
            return refuse("busy", "an install is already running");
        job = game::new_install_job(pack);
        current = job;
    }

    game::ProgressContext progress{job.progress, context.send, context.label};
    game::WorkerJob work{std::move(progress), std::move(*parsed), std::move(*root), pack, job};
    // Shutting down stops the download at its next read; the part on disk
    // stays for the next start to resume.
    game::ThreadStarter starter = [&context, control = job.control](std::function<void()> body) {
        context.start_thread([stop = context.stop, control, body = std::move(body)] {
            std::stop_callback on_stop(stop, [&control] { control->cancelled.exchange(true); });
            body();
        });
    };
    if (auto started = game::start_install_worker(std::move(work), context.worker, starter); !started)
        return refuse(started.error());
    return nlohmann::json{{"started", true}};
}

Answer game_control(GameCommandContext const& context, GameStateSlot& state, std::string const& action) {
    ZELVO_TRY(origin, check_caller(context));
    auto guard = state.lock();
    if (!guard)
        return refuse("internal", "state");
    auto const& job = (*guard)->job;
    if (!job || !job->running())
        return refuse("idle", "no install is running");
    auto& control = *job->control;
    if (action == "pause") {
        control.paused.exchange(true);
    } else if (action == "resume") {
        control.paused.exchange(false);
    } else if (action == "cancel") {
        // Cancel first, so a paused install wakes up and sees it.
        control.cancelled.exchange(true);
        control.paused.exchange(false);
    } else {
        return refuse("bad-action", "pause, resume or cancel");
    }
    return progress_value(game::game_status_snapshot(job));
}

Answer game_status(GameCommandContext const& context, GameStateSlot& state) {
    ZELVO_TRY(origin, check_caller(context));
    auto guard = state.lock();
    if (!guard)
        return refuse("internal", "state");
    ZELVO_TRY(value, progress_value(game::game_status_snapshot((*guard)->job)));
    auto const running = game::running_game();
    value["game_running"] = running.running;
    value["game_pid"] = running.pid;
    return value;
}

Answer game_detect(GameCommandContext const& context) {
    ZELVO_TRY(origin, check_caller(context));
    auto root = context.game_dir();
    if (!root)
        return refuse(root.error());
    fs::path const client = game::client_folder(*root);

    std::uint64_t partial = 0;
    std::error_code ec;
    for (fs::directory_iterator it(game::staging_folder(*root), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".part")
            continue;
        std::error_code size_error;
        auto const size = it->file_size(size_error);
        if (!size_error)
            partial += size;
    }

    nlohmann::json answer = {
        {"path", path_text(client)},
        {"root", path_text(*root)},
        {"partialBytes", partial},
        {"platform", "windows"},
        {"installed", false},
        {"version", nullptr},
        {"executable", nullptr},
        {"packs", nlohmann::json::array()},
    };
    if (auto record = game::read_record(*root)) {
        answer["version"] = record->version;
        if (record->executable)
            answer["executable"] = *record->executable;
        answer["packs"] = record->packs;
        bool installed = false;
        if (record->executable && game::is_safe_relative_path(*record->executable) && !record->packs.empty()) {
            std::error_code file_error;
            installed = fs::is_regular_file(client / fs::path(*record->executable), file_error);
        }
        answer["installed"] = installed;
    }
    try {
        // Paths that are not valid text must not fail the answer later.
        return nlohmann::json::parse(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    } catch (std::exception const& e) {
        return refuse("internal", e.what());
    }
}

}  // namespace zelvo::game_client
