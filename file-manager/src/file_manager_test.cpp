#include "file-manager/src/file_manager.h"

#include <gtest/gtest.h>

namespace zelvo::file_manager {
namespace {

TEST(Base64, StandardAlphabetWithPadding) {
    struct {
        std::string_view in, out;
    } const cases[] = {
        {"", ""},         {"f", "Zg=="},       {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(base64(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace zelvo::file_manager
