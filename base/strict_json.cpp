#include "base/strict_json.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

#include "base/text.h"

namespace zelvo::strict_json {
namespace {

constexpr char kCode[] = "json";

// libc++ 16 (the fuzz build's library) has no floating-point from_chars; there
// strtod in the C locale reads the same literals, the page's locale aside.
std::from_chars_result read_double(char const* first, char const* last, double& out) {
#if defined(__cpp_lib_to_chars) || !defined(_LIBCPP_VERSION)
    return std::from_chars(first, last, out);
#else
    static locale_t const c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    std::string const literal(first, last);
    char* end = nullptr;
    errno = 0;
    double d = strtod_l(literal.c_str(), &end, c_locale);
    std::from_chars_result result{first + (end - literal.c_str()), std::errc()};
    if (errno == ERANGE)
        result.ec = std::errc::result_out_of_range;
    else
        out = d;
    return result;
#endif
}

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Recursive descent over the bytes. Error positions follow the convention of
// the typed reader whose texts we use: the place of the last byte looked at.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    Result<Value> document() {
        Value v;
        if (auto r = value(v, 0); !r)
            return fail(r.error());
        skip_ws();
        if (i_ < s_.size())
            return fail(error_peek("trailing characters"));
        return v;
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;

    // The position after the first `n` bytes have been consumed. Callers ask
    // in nearly increasing order, so the walk resumes from the last answer.
    Position after(std::size_t n) const {
        n = std::min(n, s_.size());
        if (n < cached_n_) {
            cached_n_ = 0;
            cached_ = Position{1, 0};
        }
        for (; cached_n_ < n; ++cached_n_) {
            if (s_[cached_n_] == '\n') {
                ++cached_.line;
                cached_.column = 0;
            } else {
                ++cached_.column;
            }
        }
        return cached_;
    }
    mutable std::size_t cached_n_ = 0;
    mutable Position cached_{1, 0};

    Error error_at(std::string message, std::size_t consumed) const {
        return at(Error{kCode, std::move(message)}, after(consumed));
    }
    Error error_here(std::string message) const { return error_at(std::move(message), i_); }
    Error error_peek(std::string message) const { return error_at(std::move(message), i_ + 1); }
    Error error_eof(std::string message) const { return error_at(std::move(message), s_.size()); }

    bool eof() const { return i_ >= s_.size(); }
    void skip_ws() {
        while (i_ < s_.size() && is_ws(s_[i_]))
            ++i_;
    }

    Result<void> value(Value& v, std::size_t depth) {
        skip_ws();
        if (eof())
            return fail(error_eof("EOF while parsing a value"));
        Position const start = after(i_ + 1);
        switch (s_[i_]) {
        case 'n':
            if (auto r = ident("null"); !r)
                return r;
            v = Value::make_null(after(i_));
            return {};
        case 't':
        case 'f': {
            bool const b = s_[i_] == 't';
            if (auto r = ident(b ? "true" : "false"); !r)
                return r;
            v = Value::make_bool(b, after(i_));
            return {};
        }
        case '"': {
            std::string text;
            if (auto r = string(text); !r)
                return r;
            v = Value::make_scalar(Value::Kind::String, text, after(i_));
            return {};
        }
        case '[': {
            std::vector<Value> items;
            if (auto r = array(items, depth + 1); !r)
                return r;
            v = Value::make_array(std::move(items), start, after(i_));
            return {};
        }
        case '{': {
            std::vector<Member> members;
            if (auto r = object(members, depth + 1); !r)
                return r;
            v = Value::make_object(std::move(members), start, after(i_));
            return {};
        }
        default:
            break;
        }
        if (s_[i_] != '-' && !is_digit(s_[i_]))
            return fail(error_peek("expected value"));
        std::string literal;
        if (auto r = number(literal); !r)
            return r;
        v = Value::make_scalar(Value::Kind::Number, literal, after(i_));
        return {};
    }

    Result<void> ident(std::string_view word) {
        for (char c : word) {
            if (eof())
                return fail(error_eof("EOF while parsing a value"));
            if (s_[i_] != c)
                return fail(error_peek("expected ident"));
            ++i_;
        }
        return {};
    }

    Result<void> digits_after_mark() {
        if (eof())
            return fail(error_eof("EOF while parsing a value"));
        if (!is_digit(s_[i_]))
            return fail(error_peek("invalid number"));
        while (i_ < s_.size() && is_digit(s_[i_]))
            ++i_;
        return {};
    }

    Result<void> number(std::string& out) {
        std::size_t const begin = i_;
        if (s_[i_] == '-')
            ++i_;
        if (eof())
            return fail(error_eof("EOF while parsing a value"));
        if (s_[i_] == '0') {
            ++i_;
            if (i_ < s_.size() && is_digit(s_[i_]))
                return fail(error_peek("invalid number"));
        } else if (is_digit(s_[i_])) {
            while (i_ < s_.size() && is_digit(s_[i_]))
                ++i_;
        } else {
            return fail(error_peek("invalid number"));
        }
        bool fraction_or_exponent = false;
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            fraction_or_exponent = true;
            if (auto r = digits_after_mark(); !r)
                return r;
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            fraction_or_exponent = true;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-'))
                ++i_;
            if (auto r = digits_after_mark(); !r)
                return r;
        }
        out.assign(s_.substr(begin, i_ - begin));
        // Integers beyond 64 bits read as floats, so they overflow the same way.
        bool const long_integer = !fraction_or_exponent && out.size() > 19;
        if ((fraction_or_exponent || long_integer) && !finite_literal(out))
            return fail(error_here("number out of range"));
        return {};
    }

    // True unless the literal's magnitude overflows a double; underflow reads as 0.
    static bool finite_literal(std::string const& literal) {
        double d = 0;
        auto res = read_double(literal.data(), literal.data() + literal.size(), d);
        if (res.ec == std::errc())
            return true;
        // Out of range: estimate the decimal exponent of the first significant digit.
        long long int_digits = 0, leading_zero_fraction = 0, exponent = 0;
        bool in_fraction = false, significant = false;
        std::size_t k = literal[0] == '-' ? 1 : 0;
        for (; k < literal.size() && literal[k] != 'e' && literal[k] != 'E'; ++k) {
            char c = literal[k];
            if (c == '.') {
                in_fraction = true;
            } else if (!significant && c == '0') {
                if (in_fraction)
                    ++leading_zero_fraction;
            } else {
                significant = true;
                if (!in_fraction)
                    ++int_digits;
            }
        }
        if (!significant)
            return true;
        if (k < literal.size()) {
            bool negative = literal[k + 1] == '-';
            for (std::size_t e = k + 1; e < literal.size(); ++e)
                if (is_digit(literal[e]) && exponent < 1'000'000)
                    exponent = exponent * 10 + (literal[e] - '0');
            if (negative)
                exponent = -exponent;
        }
        long long magnitude = (int_digits > 0 ? int_digits - 1 : -(leading_zero_fraction + 1)) + exponent;
        return magnitude < 0;
    }

    static int hex_value(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    Result<char32_t> hex4() {
        char32_t u = 0;
        for (int k = 0; k < 4; ++k) {
            if (eof())
                return fail(error_eof("EOF while parsing a string"));
            int h = hex_value(s_[i_]);
            if (h < 0)
                return fail(error_peek("invalid escape"));
            u = u * 16 + static_cast<char32_t>(h);
            ++i_;
        }
        return u;
    }

    Result<void> escape(std::string& out) {
        ++i_;  // the backslash
        if (eof())
            return fail(error_eof("EOF while parsing a string"));
        char c = s_[i_++];
        switch (c) {
        case '"': out += '"'; return {};
        case '\\': out += '\\'; return {};
        case '/': out += '/'; return {};
        case 'b': out += '\b'; return {};
        case 'f': out += '\f'; return {};
        case 'n': out += '\n'; return {};
        case 'r': out += '\r'; return {};
        case 't': out += '\t'; return {};
        case 'u': break;
        default: return fail(error_here("invalid escape"));
        }
        auto first = hex4();
        if (!first)
            return fail(first.error());
        char32_t cp = *first;
        if (cp >= 0xDC00 && cp <= 0xDFFF)
            return fail(error_here("lone trailing surrogate in hex escape"));
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            for (char want : {'\\', 'u'}) {
                if (eof())
                    return fail(error_eof("EOF while parsing a string"));
                if (s_[i_] != want)
                    return fail(error_peek("lone leading surrogate in hex escape"));
                ++i_;
            }
            auto second = hex4();
            if (!second)
                return fail(second.error());
            if (*second < 0xDC00 || *second > 0xDFFF)
                return fail(error_here("lone leading surrogate in hex escape"));
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
        }
        text::append_utf8(out, cp);
        return {};
    }

    // Copies one UTF-8 sequence, refusing overlong forms, surrogates and
    // code points beyond U+10FFFF.
    Result<void> utf8(std::string& out) {
        auto b = static_cast<unsigned char>(s_[i_]);
        std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        if (len == 0 || b > 0xF4 || b == 0xC0 || b == 0xC1)
            return fail(error_peek("invalid unicode code point"));
        if (i_ + len > s_.size())
            return fail(error_eof("EOF while parsing a string"));
        char32_t cp = b & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) {
            auto c = static_cast<unsigned char>(s_[i_ + k]);
            if ((c & 0xC0) != 0x80)
                return fail(error_at("invalid unicode code point", i_ + k + 1));
            cp = (cp << 6) | (c & 0x3F);
        }
        bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return fail(error_at("invalid unicode code point", i_ + len));
        out.append(s_.substr(i_, len));
        i_ += len;
        return {};
    }

    Result<void> string(std::string& out) {
        ++i_;  // the opening quote
        for (;;) {
            if (eof())
                return fail(error_eof("EOF while parsing a string"));
            char c = s_[i_];
            if (c == '"') {
                ++i_;
                return {};
            }
            if (c == '\\') {
                if (auto r = escape(out); !r)
                    return r;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                return fail(error_peek("control character (\\u0000-\\u001F) found while parsing a string"));
            } else if (static_cast<unsigned char>(c) < 0x80) {
                out += c;
                ++i_;
            } else if (auto r = utf8(out); !r) {
                return r;
            }
        }
    }

    Result<void> enter(std::size_t depth) {
        ++i_;  // the opening bracket
        if (depth > kMaxDepth)
            return fail(error_here("recursion limit exceeded"));
        return {};
    }

    Result<void> array(std::vector<Value>& items, std::size_t depth) {
        if (auto r = enter(depth); !r)
            return r;
        skip_ws();
        if (eof())
            return fail(error_eof("EOF while parsing a list"));
        if (s_[i_] == ']') {
            ++i_;
            return {};
        }
        for (;;) {
            Value item;
            if (auto r = value(item, depth); !r)
                return r;
            items.push_back(std::move(item));
            skip_ws();
            if (eof())
                return fail(error_eof("EOF while parsing a list"));
            if (s_[i_] == ']') {
                ++i_;
                return {};
            }
            if (s_[i_] != ',')
                return fail(error_peek("expected `,` or `]`"));
            ++i_;
            skip_ws();
            if (!eof() && s_[i_] == ']')
                return fail(error_peek("trailing comma"));
        }
    }

    Result<void> object(std::vector<Member>& members, std::size_t depth) {
        if (auto r = enter(depth); !r)
            return r;
        skip_ws();
        if (eof())
            return fail(error_eof("EOF while parsing an object"));
        if (s_[i_] == '}') {
            ++i_;
            return {};
        }
        for (;;) {
            if (eof())
                return fail(error_eof("EOF while parsing a value"));
            if (s_[i_] != '"')
                return fail(error_peek("key must be a string"));
            std::string key;
            if (auto r = string(key); !r)
                return r;
            Position key_end = after(i_);
            skip_ws();
            if (eof())
                return fail(error_eof("EOF while parsing an object"));
            if (s_[i_] != ':')
                return fail(error_peek("expected `:`"));
            ++i_;
            Value item;
            if (auto r = value(item, depth); !r)
                return r;
            members.push_back(Member{std::move(key), std::move(item), key_end});
            skip_ws();
            if (eof())
                return fail(error_eof("EOF while parsing an object"));
            if (s_[i_] == '}') {
                ++i_;
                return {};
            }
            if (s_[i_] != ',')
                return fail(error_peek("expected `,` or `}`"));
            ++i_;
            skip_ws();
            if (!eof() && s_[i_] == '}')
                return fail(error_peek("trailing comma"));
        }
    }
};

// A number literal, sorted the way a typed reader sorts it: non-negative
// integers that fit u64, negative integers that fit i64, and floats.
struct Number {
    enum class Kind { Unsigned, Signed, Float } kind;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
};

Number classify(std::string_view literal) {
    Number n{Number::Kind::Float};
    char const* first = literal.data();
    char const* last = literal.data() + literal.size();
    bool integral = literal.find_first_of(".eE") == std::string_view::npos;
    if (integral) {
        bool negative = !literal.empty() && literal[0] == '-';
        std::uint64_t magnitude = 0;
        auto res = std::from_chars(first + (negative ? 1 : 0), last, magnitude);
        if (res.ec == std::errc() && res.ptr == last) {
            if (!negative) {
                n.kind = Number::Kind::Unsigned;
                n.u = magnitude;
                return n;
            }
            // "-0" is a float (negative zero), as is anything below i64's range.
            constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
            if (magnitude != 0 && magnitude <= kMinMagnitude) {
                n.kind = Number::Kind::Signed;
                n.i = magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                 : -static_cast<std::int64_t>(magnitude);
                return n;
            }
        }
    }
    auto res = read_double(first, last, n.f);
    if (res.ec != std::errc())
        n.f = literal.starts_with('-') ? -0.0 : 0.0;  // underflow: the parser refused overflow
    return n;
}

// Shortest round-trip digits written out without an exponent, always with a
// decimal point: 1e20 gives "100000000000000000000.0", 1.5 gives "1.5".
std::string format_float(double d) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    auto e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.')
            digits += c;
    int exponent = 0;
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    // The point stands after the first (exponent + 1) digits.
    long point = static_cast<long>(exponent) + 1;
    if (point <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

Error type_error(Value const& v, std::string_view expected) {
    return Error{kCode, "invalid type: " + describe(v) + ", expected " + std::string(expected)};
}

template <class T>
Result<T> read_unsigned(Value const& v, std::string_view name) {
    if (v.kind() != Value::Kind::Number)
        return fail(type_error(v, name));
    Number n = classify(v.text());
    switch (n.kind) {
    case Number::Kind::Unsigned:
        if (n.u > std::numeric_limits<T>::max())
            return fail(kCode, "invalid value: integer `" + std::to_string(n.u) + "`, expected " + std::string(name));
        return static_cast<T>(n.u);
    case Number::Kind::Signed:
        return fail(kCode, "invalid value: integer `" + std::to_string(n.i) + "`, expected " + std::string(name));
    case Number::Kind::Float:
        break;
    }
    return fail(type_error(v, name));
}

Position report_position(Value const& v) {
    return v.kind() == Value::Kind::Array || v.kind() == Value::Kind::Object ? v.start() : v.end();
}

}  // namespace

struct Value::Array {
    Position start;
    std::vector<Value> items;
};

struct Value::Object {
    Position start;
    std::vector<Member> members;
};

Value::Value(Value const& other)
    : size_(other.size_), kind_(other.kind_), boolean_(other.boolean_), end_(other.end_) {
    switch (kind_) {
    case Kind::Number:
    case Kind::String:
        if (size_ > kInline) {
            payload_.heap_text = new char[size_];
            std::memcpy(payload_.heap_text, other.payload_.heap_text, size_);
        } else {
            payload_ = other.payload_;
        }
        break;
    case Kind::Array: payload_.array = new Array(*other.payload_.array); break;
    case Kind::Object: payload_.object = new Object(*other.payload_.object); break;
    case Kind::Null:
    case Kind::Bool: break;
    }
}

Value::Value(Value&& other) noexcept
    : payload_(other.payload_), size_(other.size_), kind_(other.kind_), boolean_(other.boolean_), end_(other.end_) {
    other.payload_ = {};
    other.size_ = 0;
    other.kind_ = Kind::Null;
}

Value& Value::operator=(Value const& other) {
    if (this != &other)
        *this = Value(other);
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        release();
        payload_ = other.payload_;
        size_ = other.size_;
        kind_ = other.kind_;
        boolean_ = other.boolean_;
        end_ = other.end_;
        other.payload_ = {};
        other.size_ = 0;
        other.kind_ = Kind::Null;
    }
    return *this;
}

Value::~Value() { release(); }

void Value::release() noexcept {
    switch (kind_) {
    case Kind::Number:
    case Kind::String:
        if (size_ > kInline)
            delete[] payload_.heap_text;
        break;
    case Kind::Array: delete payload_.array; break;
    case Kind::Object: delete payload_.object; break;
    case Kind::Null:
    case Kind::Bool: break;
    }
    payload_ = {};
}

Value Value::make_null(Position end) {
    Value v;
    v.end_ = end;
    return v;
}

Value Value::make_bool(bool b, Position end) {
    Value v;
    v.kind_ = Kind::Bool;
    v.boolean_ = b;
    v.end_ = end;
    return v;
}

Value Value::make_scalar(Kind kind, std::string_view text, Position end) {
    Value v;
    v.end_ = end;
    v.size_ = static_cast<std::uint32_t>(text.size());
    if (text.size() > kInline) {
        v.payload_.heap_text = new char[text.size()];
        std::memcpy(v.payload_.heap_text, text.data(), text.size());
    } else if (!text.empty()) {
        std::memcpy(v.payload_.inline_text, text.data(), text.size());
    }
    v.kind_ = kind;  // last: until here the payload is not owned
    return v;
}

Value Value::make_array(std::vector<Value> items, Position start, Position end) {
    Value v;
    v.payload_.array = new Array{start, std::move(items)};
    v.kind_ = Kind::Array;
    v.end_ = end;
    return v;
}

Value Value::make_object(std::vector<Member> members, Position start, Position end) {
    Value v;
    v.payload_.object = new Object{start, std::move(members)};
    v.kind_ = Kind::Object;
    v.end_ = end;
    return v;
}

std::string_view Value::text() const {
    if (kind_ != Kind::Number && kind_ != Kind::String)
        return {};
    return {size_ > kInline ? payload_.heap_text : payload_.inline_text, size_};
}

std::span<Value const> Value::items() const {
    return kind_ == Kind::Array ? std::span<Value const>(payload_.array->items) : std::span<Value const>();
}

std::span<Member const> Value::members() const {
    return kind_ == Kind::Object ? std::span<Member const>(payload_.object->members) : std::span<Member const>();
}

Position Value::start() const {
    if (kind_ == Kind::Array)
        return payload_.array->start;
    if (kind_ == Kind::Object)
        return payload_.object->start;
    return end_;
}

Value const* Value::find(std::string_view key) const {
    for (auto const& m : members())
        if (m.key == key)
            return &m.value;
    return nullptr;
}

Result<Value> parse(std::string_view text) {
    // Lengths and positions are kept in 32 bits.
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        return fail(kCode, "input too large");
    return Parser(text).document();
}

Result<void> check_nesting(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        char c = text[k];
        if (c == '"') {
            for (++k; k < text.size() && text[k] != '"'; ++k)
                if (text[k] == '\\')
                    ++k;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth)
                return fail(kCode, "recursion limit exceeded");
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return {};
}



std::string describe(Value const& v) {
    switch (v.kind()) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return v.boolean() ? "boolean `true`" : "boolean `false`";
    case Value::Kind::Number: {
        Number n = classify(v.text());
        switch (n.kind) {
        case Number::Kind::Unsigned: return "integer `" + std::to_string(n.u) + "`";
        case Number::Kind::Signed: return "integer `" + std::to_string(n.i) + "`";
        case Number::Kind::Float: return "floating point `" + format_float(n.f) + "`";
        }
        return {};
    }
    case Value::Kind::String: return "string " + text::quoted_literal(v.text());
    case Value::Kind::Array: return "sequence";
    case Value::Kind::Object: return "map";
    }
    return {};
}

Error at(Error error, Position where) {
    if (where.line == 0 || error.position)
        return error;
    error.message += " at line " + std::to_string(where.line) + " column " + std::to_string(where.column);
    error.position = where;
    return error;
}

Error at(Error error, Value const& v) { return at(std::move(error), report_position(v)); }

Result<bool> read_bool(Value const& v) {
    if (v.kind() != Value::Kind::Bool)
        return fail(type_error(v, "a boolean"));
    return v.boolean();
}

Result<std::uint8_t> read_u8(Value const& v) { return read_unsigned<std::uint8_t>(v, "u8"); }
Result<std::uint16_t> read_u16(Value const& v) { return read_unsigned<std::uint16_t>(v, "u16"); }
Result<std::uint32_t> read_u32(Value const& v) { return read_unsigned<std::uint32_t>(v, "u32"); }
Result<std::uint64_t> read_u64(Value const& v) { return read_unsigned<std::uint64_t>(v, "u64"); }

Result<std::int64_t> read_i64(Value const& v) {
    if (v.kind() != Value::Kind::Number)
        return fail(type_error(v, "i64"));
    Number n = classify(v.text());
    switch (n.kind) {
    case Number::Kind::Unsigned:
        if (n.u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return fail(kCode, "invalid value: integer `" + std::to_string(n.u) + "`, expected i64");
        return static_cast<std::int64_t>(n.u);
    case Number::Kind::Signed:
        return n.i;
    case Number::Kind::Float:
        break;
    }
    return fail(type_error(v, "i64"));
}

Result<double> read_f64(Value const& v) {
    if (v.kind() != Value::Kind::Number)
        return fail(type_error(v, "f64"));
    Number n = classify(v.text());
    switch (n.kind) {
    case Number::Kind::Unsigned: return static_cast<double>(n.u);
    case Number::Kind::Signed: return static_cast<double>(n.i);
    case Number::Kind::Float: return n.f;
    }
    return n.f;
}

Result<float> read_f32(Value const& v) {
    if (v.kind() != Value::Kind::Number)
        return fail(type_error(v, "f32"));
    auto d = read_f64(v);
    if (!d)
        return fail(d.error());
    return static_cast<float>(*d);
}

Result<std::string> read_string(Value const& v) {
    if (v.kind() != Value::Kind::String)
        return fail(type_error(v, "a string"));
    return std::string(v.text());
}

Result<std::vector<std::string>> read_string_list(Value const& v) {
    if (v.kind() != Value::Kind::Array)
        return fail(type_error(v, "a sequence"));
    std::vector<std::string> out;
    out.reserve(v.items().size());
    for (auto const& item : v.items()) {
        auto s = read_string(item);
        if (!s)
            return fail(s.error());
        out.push_back(std::move(*s));
    }
    return out;
}

namespace {
template <class T, class Reader>
Result<void> store(Value const& v, T& out, Reader reader) {
    auto r = reader(v);
    if (!r)
        return fail(r.error());
    out = std::move(*r);
    return {};
}
}  // namespace

Result<void> read_into(Value const& v, bool& out) { return store(v, out, read_bool); }
Result<void> read_into(Value const& v, std::uint8_t& out) { return store(v, out, read_u8); }
Result<void> read_into(Value const& v, std::uint16_t& out) { return store(v, out, read_u16); }
Result<void> read_into(Value const& v, std::uint32_t& out) { return store(v, out, read_u32); }
Result<void> read_into(Value const& v, std::uint64_t& out) { return store(v, out, read_u64); }
Result<void> read_into(Value const& v, std::int64_t& out) { return store(v, out, read_i64); }
Result<void> read_into(Value const& v, double& out) { return store(v, out, read_f64); }
Result<void> read_into(Value const& v, float& out) { return store(v, out, read_f32); }
Result<void> read_into(Value const& v, std::string& out) { return store(v, out, read_string); }
Result<void> read_into(Value const& v, std::vector<std::string>& out) { return store(v, out, read_string_list); }

Result<void> read_record(Value const& v, std::string_view record, std::span<Field const> fields) {
    return read_record(v, record, fields, RecordForm::Object);
}

Result<void> read_record(Value const& v, std::string_view record, std::span<Field const> fields,
                         RecordForm form) {
    std::string const expected = "struct " + std::string(record);
    if (v.kind() == Value::Kind::Array && form == RecordForm::ObjectOrSequence) {
        auto const items = v.items();
        std::size_t const n = items.size();
        if (n > fields.size())
            return fail(at(Error{kCode, "invalid length " + std::to_string(n) + ", expected " + expected +
                                            " with " + std::to_string(fields.size()) + " elements"},
                           v.end()));
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (k >= n) {
                if (fields[k].required)
                    return fail(at(Error{kCode, "invalid length " + std::to_string(n) + ", expected " +
                                                    expected + " with " + std::to_string(fields.size()) +
                                                    " elements"},
                                   v.end()));
                continue;
            }
            if (auto r = fields[k].read(items[k]); !r)
                return fail(at(std::move(r.error()), items[k]));
        }
        return {};
    }
    if (v.kind() != Value::Kind::Object)
        return fail(at(type_error(v, expected), v));

    std::vector<bool> seen(fields.size(), false);
    for (auto const& [key, value, key_end] : v.members()) {
        std::size_t k = 0;
        while (k < fields.size() && fields[k].key != key)
            ++k;
        if (k == fields.size())
            continue;  // not ours: skipped whatever it holds
        if (seen[k]) {
            Position where = key_end.line != 0 ? key_end : report_position(value);
            return fail(at(Error{kCode, "duplicate field `" + key + "`"}, where));
        }
        seen[k] = true;
        if (auto r = fields[k].read(value); !r)
            return fail(at(std::move(r.error()), value));
    }
    for (std::size_t k = 0; k < fields.size(); ++k)
        if (fields[k].required && !seen[k])
            return fail(at(Error{kCode, "missing field `" + std::string(fields[k].key) + "`"}, v.end()));
    return {};
}

Result<void> read_array(Value const& v, std::function<Result<void>(Value const&)> const& read_item) {
    if (v.kind() != Value::Kind::Array)
        return fail(at(type_error(v, "a sequence"), v));
    for (auto const& item : v.items())
        if (auto r = read_item(item); !r)
            return fail(at(std::move(r.error()), item));
    return {};
}

Result<void> read_map(Value const& v,
                      std::function<Result<void>(std::string const& key, Value const&)> const& read_entry) {
    if (v.kind() != Value::Kind::Object)
        return fail(at(type_error(v, "a map"), v));
    for (auto const& [key, value, key_end] : v.members())
        if (auto r = read_entry(key, value); !r)
            return fail(at(std::move(r.error()), value));
    return {};
}

}  // namespace zelvo::strict_json
