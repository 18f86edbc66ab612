// A headless shell with the app-store slot registered and its private folder
// under a fresh temporary runtime folder, for the app-store tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "src/dorvan/download.h"
#include "src/shell/test_shell.h"
#include "tests/kit/kit.h"

namespace zelvo::dorvan::testing {

using shell::testing::base64;
using shell::testing::err;
using shell::testing::ok;
using shell::testing::ScopedEnv;

struct StoreShell {
    test::TempDir runtime;
    ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
    static constexpr char kPage[] = "https://panel.zelvo.test/app/dorvan-desktop";
    shell::testing::TestShell shell{[](webview::App& app) { app.manage<Slot>(); }, {"main"}, kPage};
    webview::headless::HeadlessApp& host = shell.host;

    std::future<webview::Outcome> start(std::string command, std::string args = "{}") {
        return shell.start(std::move(command), std::move(args));
    }
    webview::Outcome call(std::string command, std::string args = "{}") { return shell.call(std::move(command), std::move(args)); }

    std::filesystem::path folder() const { return runtime.path() / "zelvo-dorvan"; }
    std::shared_ptr<Slot> slot() { return *host.app().state<Slot>("test", "slot"); }
};

}  // namespace zelvo::dorvan::testing
