/*
 * Gives the same input to the base64 decoder and to the installer name check. The decoder sees it
 * twice: as it stands, where it may be refused, and encoded by the local encoder, where it must
 * decode back to the input. Names that pass are checked for length and characters, then checked
 * again.
 */
#include <string>

#include "base/upload.h"
#include "tests/fuzz/fuzz_check.h"

using namespace zelvo;

namespace {

std::string encode_base64(std::string_view bytes) {
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        // Takes 24 bits six at a time from the top: "Man" is 0x4D616E, giving 19, 22, 5, 46, so
        // "TWFu".
        for (int shift = 18; shift >= 0; shift -= 6)
            out += kAlphabet[(n >> shift) & 63];
    }
    // One or two bytes left over are padded: "M" gives "TQ==" and "Ma" gives "TWE=".
    if (std::size_t rest = bytes.size() - i) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool installer_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto const text = fuzz_text(data, size);
    if (auto bytes = upload::decode_base64_lenient(text)) {
        auto again = upload::decode_base64_lenient(encode_base64(*bytes));
        FUZZ_CHECK(again.has_value());
        // Compares bytes, not text, so input spelled otherwise than the encoder would still
        // passes.
        FUZZ_CHECK(*again == *bytes);
    }
    // The raw bytes, encoded, always decode back.
    auto decoded = upload::decode_base64_lenient(encode_base64(text));
    FUZZ_CHECK(decoded.has_value() && *decoded == text);

    if (auto name = upload::check_installer_name(text)) {
        FUZZ_CHECK(!name->empty() && name->size() <= 128);
        for (char c : *name)
            FUZZ_CHECK(installer_char(c));
        FUZZ_CHECK(name->front() != '.' && name->back() != '.');
        // An accepted name must pass again unchanged.
        auto again = upload::check_installer_name(*name);
        FUZZ_CHECK(again.has_value() && *again == *name);
    }
    return 0;
}
