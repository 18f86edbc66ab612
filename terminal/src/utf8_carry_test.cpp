#include "terminal/src/utf8_carry.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zelvo::terminal {
namespace {

std::string const kFffd = "\xEF\xBF\xBD";

TEST(Utf8ReadyLength, HoldsBackOnlyAValidCutOffStart) {
    struct Case {
        char const* name;
        std::string bytes;
        std::size_t ready;
    } const cases[] = {
        {"empty", "", 0},
        {"ascii", "abc", 3},
        {"whole euro sign", "a\xE2\x82\xAC", 4},
        {"two-byte lead alone", "a\xC3", 1},
        {"three-byte lead alone", "a\xE2", 1},
        {"three-byte, two of three", "a\xE2\x82", 1},
        {"four-byte, three of four", "\xF0\x9F\x98", 0},
        {"four-byte whole", "\xF0\x9F\x98\x80", 4},
        // An invalid byte earlier on does not make a cut character invalid.
        {"invalid byte, then a cut start", "\xFF" "a\xE2\x82", 2},
        {"lone continuation, then a cut start", "\x80\xC3", 1},
        // Starts that no later byte can complete are emitted now.
        {"overlong lead", "a\xC0", 2},
        {"E0 with a low second byte", "a\xE0\x80", 3},
        {"surrogate start", "a\xED\xA0", 3},
        {"past U+10FFFF", "a\xF4\x90", 3},
        {"F5 is never a lead", "a\xF5", 2},
        {"continuation bytes only", "a\x80\x80\x80", 4},
        {"cut start after a complete one", "\xC3\xA9\xE2", 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8_ready_length(c.bytes), c.ready);
    }
}

TEST(Utf8Carry, ACharacterCutAcrossReadsArrivesWhole) {
    struct Case {
        char const* name;
        std::vector<std::string> reads;
        std::vector<std::string> emitted;
    } const cases[] = {
        {"cut after the lead", {"price \xE2", "\x82\xAC!"}, {"price ", "\xE2\x82\xAC!"}},
        {"cut one byte at a time", {"\xF0", "\x9F", "\x98", "\x80"}, {"", "", "", "\xF0\x9F\x98\x80"}},
        {"invalid byte before the cut", {"\xFF\xE2\x82", "\xAC"}, {kFffd, "\xE2\x82\xAC"}},
        {"a broken start stays broken", {"\xE2\x82", "x"}, {"", kFffd + "x"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Utf8Carry carry;
        std::vector<std::string> got;
        for (auto const& r : c.reads)
            got.push_back(carry.push(r));
        EXPECT_EQ(got, c.emitted);
        EXPECT_LE(carry.held(), 3u);
    }
}

}  // namespace
}  // namespace zelvo::terminal
