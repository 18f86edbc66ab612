/*
 * Checks planning and byte counting against small manifests built in memory and real temporary
 * folders. Helpers make one-letter digests, so two files share content exactly when they share a
 * letter. The planning tests go from pack order to file map to plan, and the staging tests then
 * lay out ".ok" and ".part" files by hand and compare the counts. No test downloads anything: URLs
 * are resolved and checked, not fetched.
 */
#include "game-client/src/install_plan.h"

#include <gtest/gtest.h>

#include "tests/kit/kit.h"

namespace zelvo::game {
namespace {

using TempFolder = test::TempDir;
using test::write_file;

std::string sha(char c) { return std::string(64, c); }

// The list names the parent host while the manifest below sits on "dl.", so these tests also rely
// on subdomains being accepted.
UrlPolicy download_policy() { return UrlPolicy{{"zelvo.test"}, {"/downloads/"}, false}; }
url::Url manifest_url() { return *url::parse("https://dl.zelvo.test/downloads/battle/manifest.json"); }

// The relative URL resolves against the manifest's folder: digest 'b' gives "f/b", hence
// ".../downloads/battle/f/b".
FileEntry url_file(std::string path, std::uint64_t size, char digest) {
    return FileEntry{std::move(path), size, sha(digest), "f/" + std::string(1, digest), std::nullopt, false};
}

TEST(CheckPacksBuilt, NamesTheFirstPlannedPackOfTheOrder) {
    Manifest m{1, kProduct, "1", {}, {}};
    m.packs["base"].planned = true;
    m.packs["full"].requires_ = {"base"};
    m.packs["full"].planned = true;
    m.packs["solo"] = {};
    // Both packs are planned, so the expected name depends on "base" being ordered ahead of
    // "full", which requires it.
    auto order = resolve_packs(m, "full");
    ASSERT_TRUE(order.has_value());
    auto r = check_packs_built(m, *order);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), (Error{"pack-planned", "pack base is not built yet"}));
    // The manifest still holds two planned packs. The check passes because neither is in the order
    // given.
    EXPECT_TRUE(check_packs_built(m, {"solo"}).has_value());
}

TEST(BuildFileMap, LaterPackAndLaterEntryWin) {
    Manifest m{1, kProduct, "1", {}, {}};
    // Path "b" appears twice within one pack and "a" is repeated in the next, so both kinds of
    // override are covered: "b" ends with digest 'c' and "a" with 'd'.
    m.packs["base"].files = {url_file("a", 1, 'a'), url_file("b", 1, 'b'), url_file("b", 2, 'c')};
    m.packs["full"].requires_ = {"base"};
    m.packs["full"].files = {url_file("a", 3, 'd')};
    auto map = build_file_map(m, {"base", "full"});
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("a")->sha256, sha('d'));
    EXPECT_EQ(map.at("b")->sha256, sha('c'));
}

TEST(PlanFiles, SkipsFilesTheRecordAndDiskAgreeOn) {
    // The manifest entry stays at 4 bytes with digest 'a', and the rows vary the record and the
    // disk around it. The first row fixes that altered bytes of the right length still count as
    // installed, since content is not hashed.
    struct Case {
        char const* name;
        std::optional<RecFile> recorded;
        std::optional<std::string> on_disk;
        bool planned;
    } const cases[] = {
        {"recorded, right length, bytes altered", RecFile{4, sha('a')}, "XXXX", false},
        {"recorded, file missing", RecFile{4, sha('a')}, std::nullopt, true},
        {"recorded, wrong length", RecFile{4, sha('a')}, "XXXXX", true},
        {"recorded with another sha256", RecFile{4, sha('b')}, "XXXX", true},
        {"recorded with another size", RecFile{5, sha('a')}, "XXXX", true},
        {"not recorded", std::nullopt, "XXXX", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row keeps one row's client file from satisfying the next.
        TempFolder dir;
        auto const client = dir.path() / "client";
        Manifest m{1, kProduct, "1", {}, {}};
        m.packs["core"].files = {url_file("bin/g.exe", 4, 'a')};
        Record record;
        if (c.recorded)
            record.files["bin/g.exe"] = *c.recorded;
        if (c.on_disk)
            write_file(client / "bin/g.exe", *c.on_disk);
        auto plan = plan_files(m, {"core"}, record, client, manifest_url(), download_policy());
        ASSERT_TRUE(plan.has_value()) << plan.error().message;
        EXPECT_EQ(plan->size(), c.planned ? 1u : 0u);
    }
}

TEST(PlanFiles, ADirectoryInPlaceOfTheFileIsNotInstalled) {
    TempFolder dir;
    std::filesystem::create_directories(dir.path() / "client" / "g");
    Record record;
    // Size and digest match the entry, so the record check passes and the file type has to decide.
    record.files["g"] = {0, sha('a')};
    EXPECT_FALSE(is_installed(record, url_file("g", 0, 'a'), dir.path() / "client"));
}

TEST(PlanFiles, OrderedByPathWithResolvedPartsAndFailuresPassedOn) {
    Manifest m{1, kProduct, "1", {}, {}};
    // Order is by byte value, not alphabetical without case: 'B' (0x42) comes before 'a' (0x61),
    // and 'a' before 'z'.
    m.packs["core"].files = {url_file("z", 1, 'a'), url_file("B", 2, 'b'), url_file("a/b", 3, 'c')};
    // The client folder need not exist: with an empty record, is_installed returns before it looks
    // at the disk.
    auto plan = plan_files(m, {"core"}, Record{}, "/nonexistent/client", manifest_url(), download_policy());
    ASSERT_TRUE(plan.has_value()) << plan.error().message;
    ASSERT_EQ(plan->size(), 3u);
    EXPECT_EQ((*plan)[0].entry.path, "B");
    EXPECT_EQ((*plan)[1].entry.path, "a/b");
    EXPECT_EQ((*plan)[2].entry.path, "z");
    // A file without a part list becomes a single part that carries the file's own digest and
    // size.
    EXPECT_EQ((*plan)[0].parts, (std::vector<PlannedPart>{{"https://dl.zelvo.test/downloads/battle/f/b", sha('b'), 2}}));
    EXPECT_EQ(total_planned_bytes(*plan), 6u);

    // One entry on a refused host fails the whole plan, although the three others still resolve.
    m.packs["core"].files.push_back(FileEntry{"bad", 1, sha('d'), "https://elsewhere.test/downloads/x", std::nullopt, false});
    auto refused = plan_files(m, {"core"}, Record{}, "/nonexistent/client", manifest_url(), download_policy());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), (Error{"url-refused", "host not allowed: elsewhere.test"}));
}

TEST(PartBytesOnDisk, Table) {
    struct Case {
        char const* name;
        std::optional<std::string> ok;    // content of "<sha256>.ok"
        std::optional<std::string> part;  // content of "<sha256>.part"
        // A folder with the verified name is not a regular file, so that row falls back to the 3
        // bytes of the partial.
        bool ok_is_folder;
        std::uint64_t want;
    } const cases[] = {
        {"nothing", std::nullopt, std::nullopt, false, 0},
        {"partial", std::nullopt, "123456", false, 6},
        {"partial longer than the part", std::nullopt, std::string(14, 'x'), false, 10},
        {"verified, any length", "1", std::nullopt, false, 10},
        {"verified wins over partial", "1", "123", false, 10},
        {"folder named like the verified part", std::nullopt, "123", true, 3},
    };
    // The part is 10 bytes long. A 14-byte partial is therefore capped at 10, and a 1-byte ".ok"
    // file still counts as 10.
    PlannedPart const part{"https://dl.zelvo.test/downloads/p", sha('e'), 10};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        if (c.ok)
            write_file(dir.path() / (sha('e') + ".ok"), *c.ok);
        if (c.ok_is_folder)
            std::filesystem::create_directories(dir.path() / (sha('e') + ".ok"));
        if (c.part)
            write_file(dir.path() / (sha('e') + ".part"), *c.part);
        EXPECT_EQ(part_bytes_on_disk(dir.path(), part), c.want);
    }
}

TEST(BytesOnDisk, SharedContentCountsOnceAndStaysStagedForLaterFiles) {
    TempFolder dir;
    Manifest m{1, kProduct, "1", {}, {}};
    // "a" and "c" have the same content; "b" joins two parts, one equal to "a".
    m.packs["core"].files = {url_file("a", 4, 'a'), url_file("c", 4, 'a'),
                             FileEntry{"b", 7, sha('f'), std::nullopt,
                                       std::vector<PartEntry>{{"p/a", 4, sha('a')}, {"p/d", 3, sha('d')}}, false}};
    // The manifest lists a, c, b but the plan sorts them to a, b, c. The flags checked below
    // depend on that order.
    auto plan = plan_files(m, {"core"}, Record{}, dir.path() / "client", manifest_url(), download_policy());
    ASSERT_TRUE(plan.has_value()) << plan.error().message;
    ASSERT_EQ(plan->size(), 3u);  // a, b, c

    // Adding up file sizes would give 4 + 7 + 4 = 15. Counting digests 'a' and 'd' once each gives
    // 4 + 3 = 7.
    EXPECT_EQ(total_planned_bytes(*plan), 7u);
    write_file(dir.path() / ".parts" / (sha('a') + ".ok"), "1234");
    write_file(dir.path() / ".parts" / (sha('d') + ".part"), "12");
    // The verified part counts 4 and the partial one 2.
    EXPECT_EQ(bytes_on_disk(dir.path() / ".parts", *plan), 6u);

    // Content 'a' is last used by "c" at index 2, so "a" and "b" must both leave it staged. Digest
    // 'd' has no later user, so its flag is false.
    EXPECT_EQ((*plan)[0].keep_staged, std::vector<bool>{true});
    EXPECT_EQ((*plan)[1].keep_staged, (std::vector<bool>{true, false}));
    EXPECT_EQ((*plan)[2].keep_staged, std::vector<bool>{false});
}

TEST(BytesOnDisk, EmptyPlan) {
    TempFolder dir;
    EXPECT_EQ(total_planned_bytes({}), 0u);
    EXPECT_EQ(bytes_on_disk(dir.path(), {}), 0u);
}

}  // namespace
}  // namespace zelvo::game
