// The signature put together at run time is the published test file.
#include <gtest/gtest.h>

#include "game-client/src/sha256.h"
#include "security-suite/src/signature.h"

namespace zelvo::security_suite {
namespace {

TEST(Signature, IsThePublishedTestFile) {
    ASSERT_EQ(test_signature().size(), 68u);
    game::Sha256 digest;
    digest.update(test_signature());
    EXPECT_EQ(digest.hex(), "275a021bbfb6489e54d471899f7db9d1663fc695ec2fe2a2c4538aabf651fd0f");
}

}  // namespace
}  // namespace zelvo::security_suite
