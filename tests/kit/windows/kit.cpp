// The test kit on Windows. Temporary folders live under the user's temporary
// folder, named by process and counter, made with CreateDirectoryW so two
// runs never share one.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <system_error>

#include "tests/kit/kit.h"
#include "tests/kit/windows/kit.h"

namespace zelvo::test {
namespace fs = std::filesystem;

// When no folder can be made, path_ stays empty and the test is marked failed; the destructor
// takes an empty path_ to mean there is nothing to delete.
TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::wstring base(MAX_PATH + 1, L'\0');
    DWORD n = GetTempPathW(static_cast<DWORD>(base.size()), base.data());
    // On success the call answers the length without the terminator; a buffer too small gives the
    // size it needs instead, hence the second test.
    if (n == 0 || n > base.size()) {
        ADD_FAILURE() << "GetTempPathW failed: " << GetLastError();
        return;
    }
    base.resize(n);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // The counter keeps apart folders of one process, and the tick part those of an earlier
        // process that had the same id, as in "zelvo-test-4120-0-73512".
        std::wstring name = base + L"zelvo-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter.fetch_add(1)) + L"-" + std::to_wstring(GetTickCount64() % 100000);
        if (CreateDirectoryW(name.c_str(), nullptr)) {
            path_ = fs::path(name);
            return;
        }
        // Only a taken name is worth another try; a missing or read-only base would fail the same
        // way 1000 times.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    ADD_FAILURE() << "cannot make a temporary folder under " << fs::path(base);
}

TempDir::~TempDir() {
    if (path_.empty())
        return;
    std::error_code ec;
    // A test may leave read-only files; Windows refuses to delete those.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    // With the error code nothing is thrown out of the destructor; what cannot be deleted stays
    // behind without failing the test.
    fs::remove_all(path_, ec);
}

void set_environment(char const* name, std::optional<std::string> const& value) {
    auto wide = [](std::string_view utf8) {
        // UTF-16 needs no more units than UTF-8 has bytes (three bytes become one unit, four
        // become two), so this size suffices before the cut to n.
        std::wstring out(utf8.size(), L'\0');
        int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                                    static_cast<int>(out.size()));
        out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
        return out;
    };
    // The C runtime keeps a copy of its own; _wputenv_s changes both.
    _wputenv_s(wide(name).c_str(), value ? wide(*value).c_str() : L"");
}

namespace {

fs::path beside_us(wchar_t const* name) {
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return fs::path(self).parent_path() / name;
}

}  // namespace

fs::path win_child() { return beside_us(L"zelvo_win_child.exe"); }

fs::path win_console_shell() { return beside_us(L"zelvo_win_console_shell.exe"); }

fs::path win_fake_program() { return beside_us(L"zelvo_win_fake_program.exe"); }

// Looks at least once, even with a zero limit, then again after 20 ms pauses until the list is
// empty or time is up. Grandchildren do not count, as the parent id must be ours.
std::vector<std::wstring> children_left(std::chrono::milliseconds limit) {
    auto const until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::vector<std::wstring> names;
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE) {
            ADD_FAILURE() << "CreateToolhelp32Snapshot failed: " << GetLastError();
            return names;
        }
        PROCESSENTRY32W entry{};
        // Process32FirstW fails unless the size is filled in first.
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
            if (entry.th32ParentProcessID == GetCurrentProcessId())
                names.emplace_back(entry.szExeFile);
        CloseHandle(snapshot);
        if (names.empty() || std::chrono::steady_clock::now() >= until)
            return names;
        Sleep(20);
    }
}

namespace {

std::optional<std::wstring> wide_variable(wchar_t const* name) {
    // The size asked for includes the terminator, so a variable set to nothing gives 1 and comes
    // back as an empty string, while 0 means none.
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

}  // namespace

// old_ is read before the body overwrites the variable. Unlike set_environment, this leaves the C
// runtime's copy alone, so getenv does not see the change.
WideEnvVar::WideEnvVar(wchar_t const* name, std::optional<std::wstring> value) : name_(name), old_(wide_variable(name)) {
    SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
}

WideEnvVar::~WideEnvVar() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }

}  // namespace zelvo::test
