// The scanner's one signature: the anti-virus test file's 68 bytes, anywhere
// in a file. Kept scrambled in the program, so no file of ours carries it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

namespace zelvo::security_suite {

inline constexpr char kThreatName[] = "EICAR-Test-File";
inline constexpr std::size_t kScanChunk = std::size_t{1} << 20;

// The signature, put together at run time.
std::string const& test_signature();

// Reads into the span and answers how many bytes came (0 at the end), or
// none on a read error.
using ReadSome = std::function<std::optional<std::size_t>(std::span<char>)>;

// Reads with `read` to the end in chunks of `chunk` bytes, each searched together
// with the last bytes of the one before, so a match across a boundary counts.
// A read error, or a stop request, ends the search with what was seen so far.
bool stream_holds_signature(ReadSome const& read, std::size_t chunk = kScanChunk, std::stop_token stop = {});

// The threat name, or none for clean. Only a regular file (links followed) is
// read; anything else, and anything that cannot be opened, is clean. The open
// does not block, so a FIFO never holds up a scan. The OS side's (linux/, windows/).
std::optional<std::string> detect_test_signature(std::filesystem::path const& path, std::stop_token stop = {});

}  // namespace zelvo::security_suite
