// Entries, listings and roots from the Linux file system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>

#include <gio/gunixmounts.h>

#include "base/file_text.h"
#include "base/os_error.h"
#include "base/text.h"
#include "file-manager/src/file_manager.h"
#include "file-manager/src/checked_path.h"
#include "file-manager/src/linux/user_dirs.h"
#include "file-manager/src/path_rules.h"

namespace zelvo::file_manager {
namespace {

constexpr auto kStyle = PathStyle::Posix;
// The birth time is asked for on top of the basic fields, but a file system may not supply it, so
// entry_at looks at stx_mask before using it.
constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;

// Casting a negative time to unsigned would give a huge number, so times before 1970 become 0:
// -86400 gives 0, not a date far in the future.
std::uint64_t unix_seconds(statx_timestamp t) { return t.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(t.tv_sec); }

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// stat follows links, so a link to a folder counts as one. Any failure, such as a missing path,
// gives false.
bool is_folder(std::string const& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct PlaceRow {
    char const* id;
    char const* key;   // in user-dirs.dirs
    char const* name;  // under home when the file does not say
};
// The order of the rows is the order in which roots() lists the places after home.
constexpr PlaceRow kPlaces[] = {
    {"desktop", "XDG_DESKTOP_DIR", "Desktop"},       {"documents", "XDG_DOCUMENTS_DIR", "Documents"},
    {"downloads", "XDG_DOWNLOAD_DIR", "Downloads"},  {"pictures", "XDG_PICTURES_DIR", "Pictures"},
    {"music", "XDG_MUSIC_DIR", "Music"},             {"videos", "XDG_VIDEOS_DIR", "Videos"},
};

std::string env_text(char const* name) {
    char const* value = std::getenv(name);
    if (!value)
        return {};
    std::string text(value);
    // A value that is not valid UTF-8 counts as unset.
    return text::decode_utf8_lossy(text) == text ? text : std::string();
}

std::vector<FmDrive> shown_mounts() {
    // The root is put in first, so it leads the list, and a mount entry for "/" is then skipped as
    // already seen.
    std::vector<FmDrive> drives{{"/", "/"}};
    GList* mounts = g_unix_mounts_get(nullptr);
    for (GList* m = mounts; m; m = m->next) {
        auto* mount = static_cast<GUnixMountEntry*>(m->data);
        // The mount entry owns this text, so it is copied before the entry is freed below.
        // g_list_free releases just the list, which is why each entry is freed in the loop.
        std::string path = g_unix_mount_get_mount_path(mount);
        bool seen = std::ranges::any_of(drives, [&](FmDrive const& d) { return d.path == path; });
        struct stat st;
        if (!seen && g_unix_mount_guess_should_display(mount) && stat(path.c_str(), &st) == 0)
            drives.push_back({text::decode_utf8_lossy(path), text::decode_utf8_lossy(path)});
        g_unix_mount_free(mount);
    }
    g_list_free(mounts);
    return drives;
}

}  // namespace

std::optional<FmEntry> entry_at(std::string_view path) {
    if (!path_is_usable(path))
        return std::nullopt;
    std::string p(path);
    struct statx own;
    // The first look does not follow a link, so it tells whether the path is one. For a link a
    // second look goes to the target, and if that fails the entry keeps the link's own size and
    // times.
    if (statx(AT_FDCWD, p.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &own) != 0)
        return std::nullopt;
    FmEntry e;
    describe_path(e, path);
    e.link = S_ISLNK(own.stx_mode);
    struct statx described = own;
    bool reached = !e.link;
    if (e.link) {
        struct statx target;
        if (statx(AT_FDCWD, p.c_str(), AT_NO_AUTOMOUNT, kStatxMask, &target) == 0) {
            described = target;
            reached = true;
        }
    }
    e.dir = S_ISDIR(described.stx_mode);
    e.size = e.dir ? 0 : described.stx_size;
    e.modified = unix_seconds(described.stx_mtime);
    e.created = (described.stx_mask & STATX_BTIME) ? unix_seconds(described.stx_btime) : 0;
    // Read-only means we may not write it, whatever its mode bits say.
    if (reached && faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) != 0)
        e.readonly = errno == EACCES || errno == EROFS || errno == EPERM;
    return e;
}

Result<FmListing> list_folder(std::string_view path) {
    // This has to come before c_str() is used, because a zero byte inside the path would make
    // opendir see only the part before it.
    ZELVO_CHECK(check_path(path));
    std::string p(path);
    DirHandle dir(opendir(p.c_str()));
    if (!dir)
        return fail("io", os_error_text(errno));
    FmListing listing;
    listing.path = p;
    if (auto parent = parent_path(path, kStyle))
        listing.parent = std::string(*parent);
    while (dirent* item = readdir(dir.get())) {
        std::string_view name = item->d_name;
        if (name == "." || name == "..")
            continue;
        // An item that disappears between readdir and entry_at gives no entry and is left out,
        // without failing the whole listing.
        if (auto entry = entry_at(join_path(path, name, kStyle)))
            listing.entries.push_back(std::move(*entry));
    }
    sort_listing(listing.entries);
    return listing;
}

FmRoots roots() {
    FmRoots r;
    std::string home = env_text("HOME");
    r.places.push_back({"home", home});
    std::string config = env_text("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is treated like an unset one, and .config under home is used.
    // Without a home either, no file is read.
    if (config.empty() || config.front() != '/')
        config = home.empty() ? std::string() : join_path(home, ".config", kStyle);
    auto user_dirs = config.empty() ? std::nullopt : read_file_text(join_path(config, "user-dirs.dirs", kStyle));
    // A missing file is parsed as empty text, so every place falls back to its default name under
    // home.
    auto named = parse_user_dirs(user_dirs.value_or(""), home);
    for (PlaceRow const& row : kPlaces) {
        auto it = named.find(row.key);
        std::string path = it != named.end() ? it->second : join_path(home, row.name, kStyle);
        // A place that equals home is left out; that is how user-dirs.dirs switches one off. With
        // an empty home the path is relative and is looked up from the working folder.
        if (path != home && is_folder(path))
            r.places.push_back({row.id, path});
    }
    r.drives = shown_mounts();
    r.sep = "/";
    return r;
}

std::map<std::string, std::string> parse_user_dirs(std::string_view file_text, std::string_view home) {
    std::map<std::string, std::string> dirs;
    std::istringstream lines{std::string(file_text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::string_view l = line;
        while (!l.empty() && (l.front() == ' ' || l.front() == '\t'))
            l.remove_prefix(1);
        std::size_t eq = l.find('=');
        if (l.empty() || l.front() == '#' || eq == std::string_view::npos)
            continue;
        std::string key(l.substr(0, eq));
        std::string_view quoted = l.substr(eq + 1);
        if (quoted.size() < 2 || quoted.front() != '"')
            continue;
        std::string value;
        std::size_t i = 1;
        // Starts after the opening quote. A backslash makes the next character plain text, so \"
        // does not end the value.
        for (; i < quoted.size() && quoted[i] != '"'; ++i) {
            if (quoted[i] == '\\' && i + 1 < quoted.size())
                ++i;
            value += quoted[i];
        }
        if (i == quoted.size())
            continue;  // no closing quote
        // 5 is the length of "$HOME". The next character must be a slash or absent, so "$HOMEWORK"
        // is not expanded and is then dropped for not starting with a slash.
        if (value.starts_with("$HOME") && (value.size() == 5 || value[5] == '/')) {
            if (home.empty())
                continue;
            value = std::string(home) + value.substr(5);
        } else if (!value.starts_with('/')) {
            continue;
        }
        // Trimming lets "$HOME/" compare equal to home in roots(). The size test keeps a bare "/"
        // from becoming empty.
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        // When a key occurs twice, the last usable line wins.
        dirs[key] = value;
    }
    return dirs;
}

}  // namespace zelvo::file_manager
