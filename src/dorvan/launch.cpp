#include "src/dorvan/launch.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "base/os_error.h"
#include "base/unicode_class.h"
#include "base/utf8_path.h"
#include "src/dorvan/maker_word.h"

namespace zelvo::dorvan {
namespace fs = std::filesystem;

Result<std::optional<fs::path>> find_app_exe(fs::path const& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return fail("io", os_error_text(ec.value()));
    std::vector<fs::path> candidates;
    // A failed read of the folder itself ends the listing; what was read counts.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (!text::lower_case(path_utf8(it->path().filename())).starts_with("unins") && counts_as_program(*it))
            candidates.push_back(it->path());
    }
    if (candidates.empty())
        return std::optional<fs::path>{};
    // path's ordering compares component by component, each by its bytes:
    // UTF-8 byte order is code-point order, and "Game" sorts before "game".
    return std::optional<fs::path>{*std::ranges::min_element(candidates)};
}

Result<fs::path> launch_target(std::string_view path) {
    while (!path.empty() && path.front() == '"')
        path.remove_prefix(1);
    while (!path.empty() && path.back() == '"')
        path.remove_suffix(1);
    if (!holds_maker_word(path))
        return fail("refused", "not a Zelvo program");
    std::error_code ec;
    // An absolute path also keeps a name that starts with "-" from reading as an option.
    fs::path target = fs::absolute(utf8_path(path), ec);
    if (ec)
        return fail("not-installed", "not installed");
    auto status = fs::status(target, ec);
    if (ec || !fs::exists(status))
        return fail("not-installed", "not installed");
    if (!fs::is_directory(status))
        return target;
    ZELVO_TRY(program, find_app_exe(target));
    if (!program)
        return fail("no-program", "no program in this folder");
    return *program;
}

Result<void> open_target(fs::path const& target) {
    auto command = open_command(target);
    command.out = process::Stream::Discard;
    command.err = process::Stream::Discard;
    auto started = process::start_detached(std::move(command));
    if (!started)
        return fail(started.error().code, started.error().message);
    return {};
}

}  // namespace zelvo::dorvan
