/*
 * Pins down how registry values merge over a process environment and how %NAME% references expand.
 * The merge test uses names in differing case and references that come before their definitions,
 * since both order and case decide the result.
 */
#include "terminal/src/environment.h"

#include <gtest/gtest.h>

namespace zelvo::terminal {
namespace {

TEST(RegistryEnvironment, SystemThenUserOverTheProcess) {
    Environment const process{{"Path", "C:\\old"}, {"USERNAME", "me"}, {"TEMP", "C:\\t"}, {"KEEP", "1"}};
    std::vector<RegistryValue> const system{
        {"Path", ValueKind::Expandable, "%SystemRoot%\\system32;C:\\tools"},
        {"SystemRoot", ValueKind::Text, "C:\\Windows"},
        {"USERNAME", ValueKind::Text, "SYSTEM"},  // the machine's, not the user's
        {"NUMBER_OF_PROCESSORS", ValueKind::Other, "\x08"},
        {"TEMP", ValueKind::Expandable, "%SystemRoot%\\TEMP"},
    };
    // PATH comes before USERPROFILE, so its reference is still unknown when it is expanded and
    // stays as written, like %NOPE%.
    std::vector<RegistryValue> const user{
        {"PATH", ValueKind::Expandable, "%USERPROFILE%\\bin;%NOPE%"},
        {"USERPROFILE", ValueKind::Text, "C:\\Users\\me"},
        {"temp", ValueKind::Text, "C:\\Users\\me\\t"},
    };
    Environment env = merge_registry_environment(process, system, user);
    auto get = [&](char const* name) {
        auto v = find_variable(env, name);
        return v ? *v : std::string("<unset>");
    };
    // %SystemRoot% was not known yet when Path came, so it stays as written.
    EXPECT_EQ(get("PATH"), "%SystemRoot%\\system32;C:\\tools;%USERPROFILE%\\bin;%NOPE%");
    EXPECT_EQ(get("USERNAME"), "me");
    EXPECT_EQ(get("NUMBER_OF_PROCESSORS"), "<unset>");
    // The system value had become C:\Windows\TEMP, as SystemRoot was set before it; the user's
    // "temp" then replaced it.
    EXPECT_EQ(get("TEMP"), "C:\\Users\\me\\t");
    EXPECT_EQ(get("KEEP"), "1");
    // One entry per name, whatever its case.
    int temps = 0;
    // Both spellings count, so a second entry added under "temp" would make this 2.
    for (auto const& [n, v] : env)
        temps += n == "TEMP" || n == "temp";
    EXPECT_EQ(temps, 1);
}

// With nothing to append to, the value must stand alone, without a ";" in front.
TEST(RegistryEnvironment, UserPathWithoutAnyPathBecomesThePath) {
    Environment env = merge_registry_environment({}, {}, {{"Path", ValueKind::Text, "C:\\bin"}});
    ASSERT_NE(find_variable(env, "PATH"), nullptr);
    EXPECT_EQ(*find_variable(env, "PATH"), "C:\\bin");
}

// A lone "%" finds no partner, so the rest of the text is copied unchanged; "%%" is an empty name
// and is kept too.
TEST(ExpandReferences, KnownNamesOnly) {
    Environment const env{{"SystemRoot", "C:\\Windows"}, {"A", "x"}};
    struct Case {
        char const* in;
        char const* out;
    } const cases[] = {
        {"%SYSTEMROOT%\\System32", "C:\\Windows\\System32"},
        {"%A%%A%", "xx"},
        {"%B%%A%", "%B%x"},
        {"100%", "100%"},
        {"%%", "%%"},
        {"a%A", "a%A"},
        {"%unknown", "%unknown"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(expand_references(c.in, env), c.out) << c.in;
}

}  // namespace
}  // namespace zelvo::terminal
