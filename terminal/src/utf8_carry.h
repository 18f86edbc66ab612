// Output of a terminal arrives in reads that may cut a character in two; the
// carry-over keeps the cut-off start of one character for the next read, so
// every piece handed on decodes whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelvo::terminal {

// How many bytes of `bytes` can be decoded now: all of them, less a trailing
// incomplete but so far valid multi-byte sequence (at most 3 bytes). Invalid
// bytes earlier on do not change what is held back.
std::size_t utf8_ready_length(std::string_view bytes);

class Utf8Carry {
public:
    // Appends a read and answers the decoded text of what is complete
    // (invalid sequences become U+FFFD); may be empty.
    std::string push(std::string_view read);
    std::size_t held() const { return carry_.size(); }

private:
    std::string carry_;
};

}  // namespace zelvo::terminal
