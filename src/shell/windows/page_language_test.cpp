#include <windows.h>

#include <gtest/gtest.h>

#include "src/shell/page_language.h"

namespace zelvo::shell {
namespace {

// Keys of the tests' own under HKCU\Software, removed before and after.
class InstallerLanguage : public ::testing::Test {
protected:
    void SetUp() override { TearDown(); }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\zelvo-publisher-test");
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\zelvotest");
    }
    static void set(wchar_t const* key, wchar_t const* value) {
        auto bytes = static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t));
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, L"Installer Language", REG_SZ, value, bytes), ERROR_SUCCESS);
    }
};

TEST_F(InstallerLanguage, ReadThroughRegFromTheFirstKeyThatAnswers) {
    // Nothing stored: no language.
    EXPECT_EQ(read_page_language(std::nullopt, "test.zelvotest.games", "Zelvo-games"), "");

    set(L"Software\\zelvotest\\Zelvo-games", L"1065");
    EXPECT_EQ(read_page_language(std::nullopt, "test.zelvotest.games", "Zelvo-games"), "fa");
    // The publisher's key comes first; one without the value is passed over.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\zelvo-publisher-test\\Zelvo-games", L"Other", REG_SZ,
                              L"x", 4),
              ERROR_SUCCESS);
    EXPECT_EQ(read_page_language("zelvo-publisher-test", "test.zelvotest.games", "Zelvo-games"), "fa");
    set(L"Software\\zelvo-publisher-test\\Zelvo-games", L"1033");
    EXPECT_EQ(read_page_language("zelvo-publisher-test", "test.zelvotest.games", "Zelvo-games"), "en");
    // Another product's key is not read.
    EXPECT_EQ(read_page_language(std::nullopt, "test.zelvotest.games", "Zelvo-other"), "");
}

TEST_F(InstallerLanguage, ALanguageOutsideThePagesIsEmpty) {
    set(L"Software\\zelvotest\\Zelvo-games", L"1031");  // German
    EXPECT_EQ(read_page_language(std::nullopt, "test.zelvotest.games", "Zelvo-games"), "");
    set(L"Software\\zelvotest\\Zelvo-games", L"3073");  // Arabic (Egypt): primary language 0x01
    EXPECT_EQ(read_page_language(std::nullopt, "test.zelvotest.games", "Zelvo-games"), "ar");
}

}  // namespace
}  // namespace zelvo::shell
