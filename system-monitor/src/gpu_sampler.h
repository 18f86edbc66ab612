// The GPU sampler: a thread that renews the GPU picture after each pass and
// a pause, until its owner goes or the application stops.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include <nlohmann/json.hpp>

namespace zelvo::system_monitor {

// The picture pages copy. Owned jointly by the sampler thread and its readers,
// so neither can outlive it.
class GpuPicture {
public:
    GpuPicture();
    nlohmann::json copy() const;
    void replace(nlohmann::json value);

private:
    mutable std::mutex mutex_;
    nlohmann::json value_;
};

using GpuPass = std::function<nlohmann::json(std::uint64_t total_memory)>;

// One pass on this machine: the NVIDIA tool, then the system's own adapters.
nlohmann::json sample_gpus(std::uint64_t total_memory);

inline constexpr std::chrono::milliseconds kGpuPause{2500};
// How long the owner waits for a pass in progress when it goes. A pass stuck
// in a child program is let go after that: the thread holds only what it owns.
inline constexpr std::chrono::milliseconds kGpuStopWait{500};

// Owns the sampler thread. The first `picture` call starts it with that
// call's memory total; the thread ends when stop() is called, the owner goes,
// or the application's stop token fires.
class GpuSampler {
public:
    explicit GpuSampler(GpuPass pass = sample_gpus, std::chrono::milliseconds pause = kGpuPause);
    ~GpuSampler();
    GpuSampler(GpuSampler const&) = delete;
    GpuSampler& operator=(GpuSampler const&) = delete;

    // The current picture; the first call also starts the thread. When no
    // thread can be started the first picture stays and a later call tries again.
    std::shared_ptr<GpuPicture const> picture(std::uint64_t total_memory, std::stop_token application_stop = {});

    // Asks the thread to end and waits up to `limit` for it; true when it has
    // ended (or never started).
    bool stop(std::chrono::milliseconds limit = kGpuStopWait);
    bool running() const;

    struct Shared;

private:
    GpuPass pass_;
    std::chrono::milliseconds pause_;
    mutable std::mutex mutex_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    std::unique_ptr<std::stop_callback<std::function<void()>>> follow_application_;
};

}  // namespace zelvo::system_monitor
