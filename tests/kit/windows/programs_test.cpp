// The Windows fake program: found by name, every item kept whole, its canned
// part printed, and its copies recorded with it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/process.h"
#include "tests/kit/kit.h"

namespace zelvo::test {
namespace {

using Calls = std::vector<std::vector<std::string>>;

TEST(WindowsFakeProgram, RecordsEachItemWholeAndPrintsWhatItWasGiven) {
    FakeProgram fake("zelvo-fake", {.stdout_text = "out \xd9\x81\r\n", .stderr_text = "err", .exit_code = 3});
    // Windows passes one command line, so each item tries its quoting: a space, quotes with a
    // closing backslash, non-ASCII text, an empty item and an option.
    std::vector<std::string> const items{"a b", "\"q\" \\", "\xd9\x81\xd8\xa7", "", "--x=1"};
    auto got = process::run({.program = "zelvo-fake", .args = items, .err = process::Stream::Capture});
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->exit_code, 3);
    EXPECT_EQ(got->out, "out \xd9\x81\r\n");
    EXPECT_EQ(got->err, "err");

    TempDir other;
    // The copy names the same folder as the original, so the set() below changes what it prints
    // too, and its run lands in the same calls as number 2.
    fake.install_as(other / "Other Name.exe");
    fake.set({.exit_code = 0});
    auto copy = process::run({.program = (other / "Other Name.exe").string(), .args = {"x"}});
    ASSERT_TRUE(copy) << copy.error().message;
    EXPECT_EQ(copy->exit_code, 0);
    EXPECT_EQ(copy->out, "");
    EXPECT_TRUE(fake.wait_for_runs(2));
    EXPECT_EQ(fake.calls(), (Calls{items, {"x"}}));
}

// It cannot run shell text: a test that needs it fails rather than passing on nothing.
TEST(WindowsFakeProgram, ARunOfAFakeWithAScriptFails) {
    FakeProgram fake("zelvo-fake-script", {.stdout_text = "x", .script = "exit 0"});
    auto got = process::run({.program = "zelvo-fake-script", .args = {"a"}, .err = process::Stream::Capture});
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->exit_code, 126);
    // The script check comes before the canned output, so "x" is not printed, yet the arguments
    // are already recorded by then.
    EXPECT_EQ(got->out, "");
    EXPECT_EQ(got->err, "fake program: its script needs a POSIX shell\r\n");
    EXPECT_EQ(fake.calls(), (Calls{{"a"}}));
    // Setting a behaviour without a script deletes the script file, and the same fake runs
    // normally again.
    fake.set({.stdout_text = "x"});
    EXPECT_EQ(process::run({.program = "zelvo-fake-script"})->out, "x");
}

TEST(WindowsFakeProgram, GoesFirstOnPathAndLeavesItInAnyOrder) {
    auto path = [] { return std::string(std::getenv("PATH") ? std::getenv("PATH") : ""); };
    std::string const before = path();
    auto outer = std::make_unique<FakeProgram>("zelvo-fake-a");
    auto inner = std::make_unique<FakeProgram>("zelvo-fake-b");
    // rfind with position 0 matches only at the start, so this is a prefix test: the fake made
    // last stands first.
    EXPECT_EQ(path().rfind(inner->bin().string() + ";" + outer->bin().string() + ";", 0), 0u);
    EXPECT_EQ(process::find_program("zelvo-fake-a"), outer->path());
    std::string const inner_bin = inner->bin().string();
    // The outer fake's entry now sits in the middle of PATH; removing it must leave the inner one
    // and the old value untouched.
    outer.reset();
    EXPECT_EQ(path(), inner_bin + ";" + before);
    inner.reset();
    EXPECT_EQ(path(), before);
}

}  // namespace
}  // namespace zelvo::test
