#pragma once

#include <memory>
#include <string>

#include "src/shell/offline_page.h"
#include "webview/window.h"

namespace zelvo::shell {

WebErrorStatus failure_status(webview::NavigationFailure const& failure);

// The main window shows the offline page for every failed navigation that was
// not replaced by another one.
void install_offline_page(std::shared_ptr<webview::Window> const& window, std::string display_name,
                          std::string start_address);

}  // namespace zelvo::shell
