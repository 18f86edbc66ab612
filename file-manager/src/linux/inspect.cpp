// What search, properties and preview read of the Linux file system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>
#include <utility>

#include "base/linux/unique_fd.h"
#include "base/os_error.h"
#include "base/text.h"
#include "file-manager/src/file_manager.h"
#include "file-manager/src/os.h"
#include "file-manager/src/path_rules.h"

namespace zelvo::file_manager {
namespace {

constexpr auto kStyle = PathStyle::Posix;

std::unexpected<Error> os_failure(int code) { return fail("io", os_error_text(code)); }

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool special_file(mode_t mode) { return !S_ISREG(mode) && !S_ISDIR(mode); }

}  // namespace

namespace os {

Result<Described> describe(std::string const& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return os_failure(errno);
    return Described{static_cast<std::uint64_t>(st.st_size), special_file(st.st_mode)};
}

class FilePreview final : public PreviewFile {
public:
    FilePreview(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}
    std::uint64_t size() const override { return size_; }
    Result<std::size_t> read_some(char* buffer, std::size_t most) override {
        ssize_t n;
        do
            n = read(fd_.get(), buffer, most);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return os_failure(errno);
        return static_cast<std::size_t>(n);
    }

private:
    UniqueFd fd_;
    std::uint64_t size_;
};

Result<std::unique_ptr<PreviewFile>> PreviewFile::open(std::string const& path) {
    // Without O_NONBLOCK a FIFO swapped in meanwhile would hold the open.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return os_failure(errno);
    struct stat st;
    if (fstat(fd.get(), &st) != 0)
        return os_failure(errno);
    if (special_file(st.st_mode))
        return nullptr;
    if (S_ISDIR(st.st_mode))
        return os_failure(EISDIR);
    return std::make_unique<FilePreview>(std::move(fd), static_cast<std::uint64_t>(st.st_size));
}

// One folder of a walk. Folders below the start are opened without
// following a link, so one swapped in after the listing is not walked.
struct Pending {
    std::string path;
    bool follow = false;
};

// Each folder (by device and inode) is listed once, so a bind mount of an
// ancestor cannot make the walk loop.
struct Walk::State {
    std::vector<Pending> stack;
    std::set<std::pair<dev_t, ino_t>> seen;
    std::string folder;
    DirHandle listing;
    dirent* item = nullptr;

    std::string item_path() const { return join_path(folder, item->d_name, kStyle); }
};

Walk::Walk(std::string const& root) : state_(std::make_unique<State>()) { state_->stack.push_back({root, true}); }

Walk::~Walk() = default;

bool Walk::next_folder() {
    State& s = *state_;
    s.listing.reset();
    s.item = nullptr;
    while (!s.stack.empty()) {
        Pending folder = std::move(s.stack.back());
        s.stack.pop_back();
        int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (folder.follow ? 0 : O_NOFOLLOW);
        UniqueFd fd(open(folder.path.c_str(), flags));
        if (!fd)
            continue;
        struct stat st;
        if (fstat(fd.get(), &st) != 0 || !s.seen.insert({st.st_dev, st.st_ino}).second)
            continue;
        // The listing owns the descriptor once it is made.
        DIR* dir = fdopendir(fd.get());
        if (!dir)
            continue;
        fd.release();
        s.folder = std::move(folder.path);
        s.listing.reset(dir);
        return true;
    }
    return false;
}

bool Walk::next_item() {
    State& s = *state_;
    while (s.listing && (s.item = readdir(s.listing.get()))) {
        std::string_view name = s.item->d_name;
        if (name != "." && name != "..")
            return true;
    }
    return false;
}

std::string Walk::name() const { return text::decode_utf8_lossy(state_->item->d_name); }

// File systems that give no type are asked without following a link.
bool Walk::listed_as_folder() const {
    State const& s = *state_;
    if (s.item->d_type != DT_UNKNOWN)
        return s.item->d_type == DT_DIR;
    struct stat st;
    return fstatat(dirfd(s.listing.get()), s.item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

std::optional<FmEntry> Walk::entry() const { return entry_at(state_->item_path()); }

std::optional<Walk::Own> Walk::own() const {
    State const& s = *state_;
    struct stat st;
    if (fstatat(dirfd(s.listing.get()), s.item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return Own{S_ISDIR(st.st_mode), static_cast<std::uint64_t>(st.st_size)};
}

void Walk::push() { state_->stack.push_back({state_->item_path(), false}); }

}  // namespace os

}  // namespace zelvo::file_manager
