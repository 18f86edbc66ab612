// Search, properties and preview: they read and never change anything.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <utility>

#include "base/linux/unique_fd.h"
#include "base/os_error.h"
#include "base/text.h"
#include "file-manager/src/checked_path.h"
#include "file-manager/src/file_manager.h"
#include "base/unicode_class.h"
#include "file-manager/src/path_rules.h"

namespace zelvo::file_manager {
namespace {

constexpr auto kStyle = PathStyle::Posix;

std::unexpected<Error> os_failure(int code) { return fail("io", os_error_text(code)); }

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// One folder of a walk. Folders below the start are opened without
// following a link, so one swapped in after the listing is not walked.
struct Pending {
    std::string path;
    bool follow = false;
};

// A walk with an explicit stack of folders; each folder (by device and inode)
// is listed once, so a bind mount of an ancestor cannot make it loop.
class Walk {
public:
    explicit Walk(std::string root) { stack_.push_back({std::move(root), true}); }

    // Lists the next pending folder; none when every folder is done.
    std::optional<std::pair<std::string, DirHandle>> next() {
        while (!stack_.empty()) {
            Pending folder = std::move(stack_.back());
            stack_.pop_back();
            int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (folder.follow ? 0 : O_NOFOLLOW);
            UniqueFd fd(open(folder.path.c_str(), flags));
            if (!fd)
                continue;
            struct stat st;
            if (fstat(fd.get(), &st) != 0 || !seen_.insert({st.st_dev, st.st_ino}).second)
                continue;
            // The listing owns the descriptor once it is made.
            DIR* dir = fdopendir(fd.get());
            if (!dir)
                continue;
            fd.release();
            return std::pair{std::move(folder.path), DirHandle(dir)};
        }
        return std::nullopt;
    }

    void push(std::string path) { stack_.push_back({std::move(path), false}); }

private:
    std::vector<Pending> stack_;
    std::set<std::pair<dev_t, ino_t>> seen_;
};

// Readdir's next item other than "." and "..".
dirent* next_item(DIR* dir) {
    while (dirent* item = readdir(dir)) {
        std::string_view name = item->d_name;
        if (name != "." && name != "..")
            return item;
    }
    return nullptr;
}

// Whether the listing shows a folder that is no link; file systems that give
// no type are asked without following a link.
bool listed_folder(DIR* dir, dirent const* item) {
    if (item->d_type != DT_UNKNOWN)
        return item->d_type == DT_DIR;
    struct stat st;
    return fstatat(dirfd(dir), item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Reads up to `limit` bytes, in as many reads as it takes.
Result<std::string> read_up_to(int fd, std::uint64_t limit) {
    std::string out;
    char buffer[64 * 1024];
    while (out.size() < limit) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, limit - out.size()));
        ssize_t n = read(fd, buffer, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return os_failure(errno);
        if (n == 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

bool special_file(mode_t mode) { return !S_ISREG(mode) && !S_ISDIR(mode); }

}  // namespace

FmSearchResult search(std::string_view root, std::string_view query, std::uint64_t limit, std::size_t item_cap) {
    FmSearchResult result;
    if (!path_is_usable(root)) {
        result.complete = true;
        return result;
    }
    std::string q = text::lower_case(query);
    std::size_t examined = 0;
    bool cut = false;
    Walk walk{std::string(root)};
    while (!cut && result.entries.size() < limit) {
        auto folder = walk.next();
        if (!folder)
            break;
        auto& [path, dir] = *folder;
        while (dirent* item = next_item(dir.get())) {
            if (examined == item_cap) {
                cut = true;
                break;
            }
            if (result.entries.size() >= limit)
                break;
            ++examined;
            std::string full = join_path(path, item->d_name, kStyle);
            if (text::lower_case(text::decode_utf8_lossy(item->d_name)).find(q) != std::string::npos)
                if (auto entry = entry_at(full))
                    result.entries.push_back(std::move(*entry));
            if (listed_folder(dir.get(), item))
                walk.push(std::move(full));
        }
    }
    result.complete = !cut && result.entries.size() < limit;
    return result;
}

Result<FmProps> properties(std::string_view path, std::size_t item_cap) {
    auto entry = entry_at(path);
    if (!entry)
        return fail("not-found", kNotFound);
    FmProps props{std::move(*entry), std::nullopt};
    std::string p(path);
    struct stat st;
    if (stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return props;
    FmContains totals;
    std::size_t examined = 0;
    Walk walk{p};
    bool cut = false;
    while (!cut) {
        auto folder = walk.next();
        if (!folder)
            break;
        auto& [folder_path, dir] = *folder;
        while (dirent* item = next_item(dir.get())) {
            if (examined == item_cap) {
                cut = true;
                break;
            }
            ++examined;
            struct stat own;
            if (fstatat(dirfd(dir.get()), item->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(own.st_mode)) {
                ++totals.dirs;
                walk.push(join_path(folder_path, item->d_name, kStyle));
            } else {
                ++totals.files;
                totals.bytes += static_cast<std::uint64_t>(own.st_size);
            }
        }
    }
    props.contains = totals;
    return props;
}

Result<FmPreview> preview(std::string_view path, PreviewLimits const& limits) {
    ZELVO_CHECK(check_path(path));
    std::string p(path);
    struct stat st;
    if (stat(p.c_str(), &st) != 0)
        return os_failure(errno);
    FmPreview out;
    // A FIFO, device or socket has no content to show: reading one blocks or never ends.
    if (special_file(st.st_mode))
        return out;
    std::optional<std::string_view> mime;
    if (auto final = final_component(path, kStyle))
        if (auto extension = split_name(*final).extension)
            mime = media_type(*extension);
    if (mime && static_cast<std::uint64_t>(st.st_size) > limits.media_bytes) {
        out.kind = FmPreview::Kind::Big;
        return out;
    }
    UniqueFd fd(open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return os_failure(errno);
    // The item may have been swapped since the first look.
    if (fstat(fd.get(), &st) != 0)
        return os_failure(errno);
    if (special_file(st.st_mode))
        return out;
    if (S_ISDIR(st.st_mode))
        return os_failure(EISDIR);
    auto size = static_cast<std::uint64_t>(st.st_size);
    if (mime) {
        // One byte past the limit tells a file that grew meanwhile.
        ZELVO_TRY(bytes, read_up_to(fd.get(), limits.media_bytes + 1));
        if (bytes.size() > limits.media_bytes) {
            out.kind = FmPreview::Kind::Big;
            return out;
        }
        out.kind = FmPreview::Kind::Media;
        out.mime = std::string(*mime);
        out.data = base64(bytes);
        return out;
    }
    std::string buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, limits.text_bytes)), '\0');
    ssize_t n;
    do
        n = read(fd.get(), buffer.data(), buffer.size());
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return os_failure(errno);
    buffer.resize(static_cast<std::size_t>(n));
    if (std::string_view(buffer).substr(0, limits.probe_bytes).find('\0') != std::string_view::npos)
        return out;
    out.kind = FmPreview::Kind::Text;
    out.text = text::decode_utf8_lossy(buffer);
    out.truncated = static_cast<std::uint64_t>(n) < size;
    return out;
}

}  // namespace zelvo::file_manager
