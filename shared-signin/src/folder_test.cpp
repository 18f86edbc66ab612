#include "shared-signin/src/folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "shared-signin/src/test_support.h"

namespace zelvo::signin {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

TEST(SharedFolder, ChosenFromTheEnvironment) {
    struct Case {
        char const* name;
        std::optional<std::string> signin_dir, runtime_dir, home;
        char const* want;
    } const cases[] = {
        {"explicit folder, nothing appended", "/x/y", "/run/user/1", "/home/ana", "/x/y"},
        {"empty explicit folder ignored", "", "/run/user/1", "/home/ana", "/run/user/1/zelvo-signin-4d774ff4"},
        {"no HOME", std::nullopt, "/run/user/1", std::nullopt, "/run/user/1/zelvo-signin-84222325"},
        {"empty runtime dir: temp", std::nullopt, "", "/home/ana", "/tmp/t/zelvo-signin-4d774ff4"},
        {"HOME not UTF-8", std::nullopt, std::nullopt, "/home/\xff", "/tmp/t/zelvo-signin-84222325"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shared_signin_dir_for(c.signin_dir, c.runtime_dir, c.home, "/tmp/t"), fs::path(c.want));
    }
}

TEST(SharedFolder, EightHexDigitsKeepLeadingZeros) {
    // Find a short HOME whose hash starts with a zero nibble.
    for (int i = 0; i < 100000; ++i) {
        std::string home = "/h" + std::to_string(i);
        if (fnv1a_low32(home) < 0x10000000u) {
            auto dir = shared_signin_dir_for(std::nullopt, "/r", home, "/t");
            EXPECT_EQ(dir.filename().string().size(), std::string("zelvo-signin-").size() + 8);
            EXPECT_EQ(dir.filename().string()[13], '0');
            return;
        }
    }
    FAIL() << "no candidate";
}

TEST(SharedFolder, CreatedOwnerOnlyAndRefusedWhenALinkOrForeign) {
    TempDir tmp;
    auto dir = tmp.path() / "a" / "shared";
    ASSERT_TRUE(ensure_shared_dir(dir));
    struct stat st{};
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    auto link = tmp.path() / "link";
    fs::create_directory_symlink(dir, link);
    EXPECT_FALSE(ensure_shared_dir(link));
    EXPECT_FALSE(lock_device(link, std::chrono::milliseconds(0)));

    if (geteuid() == 0) {
        auto foreign = tmp.path() / "foreign";
        fs::create_directory(foreign);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(ensure_shared_dir(foreign));
        std::ofstream(foreign / "signed-out-at") << "99\n";
        EXPECT_EQ(read_signed_out_at(foreign), 0);  // a marker someone else controls is not trusted
    }
}

void age_file(fs::path const& file, int seconds) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

std::int64_t age_ms(fs::path const& file) {
    struct stat st{};
    EXPECT_EQ(stat(file.c_str(), &st), 0);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return (now.tv_sec - st.st_mtim.tv_sec) * 1000 + (now.tv_nsec - st.st_mtim.tv_nsec) / 1'000'000;
}

TEST(DeviceLock, StaleAfterTwentySecondsLiveBefore) {
    struct Case { char const* name; int age_s; bool acquired; } const cases[] = {
        {"written 21 s ago: stale, taken at once", 21, true},
        {"written 19 s ago: live, not acquired", 19, false},
        {"written just now by another process", 0, false},
        {"last write in the future", -60, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        auto file = tmp.path() / "device.lock";
        std::ofstream(file) << "4242\n";
        age_file(file, c.age_s);
        auto start = std::chrono::steady_clock::now();
        auto lock = lock_device(tmp.path(), std::chrono::milliseconds(200));
        auto waited = std::chrono::steady_clock::now() - start;
        ASSERT_EQ(lock.has_value(), c.acquired);
        if (lock) {
            EXPECT_LT(waited, std::chrono::milliseconds(200));
            std::ifstream in(file);
            std::string pid;
            std::getline(in, pid);
            EXPECT_EQ(pid, std::to_string(getpid()));
        } else {
            EXPECT_EQ(lock.error().code, "not-acquired");
            EXPECT_TRUE(fs::exists(file));
        }
    }
}

TEST(DeviceLock, ReleasedOnDropAndNotReentrant) {
    TempDir tmp;
    auto file = tmp.path() / "device.lock";
    {
        auto first = lock_device(tmp.path(), std::chrono::milliseconds(0));
        ASSERT_TRUE(first);
        EXPECT_TRUE(fs::exists(file));
        EXPECT_FALSE(lock_device(tmp.path(), std::chrono::milliseconds(100)));
        first->release();
        first->release();
        EXPECT_FALSE(fs::exists(file));
        auto second = lock_device(tmp.path(), std::chrono::milliseconds(0));
        ASSERT_TRUE(second);
    }
    EXPECT_FALSE(fs::exists(file));
}

TEST(DeviceLock, WaiterGetsTheLockWhenTheHolderLetsGo) {
    TempDir tmp;
    auto first = lock_device(tmp.path(), std::chrono::milliseconds(0));
    ASSERT_TRUE(first);
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        first->release();
    });
    auto second = lock_device(tmp.path(), std::chrono::milliseconds(3000));
    holder.join();
    EXPECT_TRUE(second);
}

TEST(DeviceLock, KeptFreshWhileHeldSoNoContenderRemovesIt) {
    TempDir tmp;
    auto file = tmp.path() / "device.lock";
    auto held = lock_device(tmp.path(), std::chrono::milliseconds(0), std::chrono::milliseconds(20));
    ASSERT_TRUE(held);
    // As if the holder had been busy on the network for half a minute.
    age_file(file, 30);
    for (int i = 0; i < 100 && age_ms(file) > 20'000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LT(age_ms(file), 20'000);
    EXPECT_FALSE(lock_device(tmp.path(), std::chrono::milliseconds(0)));
    EXPECT_TRUE(held->held());
}

TEST(SignedOutMarker, ReadsTrimmedSignedDecimalsOnly) {
    struct Case { char const* text; std::int64_t want; } const cases[] = {
        {"42", 42}, {"  42 \n", 42}, {"+42", 42}, {"-5", -5}, {"1767225600000\n", 1767225600000},
        {"-9223372036854775808", INT64_MIN}, {"4.2", 0}, {"", 0}, {"+", 0}, {"+-5", 0},
        {"12345678901234567890", 0}, {"4 2", 0}, {"0x10", 0}, {"\xff", 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_signed_out_at(c.text), c.want);
    }
}

TEST(SignedOutMarker, BumpAlwaysGrows) {
    EXPECT_EQ(bumped_signed_out_at(4000, 5000), 5001);
    EXPECT_EQ(bumped_signed_out_at(6000, 5000), 6000);
    EXPECT_EQ(bumped_signed_out_at(5000, 5000), 5001);

    TempDir tmp;
    auto dir = tmp.path() / "new";
    EXPECT_EQ(read_signed_out_at(dir), 0);
    auto before = now_unix_ms();
    bump_signed_out_at(dir);  // creates the folder
    auto first = read_signed_out_at(dir);
    EXPECT_GE(first, before);
    EXPECT_LE(first, now_unix_ms());

    std::ofstream(dir / "signed-out-at") << "99999999999999\n";
    bump_signed_out_at(dir);
    std::ifstream in(dir / "signed-out-at");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "100000000000000\n");
}

TEST(SignedOutMarker, NotReadThroughALink) {
    TempDir tmp;
    std::ofstream(tmp.path() / "elsewhere") << "77\n";
    fs::create_symlink(tmp.path() / "elsewhere", tmp.path() / "signed-out-at");
    EXPECT_EQ(read_signed_out_at(tmp.path()), 0);
}

TEST(Clock, FiletimeToUnixMilliseconds) {
    constexpr std::int64_t epoch = 116444736000000000;
    struct Case { std::int64_t filetime, want; } const cases[] = {
        {0, 0}, {epoch - 1, 0}, {epoch, 0}, {epoch + 9'999, 0}, {epoch + 10'000, 1},
        {epoch + 12'345'678'9, 12345}, {epoch + 17'672'256'000'000'000, 1'767'225'600'000},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.filetime);
        EXPECT_EQ(unix_ms_from_filetime(c.filetime), c.want);
    }
}

}  // namespace
}  // namespace zelvo::signin
