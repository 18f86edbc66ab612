#include "game-client/src/game_state.h"

#include <cmath>

namespace zelvo::game {

GameProgress starting_progress(std::string pack) {
    GameProgress p;
    p.state = "preparing";
    p.pack = std::move(pack);
    return p;
}

nlohmann::ordered_json serialize_game_progress(GameProgress const& p) {
    auto optional_text = [](std::optional<std::string> const& s) -> nlohmann::ordered_json {
        if (s)
            return *s;
        return nullptr;
    };
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["state"] = p.state;
    j["pack"] = p.pack;
    j["bytes"] = p.bytes;
    j["total"] = p.total;
    j["mbps"] = std::isfinite(p.mbps) ? nlohmann::ordered_json(p.mbps) : nlohmann::ordered_json(nullptr);
    j["file"] = p.file;
    j["files_done"] = p.files_done;
    j["files_total"] = p.files_total;
    j["code"] = optional_text(p.code);
    j["message"] = optional_text(p.message);
    return j;
}

std::string game_progress_payload(GameProgress const& progress) {
    return serialize_game_progress(progress).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::shared_ptr<InstallControl> new_install_control() { return std::make_shared<InstallControl>(); }

std::optional<GameProgress> ProgressSlot::read() const {
    auto guard = record_.lock();
    if (!guard)
        return std::nullopt;
    try {
        return **guard;
    } catch (...) {
        // Caught before the guard goes: a failed copy leaves the stored record whole.
        return std::nullopt;
    }
}

bool ProgressSlot::store(GameProgress const& record) {
    // A copy that throws halfway poisons the slot: the record may be torn.
    return record_.with([&](GameProgress& stored) { stored = record; }).has_value();
}

void ProgressSlot::poison() {
    if (auto guard = record_.lock())
        guard->poison();
}

InstallJob new_install_job(std::string pack) {
    return InstallJob{new_install_control(), std::make_shared<ProgressSlot>(starting_progress(std::move(pack))),
                      std::make_shared<std::atomic<bool>>(false)};
}

GameProgress game_status_snapshot(std::optional<InstallJob> const& job) {
    if (!job || !job->progress) {
        GameProgress idle;
        idle.state = "idle";
        return idle;
    }
    if (auto record = job->progress->read())
        return *record;
    return GameProgress{};
}

void emit_game_progress(ProgressContext const& context, GameProgress const& record) {
    if (context.progress)
        context.progress->store(record);
    if (!context.send)
        return;
    try {
        context.send(context.label, kProgressEvent, game_progress_payload(record));
    } catch (...) {
        // A lost event must not stop the install.
    }
}

ProgressSink forward_game_progress(ProgressContext context) {
    return [context = std::move(context)](GameProgress const& record) { emit_game_progress(context, record); };
}

void RunningGameSlot::set(std::uint32_t pid) {
    std::scoped_lock lock(mutex_);
    pid_ = pid;
}

void RunningGameSlot::clear_if(std::uint32_t pid) {
    std::scoped_lock lock(mutex_);
    if (pid_ == pid)
        pid_.reset();
}

RunningGameSlot::Status RunningGameSlot::status() const {
    std::scoped_lock lock(mutex_);
    if (pid_)
        return {true, *pid_};
    return {};
}

bool RunningGameSlot::claim(std::uint32_t& holder) {
    std::scoped_lock lock(mutex_);
    if (pid_ || claimed_) {
        holder = pid_.value_or(0);
        return false;
    }
    claimed_ = true;
    return true;
}

void RunningGameSlot::fill(std::uint32_t pid) {
    std::scoped_lock lock(mutex_);
    claimed_ = false;
    pid_ = pid;
}

void RunningGameSlot::release_claim() {
    std::scoped_lock lock(mutex_);
    claimed_ = false;
}

std::shared_ptr<RunningGameSlot> const& shared_running_game_slot() {
    static auto const* slot = new std::shared_ptr<RunningGameSlot>(std::make_shared<RunningGameSlot>());
    return *slot;
}

}  // namespace zelvo::game
