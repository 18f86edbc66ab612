/*
 * Checks that css_rgba writes a fractional alpha with a point while LC_NUMERIC, which is
 * process-wide, is set to a comma locale for the length of the test.
 */
#include <clocale>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "base/process.h"
#include "tests/kit/kit.h"
#include "webview/window.h"

namespace zelvo::webview {
namespace {

// Puts LC_NUMERIC on a locale that writes a decimal comma, as GTK does with
// the user's locale; built with localedef when the system has none.
class CommaLocale {
public:
    CommaLocale() {
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
            return;
        process::Command localedef;
        localedef.program = "localedef";
        // The output directory bears the locale's own name because setlocale looks for that name
        // under LOCPATH.
        localedef.args = {"-i", "de_DE", "-f", "UTF-8", (dir_ / "de_DE.UTF-8").string()};
        localedef.out = process::Stream::Discard;
        auto built = process::run(localedef);
        if (!built || !built->success())
            return;
        test::set_environment("LOCPATH", dir_.path().string());
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    }
    // Runs before dir_ is destroyed, so LOCPATH stops naming the directory first.
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, "C");
        test::set_environment("LOCPATH", std::nullopt);
    }
    // Asks the locale in force, so a failure at any step of the constructor shows up here as
    // false.
    bool active() const { return std::localeconv()->decimal_point == std::string(","); }

private:
    test::TempDir dir_;
};

TEST(CssRgba, DecimalPointUnderAnyLocale) {
    CommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma (package locales)";
    // Only the last row can expose a comma: alpha 51 / 255 = 0.2, while 0 and 255 give whole
    // numbers.
    struct { Rgba color; char const* want; } const kCases[] = {
        {{0, 0, 0, 255}, "rgba(0,0,0,1)"},
        {{10, 16, 24, 0}, "rgba(10,16,24,0)"},
        {{255, 128, 1, 51}, "rgba(255,128,1,0.2)"},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(css_rgba(c.color), c.want);
    }
}

}  // namespace
}  // namespace zelvo::webview
