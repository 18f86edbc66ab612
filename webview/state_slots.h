// Typed shared states, one instance per type, registered once by the setup step.
// Register the guarded form (e.g. Guarded<UpdateSlot>) so every holder locks.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "base/result.h"

namespace zelvo::webview {

// The text a command gets when its state was never registered.
std::string state_not_managed_text(std::string_view field, std::string_view command);

class StateSlots {
public:
    // Registers a T built from `args`; false (and nothing built) when one exists.
    template <class T, class... Args>
    bool manage(Args&&... args) {
        std::scoped_lock lock(mutex_);
        auto [it, fresh] = slots_.try_emplace(std::type_index(typeid(T)));
        if (fresh)
            it->second = std::make_shared<T>(std::forward<Args>(args)...);
        return fresh;
    }

    // The registered T, or the state-not-managed error naming the parameter
    // (`field`) and the command.
    template <class T>
    Result<std::shared_ptr<T>> get(std::string_view command, std::string_view field = "state") const {
        ZELVO_TRY(slot, get(std::type_index(typeid(T)), command, field));
        return std::static_pointer_cast<T>(std::move(slot));
    }

    // The same, by type; the slot holds a `type`.
    Result<std::shared_ptr<void>> get(std::type_index type, std::string_view command,
                                      std::string_view field = "state") const {
        std::scoped_lock lock(mutex_);
        auto it = slots_.find(type);
        if (it == slots_.end())
            return fail("state-not-managed", state_not_managed_text(field, command));
        return it->second;
    }

    template <class T>
    bool has() const {
        std::scoped_lock lock(mutex_);
        return slots_.contains(std::type_index(typeid(T)));
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> slots_;
};

}  // namespace zelvo::webview
