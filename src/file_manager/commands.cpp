// File-manager commands: each reads its arguments, then checks the family
// switch, then lets the library do the work.
#include "file-manager/src/file_manager.h"
#include "src/shell/family.h"

namespace zelvo::shell {
namespace {

namespace fm = file_manager;

constexpr char kPanelNeedle[] = "app/file-manager";
constexpr char kRefusal[] = "file commands are only available in the File Manager app";

Result<void> require_file_manager_app() { return require_family(kPanelNeedle, kRefusal); }

nlohmann::json path_answer(std::string path) { return {{"path", std::move(path)}}; }
nlohmann::json done_answer(std::size_t done) { return {{"done", done}}; }

Answer fm_roots(Call&) {
    ZELVO_CHECK(require_file_manager_app());
    return to_json(fm::roots());
}

Answer fm_list(Call& call) {
    ZELVO_TRY(path, call.args().os_text("path"));
    ZELVO_CHECK(require_file_manager_app());
    ZELVO_TRY(listing, fm::list_folder(path));
    return to_json(listing);
}

Answer fm_rename(Call& call) {
    ZELVO_TRY(path, call.args().os_text("path"));
    ZELVO_TRY(name, call.args().os_text("name"));
    ZELVO_CHECK(require_file_manager_app());
    ZELVO_TRY(renamed, fm::rename_item(path, name));
    return path_answer(std::move(renamed));
}

template <Result<std::size_t> (*Transfer)(std::span<std::string const>, std::string_view)>
Answer transfer(Call& call) {
    ZELVO_TRY(sources, call.args().os_text_list("sources"));
    ZELVO_TRY(dest, call.args().os_text("dest"));
    ZELVO_CHECK(require_file_manager_app());
    ZELVO_TRY(done, Transfer(sources, dest));
    return done_answer(done);
}

template <Result<std::string> (*Create)(std::string_view)>
Answer create(Call& call) {
    ZELVO_TRY(path, call.args().os_text("path"));
    ZELVO_CHECK(require_file_manager_app());
    ZELVO_TRY(created, Create(path));
    return path_answer(std::move(created));
}

Answer fm_trash(Call& call) {
    ZELVO_TRY(paths, call.args().os_text_list("paths"));
    ZELVO_CHECK(require_file_manager_app());
    ZELVO_TRY(done, fm::trash_items(paths));
    return done_answer(done);
}

Answer fm_open(Call& call) {
    ZELVO_TRY(path, call.args().os_text("path"));
    ZELVO_CHECK(require_file_manager_app());
    ZELVO_CHECK(fm::open_item(path));
    return nlohmann::json(nullptr);
}

Answer fm_search(Call& call) {
    ZELVO_TRY(root, call.args().os_text("root"));
    ZELVO_TRY(query, call.args().text("query"));
    ZELVO_TRY(limit, call.args().optional_u64("limit"));
    ZELVO_CHECK(require_file_manager_app());
    return call.answer_from_blocking([root, query, limit]() -> Answer {
        return to_json(fm::search(root, query, limit.value_or(fm::kDefaultSearchLimit)));
    });
}

Answer fm_props(Call& call) {
    ZELVO_TRY(path, call.args().os_text("path"));
    ZELVO_CHECK(require_file_manager_app());
    return call.answer_from_blocking([path]() -> Answer {
        ZELVO_TRY(props, fm::properties(path));
        return to_json(props);
    });
}

Answer fm_preview(Call& call) {
    ZELVO_TRY(path, call.args().os_text("path"));
    ZELVO_CHECK(require_file_manager_app());
    ZELVO_TRY(preview, fm::preview(path));
    return to_json(preview);
}

// Search and properties read their arguments and test the switch on the
// windows' thread like every file command; their walks take long on big trees
// and share nothing, so they go on to the blocking pool and leave that thread free.
constexpr CommandEntry kCommands[] = {
    {"fm_roots", Runs::Main, fm_roots},
    {"fm_list", Runs::Main, fm_list},
    {"fm_props", Runs::Main, fm_props},
    {"fm_search", Runs::Main, fm_search},
    {"fm_preview", Runs::Main, fm_preview},
    {"fm_open", Runs::Main, fm_open},
    {"fm_new_file", Runs::Main, create<fm::new_file>},
    {"fm_mkdir", Runs::Main, create<fm::make_folder>},
    {"fm_rename", Runs::Main, fm_rename},
    {"fm_move", Runs::Main, transfer<fm::move_items>},
    {"fm_copy", Runs::Main, transfer<fm::copy_items>},
    {"fm_trash", Runs::Main, fm_trash},
};

}  // namespace

std::span<CommandEntry const> file_manager_commands() { return kCommands; }

}  // namespace zelvo::shell
