// Semantic versions: major.minor.patch, then an optional "-pre-release" and "+build".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zelvo::context {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;  // without the "-"
    std::string build;        // without the "+"

    bool operator==(SemanticVersion const&) const = default;
};

// Fails with code "semver" on anything that is not a semantic version.
Result<SemanticVersion> parse_semver(std::string_view text);

}  // namespace zelvo::context
