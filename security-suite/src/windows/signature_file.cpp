// Only a file on disk is read: a pipe or a device could block or never end.
#include <windows.h>

#include "base/windows/unique_handle.h"
#include "security-suite/src/signature.h"

namespace zelvo::security_suite {

std::optional<std::string> detect_test_signature(std::filesystem::path const& path, std::stop_token stop) {
    // Looked at before the open: opening a device may have effects of its own.
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    win::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    auto read = [&file](std::span<char> into) -> std::optional<std::size_t> {
        DWORD n = 0;
        DWORD want = into.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(into.size());
        if (!ReadFile(file.get(), into.data(), want, &n, nullptr))
            return std::nullopt;
        return n;
    };
    if (stream_holds_signature(read, kScanChunk, stop))
        return std::string(kThreatName);
    return std::nullopt;
}

}  // namespace zelvo::security_suite
