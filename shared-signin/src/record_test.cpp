/*
 * Fixes the record's rules, its exact written form, the texts that the parser accepts or refuses,
 * and the outcomes of the store operations. The rule and parser tests are tables in which an added
 * row is an added case. The store tests run against an in-memory store, which lets them plant raw
 * text, make reads fail and look at the entry afterwards without going through the code under
 * test.
 */
#include "shared-signin/src/record.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/memory_credential_store.h"

namespace zelvo::signin {
namespace {

constexpr char kToken[] = "abcdefghijklmnop";  // 16 bytes, the shortest allowed

TEST(SharedRecordRules, UserIdAndTokenAlphabets) {
    // Each length limit is tested on both sides: 64 and 65 bytes for the id, 15 against the 16 of
    // kToken, and 4096 and 4097 for the token. The plus sign is refused in an id but allowed in a
    // token, so the two alphabets must stay separate.
    struct Case { char const* name; std::string user, token; bool valid; } const cases[] = {
        {"plain", "user_1-A", kToken, true},
        {"64-byte id", std::string(64, 'a'), kToken, true},
        {"65-byte id", std::string(65, 'a'), kToken, false},
        {"empty id", "", kToken, false},
        {"space in id", "ana b", kToken, false},
        {"plus in id", "ana+b", kToken, false},
        {"15-byte token", "ana", std::string(15, 'a'), false},
        {"4096-byte token", "ana", std::string(4096, 'a'), true},
        {"4097-byte token", "ana", std::string(4097, 'a'), false},
        {"token punctuation", "ana", "abc+def/ghi=jkl-._~", true},
        {"token space", "ana", "abcdefgh ijklmnop", false},
        {"token non-ASCII", "ana", "abcdefghijklmno\xc3\xa9", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shared_record_new(c.user, c.token).has_value(), c.valid);
    }
    // The character check alone accepts an empty text; it is the length rule in
    // valid_refresh_token that refuses it.
    EXPECT_FALSE(has_bad_token_char(""));
}

TEST(SharedRecordJson, WrittenCompactInMemberOrderAndReadsBack) {
    // The negative time makes the read-back go through the signed-integer path as well.
    SharedRecord r{1, "ana", kToken, -42};
    auto text = shared_record_to_json(r);
    EXPECT_EQ(text, R"({"v":1,"user_id":"ana","refresh_token":"abcdefghijklmnop","updated_at":-42})");
    // 53 bytes are fixed text, counting the one-digit version; the rest are the id (3), the token
    // (16) and "-42" (3).
    EXPECT_EQ(text.size(), 53 + 3 + 16 + 3);
    EXPECT_EQ(parse_shared_record(text), r);
}

TEST(SharedRecordJson, AcceptedAndRefusedForms) {
    using namespace std::string_view_literals;
    std::string others;  // a record that repeats one of many keys must still be refused
    // With this many names, comparing each new one with all earlier ones would take about five
    // billion comparisons, so a slow duplicate check shows up as a very slow test.
    for (int k = 0; k < 100'000; ++k)
        others += "\"k" + std::to_string(k) + "\":0,";
    std::string const many = "{" + others + R"("v":1,"user_id":"ana","refresh_token":"abcdefghijklmnop"})";
    // Repeats the last of the generated names at the very end, so the repeat is found only after
    // every other name has been stored.
    std::string const repeat_last = "{" + others + R"("v":1,"user_id":"ana","refresh_token":"abcdefghijklmnop","k99999":1})";
    // The expected time doubles as the verdict: nullopt means that the text must be refused, and 0
    // is what an accepted record without a time gets. The rows with a NUL need the sv suffix,
    // because a plain literal converted to a string_view would end at that byte. The views of many
    // and repeat_last rely on those strings outliving the table.
    struct Case { char const* name; std::string_view text; std::optional<std::int64_t> updated_at; } const cases[] = {
        {"object", R"({"v":1,"user_id":"ana","refresh_token":"abcdefghijklmnop","updated_at":7})", 7},
        {"any order, white space", R"( { "refresh_token":"abcdefghijklmnop", "v":1, "user_id":"ana" } )", 0},
        {"extra members of any type",
         R"({"x":{"v":2,"v":3},"v":1,"y":[1,{}],"user_id":"ana","refresh_token":"abcdefghijklmnop"})", 0},
        {"escaped string", R"({"v":1,"user_id":"an\u0061","refresh_token":"abcdefghijklmnop"})", 0},
        {"negative time", R"({"v":1,"user_id":"ana","refresh_token":"abcdefghijklmnop","updated_at":-5})", -5},
        {"array of three", R"([1,"ana","abcdefghijklmnop"])", 0},
        {"array of four", R"([1,"ana","abcdefghijklmnop",9])", 9},
        {"duplicate member", R"({"v":1,"v":1,"user_id":"ana","refresh_token":"abcdefghijklmnop"})", std::nullopt},
        {"100,000 other members", many, 0},
        {"one of 100,000 repeated at the end", repeat_last, std::nullopt},
        {"missing token", R"({"v":1,"user_id":"ana"})", std::nullopt},
        {"v 2", R"({"v":2,"user_id":"ana","refresh_token":"abcdefghijklmnop"})", std::nullopt},
        {"v 1.0", R"({"v":1.0,"user_id":"ana","refresh_token":"abcdefghijklmnop"})", std::nullopt},
        {"v string", R"({"v":"1","user_id":"ana","refresh_token":"abcdefghijklmnop"})", std::nullopt},
        {"v 256", R"({"v":256,"user_id":"ana","refresh_token":"abcdefghijklmnop"})", std::nullopt},
        {"time fraction", R"({"v":1,"user_id":"ana","refresh_token":"abcdefghijklmnop","updated_at":1.5})",
         std::nullopt},
        {"time exponent", R"({"v":1,"user_id":"ana","refresh_token":"abcdefghijklmnop","updated_at":1e3})",
         std::nullopt},
        {"time null", R"({"v":1,"user_id":"ana","refresh_token":"abcdefghijklmnop","updated_at":null})",
         std::nullopt},
        {"time beyond i64", R"([1,"ana","abcdefghijklmnop",9223372036854775808])", std::nullopt},
        {"array of two", R"([1,"ana"])", std::nullopt},
        {"array of five", R"([1,"ana","abcdefghijklmnop",0,0])", std::nullopt},
        {"nested user id", R"([1,["ana"],"abcdefghijklmnop"])", std::nullopt},
        {"trailing text", R"([1,"ana","abcdefghijklmnop"] x)", std::nullopt},
        {"NUL and junk after it", "[1,\"ana\",\"abcdefghijklmnop\"]\0junk"sv, std::nullopt},
        {"NUL alone after it", "[1,\"ana\",\"abcdefghijklmnop\"]\0"sv, std::nullopt},
        {"NUL inside a string", "[1,\"ana\",\"abcdefghijklmnop\0\"]"sv, std::nullopt},
        {"bare string", R"("ana")", std::nullopt},
        {"not JSON", "{v:1}", std::nullopt},
        {"short token", R"([1,"ana","abcdefghijklmno"])", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = parse_shared_record(c.text);
        // An ASSERT, because the block below dereferences both optionals on the strength of this
        // match. The first mismatch therefore ends the test and later rows do not run.
        ASSERT_EQ(r.has_value(), c.updated_at.has_value());
        if (r) {
            EXPECT_EQ(r->user_id, "ana");
            EXPECT_EQ(r->updated_at, *c.updated_at);
        }
    }
}

TEST(SharedRecordStore, LengthLimitOfTheCredentialBlob) {
    platform::MemoryCredentialStore store;
    auto ids = vault_ids();
    auto small = shared_record_new(std::string(64, 'u'), std::string(1100, 't'));
    ASSERT_TRUE(small);
    // Replaces the current time with a fixed 13-digit one, so that the length checked below does
    // not depend on the clock.
    small->updated_at = 1'700'000'000'000;
    auto text = shared_record_to_json(*small);
    // 53 fixed bytes + 64 for the id + 1100 for the token + 13 for the time. All of it is ASCII,
    // so this is also 1230 UTF-16 units, 50 under the limit.
    ASSERT_EQ(text.size(), 1230u);
    ASSERT_TRUE(store_shared_record(store, ids, text));

    // 1300 bytes are fine for the token rule, which allows 4096, but the token alone already
    // exceeds the store's 1280 units. The refusal must therefore come from store_shared_record.
    auto big = shared_record_new("u", std::string(1300, 't'));
    ASSERT_TRUE(big);
    EXPECT_FALSE(store_shared_record(store, ids, shared_record_to_json(*big)));
    EXPECT_EQ(store.get(ids.service, ids.user), text);  // the entry keeps its former content
}

TEST(SharedRecordStore, ReadOutcomes) {
    platform::MemoryCredentialStore store;
    auto ids = vault_ids();
    EXPECT_EQ(ids.user, "shared");
    // The service name comes from the build settings, so only its ending is fixed here.
    EXPECT_TRUE(ids.service.ends_with(".desktop.signin"));

    auto none = read_shared_record(store, ids);
    // The result has two layers: the outer one says whether the store could be read, the inner one
    // whether it held a valid record. An empty store is a successful read with nothing in it.
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    store.put(ids.service, ids.user, "garbage");
    auto bad = read_shared_record(store, ids);
    ASSERT_TRUE(bad);
    // Unreadable text gives the same answer as no entry at all, not an error.
    EXPECT_FALSE(*bad);
    EXPECT_EQ(store.get(ids.service, ids.user), "garbage");  // a read never changes the entry

    store.put(ids.service, ids.user, R"([1,"ana","abcdefghijklmnop"])");
    auto good = read_shared_record(store, ids);
    // Both layers must be present before the record is reached through them on the next line.
    ASSERT_TRUE(good && *good);
    EXPECT_EQ((*good)->user_id, "ana");

    store.fail_reads(true);
    // Here the outer layer fails although a valid record is still stored, so a store failure is
    // not mistaken for being signed out.
    EXPECT_FALSE(read_shared_record(store, ids));

    // Deleting goes straight to the store's remove without reading first, so it succeeds even
    // while reads are set to fail.
    EXPECT_TRUE(delete_shared_record(store, ids));
    EXPECT_TRUE(delete_shared_record(store, ids));  // nothing there: still success
}

}  // namespace
}  // namespace zelvo::signin
