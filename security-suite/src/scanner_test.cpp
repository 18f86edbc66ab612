// The tree walk apart from the commands.
#include <gtest/gtest.h>

#include <stop_token>

#include "security-suite/src/scanner.h"
#include "security-suite/src/signature.h"
#include "tests/kit/kit.h"

namespace zelvo::security_suite {
namespace {

using test::TempDir;
using test::write_file;

// The first scan shows that the tree holds two files to count, so the later zero can only come
// from the stop. The order matters: a stop request cannot be taken back.
TEST(ScanTree, AStopRequestEndsTheWalk) {
    TempDir dir;
    write_file(dir / "a" / "one", test_signature());
    write_file(dir / "b" / "two", test_signature());
    std::stop_source stop;
    ScanTally whole;
    scan_tree(dir.path(), whole, stop.get_token());
    EXPECT_EQ(whole.scanned, 2u);
    stop.request_stop();
    ScanTally stopped;
    scan_tree(dir.path(), stopped, stop.get_token());
    EXPECT_EQ(stopped.scanned, 0u);
    EXPECT_TRUE(stopped.hits.empty());
    // The file does hold the signature; nothing is found because the stop is checked before the
    // first read.
    EXPECT_EQ(detect_test_signature(dir / "a" / "one", stop.get_token()), std::nullopt);
}

}  // namespace
}  // namespace zelvo::security_suite
