// For command tests: a headless shell running the real dispatcher and bridge,
// with every call let through the access check.
#pragma once

#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/url.h"
#include "src/shell/dispatcher.h"
#include "tests/kit/kit.h"
#include "webview/headless/headless_app.h"

namespace zelvo::webview {
inline void PrintTo(Outcome const& o, std::ostream* out) { *out << (o.ok ? "ok " : "err ") << o.text; }
}  // namespace zelvo::webview

namespace zelvo::shell::testing {

using webview::Outcome;

inline constexpr char kPanelOrigin[] = "https://panel.zelvo.test";
inline constexpr char kPanelPage[] = "https://panel.zelvo.test/app/games?standalone=1";

inline Outcome ok(std::string json) { return {true, std::move(json)}; }
inline Outcome ok_null() { return {true, "null"}; }
inline Outcome err(std::string text) { return {false, std::move(text)}; }

inline webview::AppConfig open_config() {
    webview::AppConfig c;
    c.product_name = "Zelvo-games";
    c.version = "1.1.0";
    c.identifier = "test.zelvo.games";
    c.access_check = [](webview::CallContext const&) { return std::nullopt; };
    return c;
}

// Standard base64 with padding, as pages send chunks.
inline std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        for (int s = 18; s >= 0; s -= 6)
            out += kAlphabet[(v >> s) & 63];
    }
    if (i + 1 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16;
        out += std::string{kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += std::string{kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
    }
    return out;
}

// Sets (or unsets) an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(char const* name, std::optional<std::string> value) : name_(name) {
        if (char const* old = std::getenv(name))
            old_ = old;
        test::set_environment(name, value);
    }
    ~ScopedEnv() { test::set_environment(name_, old_); }
    ScopedEnv(ScopedEnv const&) = delete;
    ScopedEnv& operator=(ScopedEnv const&) = delete;

private:
    char const* name_;
    std::optional<std::string> old_;
};

// `states` registers what the commands under test need; windows with the
// given labels open on `page`.
struct TestShell {
    using States = std::function<void(webview::App&)>;

    explicit TestShell(States states = {}, std::vector<std::string> labels = {"main"}, std::string page = kPanelPage)
        : page(std::move(page)),
          host(open_config(), dispatch_command, [states, labels, address = this->page](webview::App& app) -> Result<void> {
              if (states)
                  states(app);
              for (auto const& label : labels) {
                  webview::WindowOptions options;
                  options.label = label;
                  options.page = webview::Page::remote(address);
                  if (auto w = app.create_window(options); !w)
                      return fail(std::move(w.error()));
              }
              return {};
          }) {
        EXPECT_TRUE(host.setup());
    }

    // A call from the page at `address` (the shell's page when none), shown as
    // the top document of window `label`.
    std::future<Outcome> start(std::string command, std::string args = "{}", std::string label = "main",
                               std::optional<std::string> address = std::nullopt) {
        std::string const at = address.value_or(page);
        if (auto window = host.window(label); window && window->url() != at)
            (void)window->navigate(at);
        auto parsed = url::parse(at);
        return host.invoke(label, parsed ? parsed->origin() : kPanelOrigin, at, std::move(command), std::move(args));
    }
    Outcome call(std::string command, std::string args = "{}", std::string label = "main",
                 std::optional<std::string> address = std::nullopt) {
        return start(std::move(command), std::move(args), std::move(label), std::move(address)).get();
    }
    // A call from a framed document of `document_origin` while window `label`
    // shows `window_address`.
    Outcome call_from_frame(std::string command, std::string label, std::string window_address,
                            std::string document_origin, std::string args = "{}") {
        if (auto window = host.window(label); window && window->url() != window_address)
            (void)window->navigate(window_address);
        return host.invoke(label, std::move(document_origin), "about:srcdoc", std::move(command), std::move(args))
            .get();
    }

    std::string page;
    webview::headless::HeadlessApp host;
};

}  // namespace zelvo::shell::testing
