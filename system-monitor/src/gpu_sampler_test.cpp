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
    auto passes = std::make_shared<std::atomic<int>>(0);
    auto release = std::make_shared<std::atomic<bool>>(false);
    GpuSampler sampler(
        [passes, release](std::uint64_t total) {
            while (!release->load())
                std::this_thread::sleep_for(1ms);
            return json{{"gpus", json::array()}, {"procs", json::object()}, {"t", total + ++*passes}};
        },
        50ms);
    EXPECT_FALSE(sampler.running());
    auto const picture = sampler.picture(4096);
    // Before the first pass has ended.
    EXPECT_EQ(picture->copy(), json::parse(R"({"gpus":[],"procs":{}})"));
    EXPECT_TRUE(sampler.running());
    release->store(true);
    ASSERT_TRUE(eventually([&] { return picture->copy().contains("t"); }));
    EXPECT_GE(picture->copy()["t"].get<std::uint64_t>(), 4097u);
    // Later calls get the same picture; only the first total reached the pass.
    EXPECT_EQ(sampler.picture(1).get(), picture.get());
    ASSERT_TRUE(eventually([&] { return passes->load() >= 3; }));
    EXPECT_LT(picture->copy()["t"].get<std::uint64_t>(), 4096u + 100u);
    EXPECT_TRUE(sampler.stop(5s));
    EXPECT_FALSE(sampler.running());
    int const after = passes->load();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(passes->load(), after);
    // A stopped sampler does not start again.
    sampler.picture(4096);
    EXPECT_FALSE(sampler.running());
}

TEST(GpuSampler, StopCutsThePauseShortAndTheApplicationsStopEndsIt) {
    for (bool by_application : {false, true}) {
        SCOPED_TRACE(by_application ? "application stop" : "stop()");
        std::stop_source application;
        auto passes = std::make_shared<std::atomic<int>>(0);
        GpuSampler sampler([passes](std::uint64_t) { return json{{"pass", ++*passes}}; }, 1h);
        auto const picture = sampler.picture(0, application.get_token());
        ASSERT_TRUE(eventually([&] { return picture->copy() == json{{"pass", 1}}; }));
        if (by_application) {
            application.request_stop();
            EXPECT_TRUE(eventually([&] { return !sampler.running(); }, 2s));
        } else {
            EXPECT_TRUE(sampler.stop(2s));
        }
        EXPECT_EQ(passes->load(), 1);
    }
}

TEST(GpuSampler, APassThatThrowsKeepsTheLastPicture) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    GpuSampler sampler(
        [calls](std::uint64_t) -> json {
            if (++*calls == 2)
                throw std::runtime_error("tool went away");
            return json{{"pass", calls->load()}};
        },
        10ms);
    auto const picture = sampler.picture(0);
    ASSERT_TRUE(eventually([&] { return calls->load() >= 3; }));
    EXPECT_TRUE(eventually([&] { return picture->copy().value("pass", 0) >= 3; }));
}

TEST(GpuSampler, AnOwnerThatGoesWhileAPassIsStuckDoesNotWaitForIt) {
    // The pass stands for a child program that does not end: the owner lets
    // the thread go after its bounded wait, and the thread, which holds only
    // what it owns, ends later without touching the owner.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto entered = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<GpuPicture const> picture;
    {
        GpuSampler sampler(
            [=](std::uint64_t) {
                entered->store(true);
                while (!release->load())
                    std::this_thread::sleep_for(1ms);
                finished->store(true);
                return json{{"late", true}};
            },
            1ms);
        picture = sampler.picture(0);
        ASSERT_TRUE(eventually([&] { return entered->load(); }));
        EXPECT_FALSE(sampler.stop(50ms));
    }
    EXPECT_FALSE(finished->load());
    release->store(true);
    ASSERT_TRUE(eventually([&] { return finished->load(); }));
    std::this_thread::sleep_for(20ms);
    // A pass that ends after the stop leaves the picture as it was.
    EXPECT_EQ(picture->copy(), json::parse(R"({"gpus":[],"procs":{}})"));
}

TEST(GpuSamplerDeathTest, ExitWhileAPassRunsIsClean) {
    // Under the sanitizers a touch of freed memory after exit fails the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A pass that ends within the owner's wait, and one that is let go.
    for (auto const pass_time : {30ms, 60000ms}) {
        SCOPED_TRACE(pass_time.count());
        EXPECT_EXIT(
            {
                std::stop_source application;
                auto sampler = std::make_unique<GpuSampler>(
                    [pass_time](std::uint64_t) {
                        std::this_thread::sleep_for(pass_time);
                        return json{{"gpus", json::array({{{"id", "nv0"}}})}};
                    },
                    1ms);
                auto picture = sampler->picture(0, application.get_token());
                std::this_thread::sleep_for(100ms);
                application.request_stop();
                sampler.reset();
                picture.reset();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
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
