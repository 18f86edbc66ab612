// The first free "<stem> (<n>)<ext>" name, taken by the call that places the
// item: an attempt that fails when something is already there, so nothing
// that appears after a check is ever overwritten.
#pragma once

#include <string>

#include "base/result.h"
#include "file-manager/src/file_manager.h"
#include "file-manager/src/path_rules.h"

namespace zelvo::file_manager {

// What an attempt to take one candidate name did.
enum class Taken { Placed, Occupied };

// Tries the path itself, then "<stem> (2)<ext>" and on, until `attempt`
// places the item or fails otherwise.
template <class Attempt>
Result<std::string> at_free_name(std::string const& first, Attempt&& attempt) {
    for (int n = 1; n <= kLastFreeNameNumber; ++n) {
        std::string candidate = n == 1 ? first : numbered_name(first, n, kNativeStyle);
        Result<Taken> outcome = attempt(candidate);
        if (!outcome)
            return fail(outcome.error());
        if (*outcome == Taken::Placed)
            return candidate;
    }
    return fail("taken", kNoFreeName);
}

}  // namespace zelvo::file_manager
