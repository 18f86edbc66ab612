// Windows Credential Manager store: one generic credential per (service,
// user), TargetName "user.service", the secret as UTF-16LE without a NUL.
#include <windows.h>
#include <wincred.h>

#include <cstring>
#include <memory>

#include "platform/credential_store.h"

namespace zelvo::platform {
namespace {

struct CredFreer { void operator()(CREDENTIALW* c) const { CredFree(c); } };

std::optional<std::wstring> widen(std::string_view utf8) {
    if (utf8.empty())
        return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0)
        return std::nullopt;
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::optional<std::string> narrow(std::wstring_view wide) {
    if (wide.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, nullptr);
    if (n <= 0)
        return std::nullopt;
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

Error win_error(char const* call, DWORD code) {
    return Error{"store", std::string(call) + " failed (error " + std::to_string(code) + ")"};
}

constexpr std::size_t max_blob_bytes = 2560;

class CredentialManagerStore final : public CredentialStore {
public:
    Result<std::optional<std::string>> read(std::string_view service, std::string_view user) override {
        auto target = widen(std::string(user) + "." + std::string(service));
        if (!target)
            return fail("store", "identifiers are not text");
        CREDENTIALW* raw = nullptr;
        if (!CredReadW(target->c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
            DWORD e = GetLastError();
            if (e == ERROR_NOT_FOUND)
                return std::optional<std::string>{};
            return std::unexpected(win_error("CredReadW", e));
        }
        std::unique_ptr<CREDENTIALW, CredFreer> cred(raw);
        DWORD size = cred->CredentialBlobSize;
        if (size % 2 != 0)
            return fail("store", "secret has odd length");
        std::wstring wide(size / 2, L'\0');
        if (size)
            std::memcpy(wide.data(), cred->CredentialBlob, size);
        auto text = narrow(wide);
        if (!text)
            return fail("store", "secret is not UTF-16");
        return std::optional<std::string>{std::move(*text)};
    }

    Result<void> write(std::string_view service, std::string_view user, std::string_view secret) override {
        auto target = widen(std::string(user) + "." + std::string(service));
        auto wuser = widen(user);
        auto blob = widen(secret);
        if (!target || !wuser || !blob)
            return fail("store", "not text");
        if (blob->size() * 2 > max_blob_bytes)
            return fail("too-long", "secret too long for the credential store");
        std::wstring alias;
        std::wstring comment = L"Shared sign-in of the platform's desktop apps";
        CREDENTIALW c{};
        c.Flags = 0;
        c.Type = CRED_TYPE_GENERIC;
        c.TargetName = target->data();
        c.Comment = comment.data();
        c.CredentialBlobSize = static_cast<DWORD>(blob->size() * 2);
        c.CredentialBlob = reinterpret_cast<LPBYTE>(blob->data());
        c.Persist = CRED_PERSIST_ENTERPRISE;
        c.AttributeCount = 0;
        c.Attributes = nullptr;
        c.TargetAlias = alias.data();
        c.UserName = wuser->data();
        if (!CredWriteW(&c, 0))
            return std::unexpected(win_error("CredWriteW", GetLastError()));
        return {};
    }

    Result<void> remove(std::string_view service, std::string_view user) override {
        auto target = widen(std::string(user) + "." + std::string(service));
        if (!target)
            return fail("store", "identifiers are not text");
        if (!CredDeleteW(target->c_str(), CRED_TYPE_GENERIC, 0)) {
            DWORD e = GetLastError();
            if (e != ERROR_NOT_FOUND)
                return std::unexpected(win_error("CredDeleteW", e));
        }
        return {};
    }
};

}  // namespace

std::unique_ptr<CredentialStore> make_os_credential_store() { return std::make_unique<CredentialManagerStore>(); }

}  // namespace zelvo::platform
