#include "context/access_table.h"

namespace zelvo::context {

// WebKitGTK serves the assets on the zelvo scheme only.
OwnPages const platform_own_pages = OwnPages::SchemeOnly;

}  // namespace zelvo::context
