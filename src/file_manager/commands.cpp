// File-manager commands: arguments and the family switch; the bodies come with
// the file-manager build.
#include "src/shell/arg_spec.h"

namespace zelvo::shell {
namespace {

constexpr Family kFiles{"app/file-manager", "file commands are only available in the File Manager app"};
constexpr auto P = ArgKind::OsText;
constexpr ArgSpecs<1> kPath{{{"path", P}}};
constexpr ArgSpecs<3> kSearch{{{"root", P}, {"query", ArgKind::Text}, {"limit", ArgKind::OptionalU64}}};
constexpr ArgSpecs<2> kRename{{{"path", P}, {"name", P}}};
constexpr ArgSpecs<2> kTransfer{{{"sources", ArgKind::OsTextList}, {"dest", P}}};
constexpr ArgSpecs<1> kPaths{{{"paths", ArgKind::OsTextList}}};

template <auto const& Specs>
constexpr auto files = unbuilt_command<void, Specs, kFiles>;

constexpr CommandEntry kCommands[] = {
    {"fm_roots", Runs::Main, files<kNoArgs>},      {"fm_list", Runs::Main, files<kPath>},
    {"fm_props", Runs::Main, files<kPath>},        {"fm_search", Runs::Main, files<kSearch>},
    {"fm_preview", Runs::Main, files<kPath>},      {"fm_open", Runs::Main, files<kPath>},
    {"fm_new_file", Runs::Main, files<kPath>},     {"fm_mkdir", Runs::Main, files<kPath>},
    {"fm_rename", Runs::Main, files<kRename>},     {"fm_move", Runs::Main, files<kTransfer>},
    {"fm_copy", Runs::Main, files<kTransfer>},     {"fm_trash", Runs::Main, files<kPaths>},
};

}  // namespace

std::span<CommandEntry const> file_manager_commands() { return kCommands; }

}  // namespace zelvo::shell
