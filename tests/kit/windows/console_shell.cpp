// A line shell for the terminal's tests on Windows. It speaks to its console
// directly: wine 8 gives a program started in a pseudo console no standard
// handles, so what it printed there would be lost. It prints "ready", then
// answers each line it reads with "said <line>"; the line "exit" ends it.
#include <windows.h>

#include <string>

namespace {

HANDLE open_console(wchar_t const* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

void write_all(HANDLE to, std::string const& bytes) {
    DWORD written = 0;
    WriteFile(to, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

int wmain() {
    HANDLE in = open_console(L"CONIN$");
    HANDLE out = open_console(L"CONOUT$");
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE)
        return 3;
    write_all(out, "ready\r\n");
    std::string pending;
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        pending.append(buffer, got);
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            while (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line == "exit")
                return 0;
            write_all(out, "said " + line + "\r\n");
        }
    }
    return 4;
}
