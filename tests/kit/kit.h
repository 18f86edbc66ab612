// Test kit shared by every test binary: temporary folders, file helpers,
// fake programs on PATH and a recorder for events sent from other threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::test {

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;

    std::filesystem::path const& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets (UTF-8 value) or with none removes a variable of the process
// environment, where both the C library and the system see it.
void set_environment(char const* name, std::optional<std::string> const& value);

// Whole-file helpers; a failure fails the current test and gives "".
std::string read_file(std::filesystem::path const& path);
// Creates missing parent folders.
void write_file(std::filesystem::path const& path, std::string_view content);

// What each run of a FakeProgram does: print the canned standard output and
// error, run `script` (shell text, may be empty), exit with the chosen code.
struct FakeBehaviour {
    std::string stdout_text;
    std::string stderr_text;
    int exit_code = 0;
    std::string script;  // run after the canned output, before the exit; on Windows its runs fail
};

// A program named `name` in a bin folder put first on PATH while the object
// lives: a POSIX shell script, or on Windows `name`.exe, a copy of
// tests/kit/windows/fake_program.cpp, which runs no script (a run of a fake
// with one fails). Each run records its arguments exactly.
class FakeProgram {
public:
    using Behaviour = FakeBehaviour;

    explicit FakeProgram(std::string name, Behaviour behaviour = {});
    ~FakeProgram();
    FakeProgram(FakeProgram const&) = delete;
    FakeProgram& operator=(FakeProgram const&) = delete;

    // Replaces what later runs do.
    void set(Behaviour behaviour);

    std::filesystem::path path() const { return dir_.path() / "bin" / name_; }
    std::filesystem::path bin() const { return dir_.path() / "bin"; }
    // Puts the program also at `at` (a link; a copy on Windows, where wine
    // makes no links), its runs there recorded with the others.
    void install_as(std::filesystem::path const& at) const;
    // The argument lists of the runs so far, in the order the runs started.
    std::vector<std::vector<std::string>> calls() const;
    // True once the first `count` runs have reached their exit; false when
    // `timeout` passes first. For runs nobody waits for, so that none is
    // still going when the test (and this folder) ends.
    bool wait_for_runs(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    std::string name_;
    TempDir dir_;
};

struct Event {
    std::string name;
    nlohmann::json payload;
};

// A thread-safe list of events, for code that reports from other threads.
class EventRecorder {
public:
    void record(std::string name, nlohmann::json payload);
    std::vector<Event> events() const;
    std::vector<Event> named(std::string_view name) const;
    // True once at least `count` events (of `name`, when given) are recorded;
    // false when `timeout` passes first.
    bool wait_for_count(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool wait_for_count(std::string_view name, std::size_t count,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    void clear();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Event> events_;
};

}  // namespace zelvo::test
