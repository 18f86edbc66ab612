// What the engine says about itself, and the password rule, apart from any run.
#include "remote-desktop/src/engine.h"

#include <gtest/gtest.h>

namespace zelvo::remote {
namespace {

TEST(EngineInfo, ReadsTheFirstJsonLine) {
    struct Case {
        char const* name;
        std::string output;
        char const* want;
    } const cases[] = {
        {"json after other lines", "engine 2.1\r\nstarting\r\n{\"service\":true,\"id\":\"123 456\",\"v\":2}\r\n{\"x\":1}",
         R"({"id":"123 456","installed":true,"service":true,"v":2})"},
        {"service false drops the id", R"({"service":false,"id":"123"})",
         R"({"id":null,"installed":true,"service":false})"},
        {"service must be the value true", R"({"service":"true","id":"123"})",
         R"({"id":null,"installed":true,"service":"true"})"},
        {"no service key", R"({"id":"123"})", R"({"id":null,"installed":true})"},
        {"engine cannot say it is not installed", R"({"installed":false,"service":true,"id":7})",
         R"({"id":7,"installed":true,"service":true})"},
        {"indented line", "  \t{\"service\":true,\"id\":1}", R"({"id":1,"installed":true,"service":true})"},
        {"no json line", "ready\nid 123", R"({"id":null,"installed":true})"},
        {"empty output", "", R"({"id":null,"installed":true})"},
        {"broken json", "{\"service\":true,", R"({"id":null,"installed":true})"},
        {"text after the closing brace", R"({"service":true,"id":1} trailing)", R"({"id":null,"installed":true})"},
        {"broken first json line hides a later good one", "{oops\n{\"service\":true,\"id\":1}",
         R"({"id":null,"installed":true})"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(engine_info(c.output).dump(), c.want);
    }
}

TEST(Password, LengthInCharactersSizeInBytesNoQuotesNoControls) {
    struct Case {
        char const* name;
        std::string password;
        bool ok;
    } const cases[] = {
        {"8 Persian letters (16 bytes)", "رمزعبورس", true},
        {"7 Persian letters (14 bytes)", "رمزعبور", false},
        {"7 ASCII", "abcdefg", false},
        {"8 ASCII", "abcdefgh", true},
        {"spaces count", "a b c d ", true},
        {"128 bytes", std::string(128, 'x'), true},
        {"129 bytes", std::string(129, 'x'), false},
        {"64 Persian letters are 128 bytes", [] { std::string s; for (int i = 0; i < 64; ++i) s += "س"; return s; }(), true},
        {"apostrophe", "it's a secret", false},
        {"double quote", "say \"hello\"", false},
        {"NUL would cut the argument", std::string("abcdefgh\0--other", 16), false},
        {"line feed", "abcdefgh\nx", false},
        {"tab", "abcd\tefgh", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(acceptable_password(c.password), c.ok);
    }
}

}  // namespace
}  // namespace zelvo::remote
