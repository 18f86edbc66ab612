#include "system-monitor/src/gpu_sampler.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "tests/kit/kit.h"

namespace zelvo::system_monitor {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

template <class F>
bool eventually(F done, std::chrono::milliseconds limit = 5s) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(5ms))
        if (done())
            return true;
    return done();
}

TEST(GpuSampler, FirstPictureThenEachPassAfterThePause) {
    std::stop_source stop;
    auto passes = std::make_shared<std::atomic<int>>(0);
    std::atomic<bool> release{false};
    auto picture = start_gpu_sampler(
        4096, stop.get_token(),
        [passes, &release](std::uint64_t total) {
            while (!release.load())
                std::this_thread::sleep_for(1ms);
            return json{{"gpus", json::array()}, {"procs", json::object()}, {"t", total + ++*passes}};
        },
        50ms);
    ASSERT_TRUE(picture);
    // Before the first pass has ended.
    EXPECT_EQ(picture->copy(), json::parse(R"({"gpus":[],"procs":{}})"));
    release = true;
    ASSERT_TRUE(eventually([&] { return picture->copy().contains("t"); }));
    EXPECT_GE(picture->copy()["t"].get<std::uint64_t>(), 4097u);
    ASSERT_TRUE(eventually([&] { return passes->load() >= 3; }));
    stop.request_stop();
    EXPECT_TRUE(eventually([&] { return !picture->sampling(); }));
    int const after = passes->load();
    std::this_thread::sleep_for(150ms);
    EXPECT_LE(passes->load(), after);
}

TEST(GpuSampler, StopCutsThePauseShort) {
    std::stop_source stop;
    auto picture = start_gpu_sampler(0, stop.get_token(), [](std::uint64_t) { return json::object(); }, 1h);
    ASSERT_TRUE(eventually([&] { return picture->copy() == json::object(); }));
    stop.request_stop();
    EXPECT_TRUE(eventually([&] { return !picture->sampling(); }, 2s));
}

TEST(GpuSampler, APassThatThrowsKeepsTheLastPicture) {
    std::stop_source stop;
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto picture = start_gpu_sampler(
        0, stop.get_token(),
        [calls](std::uint64_t) -> json {
            if (++*calls == 2)
                throw std::runtime_error("tool went away");
            return json{{"pass", calls->load()}};
        },
        10ms);
    ASSERT_TRUE(eventually([&] { return calls->load() >= 3; }));
    EXPECT_TRUE(eventually([&] { return picture->copy().value("pass", 0) >= 3; }));
    stop.request_stop();
    eventually([&] { return !picture->sampling(); });
}

TEST(GpuSamplerDeathTest, ExitWhileAPassRunsIsClean) {
    // Under the sanitizers a touch of freed memory after exit fails the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::stop_source stop;
            auto picture = start_gpu_sampler(
                0, stop.get_token(),
                [](std::uint64_t) {
                    std::this_thread::sleep_for(30ms);
                    return json{{"gpus", json::array({{{"id", "nv0"}}})}};
                },
                1ms);
            std::this_thread::sleep_for(100ms);
            stop.request_stop();
            picture.reset();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(GpuPass, NvidiaToolThroughARealRun) {
    test::FakeProgram smi("nvidia-smi",
                          {.script = "case \"$1\" in pmon) printf '# gpu pid type sm\\n    0   4120   G   12  3 0 0 Xorg\\n';;"
                                     " *) printf '0, RTX 3060, 35, 1024, 12288, 54, 535.54, 00000000:01:00.0, 0, 5\\r\\n';;"
                                     " esac"});
    auto const snap = sample_gpus(8192);
    ASSERT_GE(snap["gpus"].size(), 1u);
    EXPECT_EQ(snap["gpus"][0]["id"], "nv0");
    EXPECT_EQ(snap["gpus"][0]["ded_used"], 1073741824.0);
    EXPECT_EQ(snap["procs"], json::parse(R"({"4120":12.0})"));
    EXPECT_GT(snap["t"].get<std::uint64_t>(), 1700000000u);
    ASSERT_EQ(smi.calls().size(), 2u);
    EXPECT_EQ(smi.calls()[1], (std::vector<std::string>{"pmon", "-c", "1", "-s", "u"}));

    // Without NVIDIA rows the process monitor is not asked.
    smi.set({.stdout_text = "NVIDIA-SMI has failed because it couldn't communicate with the NVIDIA driver.\n",
             .exit_code = 9});
    auto const none = sample_gpus(8192);
    EXPECT_TRUE(none["procs"].empty());
    EXPECT_EQ(smi.calls().size(), 3u);
}

}  // namespace
}  // namespace zelvo::system_monitor
