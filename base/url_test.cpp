/*
 * Tests the URL parser against JSON conformance data and against small tables written here. For
 * the JSON data, load() reads a file and run_cases() walks its cases, hands each to a check
 * function and weighs the returned text, empty for a pass, against the lists of exceptions. Those
 * lists are keyed by the case's input string, and kNowFailing is applied before the check because
 * it changes what the case expects. The tables cover what the data does not state: exact error
 * messages, ill-formed UTF-8, and the host functions called directly.
 */
#include "base/url.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace zelvo::url {
namespace {

using nlohmann::json;

// ZELVO_SOURCE_DIR has to be a string literal, since it is joined to the next one at compile time.
// load() appends a bare file name, so the closing slash must stay.
std::string const kDataDir = ZELVO_SOURCE_DIR "/base/testdata/url/";

// Uses EXPECT rather than ASSERT because gtest's fatal assertions need a function that returns
// void. After a failure it therefore still returns a document, possibly a discarded one.
json load(std::string const& name) {
    std::ifstream in(kDataDir + name);
    EXPECT_TRUE(in) << "cannot open " << kDataDir + name;
    std::stringstream text;
    text << in.rdbuf();
    // The final false turns exceptions off, so malformed text gives a discarded value that the
    // next line reports with the file's name.
    auto doc = json::parse(text.str(), nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << name << " is not JSON";
    return doc;
}

// Cases the parser is known to get wrong, by input, with the reason. A listed case
// that passes fails the test too, so the list cannot go stale.
std::map<std::string, std::string> const kKnownUrlFailures = {};
// Unicode 15.1 changed these code points in the UTS #46 table; Debian 12's ICU 72
// carries the Unicode 15.0 table, where they are disallowed or mapped otherwise.
char const kNewerIdnaTable[] = "needs the Unicode 15.1 UTS #46 table (ICU 72 has 15.0)";
// Keys must equal the decoded input byte for byte, as run_cases finds them by exact lookup. When
// the ICU in use gains the newer table these cases start to pass, and the test then fails until
// their entries are removed.
std::map<std::string, std::string> const kKnownToAsciiFailures = {
    {"look\u180Eout.net", kNewerIdnaTable},     // now ignored
    {"look\u206Bout.net", kNewerIdnaTable},     // now ignored
    {"\u04C0.com", kNewerIdnaTable},            // now mapped to U+04CF
    {"\U0002F868.com", kNewerIdnaTable},        // now mapped to U+36FC
    {"\u2183.com", kNewerIdnaTable},            // now mapped to U+2184
    {"\u1E9E.com", kNewerIdnaTable},            // now mapped to U+00DF, was "ss"
    {"\u1E9E.foo.com", kNewerIdnaTable},
};

// The data predates the URL Standard's rule that an ASCII domain with a label
// starting "xn--" still goes through ToASCII; under it, as in browsers, these
// fail (bad Punycode, a disallowed or joiner code point, a Bidi rule broken).
char const kAceRule[] = "an \"xn--\" label goes through ToASCII";
// Looked up by input alone, whatever the base and whichever data file is running. The lookup is
// case-sensitive, which is why "xn--", "XN--", "Xn--" and "xN--" spellings have entries of their
// own. The reason is for the reader; run_cases only asks whether the key is there.
std::map<std::string, std::string> const kNowFailing = {
    {"http://a.b.c.xn--pokxncvks", kAceRule},
    {"http://10.0.0.xn--pokxncvks", kAceRule},
    {"http://a.b.c.XN--pokxncvks", kAceRule},
    {"http://a.b.c.Xn--pokxncvks", kAceRule},
    {"http://10.0.0.XN--pokxncvks", kAceRule},
    {"http://10.0.0.xN--pokxncvks", kAceRule},
    {"file://xn--/p", kAceRule},
    {"https://xn--/", kAceRule},
    {"xn--a", kAceRule},
    {"xn--a.xn--zca", kAceRule},
    {"xn--ls8h=", kAceRule},
    {"xn--1ug.example", kAceRule},
    {"xn--a-yoc", kAceRule},
    {"xn--zn7c.com", kAceRule},
    {"xn--0.com", kAceRule},
};

// Compares every attribute the case names; returns what differs, empty when it passes.
std::string check_case(json const& c) {
    // Needs an "input" member: operator[] on a const json object does not create a missing key.
    std::string const input = c["input"];
    std::optional<Url> base;
    if (c.contains("base") && c["base"].is_string()) {
        // A base that is absent or null leaves `base` empty, and the input is then parsed as an
        // absolute address.
        auto parsed = parse(c["base"].get<std::string>());
        if (!parsed)
            return "base does not parse: " + parsed.error().message;
        base = std::move(*parsed);
    }
    auto url = parse(input, base ? &*base : nullptr);
    if (c.value("failure", false))
        return url ? "parsed as " + url->href() + ", expected failure" : "";
    if (!url)
        return "failed: " + url.error().message;
    std::string diff;
    // Attributes the case leaves out are skipped, so a case without "origin" says nothing about
    // it. Differences are gathered instead of stopping at the first, so one report shows all the
    // fields that went wrong.
    auto field = [&](char const* name, std::string const& got) {
        if (c.contains(name) && c[name].get<std::string>() != got)
            diff += std::string(name) + ": got \"" + got + "\" want \"" + c[name].get<std::string>() + "\"; ";
    };
    field("href", url->href());
    field("origin", url->origin());
    field("protocol", url->protocol());
    field("username", url->username);
    field("password", url->password);
    field("host", url->host_port());
    field("hostname", url->hostname());
    field("port", url->port_text());
    field("pathname", url->pathname());
    field("search", url->search());
    field("hash", url->hash());
    // The serialisation must parse back to the same URL.
    if (diff.empty()) {
        // Run only when the fields agree, so that a wrong attribute is reported as itself and not
        // as a round-trip error.
        auto again = parse(url->href());
        if (!again || again->href() != url->href())
            diff = "href does not round-trip";
    }
    return diff;
}

// A case ends in one of four ways: it passes unlisted (fine), passes though listed (test fails),
// fails as listed (printed only), or fails unlisted (test fails). Failures are not fatal, so one
// run reports on the whole file.
void run_cases(json const& doc, std::map<std::string, std::string> const& known,
               std::string (*check)(json const&), char const* file) {
    int total = 0, passed = 0, now_failing = 0;
    // Taken by value because the case may be replaced below, while `doc` is const.
    for (auto c : doc) {
        if (!c.is_object())
            continue;  // comments
        ++total;
        std::string const input = c["input"];
        if (kNowFailing.contains(input)) {
            ++now_failing;
            // The new case fits both checkers that can expect a failure: check_case reads
            // "failure" and check_to_ascii reads a null "output". The base is carried over so the
            // input is still parsed in its own context.
            c = json{{"input", input}, {"base", c.value("base", json())}, {"failure", true}, {"output", nullptr}};
        }
        auto diff = check(c);
        auto listed = known.find(input);
        if (diff.empty()) {
            ++passed;
            EXPECT_EQ(listed, known.end()) << "listed as a known failure but passes: " << input;
        } else if (listed != known.end()) {
            std::cout << "  known failure " << json(input).dump() << ": " << listed->second << "\n";
        } else {
            ADD_FAILURE() << json(input).dump() << " base " << c.value("base", json()).dump() << ": " << diff;
        }
    }
    // `passed` includes the reversed cases: one that now fails to parse, as kNowFailing demands,
    // counts as a pass.
    std::cout << file << ": " << passed << " of " << total << " cases pass (" << now_failing
              << " of them expected to fail since the data was written)\n";
    // Without this, a file with no case objects, or one that did not load, would add nothing to
    // check and pass.
    EXPECT_GT(total, 0);
}

TEST(UrlConformance, UrlTestData) {
    run_cases(load("urltestdata.json"), kKnownUrlFailures, check_case, "urltestdata.json");
}

// The input becomes the host of an https address, so the whole parser is exercised and not
// domain_to_ascii alone. A null "output" means the host must be refused.
std::string check_to_ascii(json const& c) {
    std::string const input = c["input"];
    auto url = parse("https://" + input + "/x");
    if (c["output"].is_null())
        return url ? "parsed with host " + url->host_port() + ", expected failure" : "";
    if (!url)
        return "failed: " + url.error().message;
    std::string const want = c["output"];
    // host_port() equal to the bare host also shows that no port was split off the input.
    if (url->host_port() != want || url->hostname() != want)
        return "host \"" + url->host_port() + "\" want \"" + want + "\"";
    return "";
}

TEST(UrlConformance, ToAscii) {
    run_cases(load("toascii.json"), kKnownToAsciiFailures, check_to_ascii, "toascii.json");
}

// Code points in the query and fragment of an https address, UTF-8 encoded.
std::string check_percent_encoding(json const& c) {
    std::string const input = c["input"];
    std::string const want = c["output"]["utf-8"];
    // The same input is put in both places and must be encoded alike in each. Only the "utf-8"
    // output is compared; results for other encodings in the data are not read.
    auto url = parse("https://doesnotmatter.invalid/?" + input + "#" + input);
    if (!url)
        return "failed: " + url.error().message;
    if (url->search() != "?" + want || url->hash() != "#" + want)
        return "got " + url->search() + " and " + url->hash() + " want " + want;
    return "";
}

TEST(UrlConformance, PercentEncoding) {
    run_cases(load("percent-encoding.json"), {}, check_percent_encoding, "percent-encoding.json");
}

// Several rows sit just past a limit: port 65536 is one over 65535, 0x100000000 is 2^32 and one
// over the largest IPv4 address, and 256 does not fit the last octet. "a%25b" fails after
// percent-decoding, when its host holds a bare "%". "page" has a base, but "mailto:someone" has no
// hierarchical path to resolve it against.
constexpr struct {
    char const* input;
    char const* base;
    char const* message;
} kErrorCases[] = {
    {"panel/page", nullptr, "relative URL without a base"},
    {"page", "mailto:someone", "relative URL without a base"},
    {"https://h:65536/", nullptr, "invalid port number"},
    {"https://h:99999999999999999999/", nullptr, "invalid port number"},
    {"https://h:8x/", nullptr, "invalid port number"},
    {"https://a b/", nullptr, "invalid domain character"},
    {"https://a%25b/", nullptr, "invalid domain character"},
    {"https://a%00b/", nullptr, "invalid domain character"},
    {"https:///", nullptr, "empty host"},
    {"https://user@/", nullptr, "empty host"},
    {"https://:443/", nullptr, "empty host"},
    {"https://1.2.3.256/", nullptr, "invalid IPv4 address"},
    {"https://0x100000000/", nullptr, "invalid IPv4 address"},
    {"https://1.2.3.4.5/", nullptr, "invalid IPv4 address"},
    {"https://[1::2::3]/", nullptr, "invalid IPv6 address"},
    {"https://[::1/", nullptr, "invalid IPv6 address"},
    {"https://[::1.2.3]/", nullptr, "invalid IPv6 address"},
    {"https://\xEF\xBF\xBD.test/", nullptr, "invalid international domain name"},
    {"https://xn--a.\xC3\x9F/", nullptr, "invalid international domain name"},
    {"sc://a<b/", nullptr, "invalid host character"},
};

TEST(UrlParse, FailuresCarryShortMessages) {
    for (auto const& c : kErrorCases) {
        SCOPED_TRACE(c.input);
        std::optional<Url> base;
        if (c.base)
            base = parse(c.base).value();
        auto url = parse(c.input, base ? &*base : nullptr);
        ASSERT_FALSE(url) << url->href();
        EXPECT_EQ(url.error().code, "url");
        // The whole message is compared, so rewording one in the parser means changing this table
        // too.
        EXPECT_EQ(url.error().message, c.message);
    }
}

// The number of replacement characters follows how far a sequence was valid. E2 82 is a proper
// start cut short, so it gives one; C0 can never start a sequence, so C0 AF gives two; ED A0 80
// would encode a surrogate and gives three. U+FFFD then appears percent-encoded as %EF%BF%BD.
TEST(UrlParse, IllFormedUtf8BecomesReplacementCharacters) {
    constexpr struct {
        char const* input;
        char const* href;
    } kCases[] = {
        {"https://h/\xFF", "https://h/%EF%BF%BD"},
        {"https://h/\xE2\x82", "https://h/%EF%BF%BD"},      // truncated sequence: one
        {"https://h/\xC0\xAF", "https://h/%EF%BF%BD%EF%BF%BD"},  // overlong: each byte
        {"https://h/?\xED\xA0\x80#\xF5", "https://h/?%EF%BF%BD%EF%BF%BD%EF%BF%BD#%EF%BF%BD"},
        {"https://h/\xC3\xA9", "https://h/%C3%A9"},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.href);
        auto url = parse(c.input);
        ASSERT_TRUE(url) << url.error().message;
        EXPECT_EQ(url->href(), c.href);
    }
}

TEST(UrlHost, DomainToAscii) {
    // Some literals are split, as in "B\xC3\xBC" "cher.de", because a hex escape takes as many hex
    // digits as follow: unsplit, the "c" would be read as part of \xBC.
    constexpr struct {
        char const* input;
        char const* want;  // nullptr: failure
    } kCases[] = {
        {"EXAMPLE.com", "example.com"},
        {"B\xC3\xBC" "cher.de", "xn--bcher-kva.de"},
        {"fa\xC3\x9F.de", "xn--fa-hia.de"},  // non-transitional: ß stays
        {"a\xE3\x80\x82" "b", "a.b"},             // ideographic full stop separates labels
        {"a b", nullptr},
        {"", nullptr},
        {"\xC2\xAD", nullptr},  // maps to nothing
        {"XN--ZCA.Example", "xn--zca.example"},  // an ASCII "xn--" label is checked, then kept
        {"xn--", nullptr},
        {"a.xN--ls8h=", nullptr},  // not Punycode
        {"xn--abc-", nullptr},     // Punycode of plain ASCII
        {"xn-a.x-n--b", "xn-a.x-n--b"},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.input);
        auto got = domain_to_ascii(c.input);
        if (c.want) {
            ASSERT_TRUE(got) << got.error().message;
            EXPECT_EQ(*got, c.want);
        } else {
            EXPECT_FALSE(got) << *got;
        }
    }
}

TEST(UrlHost, ParseHostCanonicalises) {
    constexpr struct {
        char const* input;
        char const* want;  // nullptr: failure
    } kCases[] = {
        {"0x7f.1", "127.0.0.1"},
        {"0177.0.0.01", "127.0.0.1"},
        {"4294967295", "255.255.255.255"},
        {"4294967296", nullptr},
        {"[0:0::1]", "[::1]"},
        {"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]"},
        {"[::ffff:192.168.0.1]", "[::ffff:c0a8:1]"},
        {"%41.com", "a.com"},
        {"a.b.c.09", nullptr},  // ends in a number that is not valid octal
        {"", nullptr},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.input);
        auto got = parse_host(c.input);
        if (c.want) {
            ASSERT_TRUE(got) << got.error().message;
            EXPECT_EQ(*got, c.want);
        } else {
            EXPECT_FALSE(got) << *got;
        }
    }
}

}  // namespace
}  // namespace zelvo::url
