// What search, properties and preview read of the Windows file system.
#include <windows.h>

#include <algorithm>

#include "base/windows/unique_handle.h"
#include "base/windows/utf16.h"
#include "file-manager/src/file_manager.h"
#include "file-manager/src/os.h"
#include "file-manager/src/windows/file_system.h"

namespace zelvo::file_manager {
namespace {

std::unexpected<Error> last_failure() { return os_failure(GetLastError()); }

}  // namespace

namespace os {

// Windows tells a stream (a console, pipe or device) only once it is open.
Result<Described> describe(std::string const& path) {
    // The size is that of the item at the end of any links, unlike in Walk::own, which gives a
    // link's own.
    ZELVO_TRY(info, read_followed(win::wide(path)));
    return Described{info.size, false};
}

// Reads go forward from the handle's file position, each starting where the last one ended. The
// size is the one found at opening and does not follow later changes to the file.
class FilePreview final : public PreviewFile {
public:
    FilePreview(win::UniqueHandle file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
    std::uint64_t size() const override { return size_; }
    Result<std::size_t> read_some(char* buffer, std::size_t most) override {
        DWORD got = 0;
        // ReadFile takes a 32-bit count, so a larger request is cut to MAXDWORD. Fewer bytes than
        // asked may come back, and 0 means the end of the file.
        if (!ReadFile(file_.get(), buffer, static_cast<DWORD>(std::min<std::size_t>(most, MAXDWORD)), &got, nullptr))
            return last_failure();
        return got;
    }

private:
    win::UniqueHandle file_;
    std::uint64_t size_;
};

// Success can hold a null pointer, the answer for a stream, so callers test for that as well as
// for an error.
Result<std::unique_ptr<PreviewFile>> PreviewFile::open(std::string const& path) {
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder fails here, as it should.
    win::UniqueHandle file(CreateFileW(win::wide(path).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return last_failure();
    // A console, pipe or device has no content to show, only a stream.
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        return nullptr;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size))
        return last_failure();
    return std::make_unique<FilePreview>(std::move(file), static_cast<std::uint64_t>(size.QuadPart));
}

// The stack holds folders still to visit; the other fields are the current position. The item
// points into the listing and must not outlive it.
struct Walk::State {
    std::vector<NativePath> stack;
    NativePath folder;
    std::optional<Listing> listing;
    WIN32_FIND_DATAW const* item = nullptr;

    NativePath item_path() const { return folder.child(item->cFileName); }
};

// The root is only queued: next_folder has to succeed before next_item can give anything.
Walk::Walk(std::string const& root) : state_(std::make_unique<State>()) {
    state_->stack.push_back(NativePath::from_text(root));
}

Walk::~Walk() = default;

// Takes the folder pushed last, so the walk goes deep first. One that cannot be listed is passed
// over without an error; if that is the root, the walk ends at once.
bool Walk::next_folder() {
    State& s = *state_;
    s.listing.reset();
    s.item = nullptr;
    while (!s.stack.empty()) {
        NativePath folder = std::move(s.stack.back());
        s.stack.pop_back();
        if (auto listing = Listing::open(folder.wide)) {
            s.folder = std::move(folder);
            // Listing has a move constructor but no assignment, so it is built in place.
            s.listing.emplace(std::move(*listing));
            return true;
        }
    }
    return false;
}

// After false there is no current item, and name, listed_as_folder, entry, own and push must not
// be called, as they dereference it.
bool Walk::next_item() {
    State& s = *state_;
    s.item = s.listing ? s.listing->next() : nullptr;
    return s.item != nullptr;
}

std::string Walk::name() const { return win::narrow(state_->item->cFileName); }

// From the attributes the listing gives, without reading the item again.
bool Walk::listed_as_folder() const {
    auto const& item = *state_->item;
    return is_walked_folder(item.dwFileAttributes, Listing::tag_of(item));
}

std::optional<FmEntry> Walk::entry() const { return entry_of(state_->item_path()); }

std::optional<Walk::Own> Walk::own() const {
    auto info = own_info(state_->item_path().wide);
    if (!info)
        return std::nullopt;
    return Own{is_walked_folder(info->attributes, info->reparse_tag), info->size};
}

// Queues the wide path as well, so a folder whose name has unpaired surrogates can still be
// opened. The current listing goes on undisturbed.
void Walk::push() { state_->stack.push_back(state_->item_path()); }

}  // namespace os

}  // namespace zelvo::file_manager
