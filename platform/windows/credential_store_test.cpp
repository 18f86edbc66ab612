#include <windows.h>
#include <wincred.h>

#include <gtest/gtest.h>

#include <cstring>

#include "platform/credential_store.h"

namespace zelvo::platform {
namespace {

// A service of the tests' own, so nothing of a real sign-in is touched.
constexpr char kService[] = "test.zelvo.desktop.signin.windows-tests";
constexpr wchar_t kTarget[] = L"shared.test.zelvo.desktop.signin.windows-tests";

class CredentialManager : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store->remove(kService, "shared")); }
    void TearDown() override { CredDeleteW(kTarget, CRED_TYPE_GENERIC, 0); }
    std::unique_ptr<CredentialStore> store = make_os_credential_store();
};

TEST_F(CredentialManager, WritesTheEntryEveryAppOfThePlatformReads) {
    std::string const record = R"({"v":1,"user_id":"u-1","refresh_token":"abc+/=","updated_at":5})";
    ASSERT_TRUE(store->write(kService, "shared", record));

    CREDENTIALW* raw = nullptr;
    ASSERT_TRUE(CredReadW(kTarget, CRED_TYPE_GENERIC, 0, &raw)) << GetLastError();
    std::unique_ptr<CREDENTIALW, decltype(&CredFree)> cred(raw, &CredFree);
    EXPECT_EQ(cred->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
    EXPECT_EQ(std::wstring(cred->TargetName), kTarget);
    ASSERT_NE(cred->UserName, nullptr);
    EXPECT_EQ(std::wstring(cred->UserName), L"shared");
    EXPECT_EQ(cred->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
    // UTF-16LE without a terminating NUL.
    ASSERT_EQ(cred->CredentialBlobSize, record.size() * 2);
    std::wstring blob(record.size(), L'\0');
    std::memcpy(blob.data(), cred->CredentialBlob, cred->CredentialBlobSize);
    EXPECT_EQ(blob, std::wstring(record.begin(), record.end()));

    auto back = store->read(kService, "shared");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, record);
}

TEST_F(CredentialManager, ReplacesRemovesAndReadsNothingWhenAbsent) {
    auto none = store->read(kService, "shared");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());

    ASSERT_TRUE(store->write(kService, "shared", "first"));
    ASSERT_TRUE(store->write(kService, "shared", "\u0633\u0644\u0627\u0645"));
    EXPECT_EQ(store->read(kService, "shared").value(), "\u0633\u0644\u0627\u0645");

    ASSERT_TRUE(store->remove(kService, "shared"));
    EXPECT_FALSE(store->read(kService, "shared").value().has_value());
    EXPECT_TRUE(store->remove(kService, "shared"));  // already gone
}

TEST_F(CredentialManager, RefusesASecretOverTheBlobLimitWithoutWriting) {
    ASSERT_TRUE(store->write(kService, "shared", std::string(1280, 'a')));  // 2560 bytes: the limit
    auto refused = store->write(kService, "shared", std::string(1281, 'b'));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "too-long");
    EXPECT_EQ(store->read(kService, "shared").value(), std::string(1280, 'a'));
}

TEST_F(CredentialManager, ABlobThatIsNotUtf16IsAStoreFailure) {
    auto plant = [](std::string bytes) {
        CREDENTIALW c{};
        c.Type = CRED_TYPE_GENERIC;
        c.TargetName = const_cast<wchar_t*>(kTarget);
        c.UserName = const_cast<wchar_t*>(L"shared");
        c.Persist = CRED_PERSIST_LOCAL_MACHINE;
        c.CredentialBlobSize = static_cast<DWORD>(bytes.size());
        c.CredentialBlob = reinterpret_cast<LPBYTE>(bytes.data());
        ASSERT_TRUE(CredWriteW(&c, 0)) << GetLastError();
    };
    plant("abc");  // odd length
    auto odd = store->read(kService, "shared");
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error().code, "store");

    plant(std::string("\x00\xD8" "a\x00", 4));  // a lone high surrogate
    auto lone = store->read(kService, "shared");
    ASSERT_FALSE(lone);
    EXPECT_EQ(lone.error().code, "store");
}

}  // namespace
}  // namespace zelvo::platform
