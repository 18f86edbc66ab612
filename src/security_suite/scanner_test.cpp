// The scan commands on real temporary trees: links, cycles, FIFOs, the roots
// the modes choose.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "security-suite/src/scanner.h"
#include "security-suite/src/signature.h"
#include "src/security_suite/suite_test_util.h"
#include "tests/kit/kit.h"

namespace zelvo::security_suite {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using shell::testing::ScopedEnv;
using test::TempDir;
using test::write_file;
using testing::SuiteShell;

std::string const& sig() { return test_signature(); }

// The shape of one reported file. The path has to be spelled as the scan spells it, since the
// tests compare it as text.
json hit(fs::path const& p) { return {{"path", p.string()}, {"signature", "EICAR-Test-File"}}; }

TEST(AvScan, WalksTheTreeFollowingLinksButNeverRoundACycle) {
    TempDir dir;
    fs::path root = dir / "root";
    write_file(root / "a.txt", "hello");
    // The signature sits behind other bytes, so a match at the start of the file alone would miss
    // it.
    write_file(root / "sub" / "infected.com", "prefix" + sig());
    // The first 40 of the signature's 68 bytes: a part of it is no hit.
    write_file(root / "sub" / "deeper" / "part.txt", sig().substr(0, 40));
    // A relative link target is resolved from the folder that holds the link, so ".." in deeper
    // means sub.
    fs::create_directory_symlink("..", root / "sub" / "deeper" / "up");     // a cycle back to sub
    fs::create_directory_symlink(root, root / "sub" / "loop");              // and to the root
    fs::create_symlink(root / "sub" / "infected.com", root / "link.com");  // a link to a file
    fs::create_symlink(root / "missing", root / "dangling");
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here: a scan
    // that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
    SuiteShell shell;
    auto got = shell.json_of("av_scan", {{"mode", "custom"}, {"path", root.string()}});
    // a.txt, infected.com, part.txt, link.com, dangling, pipe; the links into
    // folders already open on the way are not entered.
    EXPECT_EQ(got["scanned"], 6);
    // The same bytes count twice, once as infected.com and once through link.com.
    EXPECT_EQ(got["infected"], 2);
    EXPECT_EQ(got["mode"], "custom");
    EXPECT_EQ(got["root"], root.string());
    ASSERT_EQ(got["files"].size(), 2u);
    // The order in which a folder's entries come is not fixed, so the hits are checked one by one
    // and not against a whole list.
    for (auto const& f : got["files"]) {
        EXPECT_TRUE(f["path"].get<std::string>().starts_with(root.string())) << f;
        EXPECT_EQ(f["signature"], "EICAR-Test-File");
    }
    // A linked file is reported under the link's own path, not under its target's.
    EXPECT_TRUE(std::ranges::find(got["files"], hit(root / "link.com")) != got["files"].end()) << got;
}

TEST(AvScan, ModesChooseTheRoot) {
    TempDir dir;
    write_file(dir / "home" / "one", sig());
    write_file(dir / "home" / "two", "x");
    write_file(dir / "file.bin", sig());
    SuiteShell shell;
    {
        // Quick and full both start from HOME and find the same files here. Only the mode they
        // echo differs.
        ScopedEnv home("HOME", (dir / "home").string());
        auto quick = shell.json_of("av_scan", {{"mode", "quick"}});
        auto full = shell.json_of("av_scan", {{"mode", "full"}});
        EXPECT_EQ(quick["root"], (dir / "home").string());
        EXPECT_EQ(quick["scanned"], 2);
        EXPECT_EQ(quick["infected"], 1);
        EXPECT_EQ(full["scanned"], quick["scanned"]);
        EXPECT_EQ(full["files"], quick["files"]);
        EXPECT_EQ(full["mode"], "full");
    }
    {
        // No HOME, or one that is not valid Unicode: the current folder.
        fs::path const old = fs::current_path();
        // The current folder belongs to the whole process, so it is kept in `old` and put back
        // below.
        fs::current_path(dir / "home");
        ScopedEnv unset("HOME", std::nullopt);
        auto quick = shell.json_of("av_scan", {{"mode", "quick"}});
        // The byte 0xFF never occurs in UTF-8, so this HOME is set but can't be used as text.
        ScopedEnv bad("HOME", "/tmp/\xff");
        auto bad_home = shell.json_of("av_scan", {{"mode", "full"}});
        // A custom scan with a null path falls back to the current folder as well, and is not
        // refused.
        auto custom = shell.json_of("av_scan", {{"mode", "custom"}, {"path", nullptr}});
        // Back before the checks, so that nothing after this runs in a folder inside the temporary
        // tree. A failed call in json_of doesn't return from the test, so this line is still
        // reached.
        fs::current_path(old);
        for (auto const& got : {quick, bad_home, custom}) {
            EXPECT_EQ(got["root"], ".");
            EXPECT_EQ(got["scanned"], 2);
            EXPECT_EQ(got["files"], json::array({hit("./one")}));
        }
    }
    // A root that is itself a file is scanned as one item and reported under the path given.
    auto file = shell.json_of("av_scan", {{"mode", "custom"}, {"path", (dir / "file.bin").string()}});
    EXPECT_EQ(file["scanned"], 1);
    EXPECT_EQ(file["files"], json::array({hit(dir / "file.bin")}));
    // A root that doesn't exist is no error: it counts as one scanned item without a hit, as the
    // dangling link does in the tree above.
    auto missing = shell.json_of("av_scan", {{"mode", "custom"}, {"path", (dir / "nope").string()}});
    EXPECT_EQ(missing, json({{"files", json::array()}, {"infected", 0}, {"mode", "custom"},
                             {"root", (dir / "nope").string()}, {"scanned", 1}}));
}

TEST(AvScan, APathThatIsNotValidUnicodeIsShownWithReplacements) {
    TempDir dir;
    // Linux takes any byte but a slash or NUL in a name, so a folder may be called this. The path
    // handed to the command is valid, and the bad name is met only on the walk.
    write_file(dir / "bad\xff" / "x", sig());
    SuiteShell shell;
    auto got = shell.json_of("av_scan", {{"mode", "custom"}, {"path", dir.path().string()}});
    ASSERT_EQ(got["files"].size(), 1u);
    // EF BF BD is U+FFFD in UTF-8: one bad byte becomes one replacement character. The path shown
    // therefore no longer names the file on disk.
    EXPECT_EQ(got["files"][0]["path"], (dir.path() / "bad\xEF\xBF\xBD" / "x").string());
}

TEST(UsbScan, TestsOneLevelAndCountsFolders) {
    TempDir dir;
    write_file(dir / "stick" / "a", sig());
    write_file(dir / "stick" / "b", "clean");
    write_file(dir / "stick" / "sub" / "deep", sig());
    ASSERT_EQ(::mkfifo((dir / "stick" / "fifo").c_str(), 0600), 0);
    // A link given as the path is followed, and the hit keeps the link's spelling, which is why
    // the loop expects path / "a".
    fs::create_directory_symlink(dir / "stick", dir / "link-to-stick");
    SuiteShell shell;
    for (auto const& path : {dir / "stick", dir / "link-to-stick"}) {
        SCOPED_TRACE(path);
        auto got = shell.json_of("usb_scan", {{"path", path.string()}});
        // The four are a, b, sub and fifo. sub/deep carries the signature too, but it lies one
        // level too low to be read.
        EXPECT_EQ(got["scanned"], 4);
        EXPECT_EQ(got["infected"], json::array({hit(path / "a")}));
        EXPECT_EQ(got["path"], path.string());
    }
    // Only the entries of a folder are tested. A file given as the path yields nothing even though
    // it holds the signature, whereas av_scan would count and report it.
    EXPECT_EQ(shell.json_of("usb_scan", {{"path", (dir / "stick" / "a").string()}}),
              json({{"infected", json::array()}, {"path", (dir / "stick" / "a").string()}, {"scanned", 0}}));
    EXPECT_EQ(shell.json_of("usb_scan", {{"path", (dir / "none").string()}})["scanned"], 0);
}

TEST(DownloadCheck, TestsOneFile) {
    TempDir dir;
    // 5000 bytes of filler come first, so a check that reads only the head of a download would
    // miss the signature.
    write_file(dir / "got.exe", std::string(5000, 'M') + sig());
    write_file(dir / "ok.exe", "MZ");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    SuiteShell shell;
    struct Case {
        fs::path path;
        json signature;
    } const cases[] = {
        {dir / "got.exe", "EICAR-Test-File"},
        {dir / "ok.exe", nullptr},
        {dir.path(), nullptr},  // a folder
        {dir / "fifo", nullptr},  // no writer: must not wait for one
        {dir / "missing", nullptr},
    };
    // A null signature stands for "no hit", and the expected `infected` is derived from it.
    // Folders, FIFOs and missing files give the same answer as a file without a hit, not an error.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(shell.json_of("download_check", {{"path", c.path.string()}}),
                  json({{"infected", !c.signature.is_null()}, {"path", c.path.string()}, {"signature", c.signature}}));
    }
}

}  // namespace
}  // namespace zelvo::security_suite
