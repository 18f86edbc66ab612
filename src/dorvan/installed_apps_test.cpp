#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/dorvan/installed_apps.h"
#include "src/dorvan/test_shell.h"

namespace zelvo::dorvan {
namespace {

using nlohmann::json;
using namespace testing;

constexpr char kBom[] = "\xEF\xBB\xBF";

TEST(ScanOutput, AnswerShapes) {
    std::string const one = R"({"key":"ZelvoGames","name":"Games","version":"2.1","location":"D:\\Zelvo","icon":""})";
    struct {
        char const* name;
        std::string output;
        json want;
    } const cases[] = {
        {"no entry", "[]", json::array()},
        {"array after a mark, line break after", kBom + ("[" + one + "," + one + "]\r\n"), json::array({json::parse(one), json::parse(one)})},
        {"one object, marks and spaces", std::string(kBom) + kBom + " " + one + "\n", json::array({json::parse(one)})},
        {"garbage", "Get-ItemProperty : access denied", json::array()},
        {"a number", "42", json::array()},
        {"a string", R"("[]")", json::array()},
        {"nothing", "", json::array()},
        {"invalid UTF-8 replaced", "[{\"name\":\"Z\xFF\"}]", json::array({{{"name", "Z\xEF\xBF\xBD"}}})},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_scan_output(c.output), c.want);
    }
}

TEST(ScanOutput, LocationFromTheIcon) {
    struct {
        char const* name;
        json app;
        json want_location;  // null: the key stays absent
    } const cases[] = {
        {"location kept", {{"location", "D:\\Zelvo"}, {"icon", "C:\\Other\\a.exe"}}, "D:\\Zelvo"},
        {"quoted program with index",
         {{"location", ""}, {"icon", "\"C:\\Program Files\\Zelvo Games\\games.exe\",0"}},
         "C:\\Program Files\\Zelvo Games"},
        {"program at a drive root", {{"location", ""}, {"icon", "C:\\zelvo.exe,0"}}, "C:\\"},
        {"bare file name", {{"location", ""}, {"icon", "zelvo.exe"}}, ""},
        {"bare drive root", {{"location", ""}, {"icon", "C:\\"}}, ""},
        {"no location key", {{"icon", "/opt/zelvo/bin/zelvo"}}, "/opt/zelvo/bin"},
        {"icon not text", {{"location", ""}, {"icon", 3}}, ""},
        {"no icon", {{"name", "Zelvo"}}, nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        json got = fill_location_from_icon(c.app);
        EXPECT_EQ(got.value("location", json()), c.want_location);
        EXPECT_EQ(got.value("icon", json()), c.app.value("icon", json()));
    }
    EXPECT_EQ(fill_location_from_icon(json("text")), json("text"));
}

TEST(UninstallEntries, RunPowerShellAndPassItsListOn) {
    test::FakeProgram powershell(
        "powershell", {.stdout_text = std::string(kBom) + R"({"key":"zelvo","name":"Z","version":"1","location":"",)" +
                                      R"("icon":"\"C:\\Zelvo\\z.exe\",0","extra":1})" + "\r\n"});
    EXPECT_EQ(uninstall_entry_apps(),
              json::parse(R"([{"extra":1,"icon":"\"C:\\Zelvo\\z.exe\",0","key":"zelvo","location":"C:\\Zelvo","name":"Z","version":"1"}])"));
    ASSERT_EQ(powershell.calls().size(), 1u);
    auto args = powershell.calls()[0];
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(std::vector(args.begin(), args.begin() + 5),
              (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command"}));
    EXPECT_EQ(args[5], scan_script());
}

TEST(UninstallEntries, WithoutPowerShellTheListIsEmpty) {
    test::TempDir empty;
    ScopedEnv path("PATH", empty.path().string());
    EXPECT_EQ(uninstall_entry_apps(), json::array());
}

TEST(ApplicationFolders, TheUsersFirstThenTheDataFolders) {
    using Folders = std::vector<std::filesystem::path>;
    Folders const defaults{"/usr/local/share/applications", "/usr/share/applications"};
    struct {
        char const* name;
        std::optional<std::filesystem::path> home;
        std::optional<std::string> dirs;
        Folders want;
    } const cases[] = {
        {"defaults", "/h/.local/share", std::nullopt, {"/h/.local/share/applications", defaults[0], defaults[1]}},
        {"empty list", "/h", "", {"/h/applications", defaults[0], defaults[1]}},
        {"no user folder", std::nullopt, "/b:/a", {"/b/applications", "/a/applications"}},
        {"relative items dropped", "/h", "share::/a/", {"/h/applications", "/a/applications"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(application_folders(c.home, c.dirs), c.want);
    }
}

TEST(DesktopEntries, TheMakersProgramsFolderByFolder) {
    test::TempDir dir;
    auto const home = dir / "home", first = dir / "first", second = dir / "second";
    auto entry = [](std::filesystem::path const& at, std::string keys) { test::write_file(at, "[Desktop Entry]\n" + keys); };
    entry(home / "zelvo-games.desktop",
          "Name=Games\nX-Zelvo-Version=2.1\nPath=/opt/zelvo/games\nIcon=/opt/zelvo/games/icon.png\n");
    entry(home / "editor.desktop", "Name=Editor\nX-Zelvo-Version=1\n");
    entry(home / "chat.desktop", "Name=\u06af\u067e \u0632\u0644\u0648\u0648\nIcon=/opt/chat/share/chat.png\n");
    entry(home / "com.example.Hub.desktop", "Name=Zelvo\\sHub (mine)\n");
    entry(first / "com.example.Hub.desktop", "Name=Zelvo Hub\nX-Zelvo-Version=9\n");
    entry(first / "ZELVO-TOOL.desktop", "Name=Tool\nIcon=zelvo-tool\n");
    test::write_file(first / "zelvo-broken.desktop", "Name=no group\n");
    std::filesystem::create_directories(first / "zelvo-folder.desktop");
    entry(first / "zelvo-notes.txt", "Name=not an entry\n");
    std::filesystem::create_symlink(first / "gone", first / "zelvo-gone.desktop");
    entry(second / "a-zelvo.desktop", "Name=Alpha\n[Desktop Action Play]\nX-Zelvo-Version=3\n");

    auto app = [](char const* key, char const* name, char const* version, char const* location, char const* icon) {
        return json{{"key", key}, {"name", name}, {"version", version}, {"location", location}, {"icon", icon}};
    };
    json const want = json::array({
        app("chat.desktop", "\u06af\u067e \u0632\u0644\u0648\u0648", "", "/opt/chat/share", "/opt/chat/share/chat.png"),
        app("com.example.Hub.desktop", "Zelvo Hub (mine)", "", "", ""),
        app("zelvo-games.desktop", "Games", "2.1", "/opt/zelvo/games", "/opt/zelvo/games/icon.png"),
        app("ZELVO-TOOL.desktop", "Tool", "", "", "zelvo-tool"),
        app("a-zelvo.desktop", "Alpha", "", "", ""),
    });
    EXPECT_EQ(desktop_entry_apps({home, first, dir / "missing", second}), want);
    EXPECT_EQ(desktop_entry_apps({}), json::array());
}

}  // namespace
}  // namespace zelvo::dorvan
