#include "src/dorvan/installed_apps.h"

namespace zelvo::dorvan {

nlohmann::json scan_installed_apps() { return uninstall_entry_apps(); }

}  // namespace zelvo::dorvan
