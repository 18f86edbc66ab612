/*
 * Checks that the compiled-in page scripts equal the generated files byte for byte, and that the
 * build's host names were filled into them as quoted strings.
 */
#include "web/page_scripts.h"

#include "config/build_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace zelvo::web {
namespace {

std::string read_file(std::string const& path) {
    // Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as
    // empty, which then fails the comparison.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PageScripts, EmbedTheFilledInTextsWhole) {
    constexpr struct { char const* file; std::string_view (*text)(); } kCases[] = {
        {"bridge.js", bridge_script},
        {"wall.js", wall_script},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.file);
        std::string_view const text = c.text();
        EXPECT_EQ(text, read_file(std::string(ZELVO_BINARY_DIR) + "/generated/web/" + c.file));
        // A misspelt placeholder would leave the script trusting no host.
        EXPECT_EQ(text.find("@ZELVO_"), std::string_view::npos);
        // The added quotes make the match a whole string literal, not part of a longer host name.
        EXPECT_NE(text.find(std::string("\"") + zelvo::build::maker_domain + "\""), std::string_view::npos);
        EXPECT_TRUE(text.ends_with("})();\n"));
    }
    EXPECT_NE(wall_script().find(std::string("\"") + zelvo::build::panel_host + "\""), std::string_view::npos);
    EXPECT_NE(wall_script().find(std::string("\"") + zelvo::build::globe_panel_host + "\""), std::string_view::npos);
}

}  // namespace
}  // namespace zelvo::web
