// The GPU sampler: a thread that renews the GPU picture after each pass and
// a pause, until its stop is requested.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

#include <nlohmann/json.hpp>

namespace zelvo::system_monitor {

// The picture pages copy. Owned jointly by the sampler thread and its readers,
// so neither can outlive it.
class GpuPicture {
public:
    GpuPicture();
    nlohmann::json copy() const;
    void replace(nlohmann::json value);
    bool sampling() const { return sampling_.load(); }

private:
    friend struct SamplerThread;
    mutable std::mutex mutex_;
    nlohmann::json value_;
    std::atomic<bool> sampling_{false};
};

using GpuPass = std::function<nlohmann::json(std::uint64_t total_memory)>;

// Starts a sampler running `pass` now and then every `pause` after the end
// of the last one. Fails (none) when no thread can be started.
std::shared_ptr<GpuPicture> start_gpu_sampler(std::uint64_t total_memory, std::stop_token stop, GpuPass pass,
                                              std::chrono::milliseconds pause);

// One pass on this machine: the NVIDIA tool, then the system's own adapters.
nlohmann::json sample_gpus(std::uint64_t total_memory);

// The process's one sampler, started by the first call with that call's
// memory total; later calls get the same picture.
std::shared_ptr<GpuPicture> process_gpu_picture(std::uint64_t total_memory, std::stop_token stop);

}  // namespace zelvo::system_monitor
