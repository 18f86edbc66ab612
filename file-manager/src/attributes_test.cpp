#include "file-manager/src/attributes.h"

#include <gtest/gtest.h>

namespace zelvo::file_manager {
namespace {

namespace a = attribute;

constexpr std::uint32_t kSymlinkTag = 0xA000000C;
constexpr std::uint32_t kJunctionTag = 0xA0000003;
constexpr std::uint32_t kCloudTag = 0x9000601A;  // a placeholder: no name surrogate
constexpr std::int64_t kSecond = 10'000'000;
constexpr std::int64_t kEpoch = 116444736000000000;

TEST(ItemAttributes, LinksAreNameSurrogatesOrTagsThatCannotBeRead) {
    struct {
        char const* what;
        std::uint32_t attributes, tag;
        bool link, walked;
    } const cases[] = {
        {"folder", a::kDirectory, 0, false, true},
        {"file", 0x20, 0, false, false},
        {"symbolic link to a folder", a::kDirectory | a::kReparsePoint, kSymlinkTag, true, false},
        {"junction", a::kDirectory | a::kReparsePoint, kJunctionTag, true, false},
        {"symbolic link to a file", a::kReparsePoint, kSymlinkTag, true, false},
        {"cloud folder", a::kDirectory | a::kReparsePoint, kCloudTag, false, true},
        {"cloud file", a::kReparsePoint, kCloudTag, false, false},
        {"reparse point without a readable tag", a::kDirectory | a::kReparsePoint, 0, true, false},
        // A stale tag field means nothing without the attribute.
        {"tag without the attribute", a::kDirectory, kSymlinkTag, false, true},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(is_link(c.attributes, c.tag), c.link) << c.what;
        EXPECT_EQ(is_walked_folder(c.attributes, c.tag), c.walked) << c.what;
    }
}

TEST(ItemAttributes, ALinkIsDescribedByItsTargetSaveHiddenAndLink) {
    ItemInfo const link_itself{a::kReparsePoint | a::kDirectory | a::kHidden, kSymlinkTag, 0, kEpoch + 1 * kSecond,
                               kEpoch + 2 * kSecond};
    ItemInfo const folder{a::kDirectory | a::kReadOnly, 0, 4096, kEpoch + 10 * kSecond, kEpoch + 20 * kSecond};
    ItemInfo const file{0x20, 0, 1234, kEpoch + 30 * kSecond, kEpoch + 40 * kSecond};
    ItemInfo const old_file{0x20, 0, 5, kEpoch - kSecond, 0};
    struct {
        char const* what;
        ItemInfo own;
        std::optional<ItemInfo> target;
        bool dir, link, hidden, readonly;
        std::uint64_t size, created, modified;
    } const cases[] = {
        {"link to a folder", link_itself, folder, true, true, true, true, 0, 10, 20},
        {"link to a file", {a::kReparsePoint, kSymlinkTag, 0, 0, 0}, file, false, true, false, false, 1234, 30, 40},
        {"link whose target is missing", {a::kReparsePoint, kSymlinkTag, 77, kEpoch + kSecond, kEpoch + 2 * kSecond},
         std::nullopt, false, true, false, false, 77, 1, 2},
        {"folder link whose target is missing", link_itself, std::nullopt, false, true, true, false, 0, 1, 2},
        {"folder holds no size", folder, std::nullopt, true, false, false, true, 0, 10, 20},
        // A plain item is its own description, whatever target is passed.
        {"file", file, folder, false, false, false, false, 1234, 30, 40},
        {"cloud folder", {a::kReparsePoint | a::kDirectory, kCloudTag, 0, 0, 0}, std::nullopt, true, false, false,
         false, 0, 0, 0},
        {"times before 1970", old_file, std::nullopt, false, false, false, false, 5, 0, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        FmEntry e = entry_from("C:\\d\\item", c.own, c.target);
        EXPECT_EQ(e.dir, c.dir);
        EXPECT_EQ(e.link, c.link);
        EXPECT_EQ(e.hidden, c.hidden);
        EXPECT_EQ(e.readonly, c.readonly);
        EXPECT_EQ(e.size, c.size);
        EXPECT_EQ(e.created, c.created);
        EXPECT_EQ(e.modified, c.modified);
    }
}

}  // namespace
}  // namespace zelvo::file_manager
