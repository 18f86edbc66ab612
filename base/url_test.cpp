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

std::string const kDataDir = ZELVO_SOURCE_DIR "/../shared/conformance/url/";

json load(std::string const& name) {
    std::ifstream in(kDataDir + name);
    EXPECT_TRUE(in) << "cannot open " << kDataDir + name;
    std::stringstream text;
    text << in.rdbuf();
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
std::map<std::string, std::string> const kKnownToAsciiFailures = {
    {"look\u180Eout.net", kNewerIdnaTable},     // now ignored
    {"look\u206Bout.net", kNewerIdnaTable},     // now ignored
    {"\u04C0.com", kNewerIdnaTable},            // now mapped to U+04CF
    {"\U0002F868.com", kNewerIdnaTable},        // now mapped to U+36FC
    {"\u2183.com", kNewerIdnaTable},            // now mapped to U+2184
    {"\u1E9E.com", kNewerIdnaTable},            // now mapped to U+00DF, was "ss"
    {"\u1E9E.foo.com", kNewerIdnaTable},
};

// Compares every attribute the case names; returns what differs, empty when it passes.
std::string check_case(json const& c) {
    std::string const input = c["input"];
    std::optional<Url> base;
    if (c.contains("base") && c["base"].is_string()) {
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
        auto again = parse(url->href());
        if (!again || again->href() != url->href())
            diff = "href does not round-trip";
    }
    return diff;
}

void run_cases(json const& doc, std::map<std::string, std::string> const& known,
               std::string (*check)(json const&), char const* file) {
    int total = 0, passed = 0;
    for (auto const& c : doc) {
        if (!c.is_object())
            continue;  // comments
        ++total;
        std::string const input = c["input"];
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
    std::cout << file << ": " << passed << " of " << total << " cases pass\n";
    EXPECT_GT(total, 0);
}

TEST(UrlConformance, UrlTestData) {
    run_cases(load("urltestdata.json"), kKnownUrlFailures, check_case, "urltestdata.json");
}

std::string check_to_ascii(json const& c) {
    std::string const input = c["input"];
    auto url = parse("https://" + input + "/x");
    if (c["output"].is_null())
        return url ? "parsed with host " + url->host_port() + ", expected failure" : "";
    if (!url)
        return "failed: " + url.error().message;
    std::string const want = c["output"];
    if (url->host_port() != want || url->hostname() != want)
        return "host \"" + url->host_port() + "\" want \"" + want + "\"";
    return "";
}

TEST(UrlConformance, ToAscii) {
    run_cases(load("toascii.json"), kKnownToAsciiFailures, check_to_ascii, "toascii.json");
}

}  // namespace
}  // namespace zelvo::url
