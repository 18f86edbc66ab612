#include "game-client/src/early_join.h"

namespace zelvo::game {

namespace {

constexpr std::size_t kCopyChunk = 8 * 1024 * 1024;

}  // namespace

EarlyJoin::EarlyJoin(std::filesystem::path staged) : staged_(std::move(staged)) {
    thread_ = std::thread([this] { run(); });
}

EarlyJoin::~EarlyJoin() {
    if (!taken_)
        stop_and_remove();
}

void EarlyJoin::add(std::filesystem::path part) {
    {
        std::scoped_lock lock(mutex_);
        queue_.push_back(std::move(part));
    }
    changed_.notify_all();
}

void EarlyJoin::stop_and_remove() {
    {
        std::scoped_lock lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
    out_.close();
    std::error_code ec;
    std::filesystem::remove(staged_, ec);
}

std::optional<StagedFile> EarlyJoin::take(std::filesystem::path const& temporary) {
    {
        std::scoped_lock lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
    taken_ = true;
    std::error_code ec;
    if (!failed_)
        std::filesystem::rename(staged_, temporary, ec);
    if (failed_ || ec) {
        out_.close();
        std::filesystem::remove(staged_, ec);
        return std::nullopt;
    }
    return std::move(out_);
}

void EarlyJoin::run() {
    bool failed = static_cast<bool>(out_.open(staged_, StagedFile::Mode::Replace));
    std::uint64_t written = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || closing_ || !queue_.empty(); });
        if (stopping_ || queue_.empty())
            break;
        std::filesystem::path const part = std::move(queue_.front());
        queue_.pop_front();
        if (failed)
            continue;
        lock.unlock();
        StagedFile in;
        failed = static_cast<bool>(in.open(part, StagedFile::Mode::Read));
        while (!failed && !stopping_.load()) {
            std::size_t n = 0;
            failed = static_cast<bool>(out_.copy_from(in, kCopyChunk, n));
            if (failed || n == 0)
                break;
            // Writing back as the join goes keeps the sync before the rename short.
            out_.start_writeback(written, n);
            written += n;
        }
        lock.lock();
    }
    failed_ = failed;
}

}  // namespace zelvo::game
