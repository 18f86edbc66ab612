#include "src/shell/self_update.h"

#include <cstdlib>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "src/shell/dispatcher.h"
#include "src/shell/fake_run_log.h"
#include "tests/kit/kit.h"
#include "src/shell/test_shell.h"

namespace zelvo::shell {
namespace {

namespace fs = std::filesystem;
using webview::Outcome;

using testing::base64;
using testing::kPanelOrigin;
using testing::kPanelPage;

// A shell whose downloads go to a private folder of the test's own.
struct Shell {
    test::TempDir runtime;
    testing::ScopedEnv runtime_env{"XDG_RUNTIME_DIR", runtime.path().string()};
    webview::headless::HeadlessApp host{testing::open_config(), dispatch_command, [](webview::App& app) {
                                            app.manage<Guarded<UpdateSlot>>();
                                            webview::WindowOptions options;
                                            options.label = "main";
                                            options.page = webview::Page::remote(kPanelPage);
                                            if (auto w = app.create_window(options); !w)
                                                return Result<void>(fail(w.error()));
                                            return Result<void>();
                                        }};

    Shell() { EXPECT_TRUE(host.setup()); }

    fs::path folder() const { return runtime / "zelvo-update"; }

    Outcome call(std::string command, std::string args = "{}") {
        return host.invoke("main", kPanelOrigin, kPanelPage, std::move(command), std::move(args)).get();
    }
    Outcome begin(std::string const& name, std::optional<std::uint64_t> total = std::nullopt) {
        nlohmann::json args{{"filename", name}};
        if (total)
            args["total"] = *total;
        return call("zelvo_update_begin", args.dump());
    }
    Outcome chunk(std::string_view bytes) {
        return call("zelvo_update_chunk", nlohmann::json{{"data", base64(bytes)}}.dump());
    }
    Outcome install() { return call("zelvo_update_install"); }

    std::vector<std::string> progress_events() const {
        std::vector<std::string> out;
        for (auto const& e : host.emitted())
            if (e.event == kUpdateProgressEvent)
                out.push_back(e.payload_json);
        return out;
    }

    bool exits_with_zero() {
        for (int i = 0; i < 1000 && !host.app().exit_requested(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return host.app().exit_requested() == 0;
    }
};

Outcome ok(std::string json) { return {true, std::move(json)}; }
Outcome err(std::string text) { return {false, std::move(text)}; }
std::string quoted(fs::path const& path) { return nlohmann::json(path.string()).dump(); }

TEST(UpdateProgress, PercentRoundsAndCaps) {
    struct Case {
        std::uint64_t received, total;
        std::int32_t want;
    } cases[] = {
        {0, 0, -1},    {5, 0, -1},     {0, 1000, 0},        {1, 3, 33},          {2, 3, 67},
        {999, 1000, 100}, {994, 1000, 99}, {995, 1000, 100}, {12, 10, 100},
        {UINT64_MAX, 1, 100},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.received) + "/" + std::to_string(c.total));
        EXPECT_EQ(update_percent(c.received, c.total), c.want);
    }
    EXPECT_EQ(update_progress_json(update_progress(3, 0)), R"({"received":3,"total":0,"percent":-1})");
}

TEST(SelfUpdate, SequencesOfCommands) {
    struct Step {
        std::string command;  // "begin:<name>[:<total>]", "chunk:<bytes>", "install", "raw:<command>:<args>"
        Outcome want;         // "$PATH" in the text stands for the download's JSON path
        std::function<void(Shell&)> before = {};
    };
    struct Case {
        char const* name;
        std::vector<Step> steps;
        std::vector<std::string> events;
        std::function<void(Shell&)> check = {};
    };
    auto path_of = [](Shell& s) { return s.folder() / "Setup.EXE"; };
    Case cases[] = {
        {"no begin",
         {{"chunk:Man", err("no download in progress")}, {"install", err("no download in progress")}},
         {}},
        {"bad base64 sends no event",
         {{"begin:Setup.EXE", ok("$PATH")},
          {"raw:zelvo_update_chunk:{\"data\":\"abc$\"}", err("bad base64")}},
         {}},
        {"windows path and no total",
         {{"begin:C:\\x\\Setup.EXE", ok("$PATH")}, {"chunk:Man", ok("3")}},
         {R"({"received":3,"total":0,"percent":-1})"}},
        {"999 of 1000",
         {{"begin:Setup.EXE:1000", ok("$PATH")}, {"chunk:" + std::string(999, 'x'), ok("999")},
          {"install", err("size mismatch")}},
         {R"({"received":999,"total":1000,"percent":100})"}},
        {"file holds other than received",
         {{"begin:Setup.EXE:3", ok("$PATH")}, {"chunk:Man", ok("3")},
          {"install", err("incomplete download"),
           [&](Shell& s) { test::write_file(path_of(s), "Many"); }}},
         {R"({"received":3,"total":3,"percent":100})"}},
        {"more than total",
         {{"begin:Setup.EXE:2", ok("$PATH")}, {"chunk:Man", ok("3")}, {"install", err("size mismatch")}},
         {R"({"received":3,"total":2,"percent":100})"}},
        {"nothing received", {{"begin:Setup.EXE", ok("$PATH")}, {"install", err("incomplete download")}}, {}},
        {"second begin truncates and resets",
         {{"begin:Setup.EXE", ok("$PATH")}, {"chunk:Man", ok("3")}, {"begin:Setup.EXE:1", ok("$PATH")},
          {"chunk:M", ok("1")}},
         {R"({"received":3,"total":0,"percent":-1})", R"({"received":1,"total":1,"percent":100})"},
         [&](Shell& s) { EXPECT_EQ(test::read_file(path_of(s)), "M"); }},
        {"file deleted between chunks",
         {{"begin:Setup.EXE", ok("$PATH")}, {"chunk:Man", ok("3")},
          {"chunk:Man", err("No such file or directory (os error 2)"), [&](Shell& s) { fs::remove(path_of(s)); }}},
         {R"({"received":3,"total":0,"percent":-1})"},
         [&](Shell& s) { EXPECT_FALSE(fs::exists(path_of(s))); }},
        {"file replaced by another",
         {{"begin:Setup.EXE", ok("$PATH")}, {"chunk:Man", ok("3")},
          {"install", err("incomplete download"),
           [&](Shell& s) {
               fs::remove(path_of(s));
               test::write_file(path_of(s), "Man");
           }},
          {"chunk:M", err("download file was changed")}},
         {R"({"received":3,"total":0,"percent":-1})"}},
        {"poisoned slot",
         {{"begin:Setup.EXE", ok("$PATH")},
          {"chunk:M", err("state poisoned"),
           [](Shell& s) {
               auto slot = s.host.app().state<Guarded<UpdateSlot>>("test", "slot");
               ASSERT_TRUE(slot);
               auto guard = (*slot)->lock();
               ASSERT_TRUE(guard);
               guard->poison();
           }},
          {"install", err("state poisoned")}, {"begin:Setup.EXE", err("state poisoned")}},
         {}},
        {"names refused before any file",
         {{"begin:setup.zip", err("unsupported installer kind")}, {"begin:a.exe/", err("bad installer name")},
          {"raw:zelvo_update_begin:{}", err("invalid args `filename` for command `zelvo_update_begin`: command "
                                            "zelvo_update_begin missing required key filename")}},
         {},
         [](Shell& s) { EXPECT_FALSE(fs::exists(s.folder())); }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Shell shell;
        for (auto const& step : c.steps) {
            SCOPED_TRACE(step.command);
            if (step.before)
                step.before(shell);
            Outcome got;
            std::string_view command = step.command;
            if (command.starts_with("begin:")) {
                std::string rest(command.substr(6));
                std::optional<std::uint64_t> total;
                if (auto colon = rest.rfind(':'); colon != std::string::npos && colon > 1) {
                    total = std::stoull(rest.substr(colon + 1));
                    rest.resize(colon);
                }
                got = shell.begin(rest, total);
            } else if (command.starts_with("chunk:")) {
                got = shell.chunk(command.substr(6));
            } else if (command == "install") {
                got = shell.install();
            } else {
                auto rest = command.substr(4);
                auto colon = rest.find(':');
                got = shell.call(std::string(rest.substr(0, colon)), std::string(rest.substr(colon + 1)));
            }
            Outcome want = step.want;
            if (want.text == "$PATH")
                want.text = quoted(path_of(shell));
            EXPECT_EQ(got, want);
        }
        EXPECT_EQ(shell.progress_events(), c.events);
        if (c.check)
            c.check(shell);
        EXPECT_FALSE(shell.host.app().exit_requested());
    }
}

TEST(SelfUpdate, TheDownloadFolderIsPrivate) {
    Shell shell;
    ASSERT_EQ(shell.begin("a.deb"), ok(quoted(shell.folder() / "a.deb")));
    struct stat st{};
    ASSERT_EQ(::stat(shell.folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((shell.folder() / "a.deb").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);

    // A link planted where the file goes is replaced, not followed.
    test::TempDir elsewhere;
    test::write_file(elsewhere / "target", "keep");
    fs::create_symlink(elsewhere / "target", shell.folder() / "b.deb");
    ASSERT_EQ(shell.begin("b.deb"), ok(quoted(shell.folder() / "b.deb")));
    ASSERT_EQ(shell.chunk("xyz"), ok("3"));
    EXPECT_EQ(test::read_file(elsewhere / "target"), "keep");
    EXPECT_FALSE(fs::is_symlink(shell.folder() / "b.deb"));

    // A folder that others may write to is refused; so is a link in its place.
    fs::permissions(shell.folder(), fs::perms::all);
    EXPECT_EQ(shell.begin("a.deb"), err("update folder is not private"));
    fs::remove_all(shell.folder());
    fs::create_directory_symlink(elsewhere.path(), shell.folder());
    EXPECT_EQ(shell.begin("a.deb"), err("update folder is not private"));
}

TEST(SelfUpdate, WithoutAPrivateRuntimeFolderAPerUserTemporaryOne) {
    Shell shell;
    test::TempDir temp;
    std::string saved_tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", temp.path().c_str(), 1);
    fs::permissions(shell.runtime.path(), fs::perms::all);  // open to everyone: not used
    auto folder = temp / ("zelvo-update-" + std::to_string(::geteuid()));
    EXPECT_EQ(shell.begin("a.deb"), ok(quoted(folder / "a.deb")));
    EXPECT_FALSE(fs::exists(shell.folder()));

    // One that others may write to is refused.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_write);
    EXPECT_EQ(shell.begin("a.deb"), err("update folder is not private"));
    if (saved_tmpdir.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", saved_tmpdir.c_str(), 1);
}

// A streamed installer that writes its arguments, one a line, to `marker`.
std::string recording_installer(fs::path const& marker) {
    return "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + marker.string() + ".tmp'\nmv '" +
           marker.string() + ".tmp' '" + marker.string() + "'\n";
}

bool appears(fs::path const& path) {
    for (int i = 0; i < 1000 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(path);
}

TEST(SelfUpdate, AnAppImageStreamedInThreeChunksRunsAndTheShellExits) {
    Shell shell;
    test::TempDir out;
    auto marker = out / "ran";
    std::string body = recording_installer(marker);
    body.resize((body.size() + 2) / 3 * 3, '\n');
    auto third = body.size() / 3;

    ASSERT_EQ(shell.begin("Zelvo.AppImage", body.size()), ok(quoted(shell.folder() / "Zelvo.AppImage")));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(shell.chunk(std::string_view(body).substr(i * third, third)), ok(std::to_string((i + 1) * third)));
    std::vector<std::int32_t> percents;
    for (auto const& e : shell.progress_events())
        percents.push_back(nlohmann::json::parse(e)["percent"].get<std::int32_t>());
    EXPECT_EQ(percents, (std::vector<std::int32_t>{33, 67, 100}));

    EXPECT_EQ(shell.install(), ok(quoted(shell.folder() / "Zelvo.AppImage")));
    ASSERT_TRUE(appears(marker));
    EXPECT_EQ(test::read_file(marker), "");
    EXPECT_TRUE(shell.exits_with_zero());
}

TEST(SelfUpdate, InstallersStartByKind) {
    struct Case {
        char const* name;
        std::string file;
        std::vector<std::string> args;  // "$PATH" stands for the download
        char const* fake;               // a program on PATH that receives them, or the file itself
        int fake_exit;
        std::optional<std::string> refusal;
    } cases[] = {
        {"exe runs itself with the update switches", "Setup.EXE", {"/S", "/UPDATE", "/R"}, nullptr, 0, {}},
        {"msi through msiexec", "Setup.msi", {"/i", "$PATH", "/qn"}, "msiexec", 0, {}},
        {"msi whose switches msiexec refuses", "Setup.msi", {"/i", "$PATH", "/qn"}, "msiexec", 87,
         "Failed to start installer: msiexec exited with code 87"},
        {"deb handed to the opener", "zelvo.deb", {"$PATH"}, "xdg-open", 0, {}},
        {"deb the opener cannot hand on", "zelvo.deb", {"$PATH"}, "xdg-open", 3,
         "Failed to start installer: xdg-open exited with code 3"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Shell shell;
        test::TempDir out;
        auto path = shell.folder() / c.file;
        std::optional<test::FakeProgram> fake;
        std::string body = "payload";
        if (c.fake)
            fake.emplace(c.fake, testing::logging_runs(out / "runs", c.fake_exit));
        else
            body = recording_installer(out / "ran");
        ASSERT_EQ(shell.begin(c.file), ok(quoted(path)));
        ASSERT_EQ(shell.chunk(body), ok(std::to_string(body.size())));
        auto got = shell.install();

        std::vector<std::string> want;
        for (auto const& a : c.args)
            want.push_back(a == "$PATH" ? path.string() : a);
        if (c.refusal) {
            EXPECT_EQ(got, err(*c.refusal));
            EXPECT_FALSE(shell.host.app().exit_requested());
        } else {
            EXPECT_EQ(got, ok(quoted(path)));
            EXPECT_TRUE(shell.exits_with_zero());
        }
        if (fake) {
            ASSERT_TRUE(testing::wait_for_runs(out / "runs", 1));
            EXPECT_EQ(fake->calls(), std::vector<std::vector<std::string>>{want});
        } else {
            ASSERT_TRUE(appears(out / "ran"));
            std::string lines;
            for (auto const& a : want)
                lines += a + "\n";
            EXPECT_EQ(test::read_file(out / "ran"), lines);
        }
    }
}

// The install's own mode change must not make the file look swapped.
TEST(SelfUpdate, InstallCanBeRetriedAndRepeated) {
    struct Case {
        char const* name;
        char const* file;
        bool starts;  // false: the body is no program
    } cases[] = {
        {"a failed start is retried", "Setup.exe", false},
        {"a second install starts the installer again", "Zelvo.AppImage", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Shell shell;
        test::TempDir out;
        auto const runs = out / "runs";
        std::string const body = c.starts ? "#!/bin/sh\necho run >> '" + runs.string() + "'\n" : "payload";
        ASSERT_EQ(shell.begin(c.file), ok(quoted(shell.folder() / c.file)));
        ASSERT_EQ(shell.chunk(body), ok(std::to_string(body.size())));
        auto first = shell.install();
        auto second = shell.install();
        if (c.starts) {
            EXPECT_EQ(first, ok(quoted(shell.folder() / c.file)));
            EXPECT_EQ(second, first);
            EXPECT_TRUE(testing::wait_for_runs(runs, 2));
        } else {
            EXPECT_FALSE(first.ok);
            EXPECT_TRUE(first.text.starts_with("Failed to start installer: ")) << first.text;
            EXPECT_EQ(second, first);
            EXPECT_FALSE(shell.host.app().exit_requested());
        }
    }
}

TEST(SelfUpdate, AMissingInstallerProgramIsNotStarted) {
    Shell shell;
    if (process::find_program("msiexec"))
        GTEST_SKIP() << "msiexec is on PATH";
    ASSERT_EQ(shell.begin("Setup.msi"), ok(quoted(shell.folder() / "Setup.msi")));
    ASSERT_EQ(shell.chunk("x"), ok("1"));
    EXPECT_EQ(shell.install(), err("Failed to start installer: No such file or directory (os error 2)"));
    // The download stays for a retry.
    EXPECT_EQ(shell.install(), err("Failed to start installer: No such file or directory (os error 2)"));
    EXPECT_FALSE(shell.host.app().exit_requested());
}

}  // namespace
}  // namespace zelvo::shell
