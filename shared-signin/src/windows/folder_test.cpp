#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "shared-signin/src/folder.h"
#include "tests/kit/kit.h"
#include "tests/kit/windows/kit.h"

namespace zelvo::signin {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::WideEnvVar;

TEST(WindowsSharedFolder, FromTheWideEnvironmentElseTheUsersTemporaryFolder) {
    WideEnvVar runtime(L"XDG_RUNTIME_DIR", std::nullopt);
    {
        // Read narrow, the Persian letters came out as "????".
        WideEnvVar given(L"ZELVO_SIGNIN_DIR", L"C:\\Users\\\u0645\u0647\u0633\u0627\\signin");
        EXPECT_EQ(shared_signin_dir().wstring(), L"C:\\Users\\\u0645\u0647\u0633\u0627\\signin");
    }
    WideEnvVar unset(L"ZELVO_SIGNIN_DIR", std::nullopt);
    std::wstring temp(MAX_PATH + 1, L'\0');
    temp.resize(GetTempPathW(static_cast<DWORD>(temp.size()), temp.data()));
    fs::path const dir = shared_signin_dir();
    EXPECT_EQ(dir.parent_path(), fs::path(temp).parent_path());
    std::wstring const name = dir.filename().wstring();
    EXPECT_TRUE(name.starts_with(L"zelvo-signin-")) << dir;
    EXPECT_EQ(name.size(), std::wstring(L"zelvo-signin-").size() + 8);
}

// Makes the lock look a minute old, as a holder that crashed leaves it.
void age(fs::path const& file) {
    HANDLE h = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
    t.QuadPart -= 60ull * 10'000'000;
    FILETIME old{t.LowPart, t.HighPart};
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &old));
    CloseHandle(h);
}

TEST(WindowsDeviceLock, HeldOnceTakenOverWhenStaleAndNamesItsProcess) {
    test::TempDir dir;
    fs::path const shared = dir.path() / L"\u0628\u0627\u0632\u06cc";
    auto first = lock_device(shared, 200ms);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(test::read_file(shared / L"device.lock"), std::to_string(GetCurrentProcessId()) + "\n");

    auto const asked = std::chrono::steady_clock::now();
    auto busy = lock_device(shared, 200ms);
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().code, "not-acquired");
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 200ms);

    first->release();
    EXPECT_FALSE(fs::exists(shared / L"device.lock"));
    auto second = lock_device(shared, 200ms, 1h);  // no keeper touch during the test
    ASSERT_TRUE(second) << second.error().message;

    age(shared / L"device.lock");
    auto taken = lock_device(shared, 200ms);
    ASSERT_TRUE(taken) << taken.error().message;
    EXPECT_TRUE(taken->held());
}

TEST(WindowsSignedOutMarker, EveryBumpMovesForwardAndMatchesTheSystemClock) {
    test::TempDir dir;
    ASSERT_TRUE(ensure_shared_dir(dir.path() / L"shared"));
    EXPECT_EQ(read_signed_out_at(dir.path() / L"shared"), 0);
    bump_signed_out_at(dir.path() / L"shared");
    std::int64_t const first = read_signed_out_at(dir.path() / L"shared");
    bump_signed_out_at(dir.path() / L"shared");
    EXPECT_GT(read_signed_out_at(dir.path() / L"shared"), first);

    FILETIME precise{};
    GetSystemTimePreciseAsFileTime(&precise);
    auto const system = unix_ms_from_filetime(
        static_cast<std::int64_t>((static_cast<std::uint64_t>(precise.dwHighDateTime) << 32) | precise.dwLowDateTime));
    auto const ours = now_unix_ms();
    EXPECT_GE(ours, system);
    EXPECT_LT(ours - system, 2000);
    EXPECT_GT(first, system - 60'000);
}

}  // namespace
}  // namespace zelvo::signin
