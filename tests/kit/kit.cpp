/*
 * Reads and writes test files, reads back the runs of fake programs and records events. A fake's
 * runs are separate processes that leave only files, so FakeProgram polls its folder for them.
 * EventRecorder keeps its list under one mutex, and record() wakes waiting threads through a
 * condition variable.
 */
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

namespace zelvo::test {
namespace fs = std::filesystem;

std::string read_file(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(fs::path const& path, std::string_view content) {
    std::error_code ec;
    // The error code is not read: if the folders cannot be made, the open below fails and the
    // stream check reports it.
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out)
        ADD_FAILURE() << "cannot write " << path;
}

// Both sides' fakes keep each run in calls/<n>/: one file per argument,
// "done" once they are written, "ended" at the exit.
bool FakeProgram::wait_for_runs(std::size_t count, std::chrono::milliseconds timeout) const {
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        std::size_t ended = 0;
        std::error_code ec;
        // Counts afresh on each pass and stops at the first run without "ended": with runs 1 and 3
        // over and 2 still going, the count is 1.
        while (fs::exists(dir_ / "calls" / std::to_string(ended + 1) / "ended", ec))
            ++ended;
        if (ended >= count)
            return true;
        // Checked after the count, so even a zero timeout looks once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<std::vector<std::string>> FakeProgram::calls() const {
    std::vector<std::vector<std::string>> out;
    for (int n = 1;; ++n) {
        fs::path call = dir_ / "calls" / std::to_string(n);
        std::error_code ec;
        // The first run without "done" ends the list, even if a later one has it, so no entry is
        // out of place.
        if (!fs::exists(call / "done", ec))
            break;
        std::vector<std::string> args;
        for (int i = 0; fs::exists(call / std::to_string(i), ec); ++i)
            args.push_back(read_file(call / std::to_string(i)));
        out.push_back(std::move(args));
    }
    return out;
}

void EventRecorder::record(std::string name, nlohmann::json payload) {
    {
        std::scoped_lock lock(mutex_);
        events_.push_back(Event{std::move(name), std::move(payload)});
    }
    // Notifies after the lock is released, so a woken thread need not wait for this one to let go
    // of it.
    changed_.notify_all();
}

std::vector<Event> EventRecorder::events() const {
    std::scoped_lock lock(mutex_);
    // The copy is made under the lock; the caller can walk it while other threads record.
    return events_;
}

std::vector<Event> EventRecorder::named(std::string_view name) const {
    std::scoped_lock lock(mutex_);
    std::vector<Event> out;
    for (auto const& e : events_)
        if (e.name == name)
            out.push_back(e);
    return out;
}

bool EventRecorder::wait_for_count(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The condition is tested before waiting and after each wake, so events recorded earlier count
    // and a stray wake does not end the wait.
    return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
}

bool EventRecorder::wait_for_count(std::string_view name, std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        return static_cast<std::size_t>(std::count_if(events_.begin(), events_.end(),
                                                      [&](Event const& e) { return e.name == name; })) >= count;
    });
}

void EventRecorder::clear() {
    std::scoped_lock lock(mutex_);
    events_.clear();
}

}  // namespace zelvo::test
