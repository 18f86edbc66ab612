// Stands in for PowerShell, which is only a stub under wine, in the tests of
// the priority change. It takes nothing but that change's arguments:
//   -NoProfile -NonInteractive -Command
//   "(Get-Process -Id <pid>).PriorityClass='<class>'; if($?){'ok'}"
// with <pid> in decimal and <class> one of Idle, BelowNormal, Normal,
// AboveNormal, High. It makes the change with SetPriorityClass and prints
// "ok" when it took; a process that cannot be found or changed gets an error
// on stderr and nothing on stdout, as PowerShell answers. Any other script is
// refused with exit code 2 and no "ok", so a caller that put more into the
// script fails its test.
// When ZELVO_FAKE_POWERSHELL_LOG names a file, each run first appends its
// script to it, a line each: the tests see that the change came this way.
#include <windows.h>

#include <cstdint>
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>

namespace {

void write_utf8(HANDLE out, std::wstring_view text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

int refuse(std::wstring_view why) {
    write_utf8(GetStdHandle(STD_ERROR_HANDLE), std::wstring(L"fake powershell: ") + std::wstring(why) + L"\r\n");
    return 2;
}

void log_script(std::wstring_view script) {
    DWORD size = GetEnvironmentVariableW(L"ZELVO_FAKE_POWERSHELL_LOG", nullptr, 0);
    if (size == 0)
        return;
    std::wstring log(size, L'\0');
    log.resize(GetEnvironmentVariableW(L"ZELVO_FAKE_POWERSHELL_LOG", log.data(), size));
    HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    write_utf8(file, std::wstring(script) + L"\n");
    CloseHandle(file);
}

bool take(std::wstring_view& text, std::wstring_view prefix) {
    if (!text.starts_with(prefix))
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

// A decimal pid as std::to_string writes one: no sign, no leading zero.
std::optional<DWORD> take_pid(std::wstring_view& text) {
    std::size_t n = 0;
    std::uint64_t value = 0;
    while (n < text.size() && std::iswdigit(text[n]) && value <= 0xFFFF'FFFFu)
        value = value * 10 + static_cast<std::uint64_t>(text[n++] - L'0');
    if (n == 0 || value > 0xFFFF'FFFFu || (text[0] == L'0' && n > 1))
        return std::nullopt;
    text.remove_prefix(n);
    return static_cast<DWORD>(value);
}

std::optional<DWORD> take_class(std::wstring_view& text) {
    constexpr struct {
        wchar_t const* name;
        DWORD value;
    } kClasses[] = {
        {L"Idle", IDLE_PRIORITY_CLASS},
        {L"BelowNormal", BELOW_NORMAL_PRIORITY_CLASS},
        {L"Normal", NORMAL_PRIORITY_CLASS},
        {L"AboveNormal", ABOVE_NORMAL_PRIORITY_CLASS},
        {L"High", HIGH_PRIORITY_CLASS},
    };
    for (auto const& c : kClasses) {
        std::wstring_view rest = text;
        if (take(rest, c.name) && rest.starts_with(L'\'')) {
            text = rest;
            return c.value;
        }
    }
    return std::nullopt;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5 || std::wstring_view(argv[1]) != L"-NoProfile" || std::wstring_view(argv[2]) != L"-NonInteractive" ||
        std::wstring_view(argv[3]) != L"-Command")
        return refuse(L"arguments are not -NoProfile -NonInteractive -Command SCRIPT");
    std::wstring_view const script = argv[4];
    log_script(script);

    std::wstring_view rest = script;
    if (!take(rest, L"(Get-Process -Id "))
        return refuse(L"not a priority change");
    auto const pid = take_pid(rest);
    if (!pid || !take(rest, L").PriorityClass='"))
        return refuse(L"no pid in the script");
    auto const priority = take_class(rest);
    if (!priority || rest != L"'; if($?){'ok'}")
        return refuse(L"the script is not the priority change alone");

    // Get-Process finds only processes still running, though an ended one
    // stays open while anyone holds a handle to it.
    HANDLE process = OpenProcess(PROCESS_SET_INFORMATION | SYNCHRONIZE, FALSE, *pid);
    if (!process || WaitForSingleObject(process, 0) != WAIT_TIMEOUT) {
        if (process)
            CloseHandle(process);
        write_utf8(GetStdHandle(STD_ERROR_HANDLE),
                   L"Get-Process : Cannot find a process with the process identifier " + std::to_wstring(*pid) + L".\r\n");
        return 1;
    }
    bool const changed = SetPriorityClass(process, *priority);
    CloseHandle(process);
    if (!changed) {
        write_utf8(GetStdHandle(STD_ERROR_HANDLE), L"Exception setting \"PriorityClass\": \"Access is denied\"\r\n");
        return 1;
    }
    write_utf8(GetStdHandle(STD_OUTPUT_HANDLE), L"ok\r\n");
    return 0;
}
