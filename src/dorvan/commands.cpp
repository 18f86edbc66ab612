// The app-store commands: read the arguments, call the module, shape the answer.
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/files.h"
#include "src/dorvan/download.h"
#include "src/dorvan/installed_apps.h"
#include "src/dorvan/installer.h"
#include "src/dorvan/launch.h"
#include "src/dorvan/private_folder.h"
#include "src/shell/command.h"

namespace zelvo::shell {
namespace {

using dorvan::Slot;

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
    if (!dorvan::download_complete(platform::regular_file_size(taken.path()), taken.total(), taken.received())) {
        taken.remove_file();
        return fail("incomplete", "incomplete download");
    }
    auto held = std::make_shared<decltype(taken)>(std::move(taken));
    return call.answer_from_blocking([held, kind = kind.value_or("")]() mutable -> Answer {
        auto exit = dorvan::run_installer(held->path(), kind);
        // One that never started stays for a look.
        if (exit && dorvan::opened_by_system(held->path()))
            held->keep_file_for_opener();
        else if (exit)
            held->remove_file();
        // The name is free again before the page hears the end, not whenever
        // the finished job is destroyed.
        held.reset();
        if (!exit)
            return fail(exit.error());
        return nlohmann::json{{"exit", *exit}};
    });
}

Answer installed(Call& call) {
    return call.answer_from_blocking([]() -> Answer { return dorvan::scan_installed_apps(); });
}

Answer launch(Call& call) {
    ZELVO_TRY(path, call.args().text("path"));
    ZELVO_TRY(target, dorvan::launch_target(path));
    ZELVO_CHECK(dorvan::open_target(target));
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
