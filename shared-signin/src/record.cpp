/*
 * Checks, writes and reads the shared sign-in record and moves it to and from the credential
 * store. On the way in, RecordSax collects the top-level values as Scalars, from_scalars checks
 * their kinds, and parse_shared_record applies the same id and token rules that shared_record_new
 * applies to fresh values. On the way out, shared_record_to_json builds the text and
 * store_shared_record measures it before writing. Reading never repairs or removes a bad entry.
 */
#include "shared-signin/src/record.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <unordered_set>
#include <vector>

#include "config/build_settings.h"
#include "shared-signin/src/folder.h"

namespace zelvo::signin {
namespace {

// ASCII only and independent of the locale, unlike std::isalnum; a byte of a multi-byte character
// never matches.
bool is_alnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// One scalar read from the stored text, kept with its JSON kind so that the
// record rules can refuse 1.0 or "1" where an integer belongs.
struct Scalar {
    // Tells which of the fields below holds the value. Other stands for null, booleans, fractions,
    // nested values and a member whose value has not been read yet; no record field accepts it.
    enum class Kind { Other, Signed, Unsigned, String } kind = Kind::Other;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    std::string s;
};

// Reads the top-level object or array of scalars. Nested values are skipped
// (they only matter as members of other names, which are ignored) but mark
// an array element or known member as unreadable.
class RecordSax : public nlohmann::json_sax<nlohmann::json> {
public:
    // Decides whether members or items is filled; the other one stays empty.
    bool top_is_array = false;
    bool duplicate = false;
    std::vector<std::pair<std::string, Scalar>> members;  // object form
    std::vector<Scalar> items;                            // array form

    bool null() override { return scalar({}); }
    bool boolean(bool) override { return scalar({}); }
    // The parser reports negative integers here and all others through number_unsigned, so -5
    // arrives as Signed and 7 as Unsigned. An integer too large for 64 bits arrives as a float and
    // becomes Other.
    bool number_integer(number_integer_t v) override {
        Scalar s; s.kind = Scalar::Kind::Signed; s.i = v; return scalar(std::move(s));
    }
    bool number_unsigned(number_unsigned_t v) override {
        Scalar s; s.kind = Scalar::Kind::Unsigned; s.u = v; return scalar(std::move(s));
    }
    bool number_float(number_float_t, string_t const&) override { return scalar({}); }
    bool string(string_t& v) override {
        Scalar s; s.kind = Scalar::Kind::String; s.s = v; return scalar(std::move(s));
    }
    bool binary(binary_t&) override { return scalar({}); }
    bool start_object(std::size_t) override { return open(false); }
    // Adds the member with an empty Scalar, which the value that follows then fills in. Only
    // top-level names are compared, so {"x":{"v":2,"v":3},"v":1} holds no duplicate.
    bool key(string_t& k) override {
        if (depth_ == 1) {
            if (!keys_.insert(k).second)
                duplicate = true;
            members.emplace_back(k, Scalar{});
        }
        // Returning false stops the parse at the first repeat and makes sax_parse fail.
        return !duplicate;
    }
    bool end_object() override { --depth_; return true; }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { --depth_; return true; }
    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const&) override { return false; }

    bool top_seen() const { return top_seen_; }

private:
    // 0 outside the top-level value, 1 directly inside it, higher within nested values.
    int depth_ = 0;
    bool top_seen_ = false;
    std::unordered_set<std::string> keys_;  // the top level's, so a repeat is found at once

    bool open(bool array) {
        if (depth_ == 0) {
            top_seen_ = true;
            top_is_array = array;
        } else if (depth_ == 1) {
            // Must run before the depth goes up, as scalar() records only at depth 1.
            // [1,["ana"],"t"] thus gives three items, the middle one Other, and the later
            // positions do not shift.
            scalar({});  // a nested value in a place of its own
        }
        ++depth_;
        return true;
    }
    bool scalar(Scalar s) {
        if (depth_ == 0)
            return true;  // a bare scalar: top_seen_ stays false
        // Values deeper down are dropped; otherwise, in "y":[1,{}], the 1 would overwrite the
        // entry kept for "y".
        if (depth_ != 1)
            return true;
        if (top_is_array)
            items.push_back(std::move(s));
        else if (!members.empty())
            members.back().second = std::move(s);
        return true;
    }
};

// The range is tested before narrowing: 257 cast to eight bits would become 1 and pass as a valid
// version.
std::optional<std::uint8_t> as_version(Scalar const& s) {
    if (s.kind == Scalar::Kind::Unsigned && s.u <= 255)
        return static_cast<std::uint8_t>(s.u);
    if (s.kind == Scalar::Kind::Signed && s.i >= 0 && s.i <= 255)
        return static_cast<std::uint8_t>(s.i);
    return std::nullopt;
}

std::optional<std::int64_t> as_time(Scalar const& s) {
    if (s.kind == Scalar::Kind::Signed)
        return s.i;
    // 9223372036854775807 is the largest time accepted; one more is refused rather than turned
    // into a negative number.
    if (s.kind == Scalar::Kind::Unsigned && s.u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(s.u);
    return std::nullopt;
}

// A null pointer means that the value was absent. Only the time may be absent, and it then stays
// 0; a time that is present but not an integer refuses the whole record.
std::optional<SharedRecord> from_scalars(Scalar const* v, Scalar const* user, Scalar const* token, Scalar const* at) {
    if (!v || !user || !token)
        return std::nullopt;
    SharedRecord r;
    auto version = as_version(*v);
    if (!version || user->kind != Scalar::Kind::String || token->kind != Scalar::Kind::String)
        return std::nullopt;
    r.v = *version;
    r.user_id = user->s;
    r.refresh_token = token->s;
    if (at) {
        auto t = as_time(*at);
        if (!t)
            return std::nullopt;
        r.updated_at = *t;
    }
    return r;
}

}  // namespace

VaultIds vault_ids() { return VaultIds{zelvo::build::signin_service, "shared"}; }

bool has_bad_token_char(std::string_view text) {
    for (unsigned char c : text) {
        if (is_alnum(c))
            continue;
        switch (c) {
        case '+': case '-': case '.': case '/': case '=': case '_': case '~':
            continue;
        default:
            return true;
        }
    }
    return false;
}

bool valid_user_id(std::string_view text) {
    if (text.empty() || text.size() > 64)
        return false;
    for (unsigned char c : text)
        if (!is_alnum(c) && c != '_' && c != '-')
            return false;
    return true;
}

// Lengths are in bytes, which equal characters here because the alphabet is ASCII. A token that
// passes can still make the record too long for the store, which has its own limit.
bool valid_refresh_token(std::string_view text) {
    return text.size() >= 16 && text.size() <= 4096 && !has_bad_token_char(text);
}

std::optional<SharedRecord> shared_record_new(std::string user_id, std::string refresh_token) {
    if (!valid_user_id(user_id) || !valid_refresh_token(refresh_token))
        return std::nullopt;
    return SharedRecord{1, std::move(user_id), std::move(refresh_token), now_unix_ms()};
}

// Expects a record that already meets the rules, as it checks nothing itself. std::to_string takes
// the eight-bit version as an int, so 1 is written as the digit and not as a control character.
std::string shared_record_to_json(SharedRecord const& r) {
    // The valid alphabets need no escaping, so the text is built directly in
    // the member order that other apps expect.
    return "{\"v\":" + std::to_string(r.v) + ",\"user_id\":\"" + r.user_id + "\",\"refresh_token\":\"" +
           r.refresh_token + "\",\"updated_at\":" + std::to_string(r.updated_at) + "}";
}

std::optional<SharedRecord> parse_shared_record(std::string_view text) {
    // The reader stops at a NUL byte as if the text ended there; JSON text never
    // holds one, so whatever follows it would be accepted unread.
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    RecordSax sax;
    // The final true asks for the whole text to be consumed, so [1,"ana","..."] x is refused.
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &sax, nlohmann::json::input_format_t::json, true))
        return std::nullopt;
    if (!sax.top_seen() || sax.duplicate)
        return std::nullopt;

    std::optional<SharedRecord> r;
    if (sax.top_is_array) {
        auto const& items = sax.items;
        // Positions carry the meaning here, so a fifth element is refused, while unknown members
        // of an object are ignored. The check must come before the indexing below.
        if (items.size() < 3 || items.size() > 4)
            return std::nullopt;
        r = from_scalars(&items[0], &items[1], &items[2], items.size() == 4 ? &items[3] : nullptr);
    } else {
        // The first match is the only one, since repeated names have already been refused. The
        // pointers lead into sax.members, and from_scalars copies what it needs.
        auto find = [&](std::string_view name) -> Scalar const* {
            for (auto const& m : sax.members)
                if (m.first == name)
                    return &m.second;
            return nullptr;
        };
        r = from_scalars(find("v"), find("user_id"), find("refresh_token"), find("updated_at"));
    }
    // The stored text may come from another app, so it meets the same rules as a new record, and
    // the version must be exactly 1.
    if (!r || r->v != 1 || !valid_user_id(r->user_id) || !valid_refresh_token(r->refresh_token))
        return std::nullopt;
    return r;
}

std::optional<std::size_t> utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The top bits of the lead byte give the sequence length: 0xC3 starts two bytes, 0xF0
        // four. A continuation byte in lead position gives 0 and ends the count.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > text.size())
            return std::nullopt;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return std::nullopt;
        // Four-byte sequences become a surrogate pair. A two-byte, a three-byte and a four-byte
        // character together take 9 bytes but 1 + 1 + 2 = 4 units.
        units += n == 4 ? 2 : 1;
        i += n;
    }
    return units;
}

// A missing entry and an unreadable one both give an empty optional, so callers cannot tell them
// apart; only a failure of the store itself is an error.
Result<std::optional<SharedRecord>> read_shared_record(platform::CredentialStore& store, VaultIds const& ids) {
    auto text = store.read(ids.service, ids.user);
    if (!text)
        return fail(std::move(text.error()));
    if (!*text)
        return std::optional<SharedRecord>{};
    return parse_shared_record(**text);
}

Result<void> store_shared_record(platform::CredentialStore& store, VaultIds const& ids, std::string_view json) {
    auto units = utf16_length(json);
    if (!units)
        return fail("store", "record is not text");
    // Checked before the write, so a record that is too long leaves the former entry in place.
    // Exactly 1280 units still pass.
    if (*units > max_record_utf16_units)
        return fail("too-long", "record too long for the credential store");
    return store.write(ids.service, ids.user, json);
}

Result<void> delete_shared_record(platform::CredentialStore& store, VaultIds const& ids) {
    return store.remove(ids.service, ids.user);
}

}  // namespace zelvo::signin
