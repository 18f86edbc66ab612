#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/known_folders.h"
#include "tests/kit/kit.h"
#include "tests/kit/windows/kit.h"

namespace zelvo::platform {
namespace {

using test::WideEnvVar;

// A Persian user name has no letters in the ANSI code pages of Western
// systems: read narrow, it came out as "????".
constexpr wchar_t kPersianFolder[] = L"C:\\Users\\\u0645\u0647\u0633\u0627\\AppData\\Local";
constexpr char kPersianFolderUtf8[] = "C:\\Users\\\u0645\u0647\u0633\u0627\\AppData\\Local";

TEST(EnvironmentText, ReadsTheWideEnvironmentAsUtf8) {
    WideEnvVar persian(L"ZELVO_TEST_VALUE", kPersianFolder);
    EXPECT_EQ(environment_text("ZELVO_TEST_VALUE"), kPersianFolderUtf8);
    {
        WideEnvVar empty(L"ZELVO_TEST_VALUE", L"");
        EXPECT_EQ(environment_text("ZELVO_TEST_VALUE"), std::optional<std::string>{});
    }
    {
        WideEnvVar lone_surrogate(L"ZELVO_TEST_VALUE", std::wstring(L"a\xD800z"));
        EXPECT_EQ(environment_text("ZELVO_TEST_VALUE"), std::nullopt);
    }
    WideEnvVar unset(L"ZELVO_TEST_VALUE", std::nullopt);
    EXPECT_EQ(environment_text("ZELVO_TEST_VALUE"), std::nullopt);
}

TEST(RunningExecutable, IsThisTestProgram) {
    auto self = running_executable();
    ASSERT_TRUE(self);
    EXPECT_EQ(self->filename(), L"platform_windows_tests.exe");
    EXPECT_TRUE(self->is_absolute());
}

TEST(AbsoluteFolder, DriveWithRootOrUncShare) {
    struct { char const* path; bool want; } const kCases[] = {
        {"C:\\Games", true},
        {"c:/games", true},
        {"C:\\", true},
        {"\\\\server\\share\\Zelvo", true},
        {"//server/share", true},
        {"\\\\?\\C:\\Games", true},
        {"\\\\?\\UNC\\server\\share", true},
        {"\\\\.\\pipe\\x", true},
        {"C:Games", false},       // relative to the drive's working folder
        {"\\Games", false},       // rooted on whatever drive is current
        {"Games\\Zelvo", false},
        {"", false},
        {"\\\\server", false},    // a server without a share
        {"\\\\server\\", false},
        {"\\\\\\share", false},
        {"\\\\?\\", false},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(is_absolute_folder(c.path), c.want);
    }
}

std::filesystem::path known_local_app_data() {
    wchar_t* known = nullptr;
    std::filesystem::path folder;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &known) == S_OK)
        folder = known;
    CoTaskMemFree(known);
    return folder;
}

TEST(LocalAppData, FromTheWideEnvironmentElseTheKnownFolder) {
    {
        WideEnvVar local(L"LOCALAPPDATA", kPersianFolder);
        auto folder = local_app_data(process_environment());
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->wstring(), kPersianFolder);
    }
    {
        WideEnvVar local(L"LOCALAPPDATA", L"\\\\server\\profiles\\u\\Local");
        auto folder = local_app_data(process_environment());
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->wstring(), L"\\\\server\\profiles\\u\\Local");
    }
    auto const known = known_local_app_data();
    ASSERT_FALSE(known.empty());
    for (std::optional<std::wstring> value : {std::optional<std::wstring>{}, std::optional<std::wstring>{L"relative"}}) {
        WideEnvVar local(L"LOCALAPPDATA", value);
        auto folder = local_app_data(process_environment());
        ASSERT_TRUE(folder);
        EXPECT_EQ(*folder, known);
    }
}

TEST(TempFolder, TheUsersTemporaryFolderFromTheNewerCallWhereThereIsOne) {
    using TempPath = DWORD(WINAPI*)(DWORD, LPWSTR);
    auto temp_path2 = reinterpret_cast<TempPath>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
    std::wstring want(MAX_PATH + 1, L'\0');
    want.resize((temp_path2 ? temp_path2 : &GetTempPathW)(static_cast<DWORD>(want.size()), want.data()));
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(temp_folder().wstring(), want);
    // TMP decides where both calls look (for a user, not for SYSTEM).
    test::TempDir dir;
    std::wstring const tmp = (dir.path() / L"\u0645\u0647\u0633\u0627").wstring();
    std::filesystem::create_directories(tmp);
    WideEnvVar user_tmp(L"TMP", tmp);
    EXPECT_EQ(temp_folder().wstring(), tmp + L"\\");
}

}  // namespace
}  // namespace zelvo::platform
