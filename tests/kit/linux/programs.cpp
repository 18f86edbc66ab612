// Temporary folders and fake programs: POSIX shell scripts on PATH.
#include "tests/kit/kit.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <system_error>

namespace zelvo::test {
namespace fs = std::filesystem;

namespace {

// A single-quoted shell word.
std::string shell_quote(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string current_path_variable() {
    char const* p = std::getenv("PATH");
    return p ? p : "";
}

}  // namespace

TempDir::TempDir() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    std::string pattern = (base / "zelvo-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "mkdtemp failed under " << base;
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable first.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void set_environment(char const* name, std::optional<std::string> const& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

FakeProgram::FakeProgram(std::string name, Behaviour behaviour) : name_(std::move(name)) {
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "calls");
    set(std::move(behaviour));
    std::string path = current_path_variable();
    std::string bin_dir = bin().string();
    setenv("PATH", (path.empty() ? bin_dir : bin_dir + ":" + path).c_str(), 1);
}

FakeProgram::~FakeProgram() {
    // Take out only our own entry, so fakes may end in any order.
    std::string const mine = bin().string();
    std::string const path = current_path_variable();
    std::vector<std::string> entries;
    for (std::size_t start = 0;;) {
        auto end = path.find(':', start);
        entries.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (auto it = std::find(entries.begin(), entries.end(), mine); it != entries.end())
        entries.erase(it);
    std::string rebuilt;
    for (std::size_t k = 0; k < entries.size(); ++k)
        rebuilt += (k ? ":" : "") + entries[k];
    setenv("PATH", rebuilt.c_str(), 1);
}

void FakeProgram::set(Behaviour behaviour) {
    write_file(dir_ / "stdout", behaviour.stdout_text);
    write_file(dir_ / "stderr", behaviour.stderr_text);
    // Each run claims the next numbered folder (mkdir is atomic) and keeps
    // every argument in a file of its own, so any byte survives.
    std::string script = "#!/bin/sh\n";
    script += "d=" + shell_quote((dir_ / "calls").string()) + "\n";
    // A mkdir that fails on a free number means the folder is gone with the
    // test that made it: give up rather than count for ever.
    script += "n=1\nwhile ! mkdir \"$d/$n\" 2>/dev/null; do [ -e \"$d/$n\" ] || exit 1; n=$((n+1)); done\n";
    script += "trap ': > \"$d/$n/ended\"' EXIT\n";
    script += "i=0\nfor a in \"$@\"; do printf '%s' \"$a\" > \"$d/$n/$i\"; i=$((i+1)); done\n";
    // A run counts once all its arguments are written, so a reader never sees half a call.
    script += ": > \"$d/$n/done\"\n";
    script += "cat " + shell_quote((dir_ / "stdout").string()) + "\n";
    script += "cat " + shell_quote((dir_ / "stderr").string()) + " >&2\n";
    script += behaviour.script + "\n";
    script += "exit " + std::to_string(behaviour.exit_code) + "\n";
    fs::path const target = path();
    fs::path const temp = target.string() + ".new";
    write_file(temp, script);
    fs::permissions(temp, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    fs::rename(temp, target);  // a run in progress keeps the old script
}

void FakeProgram::install_as(fs::path const& at) const { fs::create_symlink(path(), at); }

}  // namespace zelvo::test
