// Operations that change files. Every name is taken with a call that fails
// when something is already there (renameat2 without replacement, O_EXCL,
// mkdir), so nothing that appears after a check is ever overwritten.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include <gio/gio.h>

#include "base/linux/unique_fd.h"
#include "base/os_error.h"
#include "base/process.h"
#include "base/text.h"
#include "file-manager/src/checked_path.h"
#include "file-manager/src/file_manager.h"
#include "file-manager/src/free_name.h"
#include "file-manager/src/os.h"
#include "file-manager/src/path_rules.h"
#include "file-manager/src/trash.h"

namespace zelvo::file_manager {
namespace {

// Shared path helpers here get this style, so only "/" parts components on this side.
constexpr auto kStyle = PathStyle::Posix;
constexpr char kOpener[] = "xdg-open";

// The code comes in as a value: errno is read for the argument before the return runs destructors
// that close descriptors and may change it.
std::unexpected<Error> os_failure(int code) { return fail("io", os_error_text(code)); }

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// Reads until read answers 0, from wherever both descriptors stand. They stay open and belong to
// the caller.
Result<void> copy_bytes(int from, int to) {
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        ssize_t n = read(from, buffer.data(), buffer.size());
        // A signal that arrives before any byte is no failure, so the read is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return os_failure(errno);
        if (n == 0)
            return {};
        // A write may take less than it was given. With n = 262144 and a first write of 100000,
        // off becomes 100000 and the next write asks for the other 162144.
        for (ssize_t off = 0; off < n;) {
            ssize_t w = write(to, buffer.data() + off, static_cast<std::size_t>(n - off));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return os_failure(errno);
            off += w;
        }
    }
}

// Device and inode together name a folder whatever path or link led to it. An inode number alone
// can repeat on another file system.
struct FolderId {
    dev_t dev;
    ino_t ino;
    bool operator==(FolderId const&) const = default;
};

// One copy of an item, links followed as the plain items they lead to.
class TreeCopy {
public:
    // Occupied means the target's name was taken and nothing was written there, so the caller may
    // try the next name with the same source.
    Result<Taken> run(std::string const& source, std::string const& target) {
        struct stat st;
        // A failed stat also goes to copy_file, whose own open then reports the reason.
        if (stat(source.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return copy_file(AT_FDCWD, source, AT_FDCWD, target, Place::Top);
        UniqueFd from(open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!from)
            return os_failure(errno);
        // Only a folder copy makes missing parents. A file copy into a missing folder ends with
        // ENOENT from its open.
        if (auto parent = parent_path(target, kStyle); parent && !parent->empty()) {
            std::error_code ec;
            std::filesystem::create_directories(std::string(*parent), ec);
            if (ec)
                return os_failure(ec.value());
        }
        // Making the folder is also the test for a free name, so there is no gap between the two.
        // A dangling link at the name counts as taken.
        if (mkdir(target.c_str(), 0777) != 0)
            return errno == EEXIST ? Result<Taken>(Taken::Occupied) : os_failure(errno);
        // If the new folder has been swapped for a link since the mkdir, O_NOFOLLOW makes this
        // fail instead of filling the link's target.
        UniqueFd to(open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!to)
            return os_failure(errno);
        ZELVO_CHECK(copy_folder(from.get(), to.get(), 1));
        return Taken::Placed;
    }

private:
    // Only the top item may find its name taken: inside a folder made by this
    // copy, an item already there is somebody else's, and an error.
    enum class Place { Top, Inside };

    // Names are taken relative to the folder descriptors, so renaming a parent during the copy
    // does not lead it elsewhere. The source is opened through links, which is how a link ends up
    // as a plain file.
    Result<Taken> copy_file(int from_dir, std::string const& from_name, int to_dir, std::string const& to_name,
                            Place place) {
        // Without O_NONBLOCK a FIFO would hold the copy until a writer came.
        UniqueFd from(openat(from_dir, from_name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!from)
            return os_failure(errno);
        // Asked of the open descriptor, not the name, so type and mode belong to the very file
        // that is read.
        struct stat st;
        if (fstat(from.get(), &st) != 0)
            return os_failure(errno);
        // A device or FIFO has no content to copy, only an endless or blocking stream.
        if (!S_ISREG(st.st_mode))
            return os_failure(ENOTSUP);
        // O_EXCL refuses a link at the name too, even a dangling one. Only the nine permission
        // bits are passed on, and the umask may narrow them: 0775 under umask 022 gives 0755.
        UniqueFd to(openat(to_dir, to_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777));
        if (!to)
            return errno == EEXIST && place == Place::Top ? Result<Taken>(Taken::Occupied) : os_failure(errno);
        ZELVO_CHECK(copy_bytes(from.get(), to.get()));
        // A late write error (a full disk on NFS) only shows here.
        if (close(to.release()) != 0)
            return os_failure(errno);
        return Taken::Placed;
    }

    // Each level keeps three descriptors open (source, target and listing), so the depth limit
    // also bounds how many a copy holds.
    Result<void> copy_folder(int from, int to, int depth) {
        if (depth > kCopyDepthLimit)
            return os_failure(ELOOP);
        struct stat from_st, to_st;
        if (fstat(from, &from_st) != 0 || fstat(to, &to_st) != 0)
            return os_failure(errno);
        FolderId from_id{from_st.st_dev, from_st.st_ino};
        // Only the folders between the top and this one are in open_. Two sibling links to one
        // folder are therefore both copied, while a link to an ancestor is a loop.
        if (std::ranges::find(open_, from_id) != open_.end())
            return os_failure(ELOOP);
        // The copy's own folders count too: a link into the target would
        // read what the copy is still writing.
        open_.push_back(from_id);
        open_.push_back({to_st.st_dev, to_st.st_ino});
        // The result is held back so that the two ids pushed above come off on failure as well as
        // on success.
        auto result = copy_entries(from, to, depth);
        open_.resize(open_.size() - 2);
        return result;
    }

    Result<void> copy_entries(int from, int to, int depth) {
        // The directory stream takes over its descriptor and closes it, so it gets one of its own.
        // The caller's descriptor stays usable for the openat calls below.
        int listing_fd = openat(from, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listing_fd < 0)
            return os_failure(errno);
        std::unique_ptr<DIR, DirCloser> listing(fdopendir(listing_fd));
        if (!listing) {
            // Without a stream the descriptor is still ours to close, and close could change errno
            // first.
            int code = errno;
            close(listing_fd);
            return os_failure(code);
        }
        while (dirent* item = readdir(listing.get())) {
            std::string name = item->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat st;
            // Flag 0 follows links, so a link to a folder is copied as a folder. A dangling link
            // fails here and then in copy_file, which ends the copy with ENOENT.
            if (fstatat(from, name.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode)) {
                ZELVO_CHECK(copy_file(from, name, to, name, Place::Inside));
                continue;
            }
            UniqueFd child_from(openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!child_from)
                return os_failure(errno);
            if (mkdirat(to, name.c_str(), 0777) != 0)
                return os_failure(errno);
            UniqueFd child_to(openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!child_to)
                return os_failure(errno);
            ZELVO_CHECK(copy_folder(child_from.get(), child_to.get(), depth + 1));
        }
        return {};
    }

    // Source and target ids in pairs, outermost folder first.
    std::vector<FolderId> open_;
};

// Into the freedesktop trash; GLib never deletes in its place.
Result<void> trash_one(std::string const& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    bool ok = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (ok)
        return {};
    // The text is copied out because g_error_free releases it.
    std::string message = error ? error->message : "unknown failure";
    if (error)
        g_error_free(error);
    return trash_failure(text::decode_utf8_lossy(message));
}

}  // namespace

Result<std::string> rename_item(std::string_view path, std::string_view name) {
    ZELVO_CHECK(check_path(path));
    if (!is_valid_new_name(name))
        return fail("invalid", kInvalidName);
    ZELVO_CHECK(check_path(name));
    std::string from(path);
    std::string target = replace_final(path, name, kStyle);
    // The kernel checks and renames in one step. An item renamed to the name it already has gets
    // EEXIST too.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
        return errno == EEXIST ? fail("exists", kNameTaken) : os_failure(errno);
    return text::decode_utf8_lossy(target);
}

Result<std::string> new_file(std::string_view path) {
    ZELVO_CHECK(check_path(path));
    ZELVO_TRY(created, at_free_name(std::string(path), [](std::string const& candidate) -> Result<Taken> {
        UniqueFd fd(open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd)
            return Taken::Placed;
        // Only a taken name moves the search on. Any other error, such as a missing parent, ends
        // it at once.
        return errno == EEXIST ? Result<Taken>(Taken::Occupied) : os_failure(errno);
    }));
    return text::decode_utf8_lossy(created);
}

Result<std::string> make_folder(std::string_view path) {
    ZELVO_CHECK(check_path(path));
    std::string first(path);
    // Parents that exist are reused, and only the last component may get a number: a second
    // "p/q/r" becomes "p/q/r (2)".
    if (auto parent = parent_path(path, kStyle); parent && !parent->empty()) {
        std::error_code ec;
        std::filesystem::create_directories(std::string(*parent), ec);
        if (ec)
            return os_failure(ec.value());
    }
    auto made = at_free_name(first, [](std::string const& candidate) -> Result<Taken> {
        if (mkdir(candidate.c_str(), 0777) == 0)
            return Taken::Placed;
        return errno == EEXIST ? Result<Taken>(Taken::Occupied) : os_failure(errno);
    });
    // Every name taken: nothing was made, and the answer says so.
    if (!made && made.error().code == "taken")
        return os_failure(EEXIST);
    if (!made)
        return fail(made.error());
    return text::decode_utf8_lossy(*made);
}

namespace os {

// The working folder may have been deleted, and then "/" stands in for it.
std::string current_folder() {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    return ec ? std::string("/") : cwd.string();
}

std::optional<std::string> resolved(std::string const& path) {
    // Given null, realpath allocates the result with malloc, hence the free below. It fails unless
    // the whole path exists.
    char* real = realpath(path.c_str(), nullptr);
    if (!real)
        return std::nullopt;
    std::string out(real);
    std::free(real);
    return out;
}

// An empty optional means that the two names lie on different file systems. Nothing has moved
// then, and the caller has to copy instead.
Result<std::optional<Taken>> rename_without_replacing(std::string const& from, std::string const& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return Taken::Placed;
    if (errno == EEXIST)
        return Taken::Occupied;
    if (errno == EXDEV)
        return std::nullopt;
    return os_failure(errno);
}

// A new TreeCopy for each call starts with no open folders.
Result<Taken> copy_tree(std::string const& source, std::string const& target) { return TreeCopy().run(source, target); }

TrashProbe const& trash_probe() {
    static TrashProbe const probe{
        .resolve_folder = [](std::string const& folder) -> std::optional<std::string> {
            struct stat st;
            auto real = resolved(folder);
            if (!real || stat(real->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return std::nullopt;
            return real;
        },
        .exists = [](std::string const& path) {
            struct stat st;
            // lstat looks at the link itself, so a dangling link still exists and can be trashed.
            return lstat(path.c_str(), &st) == 0;
        },
    };
    return probe;
}

process::Command opener(std::string const& path) {
    std::error_code ec;
    // Absolute, so a name that starts with "-" never reads as an option.
    auto absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
    process::Command command{.program = kOpener, .args = {ec ? path : absolute.string()}};
    command.hidden = true;
    return command;
}

Result<void> move_to_trash(std::span<std::string const> items) {
    // The freedesktop trash takes one item at a time; a failure here keeps
    // what was moved before it.
    for (std::string const& item : items)
        ZELVO_CHECK(trash_one(item));
    return {};
}

}  // namespace os

}  // namespace zelvo::file_manager
