#include "system-monitor/src/gpu_sampler.h"

#include <condition_variable>
#include <system_error>
#include <thread>

#include "system-monitor/src/gpus.h"
#include "system-monitor/src/host.h"
#include "system-monitor/src/run_hidden.h"

namespace zelvo::system_monitor {

GpuPicture::GpuPicture() : value_(initial_gpu_snapshot()) {}

nlohmann::json GpuPicture::copy() const {
    std::scoped_lock lock(mutex_);
    return value_;
}

void GpuPicture::replace(nlohmann::json value) {
    std::scoped_lock lock(mutex_);
    value_ = std::move(value);
}

struct SamplerThread {
    static std::shared_ptr<GpuPicture> start(std::uint64_t total, std::stop_token stop, GpuPass pass,
                                             std::chrono::milliseconds pause) {
        auto picture = std::make_shared<GpuPicture>();
        picture->sampling_.store(true);
        try {
            std::thread(run, picture, total, std::move(stop), std::move(pass), pause).detach();
        } catch (std::system_error const&) {
            return nullptr;
        }
        return picture;
    }

    // Holds only what it owns: the picture, the pass and the stop token.
    static void run(std::shared_ptr<GpuPicture> picture, std::uint64_t total, std::stop_token stop, GpuPass pass,
                    std::chrono::milliseconds pause) {
        std::mutex mutex;
        std::condition_variable_any wake;
        while (!stop.stop_requested()) {
            try {
                auto value = pass(total);
                if (!stop.stop_requested())
                    picture->replace(std::move(value));
            } catch (...) {
                // A pass that failed leaves the last picture; the next one may do better.
            }
            std::unique_lock lock(mutex);
            wake.wait_for(lock, stop, pause, [] { return false; });
        }
        picture->sampling_.store(false);
    }
};

std::shared_ptr<GpuPicture> start_gpu_sampler(std::uint64_t total_memory, std::stop_token stop, GpuPass pass,
                                              std::chrono::milliseconds pause) {
    return SamplerThread::start(total_memory, std::move(stop), std::move(pass), pause);
}

nlohmann::json sample_gpus(std::uint64_t total_memory) {
    auto rows = parse_nvidia_query(run_hidden("nvidia-smi", nvidia_query_args()));
    ProcessLoads loads;
    if (!rows.empty())
        add_pmon_loads(run_hidden("nvidia-smi", nvidia_pmon_args()), loads);
    collect_system_gpus(rows, loads, total_memory);
    auto const now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return gpu_snapshot(std::move(rows), loads, now.count() > 0 ? std::uint64_t(now.count()) : 0);
}

std::shared_ptr<GpuPicture> process_gpu_picture(std::uint64_t total_memory, std::stop_token stop) {
    static std::mutex mutex;
    static std::shared_ptr<GpuPicture> picture;
    std::scoped_lock lock(mutex);
    if (!picture)
        picture = start_gpu_sampler(total_memory, std::move(stop), sample_gpus, std::chrono::milliseconds(2500));
    // A sampler that could not start leaves the first picture; the next call tries again.
    return picture ? picture : std::make_shared<GpuPicture>();
}

}  // namespace zelvo::system_monitor
