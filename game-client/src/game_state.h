// The game client's shared state: the install job, its progress record and the
// progress event, and the running-game slot.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/guarded.h"

namespace zelvo::game {

inline constexpr char const kProgressEvent[] = "zelvo-game-progress";

struct GameProgress {
    std::string state;  // "preparing", "running", "paused", "verifying", "done", "cancelled", "error"; "idle" without a job
    std::string pack;
    std::uint64_t bytes = 0;
    std::uint64_t total = 0;
    double mbps = 0;
    std::string file;
    std::uint32_t files_done = 0;
    std::uint32_t files_total = 0;
    std::optional<std::string> code;
    std::optional<std::string> message;

    bool operator==(GameProgress const&) const = default;
};

// The record that starts a job: "preparing", the pack, everything else empty.
GameProgress starting_progress(std::string pack);

// Object value with the ten keys in field order; a rate that is not finite
// and an absent code or message are null. A command answer built from it
// converts to nlohmann::json, which sorts the keys as answers require.
nlohmann::ordered_json serialize_game_progress(GameProgress const& progress);

// The event payload: the value above as compact JSON text.
std::string game_progress_payload(GameProgress const& progress);

// The pause and cancel flags of one job; the control command writes them, the
// engine only reads them.
struct InstallControl {
    std::atomic<bool> paused{false};
    std::atomic<bool> cancelled{false};
};

std::shared_ptr<InstallControl> new_install_control();

// The job's latest record behind its own lock. A holder that fails mid-update
// poisons it: the record may be half-written, so readers get nothing.
class ProgressSlot {
public:
    explicit ProgressSlot(GameProgress initial = {}) : record_(std::move(initial)) {}
    ProgressSlot(ProgressSlot const&) = delete;
    ProgressSlot& operator=(ProgressSlot const&) = delete;

    // A copy of the record, or nothing when poisoned.
    std::optional<GameProgress> read() const;
    // Replaces the record; false (and nothing stored) when poisoned.
    bool store(GameProgress const& record);
    void poison();

private:
    mutable Guarded<GameProgress> record_;
};

struct InstallJob {
    std::shared_ptr<InstallControl> control;
    std::shared_ptr<ProgressSlot> progress;
    std::shared_ptr<std::atomic<bool>> finished;

    bool running() const { return finished && !finished->load(); }
};

// A new job for `pack`: fresh flags, the starting record, not finished.
InstallJob new_install_job(std::string pack);

// The shell wraps this in its guarded slot; the install worker never takes it.
struct GameState {
    std::optional<InstallJob> job;
};

// A copy of the job's record: "idle" without a job, all-empty when the job's
// progress lock is poisoned. The caller holds the GameState lock.
GameProgress game_status_snapshot(std::optional<InstallJob> const& job);

// Sends one event payload to every target with the given label; failures are
// the sender's to swallow.
using EventSender = std::function<void(std::string const& label, std::string const& event, std::string const& payload)>;

struct ProgressContext {
    std::shared_ptr<ProgressSlot> progress;
    EventSender send;
    std::string label;  // the window that started the install
};

// Stores a copy of `record` in the job (unless poisoned), then pushes `record`.
void emit_game_progress(ProgressContext const& context, GameProgress const& record);

// The sink the worker hands to the engine.
using ProgressSink = std::function<void(GameProgress const&)>;
ProgressSink forward_game_progress(ProgressContext context);

// The process-wide slot of the game this process started.
class RunningGameSlot {
public:
    void set(std::uint32_t pid);
    // Empties the slot only if it still holds `pid`.
    void clear_if(std::uint32_t pid);

    struct Status {
        bool running = false;
        std::uint32_t pid = 0;
    };
    Status status() const;

    // A launch claims the empty slot before it starts anything, so two
    // launches at once cannot both start a game. False when a game runs or
    // another claim is held; `holder` then gets the running id (0 while the
    // other launch is still starting).
    bool claim(std::uint32_t& holder);
    // Turns the claim into the started game's id.
    void fill(std::uint32_t pid);
    // Gives up a claim that started nothing.
    void release_claim();

private:
    mutable std::mutex mutex_;
    std::optional<std::uint32_t> pid_;
    bool claimed_ = false;
};

// Never destroyed: a game watcher may still hold it while the process exits.
std::shared_ptr<RunningGameSlot> const& shared_running_game_slot();
inline RunningGameSlot& running_game_slot() { return *shared_running_game_slot(); }
inline RunningGameSlot::Status running_game() { return running_game_slot().status(); }

}  // namespace zelvo::game
