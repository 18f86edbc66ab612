#include "platform/known_folders.h"

#include "platform/environment.h"

namespace zelvo::platform {

EnvLookup process_environment() {
    return [](char const* name) { return environment_text(name); };
}

}  // namespace zelvo::platform
