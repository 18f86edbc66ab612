// "installed.json": which version, packs and files are installed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zelvo::game {

inline constexpr char const kRecordName[] = "installed.json";
inline constexpr char const kRecordTempName[] = "installed.json.tmp";

struct RecFile {
    std::uint64_t size = 0;
    std::string sha256;

    bool operator==(RecFile const&) const = default;
};

struct Record {
    std::uint32_t schema = 1;
    std::string product = "zelvo-battle";
    std::string version;
    std::optional<std::string> executable;
    std::vector<std::string> packs;
    std::map<std::string, RecFile> files;  // by manifest path
    std::uint64_t installed_at = 0;        // Unix seconds of the last write

    bool operator==(Record const&) const = default;
};

// The record's JSON form as written: two-space indent, fields in order.
std::string record_json(Record const& record);

// Nothing for anything but a whole, well-typed record of schema 1 and our
// product.
std::optional<Record> parse_record(std::string_view text);

// Never fails: every problem means no record.
std::optional<Record> read_record(std::filesystem::path const& game_folder);

// Writes "installed.json.tmp", flushes it to the device, then renames it over
// "installed.json"; errors are file errors "write record" or "place record".
Result<void> write_record(std::filesystem::path const& game_folder, Record const& record);

}  // namespace zelvo::game
