// The splash page's language switch, run in headless Chromium: each case puts
// the language global (as the setup step would) and a preferred language in
// front of the page's own scripts, then reads the result back from the DOM.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/process.h"
#include "tests/kit/kit.h"

namespace {

std::string const kSource = ZELVO_SOURCE_DIR;

std::string js_string(std::string_view s) {
    std::string out = "\"";
    for (char c : s)
        out += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
}

// Runs before the page's scripts; writes what the page ended up with once it is parsed.
std::string probe(char const* zv_lang, char const* navigator_language) {
    std::string s = "<script>\n";
    if (zv_lang)
        s += "window.__ZV_LANG = " + js_string(zv_lang) + ";\n";
    s += "Object.defineProperty(Navigator.prototype, 'language', {get: () => " + js_string(navigator_language) +
         "});\n";
    s += R"(document.addEventListener('DOMContentLoaded', () => {
  const root = document.documentElement, h = document.getElementById('n');
  const bar = document.querySelector('.bar i').getAnimations()[0];
  const left = bar ? bar.effect.getKeyframes().map(k => k.left).join(' to ') : 'none';
  document.body.setAttribute('data-probe', [root.lang, root.dir, h.textContent,
    document.getElementById('e').textContent, document.title, getComputedStyle(h).letterSpacing, left].join('|'));
});
</script>
)";
    return s;
}

TEST(SplashPage, LanguageSwitchFollowsTheGlobalThenThePreferredLanguage) {
    auto chromium = zelvo::process::find_program("chromium");
    if (!chromium)
        GTEST_SKIP() << "chromium is not installed";
    zelvo::test::TempDir dir;
    for (char const* name : {"icon.png", "vazirmatn.woff2"})
        std::filesystem::copy_file(kSource + "/web/" + name, dir / name);
    std::string const page = zelvo::test::read_file(kSource + "/web/splash.html");
    auto head = page.find("<head>");
    ASSERT_NE(head, std::string::npos);

    std::string const persian = "fa|rtl|بازی‌ها|زیست‌بوم زلوو|بازی‌ها|";
    struct Case {
        char const* name;
        char const* zv_lang;  // nullptr: not set
        char const* navigator_language;
        std::string want;  // lang|dir|heading|small print|title|letter spacing|bar keyframes
    } const cases[] = {
        {"english", "en", "fa-IR", "en|ltr|Games|Zelvo|Games|0.34px|-40% to 100%"},
        {"arabic keeps the English texts right to left", "ar", "en-US", "ar|rtl|Games|Zelvo|Games|normal|-40% to 100%"},
        {"empty global, Persian browser", "", "fa-IR", persian + "normal|-40% to 100%"},
        {"empty global, German browser", "", "de-DE", "de|ltr|Games|Zelvo|Games|0.34px|-40% to 100%"},
        {"unset global", nullptr, "en-GB", "en|ltr|Games|Zelvo|Games|0.34px|-40% to 100%"},
        {"upper case counts as Persian", "FA", "en-US", persian + "normal|-40% to 100%"},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = dir / ("case" + std::to_string(n++) + ".html");
        zelvo::test::write_file(file, page.substr(0, head + 6) + probe(c.zv_lang, c.navigator_language) +
                                          page.substr(head + 6));
        zelvo::process::Command cmd{.program = chromium->string(),
                                    .args = {"--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                             "--user-data-dir=" + (dir / "profile").string(), "--dump-dom",
                                             "file://" + file.string()}};
        auto run = zelvo::process::run(cmd, std::chrono::seconds(90));
        ASSERT_TRUE(run.has_value()) << run.error().message;
        auto at = run->out.find("data-probe=\"");
        ASSERT_NE(at, std::string::npos) << run->out;
        at += 12;
        auto got = run->out.substr(at, run->out.find('"', at) - at);
        // Computed zero spacing reads "normal" in some builds and "0px" in others.
        if (got.find("|0px|") != std::string::npos)
            got.replace(got.find("|0px|"), 5, "|normal|");
        EXPECT_EQ(got, c.want);
    }
}

}  // namespace
