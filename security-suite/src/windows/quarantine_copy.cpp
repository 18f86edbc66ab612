// Windows has no folder-relative opens: names are joined to the folder and
// opened with FILE_FLAG_OPEN_REPARSE_POINT and CREATE_NEW, so a link or file
// planted at a name is refused, never written through. The quarantine folder
// lives in the user's own profile, whose access lists keep others out.
#include <windows.h>

#include <optional>
#include <utility>
#include <vector>

#include "base/windows/unique_handle.h"
#include "base/windows/utf16.h"
#include "security-suite/src/quarantine.h"

namespace zelvo::security_suite {
namespace fs = std::filesystem;
namespace {

using win::UniqueHandle;

std::pair<UniqueHandle, fs::path> create_fresh(fs::path const& dir, std::string_view prefix, std::string_view suffix) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path path = dir / win::wide(fresh_copy_name(prefix, suffix));
        UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (file)
            return {std::move(file), std::move(path)};
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    return {UniqueHandle(), fs::path()};
}

// Shared for writing and deleting too, as the signature reader opens files: a
// file another program still holds open (a download) can be taken.
UniqueHandle open_regular(fs::path const& path, DWORD flags) {
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | flags, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    // Only a plain file: a device or a pipe could block or never end.
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return UniqueHandle();
    return file;
}

// Streams `from` to its end into `to`; the number of bytes, or none on a fault.
std::optional<std::uint64_t> copy_stream(HANDLE from, HANDLE to) {
    std::vector<char> buffer(1 << 20);
    std::uint64_t total = 0;
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr))
            return std::nullopt;
        if (n == 0)
            return total;
        for (DWORD done = 0; done < n;) {
            DWORD written = 0;
            if (!WriteFile(to, buffer.data() + done, n - done, &written, nullptr) || written == 0)
                return std::nullopt;
            done += written;
        }
        total += n;
    }
}

bool is_real_folder(fs::path const& folder) {
    DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The quarantine folder, made when missing; only a real folder is taken.
bool open_folder(fs::path const& folder) {
    std::error_code ec;
    if (folder.has_parent_path())
        fs::create_directories(folder.parent_path(), ec);
    CreateDirectoryW(folder.c_str(), nullptr);
    return is_real_folder(folder);
}

Error cannot_read() { return Error{"refused", "cannot read file"}; }
Error cannot_restore() { return Error{"refused", "cannot restore"}; }

}  // namespace

Result<QuarantineEntry> store_copy(std::string const& source, fs::path const& folder) {
    auto from = open_regular(fs::path(win::wide(source)), 0);
    if (!from || !open_folder(folder))
        return fail(cannot_read());
    auto [to, path] = create_fresh(folder, "q-", ".bin");
    if (!to)
        return fail(cannot_read());
    auto size = copy_stream(from.get(), to.get());
    bool ok = size && FlushFileBuffers(to.get());
    ok = to.close() && ok;
    if (!ok) {
        DeleteFileW(path.c_str());
        return fail(cannot_read());
    }
    return QuarantineEntry{source, win::narrow(path.filename().native()), *size};
}

Result<void> restore_copy(QuarantineEntry const& entry, fs::path const& folder) {
    if (!is_real_folder(folder))
        return fail(cannot_restore());
    auto from = open_regular(folder / win::wide(entry.stored), FILE_FLAG_OPEN_REPARSE_POINT);
    if (!from)
        return fail(cannot_restore());
    fs::path const target(win::wide(entry.original));
    fs::path const name = target.filename();
    if (name.empty() || name == L"." || name == L"..")
        return fail(cannot_restore());
    fs::path const parent = target.has_parent_path() ? target.parent_path() : fs::path(L".");
    auto [to, temp] = create_fresh(parent, ".zelvo-restore-", ".tmp");
    if (!to)
        return fail(cannot_restore());
    auto size = copy_stream(from.get(), to.get());
    bool ok = size && *size == entry.size && FlushFileBuffers(to.get());
    ok = to.close() && ok;
    // Moving over the target replaces a link there; it never writes through it.
    if (!ok || !MoveFileExW(temp.c_str(), (parent / name).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(temp.c_str());
        return fail(cannot_restore());
    }
    return {};
}

}  // namespace zelvo::security_suite
