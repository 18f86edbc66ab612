// The engine's progress for one run: the record handed to the sink, the byte
// count, and the download rate over the last 4 s, reported at most every
// 200 ms while bytes arrive.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "base/result.h"
#include "game-client/src/game_error.h"
#include "game-client/src/game_state.h"

namespace zelvo::game {

class ProgressTracker {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    static constexpr auto kReportEvery = std::chrono::milliseconds(200);
    static constexpr auto kRateWindow = std::chrono::seconds(4);

    ProgressTracker(ProgressSink sink, GameProgress record, std::uint64_t bytes_done, Now now = &Clock::now);

    GameProgress& record() { return record_; }
    std::uint64_t bytes_done() const { return bytes_done_; }
    void set_bytes_done(std::uint64_t bytes) { bytes_done_ = bytes; }

    // Sets the state, copies the byte count into the record and reports it.
    void set_status(std::string state);
    // "cancelled" for a cancel, "error" for anything else, with the code and
    // message and a rate of 0.
    void report_error(GameError const& error);

    void count_bytes(std::uint64_t n);
    // Never below 0.
    void uncount_bytes(std::uint64_t n);
    void begin_verifying();
    // Forgets the rate window (after a pause) and shows a rate of 0.
    void reset_rate();

private:
    double window_rate() const;

    ProgressSink sink_;
    GameProgress record_;
    std::uint64_t bytes_done_;
    std::uint64_t run_bytes_ = 0;
    Now now_;
    Clock::time_point last_report_;
    std::deque<std::pair<Clock::time_point, std::uint64_t>> samples_;
};

// Nothing, or ("cancelled", "cancelled by the user"); while the job is paused
// it reports "paused" once and waits, polling every 40 ms.
Result<void> check_control(InstallControl const& control, ProgressTracker& tracker);

}  // namespace zelvo::game
