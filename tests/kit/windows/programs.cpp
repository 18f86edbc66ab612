// Fake programs on Windows: copies of tests/kit/windows/fake_program.cpp,
// each with the file beside it that names the fake's folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "tests/kit/kit.h"
#include "tests/kit/windows/kit.h"

namespace zelvo::test {
namespace fs = std::filesystem;

namespace {

std::wstring path_variable() {
    DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring value(size, L'\0');
    value.resize(size ? GetEnvironmentVariableW(L"PATH", value.data(), size) : 0);
    return value;
}

// Both the C runtime's copy and the system's, as set_environment does.
void set_path_variable(std::wstring const& value) { _wputenv_s(L"PATH", value.c_str()); }

void place(fs::path const& at, fs::path const& folder) {
    std::error_code ec;
    fs::copy_file(win_fake_program(), at, fs::copy_options::overwrite_existing, ec);
    if (ec)
        ADD_FAILURE() << "cannot copy the fake program to " << at << ": " << ec.message();
    auto const text = folder.u8string();
    write_file(at.wstring() + L".fake", std::string(text.begin(), text.end()));
}

}  // namespace

FakeProgram::FakeProgram(std::string name, Behaviour behaviour) : name_(std::move(name) + ".exe") {
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "calls");
    set(std::move(behaviour));
    place(path(), dir_.path());
    std::wstring const old = path_variable();
    set_path_variable(old.empty() ? bin().wstring() : bin().wstring() + L";" + old);
}

FakeProgram::~FakeProgram() {
    // Take out only our own entry, so fakes may end in any order.
    std::wstring const mine = bin().wstring();
    std::wstring const path = path_variable();
    std::wstring rebuilt;
    bool removed = false, first = true;
    for (std::size_t start = 0; start <= path.size();) {
        auto end = path.find(L';', start);
        if (end == std::wstring::npos)
            end = path.size();
        std::wstring entry = path.substr(start, end - start);
        if (!removed && entry == mine) {
            removed = true;
        } else {
            rebuilt += (first ? L"" : L";") + entry;
            first = false;
        }
        start = end + 1;
    }
    set_path_variable(rebuilt);
}

void FakeProgram::set(Behaviour behaviour) {
    // A script cannot run here: a run of this fake then fails (see
    // fake_program.cpp), so only a test that never starts it passes.
    std::error_code ec;
    fs::remove(dir_ / "script", ec);
    if (!behaviour.script.empty())
        write_file(dir_ / "script", behaviour.script);
    write_file(dir_ / "stdout", behaviour.stdout_text);
    write_file(dir_ / "stderr", behaviour.stderr_text);
    write_file(dir_ / "exit", std::to_string(behaviour.exit_code));
}

void FakeProgram::install_as(fs::path const& at) const { place(at, dir_.path()); }

}  // namespace zelvo::test
