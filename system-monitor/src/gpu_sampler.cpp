#include "system-monitor/src/gpu_sampler.h"

#include <condition_variable>
#include <system_error>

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

// What the thread and its owner share; the thread holds its own reference.
struct GpuSampler::Shared {
    std::shared_ptr<GpuPicture> picture = std::make_shared<GpuPicture>();
    std::stop_source stop;
    std::mutex mutex;
    std::condition_variable ended_cv;
    bool started = false;
    bool ended = false;
};

namespace {

void sample(std::shared_ptr<GpuSampler::Shared> shared, GpuPass pass, std::uint64_t total,
            std::chrono::milliseconds pause) {
    auto const stop = shared->stop.get_token();
    std::mutex pause_mutex;
    std::condition_variable_any wake;
    while (!stop.stop_requested()) {
        try {
            auto value = pass(total);
            if (!stop.stop_requested())
                shared->picture->replace(std::move(value));
        } catch (...) {
            // A pass that failed leaves the last picture; the next one may do better.
        }
        std::unique_lock lock(pause_mutex);
        wake.wait_for(lock, stop, pause, [] { return false; });
    }
    std::scoped_lock lock(shared->mutex);
    shared->ended = true;
    shared->ended_cv.notify_all();
}

}  // namespace

GpuSampler::GpuSampler(GpuPass pass, std::chrono::milliseconds pause)
    : pass_(std::move(pass)), pause_(pause), shared_(std::make_shared<Shared>()) {}

GpuSampler::~GpuSampler() {
    follow_application_.reset();
    stop();
}

std::shared_ptr<GpuPicture const> GpuSampler::picture(std::uint64_t total_memory, std::stop_token application_stop) {
    std::scoped_lock lock(mutex_);
    if (!shared_->started && !shared_->stop.stop_requested()) {
        try {
            thread_ = std::thread(sample, shared_, pass_, total_memory, pause_);
            shared_->started = true;
        } catch (std::system_error const&) {
            return shared_->picture;
        }
        if (application_stop.stop_possible())
            follow_application_ = std::make_unique<std::stop_callback<std::function<void()>>>(
                application_stop, [shared = shared_] { shared->stop.request_stop(); });
    }
    return shared_->picture;
}

bool GpuSampler::stop(std::chrono::milliseconds limit) {
    std::scoped_lock lock(mutex_);
    shared_->stop.request_stop();
    if (!thread_.joinable())
        return true;
    bool ended = false;
    {
        std::unique_lock wait(shared_->mutex);
        ended = shared_->ended_cv.wait_for(wait, limit, [this] { return shared_->ended; });
    }
    if (ended)
        thread_.join();
    else
        thread_.detach();
    return ended;
}

bool GpuSampler::running() const {
    std::scoped_lock lock(mutex_);
    std::scoped_lock state(shared_->mutex);
    return shared_->started && !shared_->ended;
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

}  // namespace zelvo::system_monitor
