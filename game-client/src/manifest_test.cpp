/*
 * Table-driven tests pin down what the manifest reader accepts, which rule reports first when
 * several are broken, and how packs and addresses resolve. The rule tables go through
 * expect_cases, which reads a text and, if that worked, validates the whole manifest against one
 * fixed policy and base address. Other tests call the path check, pack resolution or file planning
 * directly. Codes and messages are compared in full, so a changed wording or a reordered rule
 * breaks rows here.
 */
#include "game-client/src/manifest.h"

#include <gtest/gtest.h>

namespace zelvo::game {
namespace {

std::string const kShaA(64, 'a');
std::string const kShaB(64, 'b');
std::string const kShaC(64, 'c');

UrlPolicy download_policy() { return UrlPolicy{{"zelvo.test"}, {"/downloads/"}, false}; }

// Relative addresses resolve against the folder of this one, so g.exe becomes
// /downloads/battle/g.exe and stays under the allowed prefix. The literal parses, hence the
// unchecked dereference.
url::Url manifest_url() { return *url::parse("https://dl.zelvo.test/downloads/battle/manifest.json"); }

// Reader and validation errors come back through the same result, so a table need not say which
// stage refuses a text.
Result<void> validate_text(std::string const& text) {
    auto m = read_manifest(text);
    if (!m)
        return fail(std::move(m.error()));
    return validate_manifest(*m, manifest_url(), download_policy());
}

// One file given by `url`, in pack "core".
std::string with_file(std::string const& file_json, std::string const& head = R"("schema":1,"product":"zelvo-battle","version":"1.0")") {
    // The text stays on one line with no added spaces, because the reader cases count columns in
    // it: with the default head the file record starts at column 80.
    return "{" + head + R"(,"packs":{"core":{"files":[)" + file_json + "]}}}";
}

// Path and url are pasted in unescaped, so a value with a quote or backslash has to arrive already
// escaped for JSON.
std::string url_file(std::string const& path, std::string const& url, std::uint64_t size = 4,
                     std::string const& sha = kShaA) {
    return R"({"path":")" + path + R"(","size":)" + std::to_string(size) + R"(,"sha256":")" + sha + R"(","url":")" +
           url + R"("})";
}

struct ErrorCase {
    char const* name;
    std::string text;
    char const* code;    // nullptr: passes
    std::string message;
};

void expect_cases(std::vector<ErrorCase> const& cases) {
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = validate_text(c.text);
        if (!c.code) {
            EXPECT_TRUE(r.has_value()) << r.error().code << ": " << r.error().message;
            continue;
        }
        // Ends the whole table at a row that wrongly passes, since error() below needs a failed
        // result. A differing code or message only marks its row, and the loop goes on.
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().code, c.code);
        EXPECT_EQ(r.error().message, c.message);
    }
}

// Columns count from 1 and mark where the reader gave up. In the duplicate row the second key's
// closing quote is character 20; in the fraction row 1.5 ends at character 13.
TEST(ReadManifest, ReaderErrorsCarryTheRecordAndPosition) {
    // These 51 characters follow one opening brace, so a closing brace right after them is column
    // 53, as in the row without packs. Editing the head moves the columns of the rows built on it.
    std::string const ok_head = R"("schema":1,"product":"zelvo-battle","version":"1.0")";
    expect_cases({
        {"unknown keys anywhere are ignored",
         R"({"x":[1,{"y":null}],"schema":1,"product":"zelvo-battle","version":"1.0","executable":{"windows":"g.exe","ios":7},"packs":{"core":{"z":1,"files":[{"path":"g.exe","size":4,"sha256":")" +
             kShaA + R"(","url":"g.exe","w":true}]}}})",
         nullptr, ""},
        {"missing packs", R"({"schema":1,"product":"zelvo-battle","version":"1.0"})", "manifest-invalid",
         "manifest is not valid: missing field `packs` at line 1 column 53"},
        {"duplicate schema", R"({"schema":1,"schema":1,"product":"zelvo-battle","version":"1.0","packs":{}})",
         "manifest-invalid", "manifest is not valid: duplicate field `schema` at line 1 column 20"},
        {"schema a fraction", R"({"schema":1.5,"product":"zelvo-battle","version":"1.0","packs":{}})",
         "manifest-invalid", "manifest is not valid: invalid type: floating point `1.5`, expected u32 at line 1 column 13"},
        {"executable null", "{" + ok_head + R"(,"executable":null,"packs":{}})", "manifest-invalid",
         "manifest is not valid: invalid type: null, expected struct Executables at line 1 column 70"},
        {"not an object", "[]", "manifest-invalid",
         "manifest is not valid: invalid type: sequence, expected struct Manifest at line 1 column 1"},
        {"planned null", "{" + ok_head + R"(,"packs":{"core":{"planned":null}}})", "manifest-invalid",
         "manifest is not valid: invalid type: null, expected a boolean at line 1 column 84"},
        {"pack a string", "{" + ok_head + R"(,"packs":{"core":"x"}})", "manifest-invalid",
         "manifest is not valid: invalid type: string \"x\", expected struct Pack at line 1 column 72"},
        {"exec null", with_file(R"({"path":"g","size":4,"sha256":")" + kShaA + R"(","url":"g","exec":null})"),
         "manifest-invalid", "manifest is not valid: invalid type: null, expected a boolean at line 1 column 197"},
        {"negative size", with_file(R"({"path":"g","size":-4,"sha256":")" + kShaA + R"(","url":"g"})"),
         "manifest-invalid", "manifest is not valid: invalid value: integer `-4`, expected u64 at line 1 column 100"},
        {"file without sha256", with_file(R"({"path":"g","size":4,"url":"g"})"), "manifest-invalid",
         "manifest is not valid: missing field `sha256` at line 1 column 110"},
        {"part without url",
         with_file(R"({"path":"g","size":4,"sha256":")" + kShaA + R"(","parts":[{"size":4,"sha256":")" + kShaA + R"("}]})"),
         "manifest-invalid", "manifest is not valid: missing field `url` at line 1 column 271"},
        {"trailing value", "{" + ok_head + R"(,"packs":{}} {})", "manifest-invalid",
         "manifest is not valid: trailing characters at line 1 column 66"},
    });
}

// A repeated pack name replaces the earlier record as a whole instead of merging with it: planned
// from the first b falls back to false. A repeated field such as schema is an error instead.
TEST(ReadManifest, LaterPackOfTheSameNameWins) {
    auto m = read_manifest(R"({"schema":1,"product":"zelvo-battle","version":"1","packs":{"b":{"planned":true},"a":{},"b":{"requires":["a"]}}})");
    ASSERT_TRUE(m.has_value()) << m.error().message;
    ASSERT_EQ(m->packs.size(), 2u);
    EXPECT_EQ(m->packs.begin()->first, "a");
    EXPECT_FALSE(m->packs.at("b").planned);
    EXPECT_EQ(m->packs.at("b").requires_, std::vector<std::string>{"a"});
}

// Rows sit on both sides of a limit: 240 bytes pass and 241 fail, com10 passes while COM9 is
// reserved. Device names are refused in any letter case and with an extension, and a segment may
// not end in a space or a dot. The control character U+0085 fails, but the no-break space U+00A0
// passes.
TEST(IsSafeRelativePath, Table) {
    struct Case {
        // A hex escape in these literals takes every hex digit after it, so the character
        // following one must not be a hex digit.
        std::string path;
        bool safe;
    } const cases[] = {
        {"bin/Game.exe", true},  {".hidden/x", true},   {"com10.log", true},     {"a", true},
        {"data/\xc3\xa9t\xc3\xa9", true},                {std::string(240, 'x'), true},
        {"", false},             {std::string(241, 'x'), false},                {"/abs", false},
        {"x/", false},           {"a//b", false},       {"a/./b", false},        {"../x", false},
        {"a/..", false},         {"dir /x", false},     {"readme.", false},      {"con.txt", false},
        {"Aux", false},          {"nul", false},        {"lpt0.log", false},     {"COM9", false},
        {"a:b", false},          {"a\\b", false},       {"a*b", false},          {"a?b", false},
        {"a|b", false},          {"a\"b", false},       {"a<b", false},          {"a>b", false},
        {"tab\there", false},    {"del\x7f", false},    {"c1\xc2\x85x", false},  {"nbsp\xc2\xa0ok", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(is_safe_relative_path(c.path), c.safe);
    }
}

// The rules run in a fixed order: schema with product, then version, then the Windows executable
// path. A row that breaks two of them, such as schema 0 with an empty version, shows which one
// reports. Linux and macOS paths go unchecked, even /abs and ../x.
TEST(ValidateManifest, HeaderRules) {
    std::string const packs = R"(,"packs":{}})";
    auto head = [&](std::string const& schema, std::string const& product, std::string const& version) {
        return R"({"schema":)" + schema + R"(,"product":")" + product + R"(","version":")" + version + "\"";
    };
    expect_cases({
        {"minimal", head("1", "zelvo-battle", "1.0") + packs, nullptr, ""},
        {"schema 2", head("2", "zelvo-battle", "1.0") + packs, "manifest-invalid",
         "unsupported manifest (schema 2, product zelvo-battle)"},
        {"product case", head("1", "Zelvo-Battle", "1.0") + packs, "manifest-invalid",
         "unsupported manifest (schema 1, product Zelvo-Battle)"},
        {"schema before version", head("0", "x", "") + packs, "manifest-invalid", "unsupported manifest (schema 0, product x)"},
        {"version of 64", head("1", "zelvo-battle", std::string(64, '9')) + packs, nullptr, ""},
        {"version of 65", head("1", "zelvo-battle", std::string(65, '9')) + packs, "manifest-invalid", "bad version"},
        {"empty version", head("1", "zelvo-battle", "") + packs, "manifest-invalid", "bad version"},
        {"plus in version", head("1", "zelvo-battle", "1.0+7") + packs, "manifest-invalid", "bad version"},
        {"version before executable",
         head("1", "zelvo-battle", "1 0") + R"(,"executable":{"windows":"../g.exe"})" + packs, "manifest-invalid",
         "bad version"},
        {"unsafe executable", head("1", "zelvo-battle", "1.0") + R"(,"executable":{"windows":"bin/../game.exe"})" + packs,
         "manifest-invalid", "unsafe executable path: bin/../game.exe"},
        {"other systems unchecked",
         head("1", "zelvo-battle", "1.0") + R"(,"executable":{"windows":null,"linux":"/abs","macos":"../x"})" + packs,
         nullptr, ""},
    });
}

// Packs are checked whether or not anything requests them. File rules come before the search for
// cycles, so the row with both a cycle and the path /x reports the path.
TEST(ValidateManifest, PackRules) {
    std::string const h = R"({"schema":1,"product":"zelvo-battle","version":"1.0","packs":)";
    // A cycle is named by the pack where the walk closes, and packs are taken in name order, not
    // text order: when b and a require each other, a is named. With a leading to b, and b and c
    // requiring each other, the loop closes at b, so a is not blamed.
    expect_cases({
        {"upper-case name", h + R"({"Core":{}}})", "manifest-invalid", "bad pack name: Core"},
        {"name of 33", h + R"({")" + std::string(33, 'a') + R"(":{}}})", "manifest-invalid",
         "bad pack name: " + std::string(33, 'a')},
        {"name of 32 with digits and dash", h + R"({")" + std::string(30, 'a') + R"(-1":{}}})", nullptr, ""},
        {"requires itself", h + R"({"core":{"requires":["core"]}}})", "manifest-invalid",
         "pack core requires unknown or itself: core"},
        {"requires unknown", h + R"({"core":{"requires":["base","nope"]},"base":{}}})", "manifest-invalid",
         "pack core requires unknown or itself: nope"},
        {"same requirement twice", h + R"({"core":{"requires":["base","base"]},"base":{}}})", nullptr, ""},
        {"cycle named at the first pack", h + R"({"b":{"requires":["a"]},"a":{"requires":["b"]}}})",
         "manifest-invalid", "pack requirement cycle at a"},
        {"longer cycle below a good pack",
         h + R"({"a":{"requires":["b"]},"b":{"requires":["c"]},"c":{"requires":["b"]}}})", "manifest-invalid",
         "pack requirement cycle at b"},
        {"bad pack not requested still fails", h + R"({"core":{},"zz":{"requires":["x"]}}})", "manifest-invalid",
         "pack zz requires unknown or itself: x"},
        {"file rules before cycles",
         h + R"({"a":{"requires":["b"]},"b":{"requires":["a"],"files":[{"path":"/x","size":0,"sha256":")" + kShaA +
             R"(","url":"x"}]}}})",
         "manifest-invalid", "unsafe file path: /x"},
    });
}

// A file needs exactly one source. An empty parts list next to a url counts as giving both, while
// alone it counts as giving none; a null url counts as absent. An address that does not parse is
// manifest-invalid, whereas one the policy turns down is url-refused.
TEST(ValidateManifest, FileRules) {
    // Sizes 4 and 5 add up to 9, which the null-url row declares and the row with size 10 misses
    // by one.
    std::string const part4 = R"({"url":"p1","size":4,"sha256":")" + kShaB + R"("})";
    std::string const part5 = R"({"url":"p2","size":5,"sha256":")" + kShaC + R"("})";
    auto parts_file = [&](std::string const& parts, std::uint64_t size, std::string const& sha = kShaA) {
        return R"({"path":"f.pak","size":)" + std::to_string(size) + R"(,"sha256":")" + sha + R"(","parts":[)" + parts +
               "]}";
    };
    // The overflow row is built so that wrapping would hide it: 18446744073709551615 + 4 wraps to
    // 3 in 64 bits, exactly the size the file declares. Only a check on the addition itself
    // refuses it. A single part must also repeat the file's hash, while several parts have their
    // own.
    expect_cases({
        {"relative url", with_file(url_file("bin/g.exe", "g.exe")), nullptr, ""},
        {"unsafe path", with_file(url_file("a//b", "g")), "manifest-invalid", "unsafe file path: a//b"},
        {"upper-case sha256", with_file(url_file("g", "g", 4, std::string(64, 'A'))), "manifest-invalid",
         "bad sha256 for g"},
        {"short sha256", with_file(url_file("g", "g", 4, "abc")), "manifest-invalid", "bad sha256 for g"},
        {"both url and parts",
         with_file(R"({"path":"g","size":4,"sha256":")" + kShaA + R"(","url":"g","parts":[)" + part4 + "]}"),
         "manifest-invalid", "g: give either url or parts"},
        {"url with empty parts", with_file(R"({"path":"g","size":4,"sha256":")" + kShaA + R"(","url":"g","parts":[]})"),
         "manifest-invalid", "g: give either url or parts"},
        {"neither", with_file(R"({"path":"g","size":4,"sha256":")" + kShaA + R"("})"), "manifest-invalid",
         "g: give either url or parts"},
        {"empty parts only", with_file(R"({"path":"g","size":4,"sha256":")" + kShaA + R"(","parts":[]})"),
         "manifest-invalid", "g: give either url or parts"},
        {"url null and parts", with_file(R"({"path":"f.pak","size":9,"sha256":")" + kShaA + R"(","url":null,"parts":[)" +
                                         part4 + "," + part5 + "]}"),
         nullptr, ""},
        {"bad part sha256", with_file(parts_file(R"({"url":"p1","size":4,"sha256":"x"})", 4)), "manifest-invalid",
         "bad sha256 in a part of f.pak"},
        {"unparsable url", with_file(url_file("g", "https://dl.zelvo.test:99999/downloads/g")), "manifest-invalid",
         "bad url https://dl.zelvo.test:99999/downloads/g: invalid port number"},
        {"fragment", with_file(url_file("g", "g#frag")), "url-refused",
         "an address may not carry credentials or a fragment"},
        {"user information", with_file(url_file("g", "https://u:p@dl.zelvo.test/downloads/g")), "url-refused",
         "an address may not carry credentials or a fragment"},
        {"plain http", with_file(url_file("g", "http://dl.zelvo.test/downloads/g")), "url-refused",
         "only plain https addresses are allowed: http://dl.zelvo.test/downloads/g"},
        {"outside downloads", with_file(url_file("g", "/other/g")), "url-refused", "path not allowed: /other/g"},
        {"size overflow",
         with_file(parts_file(R"({"url":"p1","size":18446744073709551615,"sha256":")" + kShaB + R"("},)" + part4, 3)),
         "manifest-invalid", "size overflow"},
        {"parts short of the size", with_file(parts_file(part4 + "," + part5, 10)), "manifest-invalid",
         "f.pak: parts add up to 9 bytes, the file says 10"},
        {"single part disagrees", with_file(parts_file(part4, 4)), "manifest-invalid",
         "f.pak: single part and file disagree on sha256"},
        {"single part agrees", with_file(parts_file(R"({"url":"p1","size":4,"sha256":")" + kShaA + R"("})", 4)), nullptr,
         ""},
    });
}

// The limit applies to the sum: 100,000 + 100,000 files is exactly kMaxManifestFiles and passes,
// while one more fails although neither pack is over the limit alone.
TEST(ValidateManifest, CountsFilesOverAllPacks) {
    auto manifest_with = [](std::size_t in_a, std::size_t in_b) {
        Manifest m{1, kProduct, "1", {}, {}};
        FileEntry f{"g", 0, kShaA, "g", std::nullopt, false};
        m.packs["a"].files.assign(in_a, f);
        m.packs["b"].files.assign(in_b, f);
        return m;
    };
    EXPECT_TRUE(validate_manifest(manifest_with(100'000, 100'000), manifest_url(), download_policy()).has_value());
    auto r = validate_manifest(manifest_with(100'000, 100'001), manifest_url(), download_policy());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), (Error{"manifest-invalid", "too many files"}));
}

// Planning turns both forms of a file into the same kind of list: a url becomes one part carrying
// the file's own size and hash, and a parts list keeps its order.
TEST(PlanFile, ResolvesAddressesAgainstTheManifest) {
    // FileEntry and PartEntry put the size before the hash, PlannedPart puts it after. The
    // positional initialisers here and below depend on that order.
    FileEntry by_url{"g.pak", 4, kShaA, "game.pak.001", std::nullopt, false};
    auto one = plan_file(by_url, manifest_url(), download_policy());
    ASSERT_TRUE(one.has_value()) << one.error().message;
    EXPECT_EQ(*one, (std::vector<PlannedPart>{{"https://dl.zelvo.test/downloads/battle/game.pak.001", kShaA, 4}}));

    // The base folder is /downloads/battle/, so ../common/p1 lands in /downloads/common/ with its
    // query kept. The second address is already absolute, but its host comes out in lower case.
    FileEntry by_parts{"f", 9, kShaA, std::nullopt,
                       std::vector<PartEntry>{{"../common/p1?v=2", 4, kShaB}, {"https://CDN.zelvo.test/downloads/p2", 5, kShaC}},
                       false};
    auto two = plan_file(by_parts, manifest_url(), download_policy());
    ASSERT_TRUE(two.has_value()) << two.error().message;
    EXPECT_EQ(*two, (std::vector<PlannedPart>{{"https://dl.zelvo.test/downloads/common/p1?v=2", kShaB, 4},
                                              {"https://cdn.zelvo.test/downloads/p2", kShaC, 5}}));
}

// resolve_packs runs here on records that were not validated, so it has to report cycles and
// unknown packs itself, but only those reachable from the requested pack: full resolves although
// x, y and ghost in the same manifest are broken.
TEST(ResolvePacks, DepthFirstEachOnceRequestedLast) {
    Manifest m{1, kProduct, "1", {}, {}};
    m.packs["base"] = {};
    m.packs["hd"].requires_ = {"base"};
    m.packs["full"].requires_ = {"base", "hd"};
    m.packs["x"].requires_ = {"y"};
    m.packs["y"].requires_ = {"x"};
    m.packs["ghost"].requires_ = {"missing"};
    struct Case {
        char const* pack;
        std::vector<std::string> order;
        Error error;
    } const cases[] = {
        {"full", {"base", "hd", "full"}, {}},
        {"hd", {"base", "hd"}, {}},
        {"base", {"base"}, {}},
        {"nope", {}, {"pack-unknown", "no such pack: nope"}},
        {"ghost", {}, {"pack-unknown", "no such pack: missing"}},
        {"y", {}, {"manifest-invalid", "pack requirement cycle at y"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.pack);
        auto r = resolve_packs(m, c.pack);
        if (c.error.code.empty()) {
            ASSERT_TRUE(r.has_value()) << r.error().message;
            EXPECT_EQ(*r, c.order);
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error(), c.error);
        }
    }
}

// The chain runs from p0 through p1 up to p200000, so the last pack must come out first and p0
// last.
TEST(ResolvePacks, LongChainNeedsNoDeepStack) {
    // Each pack requires the next; a recursive resolver would overflow here.
    Manifest m{1, kProduct, "1", {}, {}};
    std::size_t const n = 200'000;
    for (std::size_t i = 0; i < n; ++i)
        m.packs["p" + std::to_string(i)].requires_ = {"p" + std::to_string(i + 1)};
    m.packs["p" + std::to_string(n)] = {};
    auto r = resolve_packs(m, "p0");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->size(), n + 1);
    EXPECT_EQ(r->front(), "p" + std::to_string(n));
    EXPECT_EQ(r->back(), "p0");
    // Validation searches the same chain for cycles, so it must cope with the depth too. The packs
    // hold no files, so kMaxManifestFiles does not matter.
    EXPECT_TRUE(validate_manifest(m, manifest_url(), download_policy()).has_value());
}

}  // namespace
}  // namespace zelvo::game
