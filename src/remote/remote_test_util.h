// What the remote-desktop command tests share: a shell beside a fake engine.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "src/shell/test_shell.h"
#include "tests/kit/kit.h"

namespace zelvo::shell::testing {

// A fake engine that can be put on the candidate paths under a fake
// ProgramFiles and ProgramW6432, and a pkexec that grants at once (Linux's
// elevation; Windows' own is in windows/).
struct RemoteDesktop {
    test::TempDir program_files;
    test::TempDir program_w6432;
    ScopedEnv files_env{"ProgramFiles", program_files.path().string()};
    ScopedEnv w6432_env{"ProgramW6432", program_w6432.path().string()};
    test::FakeProgram engine{"engine"};
    test::FakeProgram pkexec{"pkexec", {.script = "exec \"$@\""}};
    testing::TestShell shell;

    std::filesystem::path install(test::TempDir const& root, char const* file = "ZelvoRemoteDesktop.exe") {
        std::filesystem::path const at = root / "ZelvoRemoteDesktop" / file;
        std::filesystem::create_directories(at.parent_path());
        engine.install_as(at);
        return at;
    }
    webview::Outcome call(std::string command, std::string args = "{}") {
        return shell.call(std::move(command), std::move(args));
    }
    std::vector<std::vector<std::string>> engine_calls() const { return engine.calls(); }
};

}  // namespace zelvo::shell::testing
