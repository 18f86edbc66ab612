// A headless shell with the app-store slot registered and its private folder
// under a fresh temporary runtime folder, and sequences of download commands
// run on it, for the app-store tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

inline constexpr char kNoDownload[] = "no download in progress";
inline constexpr char kRemove[] = "remove the file";  // a step that deletes the download behind the shell's back
inline constexpr char kReplace[] = "replace the file";  // a step that puts another file "wxyz" in its place
inline constexpr char kPath[] = "<path>";  // an answer that is the download file's path as JSON

struct Step {
    std::string command;
    std::string args;
    webview::Outcome want;  // kPath stands for the download file's path as JSON
};

struct SequenceCase {
    char const* name;
    char const* file;  // the cleaned name the steps work on
    std::vector<Step> steps;
    std::optional<std::string> left;  // the file's content afterwards; none: no file
};

inline std::string chunk_args(std::string_view bytes) { return nlohmann::json{{"data", base64(bytes)}}.dump(); }

// Each case on a shell of its own.
inline void check_sequences(std::span<SequenceCase const> cases) {
    namespace fs = std::filesystem;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        StoreShell shell;
        fs::path file = shell.folder() / c.file;
        for (auto const& step : c.steps) {
            SCOPED_TRACE(step.command + " " + step.args.substr(0, 60));
            if (step.command == kRemove) {
                ASSERT_TRUE(fs::remove(file));
                continue;
            }
            if (step.command == kReplace) {
                ASSERT_TRUE(fs::remove(file));
                test::write_file(file, "wxyz");
                continue;
            }
            webview::Outcome want = step.want;
            if (want.text == kPath) {
                want.text = nlohmann::json(file.string()).dump();
            }
            EXPECT_EQ(shell.call(step.command, step.args), want);
        }
        EXPECT_EQ(fs::exists(file), c.left.has_value());
        if (c.left && fs::exists(file)) {
            EXPECT_EQ(test::read_file(file), *c.left);
        }
    }
}

}  // namespace zelvo::dorvan::testing
