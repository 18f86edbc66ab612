#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/files.h"
#include "platform/private_folder.h"
#include "platform/thread.h"
#include "platform/upload_file.h"
#include "tests/kit/kit.h"

namespace zelvo::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The lock and marker files of the shared sign-in, under a non-Latin folder.
TEST(WindowsFiles, LockFileIsMadeOnceAndMarkerReplaced) {
    test::TempDir dir;
    fs::path const folder = dir.path() / L"\u0645\u0647\u0633\u0627";
    ASSERT_TRUE(ensure_private_folder(folder, OthersAccess::Allow));
    EXPECT_TRUE(is_private_folder(folder));
    EXPECT_TRUE(is_own_folder(folder));

    fs::path const lock = folder / L"lock";
    ASSERT_TRUE(create_new_file(lock, "1234\n"));
    auto again = create_new_file(lock, "5678\n");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), EEXIST);
    EXPECT_EQ(read_own_file(lock, 4096), "1234\n");
    EXPECT_EQ(regular_file_size(lock), 5u);

    fs::path const marker = folder / L"signed-out-at";
    ASSERT_TRUE(replace_file(marker, "1700000000000\n"));
    ASSERT_TRUE(replace_file(marker, "17\n"));  // shorter: nothing of the old text stays
    EXPECT_EQ(read_own_file(marker, 4096), "17\n");
    EXPECT_EQ(read_own_file(marker, 1).value().size(), 3u);  // reads whole pieces past the limit at most once

    EXPECT_TRUE(remove_file(lock));
    EXPECT_FALSE(remove_file(lock));
    EXPECT_EQ(read_own_file(lock, 4096), std::nullopt);
    EXPECT_EQ(regular_file_size(folder), std::nullopt);
}

TEST(WindowsFiles, LastWriteTimeFollowsTouch) {
    test::TempDir dir;
    fs::path const lock = dir.path() / L"lock";
    ASSERT_TRUE(create_new_file(lock, "1\n"));
    // An old lock, as a crashed holder leaves it.
    HANDLE h = CreateFileW(lock.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME old{};
    GetSystemTimeAsFileTime(&old);
    ULARGE_INTEGER t{{old.dwLowDateTime, old.dwHighDateTime}};
    t.QuadPart -= 60ull * 10'000'000;  // a minute ago
    old = {t.LowPart, t.HighPart};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &old));
    CloseHandle(h);

    auto written = last_written(lock);
    ASSERT_TRUE(written);
    auto age = std::chrono::system_clock::now() - *written;
    EXPECT_GT(age, 55s);
    EXPECT_LT(age, 65s);

    ASSERT_TRUE(touch(lock));
    age = std::chrono::system_clock::now() - last_written(lock).value();
    EXPECT_LT(age, 5s);
    EXPECT_FALSE(touch(dir.path() / L"gone"));
    EXPECT_EQ(last_written(dir.path() / L"gone"), std::nullopt);
}

TEST(WindowsFiles, FolderIdentityIsTheSameForEveryPathToIt) {
    test::TempDir dir;
    fs::create_directories(dir.path() / L"a" / L"b");
    auto direct = folder_identity(dir.path() / L"a");
    auto round = folder_identity(dir.path() / L"a" / L"b" / L"..");
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct, round);
    EXPECT_NE(direct, folder_identity(dir.path() / L"a" / L"b"));
    test::write_file(dir.path() / L"file", "x");
    EXPECT_EQ(folder_identity(dir.path() / L"file"), std::nullopt);
}

TEST(WindowsPrivateFolder, AFileAtTheNameIsNotAFolder) {
    test::TempDir dir;
    test::write_file(dir.path() / L"taken", "x");
    auto made = ensure_private_folder(dir.path() / L"taken", OthersAccess::Refuse);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().problem, FolderProblem::NotFolder);
    EXPECT_FALSE(is_private_folder(dir.path() / L"taken"));
    // A trailing separator names the same folder.
    ASSERT_TRUE(ensure_private_folder(dir.path() / L"fresh\\", OthersAccess::Refuse));
    EXPECT_TRUE(is_private_folder(dir.path() / L"fresh"));
}

TEST(WindowsUploadFile, AppendsOnlyToTheFileItMade) {
    test::TempDir dir;
    fs::path const path = dir.path() / L"Setup \u0641\u0627.exe";
    test::write_file(path, "old content");
    auto made = create_fresh_file(path);
    ASSERT_TRUE(made) << made.error();
    auto after = append_checked(path, *made, "MZ");
    ASSERT_TRUE(after);
    after = append_checked(path, *after, "\x90\x90");
    ASSERT_TRUE(after);
    EXPECT_EQ(test::read_file(path), "MZ\x90\x90");

    // Another file put in its place is not written to.
    std::this_thread::sleep_for(20ms);
    fs::remove(path);
    test::write_file(path, "planted");
    auto refused = append_checked(path, *after, "more");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().problem, AppendProblem::Changed);
    EXPECT_EQ(test::read_file(path), "planted");

    fs::remove(path);
    EXPECT_FALSE(append_checked(path, *after, "x"));  // never created again
    EXPECT_FALSE(fs::exists(path));
}

TEST(WindowsThread, RunsTheJobOnAThreadWithTheStackAsked) {
    bool ran = false;
    DWORD thread = 0;
    auto done = run_with_stack(8u * 1024u * 1024u, [&] {
        // Most of 8 MiB in use at once: a default 1 MiB stack would overflow.
        volatile char big[6 * 1024 * 1024];
        big[0] = 1;
        big[sizeof big - 1] = 1;
        ran = big[0] == 1;
        thread = GetCurrentThreadId();
    });
    ASSERT_TRUE(done) << done.error();
    EXPECT_TRUE(ran);
    EXPECT_NE(thread, GetCurrentThreadId());
}

}  // namespace
}  // namespace zelvo::platform
