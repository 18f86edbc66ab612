#include "src/dorvan/installed_apps.h"

#include "platform/environment.h"
#include "platform/known_folders.h"

namespace zelvo::dorvan {

nlohmann::json scan_installed_apps() {
    // The user's data folder is $XDG_DATA_HOME, else ~/.local/share.
    return desktop_entry_apps(application_folders(platform::local_app_data(platform::process_environment()),
                                                  platform::environment_text("XDG_DATA_DIRS")));
}

}  // namespace zelvo::dorvan
