#include "base/file_text.h"

#include <gtest/gtest.h>

#include "tests/kit/kit.h"

namespace zelvo {
namespace {

TEST(ReadFileText, EveryByteOrNothing) {
    test::TempDir dir;
    // Bytes a text-mode read would change or stop at.
    std::string const bytes("a\r\nb\0c\x1a" "d", 8);
    test::write_file(dir / "f", bytes);
    EXPECT_EQ(read_file_text(dir / "f"), bytes);
    test::write_file(dir / "empty", "");
    EXPECT_EQ(read_file_text(dir / "empty"), "");
    EXPECT_EQ(read_file_text(dir / "missing"), std::nullopt);
}

}  // namespace
}  // namespace zelvo
