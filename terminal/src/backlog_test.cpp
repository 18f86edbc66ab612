/*
 * Checks the byte counting and the waiting of one Backlog with a limit of 64. A table covers the
 * arithmetic without blocking, then real threads show what ends a blocked wait: taken bytes, a
 * close, or a stop.
 */
#include "terminal/src/backlog.h"

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace zelvo::terminal {
namespace {

using namespace std::chrono_literals;

// With stop already requested the wait answers at once whether there is room.
TEST(Backlog, RoomForAReadDependsOnWhatIsHeld) {
    // Worked against the limit of 64: 48 held plus a read of 16 is 64 and fits, 49 plus 16 is 65
    // and does not. After 64 held and 20 taken, 44 plus 16 fits again.
    struct Case {
        char const* name;
        std::size_t held, taken, read;
        bool closed, room;
    } const cases[] = {
        {"empty", 0, 0, 16, false, true},
        {"fits exactly", 48, 0, 16, false, true},
        {"one byte over", 49, 0, 16, false, false},
        {"a read larger than the limit once nothing is held", 0, 0, 100, false, true},
        {"the same with a byte held", 1, 0, 100, false, false},
        {"taken makes room", 64, 20, 16, false, true},
        {"taking more than is held leaves nothing, not a wrap", 10, 20, 64, false, true},
        {"closed has room whatever is held", 64, 0, 16, true, true},
    };
    std::stop_source stopped;
    stopped.request_stop();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Backlog backlog(64);
        backlog.add(c.held);
        backlog.taken(c.taken);
        if (c.closed)
            backlog.close();
        EXPECT_EQ(backlog.wait_for_room(c.read, stopped.get_token()), c.room);
    }
}

TEST(Backlog, AWaitingReaderGoesOnWhenBytesAreTakenOrTheBacklogCloses) {
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "taken");
        Backlog backlog(64);
        backlog.add(64);
        // The empty stop token can never be stopped, so only the taken bytes or the close can end
        // this wait.
        auto waited = std::async(std::launch::async, [&] { return backlog.wait_for_room(16, {}); });
        EXPECT_EQ(waited.wait_for(50ms), std::future_status::timeout);
        std::thread([&] { close ? backlog.close() : backlog.taken(16); }).join();
        EXPECT_TRUE(waited.get());
    }
    Backlog full(64);
    full.add(64);
    std::stop_source stop;
    // Nothing takes bytes here, so the result is false whether the stop comes before or during the
    // wait.
    auto stopped = std::async(std::launch::async, [&] { return full.wait_for_room(16, stop.get_token()); });
    stop.request_stop();
    EXPECT_FALSE(stopped.get());
}

}  // namespace
}  // namespace zelvo::terminal
