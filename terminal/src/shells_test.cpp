#include "terminal/src/shells.h"

#include <set>

#include <gtest/gtest.h>

namespace zelvo::terminal {
namespace {

PathExists only(std::set<std::string> paths) {
    return [paths = std::move(paths)](std::string const& p) { return paths.contains(p); };
}

std::vector<std::string> ids(std::vector<ShellInfo> const& shells) {
    std::vector<std::string> out;
    for (auto const& s : shells)
        out.push_back(s.id + " " + s.name + " " + s.path);
    return out;
}

TEST(WindowsShells, ListsWhatExistsInItsOrderWithCmdAlways) {
    struct Case {
        char const* name;
        std::optional<std::string> root;
        std::set<std::string> present;
        std::vector<std::string> want;
    } const cases[] = {
        {"nothing found: cmd alone", "D:\\Win", {}, {"cmd shell-cmd D:\\Win\\System32\\cmd.exe"}},
        {"root unset",
         std::nullopt,
         {"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"},
         {"powershell shell-ps C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
          "cmd shell-cmd C:\\Windows\\System32\\cmd.exe"}},
        {"PowerShell 7 wins over 6, at most one entry",
         "C:\\Windows",
         {"C:\\Program Files\\PowerShell\\7\\pwsh.exe", "C:\\Program Files\\PowerShell\\6\\pwsh.exe"},
         {"pwsh shell-ps7 C:\\Program Files\\PowerShell\\7\\pwsh.exe", "cmd shell-cmd C:\\Windows\\System32\\cmd.exe"}},
        {"everything",
         "C:\\Windows",
         {"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe", "C:\\Program Files\\PowerShell\\6\\pwsh.exe",
          "C:\\Windows\\System32\\wsl.exe", "C:\\Program Files\\Git\\bin\\bash.exe"},
         {"powershell shell-ps C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
          "pwsh shell-ps7 C:\\Program Files\\PowerShell\\6\\pwsh.exe", "cmd shell-cmd C:\\Windows\\System32\\cmd.exe",
          "wsl shell-wsl C:\\Windows\\System32\\wsl.exe", "gitbash shell-gitbash C:\\Program Files\\Git\\bin\\bash.exe"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(windows_shells(c.root, only(c.present))), c.want);
    }
}

TEST(UnixShells, LoginShellFirstShOnceAndOnlyInstalledOnes) {
    std::string const etc = "# /etc/shells: valid login shells\n/bin/sh\n/bin/bash\n/usr/bin/bash\n  /bin/zsh \n"
                            "/usr/bin/fish\r\nnot-a-path\n";
    struct Case {
        char const* name;
        std::optional<std::string> login;
        std::set<std::string> present;
        std::vector<std::string> want;
    } const cases[] = {
        {"login shell leads", "/bin/zsh", {"/bin/bash", "/usr/bin/bash", "/bin/zsh"},
         {"zsh shell-zsh /bin/zsh", "sh shell-sh /bin/sh", "bash shell-bash /bin/bash"}},
        {"a login shell not listed is no shell", "/usr/sbin/nologin", {"/usr/sbin/nologin", "/usr/bin/fish"},
         {"sh shell-sh /bin/sh", "fish shell-fish /usr/bin/fish"}},
        {"sh even when nothing else is there", std::nullopt, {}, {"sh shell-sh /bin/sh"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(unix_shells(etc, c.login, only(c.present))), c.want);
    }
    EXPECT_EQ(ids(unix_shells("", std::nullopt, only({}))), std::vector<std::string>{"sh shell-sh /bin/sh"});
}

TEST(ShellArguments, FollowTheLowerCasedProgramEnd) {
    struct Case {
        char const* program;
        std::vector<std::string> want;
    } const cases[] = {
        {"powershell.exe", {"-NoLogo"}},
        {"C:\\Program Files\\PowerShell\\7\\PWSH.EXE", {"-NoLogo"}},
        {"C:\\WINDOWS\\SYSTEM32\\CMD.EXE", {"/k"}},
        {"C:\\Windows\\System32\\wsl.exe", {}},
        {"/bin/bash", {}},
        {"cmd.exe.bak", {}},
        // Full case mapping: U+0130 lowers to "i" and a combining dot.
        {"C:\\P\u0130\\cmd.EXE", {"/k"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(shell_arguments(c.program), c.want);
    }
}

TEST(TerminalSize, RaisedToTheSmallestAndDefaulted) {
    struct Case {
        std::optional<std::uint16_t> rows, cols;
        TerminalSize want;
    } const cases[] = {
        {std::nullopt, std::nullopt, {30, 100}}, {1, 5, {2, 10}},    {0, 0, {2, 10}},
        {2, 10, {2, 10}},                        {50, std::nullopt, {50, 100}}, {65535, 65535, {65535, 65535}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(terminal_size(c.rows, c.cols), c.want);
}

TEST(StartFolder, AnExistingFolderElseHome) {
    auto folders = only({"/srv/work"});
    EXPECT_EQ(start_folder("/srv/work", "/home/u", folders), "/srv/work");
    EXPECT_EQ(start_folder("/srv/gone", "/home/u", folders), "/home/u");
    EXPECT_EQ(start_folder(std::nullopt, "/home/u", folders), "/home/u");
    EXPECT_EQ(start_folder("/srv/gone", std::nullopt, folders), std::nullopt);
}

}  // namespace
}  // namespace zelvo::terminal
