// Host parsing against Unicode's own UTS #46 conformance rows, read with the
// URL Standard's options: hyphens, DNS lengths and STD3 rules not checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/url.h"

namespace zelvo::url {
namespace {

std::string const kData = ZELVO_SOURCE_DIR "/base/testdata/idna/IdnaTestV2.txt";

std::string trim(std::string s) {
    auto const first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    auto const last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// The file writes some code points as \uXXXX or \x{XXXX}.
std::string unescape(std::string const& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 5 < s.size() && s[i + 1] == 'u') {
            text::append_utf8(out, static_cast<char32_t>(std::stoul(s.substr(i + 2, 4), nullptr, 16)));
            i += 5;
        } else if (s[i] == '\\' && i + 2 < s.size() && s[i + 1] == 'x' && s[i + 2] == '{') {
            auto close = s.find('}', i);
            text::append_utf8(out, static_cast<char32_t>(std::stoul(s.substr(i + 3, close - i - 3), nullptr, 16)));
            i = close;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::set<std::string> statuses(std::string const& column) {
    std::set<std::string> out;
    std::string token;
    for (char c : column) {
        if (c == '[' || c == ']' || c == ',' || c == ' ') {
            if (!token.empty())
                out.insert(token);
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty())
        out.insert(token);
    return out;
}

TEST(IdnaConformance, ToAsciiNonTransitional) {
    std::ifstream in(kData);
    ASSERT_TRUE(in) << "cannot open " << kData;
    // Checks the URL Standard turns off, and the empty label that it allows. P4
    // stays on: since Unicode 15.1 a non-ASCII "xn--" label fails with any flags.
    std::set<std::string> const kOff = {"V2", "V3", "A4_1", "A4_2", "X4_2", "U1"};
    int checked = 0, skipped = 0;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        if (trim(line).empty())
            continue;
        std::vector<std::string> col;
        std::stringstream fields(line);
        for (std::string f; std::getline(fields, f, ';');)
            col.push_back(trim(f));
        col.resize(7);
        std::string const source = unescape(col[0]);
        std::string const to_unicode = col[1].empty() ? source : unescape(col[1]);
        std::string const to_ascii = col[3].empty() ? to_unicode : unescape(col[3]);
        auto errors = statuses(col[4].empty() ? col[2] : col[4]);
        // The rows were written with STD3 rules on, which fold a ban on ASCII
        // punctuation into P1; with them off the row says nothing certain.
        // The same goes for V6 on the three symbols whose decompositions hold
        // '=', '<' or '>' (U+2260, U+226E, U+226F).
        bool const std3_symbol = to_unicode.find("\xE2\x89\xA0") != std::string::npos ||
                                 to_unicode.find("\xE2\x89\xAE") != std::string::npos ||
                                 to_unicode.find("\xE2\x89\xAF") != std::string::npos;
        // U+0D01 is valid in the Unicode 15.0 table that ICU 72 carries.
        bool const table_changed = to_unicode.find("\xE0\xB4\x81") != std::string::npos;
        if (errors.contains("P1") || (errors.contains("V6") && (std3_symbol || table_changed)) || source.empty()) {
            ++skipped;
            continue;
        }
        bool const ignored_only = !errors.empty() && std::all_of(errors.begin(), errors.end(), [&](auto const& e) {
            return kOff.contains(e);
        });
        std::erase_if(errors, [&](auto const& e) { return kOff.contains(e); });
        SCOPED_TRACE(col[0]);
        auto got = domain_to_ascii(source);
        ++checked;
        if (!errors.empty()) {
            EXPECT_FALSE(got) << "gave " << *got;
        } else if (ignored_only) {
            EXPECT_TRUE(got) << got.error().message;
        } else {
            ASSERT_TRUE(got) << got.error().message;
            EXPECT_EQ(*got, to_ascii);
        }
    }
    std::cout << "IdnaTestV2.txt: " << checked << " rows checked, " << skipped << " left out\n";
    EXPECT_GT(checked, 1000);
}

}  // namespace
}  // namespace zelvo::url
