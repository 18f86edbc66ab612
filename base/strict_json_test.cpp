/*
 * Pins the exact messages, positions and conversions of the JSON reader by running small documents
 * through it. Text goes through parse to a Value, a typed reader or read_record turns that into
 * plain data, and the message is compared whole, so a changed word or column fails a row. Where a
 * record is read, an array of Field captures a local record by reference, and the record is handed
 * back only once read_record has succeeded. The tests share no state and can run in any order.
 */
#include "base/strict_json.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>

namespace zelvo::strict_json {
namespace {

// Folds success and failure into one string so that a table row needs a single comparison. Text
// accepted by mistake gives "parsed", which matches none of the listed errors, and the error is
// never read from a successful result.
std::string parse_error(std::string_view text) {
    auto v = parse(text);
    return v ? std::string("parsed") : v.error().message;
}

// Both members are plain pointers, so rows must be literals or other storage that outlives the
// call, and a text cannot contain a NUL byte.
struct Refusal {
    char const* text;
    char const* want;
};

// Each text is refused by `read` with exactly its message.
template <typename Read>
void expect_refusals(Read const& read, std::initializer_list<Refusal> cases) {
    for (auto const& c : cases) {
        // The assertions below stand on the same lines for every row, so the trace is what tells
        // which text failed.
        SCOPED_TRACE(c.text);
        auto r = read(c.text);
        // A text that is accepted ends this helper only: the remaining rows are skipped, while the
        // calling test goes on. The check must come first because error() is read next.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.want);
    }
}

TEST(StrictJsonParse, RefusesMalformedTextWithPosition) {
    struct Case {
        // The text is a std::string because some rows are built at run time. The deepest has 129
        // opening brackets, one more than kMaxDepth, and is refused at the 129th; the longest
        // number is a sign, a 1 and 400 zeros, refused at its last byte, column 402.
        std::string text, want;
    } const cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"x", "expected value at line 1 column 1"},
        {"{\n\"a\": 1\n ", "EOF while parsing an object at line 3 column 1"},
        {"{\"a\": 1,\n", "EOF while parsing a value at line 2 column 0"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"[1] x", "trailing characters at line 1 column 5"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"\"a\\x\"", "invalid escape at line 1 column 4"},
        {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\udc00\"", "lone trailing surrogate in hex escape at line 1 column 7"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 4"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"trux", "expected ident at line 1 column 4"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-a", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.e5", "invalid number at line 1 column 3"},
        {"1e+", "EOF while parsing a value at line 1 column 3"},
        {"1e400", "number out of range at line 1 column 5"},
        {"-1" + std::string(400, '0'), "number out of range at line 1 column 402"},
        {"[" + std::string(128, '[') + "]", "recursion limit exceeded at line 1 column 129"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        // A row whose text is accepted compares "parsed" with the message and fails here, so no
        // separate success check is needed.
        EXPECT_EQ(parse_error(c.text), c.want);
    }
}

// These rows sit just inside the limits that the refused ones cross. 128 nested lists are exactly
// kMaxDepth, and 1e-400 is too small for a double yet accepted, unlike 1e400, which is too large.
TEST(StrictJsonParse, AcceptsWellFormedEdges) {
    for (std::string text : {std::string(" \t\r\n null \n"), std::string("1e-400"), std::string("-0"),
                             std::string(128, '[') + std::string(128, ']'), std::string("\"\xf0\x9f\x98\x80\"")}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_error(text), "parsed");
    }
}

TEST(StrictJsonValue, CopiesAndMovesKeepTextOnBothSidesOfTheInlineLength) {
    // The lengths straddle the 8 bytes that a Value keeps inline: 8 is the last inline size and 9
    // the first on the heap, for strings and for number literals alike. The empty string and the
    // 300-byte one cover the far ends.
    struct { std::string text, number; } const kCases[] = {
        {"", "0"}, {"12345678", "12345678"}, {"123456789", "123456789"}, {std::string(300, 'x'), "-1.25e-300"},
    };
    for (auto const& [text, number] : kCases) {
        SCOPED_TRACE(text.size());
        // The two scalars are wrapped in an array so that copying the document has to copy a heap
        // container as well as the text inside its elements.
        auto doc = parse("[\"" + text + "\"," + number + "]");
        ASSERT_TRUE(doc) << doc.error().message;
        Value copy = *doc;
        Value assigned;
        assigned = copy;
        // An assignment that released its old contents before copying would have nothing left to
        // copy here.
        assigned = assigned;  // a self-assignment keeps it
        // The move hands over the array, so the source has to let go of it; otherwise both
        // destructors would release the same memory.
        Value moved = std::move(copy);
        EXPECT_TRUE(copy.is_null());  // NOLINT: the moved-from value is left null
        // Three separate owners are checked after the copies and the move, so contents shared or
        // cut short by any of those steps would show here.
        for (Value const* v : {&*doc, &assigned, &moved}) {
            // Stops the test before the indexing below can run past a shorter array.
            ASSERT_EQ(v->items().size(), 2u);
            EXPECT_EQ(v->items()[0].text(), text);
            EXPECT_EQ(v->items()[0].kind(), Value::Kind::String);
            EXPECT_EQ(v->items()[1].text(), number);
        }
        // The target already holds an array with its own text, which the assignment has to release
        // and replace with a fresh copy.
        moved = *doc;  // assigning over a value that owns text
        EXPECT_EQ(moved.items()[0].text(), text);
    }
}

TEST(StrictJsonParse, KeepsMembersInOrderWithRepeatsAndPositions) {
    auto v = parse("{\n  \"a\": [1, 2],\n  \"b\": \"\\u00e9\\ud83d\\ude00\\n\",\n  \"a\": 1.50\n}");
    ASSERT_TRUE(v) << v.error().message;
    ASSERT_EQ(v->members().size(), 3u);
    EXPECT_EQ(v->members()[0].key, "a");
    EXPECT_EQ(v->members()[1].key, "b");
    EXPECT_EQ(v->members()[2].key, "a");
    auto const& list = v->members()[0].value;
    EXPECT_EQ(list.start().line, 2u);
    EXPECT_EQ(list.start().column, 8u);
    EXPECT_EQ(list.end().line, 2u);
    EXPECT_EQ(list.end().column, 13u);
    EXPECT_EQ(list.items()[1].end().column, 12u);
    EXPECT_EQ(v->members()[1].value.text(), "\xc3\xa9\xf0\x9f\x98\x80\n");
    EXPECT_EQ(v->members()[2].value.text(), "1.50");  // the literal as written
    EXPECT_EQ(v->end().line, 5u);
    EXPECT_EQ(v->end().column, 1u);
    // Comparing addresses proves that the first "a" is found and not the repeat at the end, which
    // a comparison of contents would show less directly.
    EXPECT_EQ(v->find("a"), &v->members()[0].value);
    EXPECT_EQ(v->find("c"), nullptr);
}

// Taking the reader as a template argument gives every instantiation the same signature, so one
// table can hold plain function pointers to readers with different result types.
template <auto Reader>
std::string run(Value const& v) {
    auto r = Reader(v);
    if (!r)
        return "error: " + r.error().message;
    // Dereferencing the named result yields an lvalue, so decltype gives a reference type;
    // comparing with plain std::string would never match.
    if constexpr (std::is_same_v<decltype(*r), std::string&>)
        return *r;
    else if constexpr (std::is_same_v<decltype(*r), std::vector<std::string>&>) {
        std::string joined;
        // Each element is followed by its own separator, so a list holding one empty string gives
        // ";" and stays distinct from an empty list.
        for (auto const& s : *r)
            joined += s + ";";
        return joined;
    } else {
        std::ostringstream out;
        // The unary plus promotes a std::uint8_t to int. Without it the stream would write 255 as
        // a single character instead of digits; a bool comes out as 0 or 1.
        out << +*r;
        return out.str();
    }
}

// Two kinds of mismatch are told apart. A whole number that fits 64 bits but not the target is an
// "invalid value", as 300 is for u8 and 9223372036854775808 for i64. A literal with a fraction or
// exponent, one beyond 64 bits, and -0 count as floating point and are an "invalid type", even
// when the value is whole: 1e2 is reported as `100.0`.
TEST(StrictJsonReaders, ConvertOrDescribeTheMismatch) {
    struct Case {
        char const* text;
        std::string (*read)(Value const&);
        std::string want;
    } const cases[] = {
        {"\"x\"", run<read_u32>, "error: invalid type: string \"x\", expected u32"},
        {"\"a\\\"b\"", run<read_u32>, "error: invalid type: string \"a\\\"b\", expected u32"},
        {"null", run<read_bool>, "error: invalid type: null, expected a boolean"},
        {"true", run<read_bool>, "1"},
        {"true", run<read_string>, "error: invalid type: boolean `true`, expected a string"},
        {"1.5", run<read_u64>, "error: invalid type: floating point `1.5`, expected u64"},
        {"1.0", run<read_u64>, "error: invalid type: floating point `1.0`, expected u64"},
        {"1e2", run<read_u64>, "error: invalid type: floating point `100.0`, expected u64"},
        {"-1", run<read_u64>, "error: invalid value: integer `-1`, expected u64"},
        {"300", run<read_u8>, "error: invalid value: integer `300`, expected u8"},
        {"255", run<read_u8>, "255"},
        {"65536", run<read_u16>, "error: invalid value: integer `65536`, expected u16"},
        {"4294967295", run<read_u32>, "4294967295"},
        {"4294967296", run<read_u32>, "error: invalid value: integer `4294967296`, expected u32"},
        {"18446744073709551615", run<read_u64>, "18446744073709551615"},
        {"18446744073709551616", run<read_u64>,
         "error: invalid type: floating point `18446744073709552000.0`, expected u64"},
        {"-9223372036854775808", run<read_i64>, "-9223372036854775808"},
        {"-5", run<read_i64>, "-5"},
        {"9223372036854775808", run<read_i64>, "error: invalid value: integer `9223372036854775808`, expected i64"},
        {"-0", run<read_i64>, "error: invalid type: floating point `-0.0`, expected i64"},
        {"[1]", run<read_u32>, "error: invalid type: sequence, expected u32"},
        {"-2", run<read_f64>, "-2"},
        {"2.5e1", run<read_f64>, "25"},
        {"7", run<read_f32>, "7"},
        {"\"7\"", run<read_f32>, "error: invalid type: string \"7\", expected f32"},
        {"1e-7", run<read_u8>, "error: invalid type: floating point `0.0000001`, expected u8"},
        {"-12.25", run<read_u8>, "error: invalid type: floating point `-12.25`, expected u8"},
        {"1e20", run<read_u8>, "error: invalid type: floating point `100000000000000000000.0`, expected u8"},
        {"5", run<read_string>, "error: invalid type: integer `5`, expected a string"},
        {"{}", run<read_string_list>, "error: invalid type: map, expected a sequence"},
        {"[\"a\", \"b\"]", run<read_string_list>, "a;b;"},
        {"[\"a\", 5]", run<read_string_list>, "error: invalid type: integer `5`, expected a string"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = parse(c.text);
        // These rows test the readers and not the parser, so each text has to parse before its
        // value is used.
        ASSERT_TRUE(v) << v.error().message;
        EXPECT_EQ(c.read(*v), c.want);
    }
}

// A small manifest-like family of records.
struct Pack {
    std::uint64_t size = 0;
    // The key is optional in read_pack, so this default is what a pack without it keeps.
    bool planned = false;
};
struct Doc {
    std::uint32_t schema = 0;
    std::string product;
    std::map<std::string, Pack> packs;
};

// Writes the field readers out by hand, where required_field and optional_field would do the same,
// so that read_record is exercised with custom callables. They capture the pack by reference, so
// the array must not outlive this call.
Result<void> read_pack(Value const& v, Pack& p) {
    Field const fields[] = {
        {"size", true, [&](Value const& x) -> Result<void> {
             auto r = read_u64(x);
             // The error is wrapped anew because the reader's Result holds a number while the
             // callback returns Result<void>. It goes out without a position, which read_record
             // adds from the value it passed in.
             if (!r) return fail(r.error());
             p.size = *r;
             return {};
         }},
        {"planned", false, [&](Value const& x) -> Result<void> {
             auto r = read_bool(x);
             if (!r) return fail(r.error());
             p.planned = *r;
             return {};
         }},
    };
    return read_record(v, "Pack", fields);
}

// Runs the whole path from text to record. A parse error is passed on as it is, with the position
// parse gave it, and a half-filled record is dropped when a field fails.
Result<Doc> read_doc(std::string_view text) {
    auto v = parse(text);
    if (!v)
        return fail(v.error());
    Doc d;
    Field const fields[] = {
        {"schema", true, [&](Value const& x) -> Result<void> {
             auto r = read_u32(x);
             if (!r) return fail(r.error());
             d.schema = *r;
             return {};
         }},
        {"product", true, [&](Value const& x) -> Result<void> {
             auto r = read_string(x);
             if (!r) return fail(r.error());
             d.product = *r;
             return {};
         }},
        {"packs", true, [&](Value const& x) -> Result<void> {
             return read_map(x, [&](std::string const& name, Value const& pv) -> Result<void> {
                 // A fresh pack for every entry keeps a repeated name from inheriting fields: with
                 // a shared one, a later pack without "planned" would keep the flag of the one
                 // before.
                 Pack p;
                 if (auto r = read_pack(pv, p); !r) return r;
                 // Stored only after the pack has been read in full, and by overwriting, so the
                 // last pack of a name wins.
                 d.packs[name] = p;
                 return {};
             });
         }},
    };
    if (auto r = read_record(*v, "Manifest", fields); !r)
        return fail(r.error());
    return d;
}

// The fault reported is the first one met in the text, not the first in the field list: in the
// nested type error row "schema" is wrong too, but "packs" comes earlier. A missing field can be
// known only at the end, so it points to the closing brace. A duplicate points to the closing
// quote of the second key, which is byte 22 in that row.
TEST(StrictJsonRecord, ReportsTheFirstFaultInDocumentOrder) {
    struct Case {
        char const* name;
        char const* text;
        char const* want;
    } const cases[] = {
        {"not an object", "[1, 2]", "invalid type: sequence, expected struct Manifest at line 1 column 1"},
        {"string", "\"m\"", "invalid type: string \"m\", expected struct Manifest at line 1 column 3"},
        {"missing at closing brace", "{\"schema\": 1,\n \"packs\": {}\n}", "missing field `product` at line 3 column 1"},
        {"duplicate at its key", "{\"schema\": 1, \"schema\": 1}", "duplicate field `schema` at line 1 column 22"},
        {"type error at the value", "{\"schema\": \"1\"}", "invalid type: string \"1\", expected u32 at line 1 column 14"},
        {"range error", "{\"schema\": -1}", "invalid value: integer `-1`, expected u32 at line 1 column 13"},
        {"nested type error keeps its position",
         "{\"packs\": {\"a\": {\"size\": 1, \"planned\": null}}, \"schema\": \"x\"}",
         "invalid type: null, expected a boolean at line 1 column 43"},
        {"nested missing field at the pack's brace", "{\"schema\": 1, \"product\": \"p\", \"packs\": {\"a\": {}}}",
         "missing field `size` at line 1 column 47"},
        {"packs not a map", "{\"packs\": [], \"schema\": 1}", "invalid type: sequence, expected a map at line 1 column 11"},
        {"pack not an object", "{\"packs\": {\"a\": 3}}", "invalid type: integer `3`, expected struct Pack at line 1 column 17"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = read_doc(c.text);
        ASSERT_FALSE(d);
        // The code is separate from the message, so it needs its own check.
        EXPECT_EQ(d.error().code, "json");
        EXPECT_EQ(d.error().message, c.want);
    }
}

TEST(StrictJsonRecord, SkipsUnknownKeysAndLetsALaterPackReplaceAnEarlier) {
    // The inner "schema" sits inside an unknown key and must not be taken for the record's own,
    // which arrives later with a number. Key order differs from the field list on purpose of the
    // format: objects are matched by name.
    auto d = read_doc(R"({"extra": {"deep": [1, null, {"schema": "no"}]}, "packs": {"a": {"size": 1, "x": null},
        "b": {"size": 5}, "a": {"size": 2, "planned": true}}, "product": "p", "schema": 1, "more": -1.5})");
    ASSERT_TRUE(d) << d.error().message;
    EXPECT_EQ(d->schema, 1u);
    EXPECT_EQ(d->product, "p");
    // Three entries with one repeated name leave two packs. The count is checked before the
    // lookups, because operator[] would quietly add a default pack for an absent name.
    ASSERT_EQ(d->packs.size(), 2u);
    EXPECT_EQ(d->packs["a"].size, 2u);
    EXPECT_TRUE(d->packs["a"].planned);
    EXPECT_EQ(d->packs["b"].size, 5u);
}

TEST(StrictJsonRecord, SequenceFormTakesFieldsInOrder) {
    struct Rec {
        std::uint8_t v = 0;
        std::string user;
        std::int64_t updated_at = 0;
    };
    auto read = [](std::string_view text) -> Result<Rec> {
        auto v = parse(text);
        if (!v) return fail(v.error());
        Rec rec;
        // In the sequence form the order of this array is the format: element 0 goes to "v",
        // element 1 to "user", element 2 to "updated_at". Reordering the rows changes which
        // element each field takes.
        Field const fields[] = {
            {"v", true, [&](Value const& x) -> Result<void> {
                 auto r = read_u8(x);
                 if (!r) return fail(r.error());
                 rec.v = *r;
                 return {};
             }},
            {"user", true, [&](Value const& x) -> Result<void> {
                 auto r = read_string(x);
                 if (!r) return fail(r.error());
                 rec.user = *r;
                 return {};
             }},
            {"updated_at", false, [&](Value const& x) -> Result<void> {
                 auto r = read_i64(x);
                 if (!r) return fail(r.error());
                 rec.updated_at = *r;
                 return {};
             }},
        };
        if (auto r = read_record(*v, "Rec", fields, RecordForm::ObjectOrSequence); !r)
            return fail(r.error());
        return rec;
    };
    auto full = read("[1, \"u\", -7]");
    ASSERT_TRUE(full) << full.error().message;
    EXPECT_EQ(full->updated_at, -7);
    // Two elements are enough because the only field left out is the last one and is optional; it
    // keeps its default of 0.
    auto short_form = read("[1, \"u\"]");
    ASSERT_TRUE(short_form) << short_form.error().message;
    EXPECT_EQ(short_form->updated_at, 0);
    // The object form is still accepted by the same call, and there the keys may come in any
    // order.
    EXPECT_TRUE(read("{\"user\": \"u\", \"v\": 1}"));

    // A wrong length is reported at the closing bracket, and the expected count is the number of
    // all fields, 3, even though two elements suffice. A wrong element is reported at its own last
    // byte: 256 ends at column 4.
    expect_refusals(read, {
        {"[1]", "invalid length 1, expected struct Rec with 3 elements at line 1 column 3"},
        {"[1, \"u\", 2, 3]", "invalid length 4, expected struct Rec with 3 elements at line 1 column 14"},
        {"[256, \"u\"]", "invalid value: integer `256`, expected u8 at line 1 column 4"},
        {"[1, \"u\", 1.5]", "invalid type: floating point `1.5`, expected i64 at line 1 column 12"},
        {"null", "invalid type: null, expected struct Rec at line 1 column 4"},
    });
}

TEST(StrictJsonRecord, FieldHelpersStoreByType) {
    struct Entry {
        std::string path;
        std::uint64_t size = 0;
        // The starting text tells null from absent: null resets the optional to none, while a
        // missing key leaves "unset" in place.
        std::optional<std::string> url = "unset";
        bool exec = false;
        std::vector<std::string> tags;
    };
    auto read = [](std::string_view text) -> Result<Entry> {
        auto v = parse(text);
        if (!v) return fail(v.error());
        Entry e;
        Field const fields[] = {
            required_field("path", e.path), required_field("size", e.size), optional_field("url", e.url),
            optional_field("exec", e.exec), optional_field("tags", e.tags),
        };
        if (auto r = read_record(*v, "FileEntry", fields); !r) return fail(r.error());
        return e;
    };
    auto e = read(R"({"path": "a/b", "size": 3, "url": null, "tags": ["x"]})");
    ASSERT_TRUE(e) << e.error().message;
    EXPECT_EQ(e->path, "a/b");
    EXPECT_EQ(e->size, 3u);
    EXPECT_EQ(e->url, std::nullopt);
    EXPECT_FALSE(e->exec);
    EXPECT_EQ(e->tags, std::vector<std::string>{"x"});
    EXPECT_EQ(read(R"({"path": "p", "size": 1})")->url, "unset");

    // Optional means that the key may be absent, not that it may be null: "exec" is a plain bool,
    // so null is a type error there, while the same null is accepted for "url".
    expect_refusals(read, {
        {R"({"path": "p", "size": 1, "url": 5})", "invalid type: integer `5`, expected a string at line 1 column 33"},
        {R"({"path": "p", "size": 1, "exec": null})", "invalid type: null, expected a boolean at line 1 column 37"},
        {R"({"path": "p"})", "missing field `size` at line 1 column 13"},
    });
}

TEST(StrictJsonRecord, ListAndMapFieldsReplaceTheirContainer) {
    struct Sizes {
        // Both containers start with an entry that no document contains, so the checks can tell
        // replacing from adding.
        std::vector<std::string> names{"stale"};
        std::map<std::string, std::uint64_t> sizes{{"stale", 9}};
    };
    auto read = [](std::string_view text) -> Result<Sizes> {
        auto v = parse(text);
        if (!v) return fail(v.error());
        Sizes out;
        // list_field falls back to ReadInto for its elements, whereas map_field has no default
        // reader and must be given one.
        Field const fields[] = {
            list_field("names", true, out.names),
            map_field("sizes", false, out.sizes, ReadInto<std::uint64_t>{}),
        };
        if (auto r = read_record(*v, "Sizes", fields); !r) return fail(r.error());
        return out;
    };
    auto got = read(R"({"names": ["a", "b"], "sizes": {"x": 1, "y": 2, "x": 3}})");
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->names, (std::vector<std::string>{"a", "b"}));
    // The repeated "x" keeps its last value, 3, and "stale" is gone.
    EXPECT_EQ(got->sizes, (std::map<std::string, std::uint64_t>{{"x", 3}, {"y", 2}}));
    EXPECT_EQ(read(R"({"names": []})")->sizes.size(), 1u);  // absent: left as it was

    // An error inside a container keeps the element's position, while a container of the wrong
    // type is reported at its opening bracket.
    expect_refusals(read, {
        {"{\"names\": [\"a\",\n 7]}", "invalid type: integer `7`, expected a string at line 2 column 2"},
        {R"({"names": [], "sizes": {"x": -1}})", "invalid value: integer `-1`, expected u64 at line 1 column 31"},
        {R"({"names": {}})", "invalid type: map, expected a sequence at line 1 column 11"},
        {R"({"names": [], "sizes": []})", "invalid type: sequence, expected a map at line 1 column 24"},
    });
}

TEST(StrictJsonRecord, ArrayItemErrorsCarryTheItemsPosition) {
    auto v = parse("[\"a\",\n 7]");
    ASSERT_TRUE(v);
    // The callback returns the bare error of read_string; read_array adds the place of the
    // element, here the 7 on the second line.
    auto r = read_array(*v, [](Value const& x) -> Result<void> {
        auto s = read_string(x);
        if (!s) return fail(s.error());
        return {};
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "invalid type: integer `7`, expected a string at line 2 column 2");
}

TEST(StrictJsonRecord, PositionsAreKeptBesideTheMessage) {
    std::uint32_t n = 0;
    Field const number[] = {required_field("n", n)};
    // The outer reader uses the inner field array by reference, so that array has to be declared
    // first and stay alive through the read.
    Field const outer[] = {{"inner", true, [&](Value const& x) { return read_record(x, "Inner", number); }}};

    // The inner record's own position wins over the place of the outer field.
    auto nested = parse("{\"inner\":\n  {\"n\": true}}");
    ASSERT_TRUE(nested);
    auto r = read_record(*nested, "Outer", outer);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "invalid type: boolean `true`, expected u32 at line 2 column 12");
    EXPECT_EQ(r.error().position, (Position{2, 12}));

    // A value whose text reads like a position still gets its own.
    auto lookalike = parse(R"({"n": "x at line 1 column 2"})");
    ASSERT_TRUE(lookalike);
    r = read_record(*lookalike, "Args", number);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              "invalid type: string \"x at line 1 column 2\", expected u32 at line 1 column 28");
    EXPECT_EQ(r.error().position, (Position{1, 28}));

    // Values not read from text give errors without a position.
    std::vector<Member> members;
    members.push_back(Member{"n", Value::make_scalar(Value::Kind::String, "x", {}), {}});
    auto built = Value::make_object(std::move(members), {}, {});
    r = read_record(built, "Args", number);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "invalid type: string \"x\", expected u32");
    EXPECT_FALSE(r.error().position);
    // A default-constructed Value is null and has no position either, so the type error of the
    // record itself also ends without one.
    EXPECT_EQ(read_record(Value{}, "Args", number).error().message, "invalid type: null, expected struct Args");
}

}  // namespace
}  // namespace zelvo::strict_json
