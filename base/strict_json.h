// Strict JSON reading into plain records, with the error texts of a typed
// reader: "missing field `k`", "duplicate field `k`", "invalid type: ...,
// expected ..." and, for values read from text, " at line L column C".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace zelvo::strict_json {

// Line 0 when the value was not read from text.
using Position = TextPosition;

struct Member;

// A parsed JSON value that keeps every object member in document order,
// repeated keys included, so that readers decide what a repeat means.
//
// Kept small, since a page decides how many there are: a scalar's text of up
// to 8 bytes stands inline, longer text and a container's contents on the heap.
class Value {
public:
    enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

    Value() noexcept = default;
    Value(Value const& other);
    Value(Value&& other) noexcept;
    Value& operator=(Value const& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    static Value make_null(Position end);
    static Value make_bool(bool b, Position end);
    // kind is Number (the literal as written) or String (the decoded text).
    static Value make_scalar(Kind kind, std::string_view text, Position end);
    static Value make_array(std::vector<Value> items, Position start, Position end);
    static Value make_object(std::vector<Member> members, Position start, Position end);

    Kind kind() const { return kind_; }
    bool is_null() const { return kind_ == Kind::Null; }
    bool boolean() const { return boolean_; }
    // A string's decoded value, or a number's literal as written; else empty.
    std::string_view text() const;
    std::span<Value const> items() const;     // an array's elements; else empty
    std::span<Member const> members() const;  // an object's members; else empty
    Position start() const;  // an array's or object's opening bracket; a scalar's end
    Position end() const { return end_; }  // where the value's last character stands
    // The first member named `key`, or nullptr.
    Value const* find(std::string_view key) const;

private:
    struct Array;
    struct Object;
    static constexpr std::size_t kInline = 8;
    void release() noexcept;

    union Payload {
        char inline_text[kInline];
        char* heap_text;
        Array* array;
        Object* object;
    } payload_{};
    std::uint32_t size_ = 0;  // the text's length
    Kind kind_ = Kind::Null;
    bool boolean_ = false;
    Position end_;
};

struct Member {
    std::string key;
    Value value;
    Position key_end;  // the key's closing quote, when read from text
};

// Nesting deeper than this is refused, so hostile input cannot exhaust the stack.
inline constexpr std::size_t kMaxDepth = 128;

// Refuses text whose arrays and objects nest deeper than `max_depth`, without
// building anything: the guard to run before any reader that recurses. String
// contents are skipped; the text need not be valid JSON.
Result<void> check_nesting(std::string_view text, std::size_t max_depth);

// Parses exactly one JSON value; only white space may follow it. Errors have
// code "json" and end with " at line L column C". Text over 4 GiB is refused.
Result<Value> parse(std::string_view text);

// Typed readers. Their errors have code "json" and messages without a position
// ("invalid type: string \"x\", expected u32"); `at` adds the value's position
// when it has one.
Result<bool> read_bool(Value const& v);
Result<std::uint8_t> read_u8(Value const& v);
Result<std::uint16_t> read_u16(Value const& v);
Result<std::uint32_t> read_u32(Value const& v);
Result<std::uint64_t> read_u64(Value const& v);
Result<std::int64_t> read_i64(Value const& v);
Result<double> read_f64(Value const& v);
Result<float> read_f32(Value const& v);  // any number, narrowed
Result<std::string> read_string(Value const& v);
// Its errors carry no position, not even an element's; use read_array with
// read_string where the element's position matters.
Result<std::vector<std::string>> read_string_list(Value const& v);

// What a type error calls the value: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe(Value const& v);

// Appends " at line L column C" and keeps `where` in the error, unless `where`
// is unknown (line 0) or the error already has a position, so nested errors
// keep their own.
Error at(Error error, Position where);
// The same at the place a reader reports for `v`: the opening bracket of an
// array or object, the last character of anything else.
Error at(Error error, Value const& v);

// One field of a record: its key, whether it must be present, and the reader
// that stores its value.
struct Field {
    std::string_view key;
    bool required;
    std::function<Result<void>(Value const&)> read;
};

// Reads `v` into `out` with the reader of out's type; for std::optional<U>,
// null gives none and anything else is read as U.
Result<void> read_into(Value const& v, bool& out);
Result<void> read_into(Value const& v, std::uint8_t& out);
Result<void> read_into(Value const& v, std::uint16_t& out);
Result<void> read_into(Value const& v, std::uint32_t& out);
Result<void> read_into(Value const& v, std::uint64_t& out);
Result<void> read_into(Value const& v, std::int64_t& out);
Result<void> read_into(Value const& v, double& out);
Result<void> read_into(Value const& v, float& out);
Result<void> read_into(Value const& v, std::string& out);
Result<void> read_into(Value const& v, std::vector<std::string>& out);
template <class U>
Result<void> read_into(Value const& v, std::optional<U>& out) {
    if (v.is_null()) {
        out.reset();
        return {};
    }
    U value{};
    if (auto r = read_into(v, value); !r)
        return r;
    out = std::move(value);
    return {};
}

// Fields that store into `out` with read_into; an absent optional field
// leaves `out` as it was.
template <class T>
Field required_field(std::string_view key, T& out) {
    return Field{key, true, [&out](Value const& v) { return read_into(v, out); }};
}
template <class T>
Field optional_field(std::string_view key, T& out) {
    return Field{key, false, [&out](Value const& v) { return read_into(v, out); }};
}

// Reads an object into a record named `record` ("Manifest" gives "struct
// Manifest" in type errors). Members are visited in document order; unknown
// keys are skipped; a listed key given twice fails "duplicate field `k`"; a
// required field that never came fails "missing field `k`". Every error carries
// the position of the value at fault.
Result<void> read_record(Value const& v, std::string_view record, std::span<Field const> fields);

enum class RecordForm {
    Object,            // only an object is accepted
    ObjectOrSequence,  // an array is also accepted, its elements taken as the fields in order
};
// In the sequence form, elements beyond the last required field may be left
// out; more elements than fields fail "invalid length N, expected ...".
Result<void> read_record(Value const& v, std::string_view record, std::span<Field const> fields,
                         RecordForm form);

// Reads an array, calling `read_item` for each element in order.
Result<void> read_array(Value const& v, std::function<Result<void>(Value const&)> const& read_item);

// Reads an object as a map from key to value; a repeated key replaces the
// earlier value. Keys are visited in document order.
Result<void> read_map(Value const& v,
                      std::function<Result<void>(std::string const& key, Value const&)> const& read_entry);

// Fields of a list or of named entries, each element read into a fresh T by
// `read` (a callable taking the element and a T&); the container is replaced
// whole, and a key given twice keeps the later value.
template <class T>
struct ReadInto {
    Result<void> operator()(Value const& v, T& out) const { return read_into(v, out); }
};
template <class T, class Read = ReadInto<T>>
Field list_field(std::string_view key, bool required, std::vector<T>& out, Read read = {}) {
    return Field{key, required, [&out, read](Value const& v) {
                     out.clear();
                     return read_array(v, [&](Value const& item) { return read(item, out.emplace_back()); });
                 }};
}
template <class T, class Read>
Field map_field(std::string_view key, bool required, std::map<std::string, T>& out, Read read) {
    return Field{key, required, [&out, read](Value const& v) {
                     out.clear();
                     return read_map(v, [&](std::string const& name, Value const& item) -> Result<void> {
                         T value{};
                         if (auto r = read(item, value); !r)
                             return r;
                         out[name] = std::move(value);
                         return {};
                     });
                 }};
}

}  // namespace zelvo::strict_json
