#include <windows.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/user_interface.h"

namespace zelvo::platform {
namespace {

// The CTest runs of this program differ in the UI language wine gives them
// (from LC_ALL); ZELVO_TEST_UI_PERSIAN says which one this is.
TEST(UiLanguage, PersianOnlyForThePersianPrimaryLanguage) {
    char const* want = std::getenv("ZELVO_TEST_UI_PERSIAN");
    if (!want)
        GTEST_SKIP() << "run without a chosen UI language";
    SCOPED_TRACE("UI language " + std::to_string(GetUserDefaultUILanguage()));
    // The environment is not what decides on Windows.
    auto says_persian = [](char const*) -> std::optional<std::string> { return "fa_IR.UTF-8"; };
    EXPECT_EQ(ui_language_is_persian(says_persian), std::string(want) == "1");
}

TEST(AppUserModelId, IsTheApplicationIdentifier) {
    set_app_user_model_id("test.zelvo.games");
    wchar_t* id = nullptr;
    HRESULT hr = GetCurrentProcessExplicitAppUserModelID(&id);
    if (hr == E_NOTIMPL)
        GTEST_SKIP() << "this system (wine 8) does not keep the id";
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(std::wstring(id), L"test.zelvo.games");
    CoTaskMemFree(id);
}

}  // namespace
}  // namespace zelvo::platform
