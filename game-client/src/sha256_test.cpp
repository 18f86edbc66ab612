#include "game-client/src/sha256.h"

#include <string>

#include <gtest/gtest.h>


namespace zelvo::game {
namespace {

using Engine = Sha256::Engine;

// Bytes that differ from block to block, so a block taken twice or skipped shows.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 64) & 0xff);
    return bytes;
}

// OpenSSL's digest of the bytes: what the other engine must agree with.
std::string reference(std::string const& bytes) {
    Sha256 sha(Engine::OpenSsl);
    sha.update(bytes);
    return sha.hex();
}

void feed(Sha256& sha, std::string const& bytes, std::size_t chunk) {
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
        sha.update(std::string_view(bytes).substr(at, chunk));
}

TEST(Sha256, KnownDigestsOnEitherEngine) {
    for (auto engine : {Engine::Fastest, Engine::OpenSsl}) {
        Sha256 empty(engine), abc(engine);
        abc.update(std::string_view("abc"));
        EXPECT_EQ(empty.hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        EXPECT_EQ(abc.hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    }
}

// Lengths around the padding's edges (55/56 bytes leave room for the length
// or not) and chunks that start and end inside blocks.
TEST(Sha256, AgreesWithOpenSslForEveryLengthAndChunking) {
    for (std::size_t size : {1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 70000u}) {
        auto const bytes = pattern(size);
        auto const want = reference(bytes);
        for (std::size_t chunk : {1u, 7u, 63u, 64u, 100u, 70000u}) {
            SCOPED_TRACE(std::to_string(size) + " bytes in chunks of " + std::to_string(chunk));
            Sha256 sha;
            feed(sha, bytes, chunk);
            EXPECT_EQ(sha.hex(), want);
        }
    }
}

TEST(Sha256, ACopyTakenInsideABlockGoesOnAlone) {
    auto const bytes = pattern(300);
    for (auto engine : {Engine::Fastest, Engine::OpenSsl}) {
        Sha256 sha(engine);
        sha.update(std::string_view(bytes).substr(0, 100));
        Sha256 twin = sha.copy();
        sha.update(std::string_view(bytes).substr(100));
        twin.update(std::string_view("x"));
        EXPECT_EQ(sha.hex(), reference(bytes));
        EXPECT_EQ(twin.hex(), reference(bytes.substr(0, 100) + "x"));
    }
}

// A part's digest and its file's digest fed together: the file's digest has
// seen earlier parts, at a place in a block that matches the part's or not.
TEST(Sha256, UpdateBothGivesEachItsOwnDigest) {
    auto const earlier = pattern(64 * 3 + 40);
    auto const part = pattern(5000).substr(17);
    struct Case {
        char const* name;
        std::size_t before;  // bytes of `earlier` the file digest has seen
        Engine file_engine;
        std::size_t chunk;
    } const cases[] = {
        {"first part", 0, Engine::Fastest, 4096},
        {"at a block's start", 128, Engine::Fastest, 1000},
        {"inside a block", 100, Engine::Fastest, 1000},
        {"small chunks inside blocks", 0, Engine::Fastest, 37},
        {"one hasher on OpenSSL", 128, Engine::OpenSsl, 1000},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t parts = 1; parts <= 2; ++parts) {
            Sha256 file(c.file_engine);
            file.update(std::string_view(earlier).substr(0, c.before));
            std::string file_bytes = earlier.substr(0, c.before);
            for (std::size_t n = 0; n < parts; ++n) {
                Sha256 part_sha;
                for (std::size_t at = 0; at < part.size(); at += c.chunk)
                    update_both(part_sha, file, std::string_view(part).substr(at, c.chunk));
                EXPECT_EQ(part_sha.hex(), reference(part));
                file_bytes += part;
            }
            EXPECT_EQ(file.hex(), reference(file_bytes));
        }
    }
}

}  // namespace
}  // namespace zelvo::game
