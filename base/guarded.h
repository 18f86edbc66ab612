// A value behind a mutex that remembers a holder who failed mid-update: once
// a holder throws (or calls poison()), every later lock() answers "poisoned",
// since the value may be half changed.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <type_traits>
#include <utility>

#include "base/result.h"

namespace zelvo {

template <class T>
class Guarded {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)),
              lock_(std::move(other.lock_)),
              exceptions_(other.exceptions_) {}
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            // Unwinding past a holder means its update may be incomplete.
            if (owner_ && std::uncaught_exceptions() > exceptions_)
                owner_->poisoned_.store(true);
        }

        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }
        void poison() { owner_->poisoned_.store(true); }

    private:
        friend class Guarded;
        explicit Guard(Guarded& owner)
            : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}

        Guarded* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    template <class... Args>
    explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
    Guarded(Guarded const&) = delete;
    Guarded& operator=(Guarded const&) = delete;

    // Waits for the lock; fails with code and message "poisoned" when an
    // earlier holder failed.
    Result<Guard> lock() {
        Guard guard(*this);
        if (poisoned_.load())
            return fail("poisoned", "poisoned");
        return guard;
    }

    // Runs `f` on the value under the lock. An exception from `f` poisons the
    // slot and comes back as an "internal" error instead of propagating.
    template <class F>
    auto with(F&& f) -> Result<std::invoke_result_t<F, T&>> {
        using R = std::invoke_result_t<F, T&>;
        auto guard = lock();
        if (!guard)
            return fail(guard.error());
        try {
            if constexpr (std::is_void_v<R>) {
                f(**guard);
                return {};
            } else {
                return f(**guard);
            }
        } catch (std::exception const& e) {
            guard->poison();
            return fail("internal", e.what());
        } catch (...) {
            guard->poison();
            return fail("internal", "unknown");
        }
    }

    bool poisoned() const { return poisoned_.load(); }

private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    T value_;
};

// lock() as the upload commands answer it: a poisoned slot is "state poisoned".
template <class T>
Result<typename Guarded<T>::Guard> lock_state(Guarded<T>& slot) {
    auto guard = slot.lock();
    if (!guard)
        return fail("poisoned", "state poisoned");
    return guard;
}

}  // namespace zelvo
