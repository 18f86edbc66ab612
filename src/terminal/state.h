#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "src/shell/lane.h"
#include "terminal/src/sessions.h"

namespace zelvo::terminal {

// Registered only in the terminal build: the session table, and beside it a
// lane for each session's writes, which run on the blocking pool one after
// another in the order they came. A shell that does not read holds up only
// its own session's writes, never the main thread.
struct TerminalSlot {
    SessionTable table;

    // The lane of a live session, made at its first write.
    std::shared_ptr<shell::BlockingLane> lane(std::uint32_t id) {
        std::scoped_lock lock(lanes_mutex);
        auto& lane = lanes[id];
        if (!lane)
            lane = std::make_shared<shell::BlockingLane>();
        return lane;
    }
    // Writes still queued run on, and are answered "no such terminal".
    void drop_lane(std::uint32_t id) {
        std::scoped_lock lock(lanes_mutex);
        lanes.erase(id);
    }

private:
    std::mutex lanes_mutex;
    std::unordered_map<std::uint32_t, std::shared_ptr<shell::BlockingLane>> lanes;
};

inline constexpr char kPanelNeedle[] = "app/terminal";

}  // namespace zelvo::terminal
