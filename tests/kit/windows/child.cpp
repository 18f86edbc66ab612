// A small console program the Windows tests start in place of real ones:
//   zelvo_win_child args ...      each argument on a line of its own (UTF-8)
//   zelvo_win_child env NAME      the variable's value, or "<unset>"
//   zelvo_win_child cwd           the working folder
//   zelvo_win_child console       "console" or "no console"
//   zelvo_win_child exit N        prints "bye" on stderr and exits with N
//   zelvo_win_child sleep MS      prints "started", sleeps, prints "woke"
//   zelvo_win_child record FILE VAR ARG...
//                                 writes to FILE (UTF-8) the working folder,
//                                 VAR's value or "<unset>", then each ARG, a
//                                 line each: for starts whose output is lost
// Whatever the mode, when ZELVO_CHILD_LOG names a file, the child first
// appends to it a line: its own file name, then each argument, then the
// value of ZELVO_SSO_TICKET, all separated by "|". So a copy of the child
// can stand in for a program started by a name of its own (a game).
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

void write_utf8(HANDLE out, std::wstring const& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void line(std::wstring const& text) { write_utf8(GetStdHandle(STD_OUTPUT_HANDLE), text + L"\n"); }

std::wstring variable(wchar_t const* name) {
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return L"<unset>";
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

std::wstring working_folder() {
    std::wstring dir(32768, L'\0');
    dir.resize(GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data()));
    return dir;
}

}  // namespace

void log_start(int argc, wchar_t** argv) {
    std::wstring log = variable(L"ZELVO_CHILD_LOG");
    if (log == L"<unset>")
        return;
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    std::wstring text = self.substr(self.find_last_of(L"\\/") + 1);
    for (int i = 1; i < argc; ++i)
        text += L"|" + std::wstring(argv[i]);
    text += L"|" + variable(L"ZELVO_SSO_TICKET") + L"\n";
    HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    write_utf8(file, text);
    CloseHandle(file);
}

int wmain(int argc, wchar_t** argv) {
    log_start(argc, argv);
    std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"args") {
        for (int i = 2; i < argc; ++i)
            line(argv[i]);
        return 0;
    }
    if (mode == L"env" && argc > 2) {
        line(variable(argv[2]));
        return 0;
    }
    if (mode == L"cwd") {
        line(working_folder());
        return 0;
    }
    if (mode == L"record" && argc > 3) {
        std::wstring text = working_folder() + L"\n" + variable(argv[3]) + L"\n";
        for (int i = 4; i < argc; ++i)
            text += std::wstring(argv[i]) + L"\n";
        HANDLE file = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 3;
        write_utf8(file, text);
        CloseHandle(file);
        return 0;
    }
    if (mode == L"console") {
        line(GetConsoleWindow() ? L"console" : L"no console");
        return 0;
    }
    if (mode == L"exit" && argc > 2) {
        write_utf8(GetStdHandle(STD_ERROR_HANDLE), L"bye\n");
        return static_cast<int>(std::wcstol(argv[2], nullptr, 10));
    }
    if (mode == L"sleep" && argc > 2) {
        line(L"started");
        Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
        line(L"woke");
        return 0;
    }
    write_utf8(GetStdHandle(STD_ERROR_HANDLE), L"zelvo_win_child: unknown mode\n");
    return 2;
}
