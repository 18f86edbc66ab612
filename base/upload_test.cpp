#include "base/upload.h"

#include <gtest/gtest.h>

#include <random>

namespace zelvo::upload {
namespace {

std::string outcome(Result<std::string> const& r) { return r ? *r : "error: " + r.error().message; }

TEST(CheckInstallerName, CleansOrRefuses) {
    struct Case {
        std::string in, want;
    } const cases[] = {
        {"C:\\Users\\me\\Downloads\\Setup 1.2.EXE", "Setup1.2.EXE"},
        {"../../evil.exe", "evil.exe"},
        {".hidden.msi.", "hidden.msi"},
        {"app.AppImage", "app.AppImage"},
        {"tool_v2-x64.deb", "tool_v2-x64.deb"},
        {"50%off:setup.exe", "50offsetup.exe"},
        {"a.exe/", "error: bad installer name"},
        {"...", "error: bad installer name"},
        {"", "error: bad installer name"},
        {"\xd0\xbf\xd1\x80\xd0\xbe\xd0\xb3.exe", "error: unsupported installer kind"},
        {"setup.zip", "error: unsupported installer kind"},
        {"setup.exe.zip", "error: unsupported installer kind"},
        {std::string(124, 'a') + ".exe", std::string(124, 'a') + ".exe"},
        {std::string(125, 'a') + ".exe", "error: bad installer name"},
        {std::string(125, 'a') + " .exe", "error: bad installer name"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(outcome(check_installer_name(c.in)), c.want);
    }
}

TEST(DecodeBase64Lenient, ExampleChunks) {
    struct Case {
        std::string in, want;
    } const cases[] = {
        {"TWFu", "Man"},
        {"TWE", "Ma"},
        {"TQ", "M"},
        {"T", ""},
        {"TW\r\nFu", "Man"},
        {" \tTWFu\n", "Man"},
        {"TQ==garbage!", "M"},
        {"TWFuTWFu", "ManMan"},
        {"/+8=", "\xff\xef"},
        {"TW-u", "error: bad base64"},
        {"TW_u", "error: bad base64"},
        {"TWFu\v", "error: bad base64"},
        {"", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(outcome(decode_base64_lenient(c.in)), c.want);
    }
}

std::string encode_padded(std::string const& bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

TEST(DecodeBase64Lenient, RoundTripsRandomBytesWithWhiteSpaceAndChunks) {
    std::mt19937 rng(20261231);
    for (int round = 0; round < 300; ++round) {
        std::string bytes(rng() % 200, '\0');
        for (char& b : bytes)
            b = static_cast<char>(rng() & 0xFF);
        std::string const encoded = encode_padded(bytes);

        std::string spaced;
        for (char c : encoded) {
            while (rng() % 5 == 0)
                spaced += " \t\r\n"[rng() % 4];
            spaced += c;
        }
        auto whole = decode_base64_lenient(spaced);
        ASSERT_TRUE(whole);
        EXPECT_EQ(*whole, bytes);

        // Pages cut chunks at four-character boundaries; each decodes on its own.
        std::string joined;
        for (std::size_t at = 0; at < encoded.size();) {
            std::size_t len = 4 * (1 + rng() % 8);
            auto part = decode_base64_lenient(std::string_view(encoded).substr(at, len));
            ASSERT_TRUE(part);
            joined += *part;
            at += len;
        }
        EXPECT_EQ(joined, bytes);
    }
}

}  // namespace
}  // namespace zelvo::upload
