#include "base/windows/hresult.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvo::win {
namespace {

TEST(HresultText, WholeValueUnlessItCarriesAWin32Code) {
    // An empty `text` stands for the system's own message, which differs
    // between systems and languages.
    struct Case {
        char const* name;
        HRESULT hr;
        std::string text;
        std::string code;
    };
    Case const kCases[] = {
        {"a Win32 error inside", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), "", " (os error 5)"},
        {"not implemented", E_NOTIMPL, "", " (os error -2147467263)"},
        {"unspecified failure", E_FAIL, "", " (os error -2147467259)"},
        {"none the system knows", static_cast<HRESULT>(0x8FFF1234), "Unknown error 0x8FFF1234",
         " (os error -1879109068)"},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string const got = hresult_text(c.hr);
        ASSERT_TRUE(got.ends_with(c.code)) << got;
        std::string const message = got.substr(0, got.size() - c.code.size());
        if (!c.text.empty()) {
            EXPECT_EQ(message, c.text);
            continue;
        }
        EXPECT_FALSE(message.empty());
        // Its low 16 bits read as a Win32 code name nothing the system knows.
        EXPECT_FALSE(message.starts_with("Unknown error")) << got;
    }
    EXPECT_EQ(hresult_text(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), windows_error_text(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace zelvo::win
