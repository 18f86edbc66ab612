// A headless shell with the app-store slot registered and its private folder
// under a fresh temporary runtime folder, for the app-store tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "src/dorvan/download.h"
#include "src/shell/dispatcher.h"
#include "tests/kit/kit.h"
#include "webview/headless/headless_app.h"

namespace zelvo::webview {
inline void PrintTo(Outcome const& o, std::ostream* out) { *out << (o.ok ? "ok " : "err ") << o.text; }
}  // namespace zelvo::webview

namespace zelvo::dorvan::testing {

class ScopedEnv {
public:
    ScopedEnv(char const* name, std::optional<std::string> value) : name_(name) {
        if (char const* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(ScopedEnv const&) = delete;
    ScopedEnv& operator=(ScopedEnv const&) = delete;

private:
    char const* name_;
    std::optional<std::string> old_;
};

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

inline webview::Outcome ok(std::string json) { return {true, std::move(json)}; }
inline webview::Outcome err(std::string text) { return {false, std::move(text)}; }

struct StoreShell {
    test::TempDir runtime;
    ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
    webview::headless::HeadlessApp host{config(), shell::dispatch_command, [](webview::App& app) -> Result<void> {
                                            app.manage<Slot>();
                                            webview::WindowOptions options;
                                            options.label = "main";
                                            options.page = webview::Page::remote(kPage);
                                            if (auto w = app.create_window(options); !w)
                                                return fail(std::move(w.error()));
                                            return {};
                                        }};

    static constexpr char kPage[] = "https://panel.zelvo.test/app/dorvan-desktop";

    StoreShell() { EXPECT_TRUE(host.setup()); }

    static webview::AppConfig config() {
        webview::AppConfig c;
        c.product_name = "Zelvo-games";
        c.version = "1.1.0";
        c.identifier = "test.zelvo.games";
        c.access_check = [](webview::CallContext const&) { return std::nullopt; };
        return c;
    }

    std::future<webview::Outcome> start(std::string command, std::string args = "{}") {
        return host.invoke("main", "https://panel.zelvo.test", kPage, std::move(command), std::move(args));
    }
    webview::Outcome call(std::string command, std::string args = "{}") {
        return start(std::move(command), std::move(args)).get();
    }

    std::filesystem::path folder() const { return runtime.path() / "zelvo-dorvan"; }
    std::shared_ptr<Slot> slot() { return *host.app().state<Slot>("test", "slot"); }
};

}  // namespace zelvo::dorvan::testing
