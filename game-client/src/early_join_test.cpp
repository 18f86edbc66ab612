/*
 * Feeds an EarlyJoin with verified and failed attempts, takes the result and checks the file's
 * bytes, or that neither the temporary nor the target is left. Attempts go through a new sink
 * each, as in a download, and only verified ones move the next part's start. The failure cases use
 * folders that do not exist, once for the temporary and once for the target.
 */
#include "game-client/src/early_join.h"

#include <gtest/gtest.h>

#include "tests/kit/kit.h"

namespace zelvo::game {
namespace {

namespace fs = std::filesystem;

struct Attempt {
    char const* bytes;
    bool verified;
};

// One attempt at the next part, in small pieces as a pipe hands them on.
void feed(EarlyJoin& join, Attempt const& attempt) {
    // A new sink for each attempt is what sends a retry back to the part's start.
    auto sink = join.next_part();
    std::string_view const bytes = attempt.bytes;
    // "second-" arrives as "sec", "ond" and "-", so the sink has to advance its own offset between
    // calls.
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        auto const piece = bytes.substr(i, 3);
        sink(std::span<char const>(piece.data(), piece.size()));
    }
    if (attempt.verified)
        join.part_verified(bytes.size());
}

// In the case with dropped bytes, "first-" takes 6 bytes and the failed attempt extends the file
// to 21. "second" is then written again from 6, the verified length becomes 12, and the take cuts
// the file there.
TEST(EarlyJoin, JoinsTheVerifiedAttemptsInOrderOrLeavesNothingBehind) {
    struct Case {
        char const* name;
        std::vector<Attempt> attempts;
        bool staged_folder;  // whether the temporary's folder exists
        bool target_folder;  // whether the taken file's folder exists
        char const* joined;  // nullptr: nothing taken
    } const cases[] = {
        {"three parts", {{"first-", true}, {"second-", true}, {"third", true}}, true, true, "first-second-third"},
        {"one part", {{"first-", true}}, true, true, "first-"},
        {"a retried part starts over where it begins",
         {{"first-", true}, {"secXX", false}, {"second-", true}, {"third", true}},
         true,
         true,
         "first-second-third"},
        {"bytes of a failed attempt past the last part are dropped",
         {{"first-", true}, {"second-and-more", false}, {"second", true}},
         true,
         true,
         "first-second"},
        {"nowhere to write the temporary", {{"first-", true}}, false, true, nullptr},
        {"nowhere to move the result", {{"first-", true}, {"second", true}}, true, false, nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        fs::path const staged = dir / (c.staged_folder ? "staged.zvjoin" : "none/staged.zvjoin");
        fs::path const target = dir / (c.target_folder ? "out.zvjoin" : "no/out.zvjoin");
        // Declared outside the block so that the taken file outlives the join, whose destructor
        // must leave it alone.
        std::optional<StagedFile> taken;
        {
            EarlyJoin join(staged);
            for (auto const& attempt : c.attempts)
                feed(join, attempt);
            taken = join.take(target);
        }
        EXPECT_FALSE(fs::exists(staged));
        // Stops here on a difference, since the lines below use the taken file.
        ASSERT_EQ(taken.has_value(), c.joined != nullptr);
        if (c.joined) {
            // Still open for writing, after the joined bytes.
            ASSERT_FALSE(taken->write_all(std::string_view("!")));
            ASSERT_FALSE(taken->close());
            EXPECT_EQ(test::read_file(target), std::string(c.joined) + "!");
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
    }
}

TEST(EarlyJoin, NotTakenRemovesItsTemporary) {
    test::TempDir dir;
    {
        EarlyJoin join(dir / "staged.zvjoin");
        // Even a verified part is removed when nobody takes the file.
        feed(join, {"bytes", true});
    }
    EXPECT_FALSE(fs::exists(dir / "staged.zvjoin"));
}

}  // namespace
}  // namespace zelvo::game
