// The program behind test::FakeProgram on Windows; a copy of it stands in for
// a program found by name. The file beside each copy, "<its file name>.fake",
// names the fake's folder (UTF-8), which holds what every run prints
// ("stdout", "stderr") and its exit code ("exit"). Each run claims the next
// numbered folder under "calls" (CreateDirectoryW fails on one that exists,
// so two runs never share one), writes each argument into a file of its own
// (UTF-8), then "done", and "ended" as it exits. A fake given a shell script
// ("script") cannot do what it asks: its runs fail with status 126.
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

std::string utf8(std::wstring const& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring wide(std::string const& text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::optional<std::string> read_all(std::wstring const& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string out;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        out.append(buffer, got);
    CloseHandle(file);
    return out;
}

void write_all(HANDLE to, std::string const& bytes) {
    DWORD written = 0;
    WriteFile(to, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

bool write_file(std::wstring const& path, std::string const& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    write_all(file, bytes);
    CloseHandle(file);
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    auto root_text = read_all(self + L".fake");
    if (!root_text)
        return 101;
    std::wstring const root = wide(*root_text);
    std::wstring const calls = root + L"\\calls\\";
    std::wstring run;
    // A folder that cannot be made for another reason than being taken means
    // the fake's folder is gone with its test: give up rather than count on.
    for (int n = 1;; ++n) {
        run = calls + std::to_wstring(n);
        if (CreateDirectoryW(run.c_str(), nullptr))
            break;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return 102;
    }
    for (int i = 1; i < argc; ++i)
        write_file(run + L"\\" + std::to_wstring(i - 1), utf8(argv[i]));
    // A run counts once all its arguments are written, so a reader never sees half a call.
    write_file(run + L"\\done", "");
    if (read_all(root + L"\\script")) {
        write_all(GetStdHandle(STD_ERROR_HANDLE), "fake program: its script needs a POSIX shell\r\n");
        write_file(run + L"\\ended", "");
        return 126;
    }
    write_all(GetStdHandle(STD_OUTPUT_HANDLE), read_all(root + L"\\stdout").value_or(""));
    write_all(GetStdHandle(STD_ERROR_HANDLE), read_all(root + L"\\stderr").value_or(""));
    int const code = std::atoi(read_all(root + L"\\exit").value_or("0").c_str());
    write_file(run + L"\\ended", "");
    return code;
}
