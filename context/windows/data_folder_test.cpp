#include <gtest/gtest.h>

#include "context/data_folder.h"
#include "platform/known_folders.h"
#include "tests/kit/windows/kit.h"

namespace zelvo::context {
namespace {

TEST(WebviewDataFolder, InsideLocalAppData) {
    struct { std::optional<std::wstring> local; std::wstring want; } const kCases[] = {
        {L"C:\\Users\\\u0645\u0647\u0633\u0627\\AppData\\Local", L"C:\\Users\\\u0645\u0647\u0633\u0627\\AppData\\Local\\test.zelvo.games"},
        {L"\\\\server\\profiles\\u", L"\\\\server\\profiles\\u\\test.zelvo.games"},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.want));
        test::WideEnvVar local(L"LOCALAPPDATA", c.local);
        auto folder = webview_data_folder("test.zelvo.games");
        ASSERT_TRUE(folder) << folder.error().message;
        EXPECT_EQ(folder->wstring(), c.want);
    }
    // Without the variable the known folder answers.
    test::WideEnvVar unset(L"LOCALAPPDATA", std::nullopt);
    auto folder = webview_data_folder("test.zelvo.games");
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(folder->filename(), L"test.zelvo.games");
    EXPECT_EQ(folder->parent_path(), platform::local_app_data(platform::process_environment()));
}

TEST(WebviewDataFolder, IdentifierStaysOneFolderName) {
    test::WideEnvVar local(L"LOCALAPPDATA", L"C:\\Local");
    for (char const* bad : {"a\\..\\b", "a/b", "..", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(webview_data_folder(bad));
    }
}

}  // namespace
}  // namespace zelvo::context
