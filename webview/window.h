// A top-level window with one webview. GTK and headless backends implement it.
// Every member may be called from any thread: work is carried to the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zelvo::webview {

struct Size {
    double width = 0;   // logical pixels
    double height = 0;

    bool operator==(Size const&) const = default;
};

struct Rgba {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

// "rgba(r,g,b,a)" for CSS, alpha from 0 to 1, whatever the process locale.
std::string css_rgba(Rgba color);

// RGBA pixels, 4 bytes a pixel, rows top to bottom, alpha not premultiplied.
struct Icon {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Names one document a webview has shown, for as long as the process lives:
// the web-process extension numbers them, and a frame's next document gets a
// new number. Listeners belong to a document, never to a window.
using DocumentId = std::uint64_t;

// What a window answers once its page has taken an event: the documents that
// were no longer shown, so their listeners can go.
using EventTaken = std::function<void(std::vector<DocumentId> gone)>;

// The program's own scheme: assets are served at zelvo://localhost/<path>.
inline constexpr std::string_view kAssetScheme = "zelvo";
inline constexpr std::string_view kAssetOrigin = "zelvo://localhost";

// What a window opens first: a remote address, or an asset path on our scheme.
struct Page {
    enum class Kind { Remote, Asset };
    Kind kind = Kind::Asset;
    std::string value;  // an absolute address, or an asset path such as "splash.html"

    static Page remote(std::string address) { return {Kind::Remote, std::move(address)}; }
    static Page asset(std::string path) { return {Kind::Asset, std::move(path)}; }
    // The address the webview loads: remote as given, assets on zelvo://localhost/.
    std::string address() const;
};

struct WindowOptions {
    std::string label;
    Page page;
    std::string title;
    std::optional<Size> inner_size;
    std::optional<Size> min_inner_size;
    bool resizable = true;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool always_on_top = false;
    bool centered = false;
    bool skip_taskbar = false;
    bool focused = true;
    std::optional<Rgba> background;  // window and webview background
    std::optional<Icon> icon;        // else the application's default icon
    // Run at the start of every top-level document (not in frames), in this
    // order, after the page API script.
    std::vector<std::string> init_scripts;
};

enum class NavigationErrorKind {
    Cancelled,         // replaced by another navigation, or stopped
    HostNotResolved,
    CannotConnect,
    Tls,               // certificate or handshake failure
    Timeout,
    Other,
};

struct NavigationFailure {
    std::string address;  // the address that failed to load
    NavigationErrorKind kind = NavigationErrorKind::Other;
    int code = 0;         // the engine's own error code
    std::string message;  // the engine's text, for logs
    std::string domain;   // the engine's error domain name, e.g. "WebKitNetworkError"; empty for TLS
};

class Window {
public:
    virtual ~Window() = default;

    virtual std::string const& label() const = 0;

    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> focus() = 0;
    virtual Result<void> close() = 0;
    virtual Result<void> center() = 0;
    virtual Result<void> maximize() = 0;
    virtual Result<void> unmaximize() = 0;
    virtual Result<void> minimize() = 0;
    virtual Result<void> set_fullscreen(bool on) = 0;
    virtual Result<void> set_always_on_top(bool on) = 0;
    virtual Result<void> set_decorations(bool on) = 0;
    virtual Result<void> set_inner_size(Size size) = 0;
    virtual Result<void> set_title(std::string title) = 0;

    virtual bool is_maximized() const = 0;
    virtual bool is_minimized() const = 0;
    virtual bool is_fullscreen() const = 0;
    virtual bool is_visible() const = 0;
    virtual bool is_focused() const = 0;
    virtual bool is_decorated() const = 0;
    virtual bool is_always_on_top() const = 0;
    virtual bool is_closed() const = 0;
    virtual Size inner_size() const = 0;
    virtual std::string title() const = 0;

    // Runs a script in the top frame's current document; its result is not kept.
    virtual Result<void> eval(std::string script) = 0;
    // The webview's current address (of the committed or pending load).
    virtual std::string url() const = 0;
    virtual Result<void> navigate(std::string address) = 0;
    // Shows `html` as a document whose address is `base_address`.
    virtual Result<void> load_html(std::string html, std::string base_address) = 0;
    // Clears cookies, local storage and caches of the shared web context.
    virtual void clear_browsing_data(std::function<void(Result<void>)> done) = 0;

    // Handlers run on the main thread, in the order they were added, for the
    // life of the window. A navigation-failed handler answers true when it has
    // shown a page of its own, which suppresses the engine's error page.
    virtual void on_navigation_failed(std::function<bool(NavigationFailure const&)> handler) = 0;
    // After every top-level load, failed ones included (then after the failure).
    virtual void on_load_finished(std::function<void(std::string const& address)> handler) = 0;
    virtual void on_focus_gained(std::function<void()> handler) = 0;
    virtual void on_closed(std::function<void()> handler) = 0;

    // Hands an event to the listeners of the named documents of this window's
    // page, and to no other document. `taken` runs once, on the main thread
    // (or at once when the loop has ended), after the page has run them or the
    // event could not be delivered; a document it could not reach counts as gone.
    virtual void deliver_event(std::vector<DocumentId> const& documents, std::string const& event,
                               std::string const& payload_json, EventTaken taken) = 0;
};

}  // namespace zelvo::webview
