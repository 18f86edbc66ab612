#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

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
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out)
        ADD_FAILURE() << "cannot write " << path;
}

void EventRecorder::record(std::string name, nlohmann::json payload) {
    {
        std::scoped_lock lock(mutex_);
        events_.push_back(Event{std::move(name), std::move(payload)});
    }
    changed_.notify_all();
}

std::vector<Event> EventRecorder::events() const {
    std::scoped_lock lock(mutex_);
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
