#include "platform/private_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include "tests/kit/kit.h"

namespace zelvo::platform {
namespace {
namespace fs = std::filesystem;

fs::perms mode_of(fs::path const& p) { return fs::symlink_status(p).permissions() & fs::perms::mask; }

TEST(PrivateFolder, EachPolicyOnWhatStandsAtTheName) {
    using P = FolderProblem;
    enum class Setup { Missing, Private, OpenToAll, Link, File };
    struct Case {
        char const* name;
        Setup setup;
        OthersAccess others;
        std::optional<P> problem;  // none: accepted
        fs::perms after;           // the folder's mode when accepted
    } const cases[] = {
        {"missing is made 0700", Setup::Missing, OthersAccess::Refuse, {}, fs::perms::owner_all},
        {"private stays", Setup::Private, OthersAccess::Refuse, {}, fs::perms::owner_all},
        {"open refused", Setup::OpenToAll, OthersAccess::Refuse, P::OpenToOthers, {}},
        {"open tightened", Setup::OpenToAll, OthersAccess::Tighten, {}, fs::perms::owner_all},
        {"open allowed", Setup::OpenToAll, OthersAccess::Allow, {}, fs::perms::all},
        {"link refused even when allowed", Setup::Link, OthersAccess::Allow, P::Link, {}},
        {"file refused", Setup::File, OthersAccess::Tighten, P::NotFolder, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir tmp;
        fs::path dir = tmp / "d";
        fs::create_directory(tmp / "elsewhere");
        switch (c.setup) {
        case Setup::Missing: break;
        case Setup::Private: fs::create_directory(dir); fs::permissions(dir, fs::perms::owner_all); break;
        case Setup::OpenToAll: fs::create_directory(dir); fs::permissions(dir, fs::perms::all); break;
        case Setup::Link: fs::create_directory_symlink(tmp / "elsewhere", dir); break;
        case Setup::File: test::write_file(dir, "x"); break;
        }
        auto made = ensure_private_folder(dir, c.others);
        if (c.problem) {
            ASSERT_FALSE(made);
            EXPECT_EQ(made.error().problem, *c.problem);
            EXPECT_NE(made.error().os_error, 0);
        } else {
            ASSERT_TRUE(made) << static_cast<int>(made.error().problem);
            EXPECT_EQ(mode_of(dir), c.after);
            EXPECT_EQ(is_private_folder(dir), c.after == fs::perms::owner_all);
        }
        // Neither a link nor a trailing separator makes the check look through it.
        if (c.setup == Setup::Link) {
            EXPECT_FALSE(is_private_folder(tmp / "d/"));
        }
    }
}

TEST(PrivateFolder, MissingParentIsACreateFailure) {
    test::TempDir tmp;
    auto made = ensure_private_folder(tmp / "no" / "d", OthersAccess::Tighten);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().problem, FolderProblem::Create);
    EXPECT_EQ(made.error().os_error, ENOENT);
}

}  // namespace
}  // namespace zelvo::platform
