#include "game-client/src/early_join.h"

#include <gtest/gtest.h>

#include "tests/kit/kit.h"

namespace zelvo::game {
namespace {

namespace fs = std::filesystem;

TEST(EarlyJoin, JoinsThePartsInOrderOrLeavesNothingBehind) {
    struct Case {
        char const* name;
        std::vector<char const*> parts;  // names under the folder; "missing" is not written
        bool target_folder;              // whether the taken file's folder exists
        bool joined;
    } const cases[] = {
        {"three parts", {"a", "b", "c"}, true, true},
        {"one part", {"a"}, true, true},
        {"a part that cannot be read", {"a", "missing", "c"}, true, false},
        {"nowhere to move the result", {"a", "b"}, false, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::write_file(dir / "a", "first-");
        test::write_file(dir / "b", "second-");
        test::write_file(dir / "c", "third");
        std::string expected;
        fs::path const staged = dir / "staged.zvjoin";
        fs::path const target = dir / (c.target_folder ? "out.zvjoin" : "no/out.zvjoin");
        std::optional<StagedFile> taken;
        {
            EarlyJoin join(staged);
            for (char const* name : c.parts) {
                join.add(dir / name);
                if (std::string(name) != "missing")
                    expected += test::read_file(dir / name);
            }
            taken = join.take(target);
        }
        EXPECT_FALSE(fs::exists(staged));
        ASSERT_EQ(taken.has_value(), c.joined);
        if (c.joined) {
            // Still open for writing, after the joined bytes.
            ASSERT_FALSE(taken->write_all(std::string_view("!")));
            ASSERT_FALSE(taken->close());
            EXPECT_EQ(test::read_file(target), expected + "!");
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
    }
}

TEST(EarlyJoin, NotTakenRemovesItsTemporary) {
    test::TempDir dir;
    test::write_file(dir / "a", "bytes");
    {
        EarlyJoin join(dir / "staged.zvjoin");
        join.add(dir / "a");
    }
    EXPECT_FALSE(fs::exists(dir / "staged.zvjoin"));
    EXPECT_TRUE(fs::exists(dir / "a"));
}

}  // namespace
}  // namespace zelvo::game
