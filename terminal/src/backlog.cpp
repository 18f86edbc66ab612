#include "terminal/src/backlog.h"

#include <algorithm>

namespace zelvo::terminal {

bool Backlog::wait_for_room(std::size_t bytes, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    return room_.wait(lock, stop, [&] { return closed_ || held_ == 0 || held_ + bytes <= limit_; });
}

void Backlog::add(std::size_t bytes) {
    std::scoped_lock lock(mutex_);
    held_ += bytes;
}

void Backlog::taken(std::size_t bytes) {
    {
        std::scoped_lock lock(mutex_);
        held_ -= std::min(bytes, held_);
    }
    room_.notify_all();
}

void Backlog::close() {
    {
        std::scoped_lock lock(mutex_);
        closed_ = true;
    }
    room_.notify_all();
}

std::size_t Backlog::held() const {
    std::scoped_lock lock(mutex_);
    return held_;
}

}  // namespace zelvo::terminal
