/*
 * Converts an install record to and from JSON text and keeps it in the game folder. Writing builds
 * the text, puts it in a temporary file and renames that over the final name, so the final name is
 * not itself opened for writing. Reading goes from file text through strict parsing to field
 * checks, and turns each failure into an empty optional, so a caller cannot tell a missing record
 * from a damaged one.
 */
#include "game-client/src/install_record.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "base/strict_json.h"
#include "game-client/src/game_error.h"
#include "game-client/src/manifest.h"
#include "game-client/src/platform.h"

namespace zelvo::game {
namespace sj = strict_json;
namespace {

using Value = sj::Value;

// Bytes from 0x20 up, other than the quote and backslash, pass through unchanged, so UTF-8 text
// keeps its bytes.
void write_string(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (char ch : s) {
        // Where char is signed, a UTF-8 byte such as 0xc3 is negative. It would pass the c < 0x20
        // test and index kHex out of range without this cast.
        auto const c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0x0f]);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

Result<void> read_rec_file(Value const& v, RecFile& file) {
    // The value may also be an array, [size, sha256], so the order of this table is part of the
    // accepted format.
    sj::Field const fields[] = {
        sj::required_field("size", file.size),
        sj::required_field("sha256", file.sha256),
    };
    return sj::read_record(v, "RecFile", fields, sj::RecordForm::ObjectOrSequence);
}

Result<void> read_record_value(Value const& v, Record& r) {
    // The array form is read by position too, with null in the fourth place when there is no
    // executable. Reordering these lines would change which arrays are accepted.
    sj::Field const fields[] = {
        sj::required_field("schema", r.schema),
        sj::required_field("product", r.product),
        sj::required_field("version", r.version),
        sj::optional_field("executable", r.executable),
        sj::list_field("packs", true, r.packs),
        sj::map_field("files", true, r.files, read_rec_file),  // a repeated path keeps the last value
        sj::required_field("installed_at", r.installed_at),
    };
    return sj::read_record(v, "Record", fields, sj::RecordForm::ObjectOrSequence);
}

}  // namespace

std::string record_json(Record const& r) {
    std::string out = "{\n";
    out += "  \"schema\": " + std::to_string(r.schema) + ",\n";
    out += "  \"product\": ";
    write_string(out, r.product);
    out += ",\n  \"version\": ";
    write_string(out, r.version);
    out += ",\n  \"executable\": ";
    // The key is written even without an executable. Reading accepts both null and a missing key.
    if (r.executable)
        write_string(out, *r.executable);
    else
        out += "null";
    out += ",\n  \"packs\": ";
    if (r.packs.empty()) {
        out += "[]";
    } else {
        out += "[\n";
        for (std::size_t i = 0; i < r.packs.size(); ++i) {
            out += "    ";
            write_string(out, r.packs[i]);
            out += i + 1 < r.packs.size() ? ",\n" : "\n";
        }
        out += "  ]";
    }
    out += ",\n  \"files\": ";
    if (r.files.empty()) {
        out += "{}";
    } else {
        out += "{\n";
        std::size_t i = 0;
        // The map iterates in ascending path order, so equal records give equal bytes whatever
        // order the files were added in.
        for (auto const& [path, file] : r.files) {
            out += "    ";
            write_string(out, path);
            out += ": {\n      \"size\": " + std::to_string(file.size) + ",\n      \"sha256\": ";
            write_string(out, file.sha256);
            out += "\n    }";
            // The increment comes first, so i is the number of entries written, and the last one
            // gets no comma.
            out += ++i < r.files.size() ? ",\n" : "\n";
        }
        out += "  }";
    }
    out += ",\n  \"installed_at\": " + std::to_string(r.installed_at) + "\n}";
    return out;
}

std::optional<Record> parse_record(std::string_view text) {
    auto value = sj::parse(text);
    if (!value)
        return std::nullopt;
    Record r;
    if (!read_record_value(*value, r))
        return std::nullopt;
    // The fields are well typed by now, but a different schema or product still means no record.
    if (r.schema != 1 || r.product != kProduct)
        return std::nullopt;
    return r;
}

std::optional<Record> read_record(std::filesystem::path const& game_folder) {
    std::ifstream in(game_folder / kRecordName, std::ios::binary);
    if (!in)
        return std::nullopt;
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return parse_record(text);
}

Result<void> write_record(std::filesystem::path const& game_folder, Record const& record) {
    auto const temp = game_folder / kRecordTempName;
    // The flush must come before the rename. In the other order, a power loss could leave the
    // final name on incomplete data. A failure here returns with the previous record untouched.
    if (auto ec = platform::write_durably(temp, record_json(record)))
        return fail(io_install_error("write record", ec));
    std::error_code ec;
    // Both names are in one folder, so the move stays within one file system. If it fails, the
    // temporary stays behind and the next write reuses its name.
    std::filesystem::rename(temp, game_folder / kRecordName, ec);
    if (ec)
        return fail(io_install_error("place record", ec));
    return {};
}

}  // namespace zelvo::game
