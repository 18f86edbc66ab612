// What the engine tests share: an environment of fixed values.
#pragma once

#include <map>
#include <string>

#include "remote-desktop/src/engine.h"

namespace zelvo::remote::testing {

inline EnvironmentLookup environment(std::map<std::string, std::string> values) {
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        if (auto it = values.find(std::string(name)); it != values.end())
            return it->second;
        return std::nullopt;
    };
}

}  // namespace zelvo::remote::testing
