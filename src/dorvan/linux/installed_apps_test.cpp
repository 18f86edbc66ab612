#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "src/dorvan/test_shell.h"

namespace zelvo::dorvan {
namespace {

using nlohmann::json;
using namespace testing;

TEST(InstalledCommand, ReadsTheDesktopEntriesOfTheXdgDataFolders) {
    test::TempDir dir;
    auto const entry = [](std::filesystem::path const& at, std::string name) {
        test::write_file(at, "[Desktop Entry]\nName=" + name + "\n");
    };
    entry(dir / "data/applications/zelvo-data.desktop", "Data");
    entry(dir / "home/.local/share/applications/zelvo-home.desktop", "Home");
    entry(dir / "a/applications/zelvo-a.desktop", "A");
    entry(dir / "a/applications/zelvo-data.desktop", "A's copy");
    entry(dir / "b/applications/zelvo-b.desktop", "B");
    std::string const data = (dir / "data").string(), lists = (dir / "a").string() + ":" + (dir / "b").string();

    struct {
        char const* name;
        std::optional<std::string> data_home, data_dirs;
        std::vector<std::string> want;  // the keys
    } const cases[] = {
        {"the user's folder hides the same id later", data, lists, {"zelvo-data.desktop", "zelvo-a.desktop", "zelvo-b.desktop"}},
        {"without XDG_DATA_HOME: under HOME", std::nullopt, lists, {"zelvo-home.desktop", "zelvo-a.desktop", "zelvo-data.desktop", "zelvo-b.desktop"}},
        {"a relative XDG_DATA_HOME counts for none", "data", (dir / "b").string(), {"zelvo-home.desktop", "zelvo-b.desktop"}},
    };
    StoreShell shell;
    ScopedEnv home("HOME", (dir / "home").string());
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv data_home("XDG_DATA_HOME", c.data_home);
        ScopedEnv data_dirs("XDG_DATA_DIRS", c.data_dirs);
        auto answer = shell.call("zelvo_dorvan_installed");
        ASSERT_TRUE(answer.ok) << answer.text;
        std::vector<std::string> keys;
        for (auto const& app : json::parse(answer.text))
            keys.push_back(app["key"]);
        EXPECT_EQ(keys, c.want);
    }
    ScopedEnv data_home("XDG_DATA_HOME", data);
    ScopedEnv data_dirs("XDG_DATA_DIRS", (dir / "none").string());
    EXPECT_EQ(shell.call("zelvo_dorvan_installed"),
              ok(R"([{"icon":"","key":"zelvo-data.desktop","location":"","name":"Data","version":""}])"));
}

}  // namespace
}  // namespace zelvo::dorvan
