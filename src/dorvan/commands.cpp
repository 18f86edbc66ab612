// The app-store commands: read the arguments, call the module, shape the answer.
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

#include "src/dorvan/download.h"
#include "src/dorvan/installed_apps.h"
#include "src/dorvan/installer.h"
#include "src/dorvan/launch.h"
#include "src/dorvan/private_folder.h"
#include "src/shell/command.h"

namespace zelvo::shell {
namespace {

using dorvan::Slot;

// Runs `work` on the blocking pool and waits for it there; an exception in
// the job comes back as its error text.
template <class F>
auto on_blocking_pool(webview::App& app, F work) -> Result<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    bool queued = app.blocking().spawn([promise, work = std::move(work)]() mutable {
        try {
            promise->set_value(work());
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    if (!queued)
        return fail("internal", "blocking job not started: the application is shutting down");
    try {
        return future.get();
    } catch (std::exception const& e) {
        return fail("internal", std::string("blocking job failed: ") + e.what());
    } catch (...) {
        return fail("internal", "blocking job failed");
    }
}

Answer begin(Call& call) {
    ZELVO_TRY(slot, call.state<Slot>("slot"));
    ZELVO_TRY(filename, call.args().text("filename"));
    ZELVO_TRY(total, call.args().optional_u64("total"));
    ZELVO_TRY(path, dorvan::begin_download(*slot, dorvan::store_folder, filename, total));
    return nlohmann::json(path.string());
}

Answer chunk(Call& call) {
    ZELVO_TRY(slot, call.state<Slot>("slot"));
    ZELVO_TRY(data, call.args().text("data"));
    ZELVO_TRY(received, dorvan::append_chunk(*slot, data));
    return nlohmann::json(received);
}

Answer cancel(Call& call) {
    ZELVO_TRY(slot, call.state<Slot>("slot"));
    ZELVO_CHECK(dorvan::cancel_download(*slot));
    return nlohmann::json(nullptr);
}

Answer install(Call& call) {
    ZELVO_TRY(slot, call.state<Slot>("slot"));
    ZELVO_TRY(kind, call.args().optional_text("kind"));
    // Held to the end: until then no begin may reuse the file's name.
    ZELVO_TRY(taken, dorvan::take_download(slot));
    if (!dorvan::download_complete(dorvan::regular_file_size(taken.path()), taken.total(), taken.received())) {
        taken.remove_file();
        return fail("incomplete", "incomplete download");
    }
    auto job = on_blocking_pool(call.app(), [path = taken.path(), kind = kind.value_or("")] {
        return dorvan::run_installer(path, kind);
    });
    if (!job)
        return fail(job.error());
    if (!*job)
        return fail(job->error());  // never started: the file stays for a look
    if (dorvan::opened_by_system(taken.path()))
        taken.keep_file_for_opener();
    else
        taken.remove_file();
    return nlohmann::json{{"exit", **job}};
}

Answer installed(Call& call) {
    ZELVO_TRY(apps, on_blocking_pool(call.app(), [] { return dorvan::scan_installed_apps(); }));
    return apps;
}

Answer launch(Call& call) {
    ZELVO_TRY(path, call.args().text("path"));
    ZELVO_TRY(target, dorvan::launch_target(path));
    ZELVO_CHECK(dorvan::open_with_system(target));
    return nlohmann::json(nullptr);
}

constexpr CommandEntry kCommands[] = {
    {"zelvo_dorvan_begin", Runs::Main, begin},         {"zelvo_dorvan_chunk", Runs::Main, chunk},
    {"zelvo_dorvan_cancel", Runs::Main, cancel},       {"zelvo_dorvan_install", Runs::Task, install},
    {"zelvo_dorvan_installed", Runs::Task, installed}, {"zelvo_dorvan_launch", Runs::Main, launch},
};

}  // namespace

std::span<CommandEntry const> dorvan_commands() { return kCommands; }

}  // namespace zelvo::shell
