// Attaches the offline page to the main window: a failed navigation shows our
// own page in place of the engine's.
#include "src/shell/offline_page.h"
#include "src/shell/offline_install.h"

namespace zelvo::shell {

WebErrorStatus failure_status(webview::NavigationFailure const& failure) {
    if (failure.kind == webview::NavigationErrorKind::Tls)
        return web_error_status_for_certificate(static_cast<std::uint32_t>(failure.code));
    if (failure.kind == webview::NavigationErrorKind::Cancelled)
        return WebErrorStatus::operation_canceled;
    return web_error_status(LoadFailure{failure.domain, failure.code});
}

void install_offline_page(std::shared_ptr<webview::Window> const& window, std::string display_name,
                          std::string start_address) {
    auto page = std::make_shared<OfflinePage>(std::move(display_name), std::move(start_address));
    std::weak_ptr<webview::Window> weak = window;
    window->on_navigation_failed([page, weak](webview::NavigationFailure const& failure) {
        auto html = page->on_load_failed(failure_status(failure));
        // Nothing went offline (a replaced navigation, a download, a link the
        // webview does not load): the engine's own error page must not take
        // the document's place either.
        if (!html)
            return true;
        auto target = weak.lock();
        if (!target)
            return false;
        // A document from a string has no origin of the panel's, so the wall
        // and the ready report leave it alone.
        return target->load_html(std::move(*html), "about:blank").has_value();
    });
}

}  // namespace zelvo::shell
