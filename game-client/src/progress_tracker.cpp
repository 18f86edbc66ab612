/*
 * Keeps one run's progress record current and hands it to the sink. Arriving bytes enter through
 * count_bytes, which feeds a window of timed samples and reports at a limited pace, while
 * set_status reports at once. check_control shows a pause through the same tracker and clears the
 * window on both sides of it, so waiting time does not lower the rate. The tracker does no locking
 * of its own.
 */
#include "game-client/src/progress_tracker.h"

#include <thread>

namespace zelvo::game {

// now_ must stay declared before last_report_, whose initialiser calls it.
ProgressTracker::ProgressTracker(ProgressSink sink, GameProgress record, std::uint64_t bytes_done, Now now)
    : sink_(std::move(sink)),
      record_(std::move(record)),
      bytes_done_(bytes_done),
      now_(std::move(now)),
      // In the past, so the first chunk of a run is reported at once.
      last_report_(now_() - std::chrono::seconds(1)) {}

void ProgressTracker::set_status(std::string state) {
    record_.state = std::move(state);
    record_.bytes = bytes_done_;
    if (sink_)
        sink_(record_);
}

void ProgressTracker::report_error(GameError const& error) {
    record_.mbps = 0;
    record_.code = error.code;
    record_.message = error.message;
    set_status(error.code == "cancelled" ? "cancelled" : "error");
}

// bytes_done_ can be set or lowered from outside, so the samples use run_bytes_, which only grows;
// the difference between two samples cannot go negative.
void ProgressTracker::count_bytes(std::uint64_t n) {
    bytes_done_ += n;
    run_bytes_ += n;
    auto const now = now_();
    samples_.emplace_back(now, run_bytes_);
    while (!samples_.empty()) {
        auto const at = samples_.front().first;
        auto const age = at > now ? Clock::duration::zero() : now - at;
        if (age <= kRateWindow)
            break;
        samples_.pop_front();
    }
    if (now - last_report_ >= kReportEvery) {
        last_report_ = now;
        record_.mbps = window_rate();
        set_status("running");
    }
}

void ProgressTracker::uncount_bytes(std::uint64_t n) { bytes_done_ = n > bytes_done_ ? 0 : bytes_done_ - n; }

void ProgressTracker::begin_verifying() {
    record_.mbps = 0;
    set_status("verifying");
}

void ProgressTracker::reset_rate() {
    samples_.clear();
    record_.mbps = 0;
}

// Two samples 2 s apart with 4,194,304 bytes between them give 2.0, in MiB per second.
double ProgressTracker::window_rate() const {
    if (samples_.size() < 2)
        return 0;
    auto const& [first_at, first_bytes] = samples_.front();
    auto const& [last_at, last_bytes] = samples_.back();
    if (last_at <= first_at)
        return 0;
    double const seconds = std::chrono::duration<double>(last_at - first_at).count();
    return static_cast<double>(last_bytes - first_bytes) / seconds / 1048576.0;
}

// A cancel is also noticed during a pause, so a paused job need not resume to end.
Result<void> check_control(InstallControl const& control, ProgressTracker& tracker) {
    if (control.cancelled.load())
        return fail("cancelled", "cancelled by the user");
    if (!control.paused.load())
        return {};
    tracker.reset_rate();
    tracker.set_status("paused");
    for (;;) {
        if (!control.paused.load()) {
            tracker.reset_rate();
            tracker.set_status("running");
            return {};
        }
        if (control.cancelled.load())
            return fail("cancelled", "cancelled by the user");
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
}

}  // namespace zelvo::game
