/*
 * Tests the kit itself: temporary folders, the fake programs' entries on PATH, the record of their
 * runs, and the event recorder. Most fakes are started through the process library, which ties the
 * lookup by name or path to the files each run leaves. Where timing matters, a gate file or a wait
 * for a count sets the order.
 */
#include "tests/kit/kit.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/process.h"

namespace zelvo::test {
namespace {

TEST(TempDir, IsRemovedWithItsContents) {
    std::filesystem::path kept;
    {
        TempDir dir;
        kept = dir.path();
        // The explicit length keeps the NUL; built from the literal alone the string would end
        // after "x".
        write_file(dir / "a" / "b.txt", std::string("x\0y", 3));
        EXPECT_EQ(read_file(dir / "a" / "b.txt"), std::string("x\0y", 3));
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(FakeProgram, GoesFirstOnPathAndLeavesItInAnyOrder) {
    std::string const before = getenv("PATH");
    auto outer = std::make_unique<FakeProgram>("zelvo-fake-a");
    auto inner = std::make_unique<FakeProgram>("zelvo-fake-b");
    std::string const both = inner->bin().string() + ":" + outer->bin().string() + ":";
    // A search limited to position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(getenv("PATH")).rfind(both, 0), 0u);
    std::string const inner_bin = inner->bin().string();
    // The older fake goes first, while its entry stands behind the newer one's, so putting back a
    // saved PATH would not do.
    outer.reset();
    EXPECT_EQ(std::string(getenv("PATH")), inner_bin + ":" + before);
    inner.reset();
    EXPECT_EQ(std::string(getenv("PATH")), before);
}

TEST(FakeProgram, WaitsForRunsNobodyWaitsFor) {
    TempDir gate;
    // The script loops until the gate file exists, so the test decides when the run may end.
    FakeProgram fake("zelvo-fake-slow", {.script = "while [ ! -e '" + (gate / "go").string() + "' ]; do sleep 0.01; done"});
    auto started = process::start_detached({.program = "zelvo-fake-slow", .args = {"a b"}, .out = process::Stream::Discard});
    ASSERT_TRUE(started) << started.error().message;
    // The gate is still shut, so this wait has to time out.
    EXPECT_FALSE(fake.wait_for_runs(1, std::chrono::milliseconds(300)));
    write_file(gate / "go", "");
    EXPECT_TRUE(fake.wait_for_runs(1));
    EXPECT_EQ(fake.calls(), (std::vector<std::vector<std::string>>{{"a b"}}));
}

TEST(FakeProgram, ASecondNameRecordsWithTheFirst) {
    TempDir other;
    FakeProgram fake("zelvo-fake-named", {.stdout_text = "hi"});
    fake.install_as(other / "Engine.exe");
    // The script holds the full path of its calls folder, so a run through the link is recorded
    // there as well.
    auto by_path = process::run({.program = (other / "Engine.exe").string(), .args = {"x"}});
    ASSERT_TRUE(by_path) << by_path.error().message;
    EXPECT_EQ(by_path->out, "hi");
    ASSERT_TRUE(process::run({.program = "zelvo-fake-named", .args = {"y"}}));
    EXPECT_EQ(fake.calls(), (std::vector<std::vector<std::string>>{{"x"}, {"y"}}));
}

TEST(FakeProgram, ARunWhoseFolderIsGoneGivesUp) {
    // A run that starts as its test ends finds no folder to record in.
    TempDir keep;
    std::filesystem::path const copy = keep / "fake";
    {
        FakeProgram fake("zelvo-fake-late");
        // The copy outlives the fake, and its script still names the calls folder removed here.
        std::filesystem::copy_file(fake.path(), copy);
    }
    auto outcome = process::run({.program = copy.string()}, std::chrono::seconds(20));
    ASSERT_TRUE(outcome) << outcome.error().message;
    // Its mkdir fails though the number is free, so the script exits with 1 instead of counting
    // on.
    EXPECT_FALSE(outcome->success());
}

TEST(EventRecorder, WaitsForEventsFromAnotherThread) {
    EventRecorder recorder;
    std::thread sender([&] {
        for (int i = 0; i < 3; ++i)
            recorder.record(i == 1 ? "other" : "progress", {{"n", i}});
    });
    // Events 0 and 2 are "progress" and 1 is "other", so this returns only after the last one.
    EXPECT_TRUE(recorder.wait_for_count("progress", 2));
    sender.join();
    // After the join exactly three events exist, so waiting for four times out.
    EXPECT_FALSE(recorder.wait_for_count(4, std::chrono::milliseconds(1)));
    auto progress = recorder.named("progress");
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[1].payload["n"], 2);
    recorder.clear();
    EXPECT_TRUE(recorder.events().empty());
}

}  // namespace
}  // namespace zelvo::test
