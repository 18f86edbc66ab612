// Secret Service (libsecret) store: one item per (service, user) in the
// default collection, the secret kept as text.
#include <libsecret/secret.h>

#include <memory>

#include "config/build_settings.h"
#include "platform/credential_store.h"

namespace zelvo::platform {
namespace {

SecretSchema const* schema() {
    // Other apps look the item up by its attributes alone, so the schema name
    // is not matched.
    static SecretSchema const s = {
        zelvo::build::signin_service,
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &s;
}

struct ErrorFree { void operator()(GError* e) const { g_error_free(e); } };
struct ValueUnref { void operator()(SecretValue* v) const { secret_value_unref(v); } };
struct TableUnref { void operator()(GHashTable* t) const { g_hash_table_unref(t); } };
using TablePtr = std::unique_ptr<GHashTable, TableUnref>;

TablePtr attributes(std::string const& service, std::string const& user) {
    TablePtr t(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(t.get(), g_strdup("service"), g_strdup(service.c_str()));
    g_hash_table_insert(t.get(), g_strdup("user"), g_strdup(user.c_str()));
    return t;
}

Error store_error(GError* raw) {
    std::unique_ptr<GError, ErrorFree> e(raw);
    return Error{"store", std::string("secret service: ") + (e ? e->message : "unknown failure")};
}

class SecretServiceStore final : public CredentialStore {
public:
    Result<std::optional<std::string>> read(std::string_view service, std::string_view user) override {
        auto attrs = attributes(std::string(service), std::string(user));
        GError* error = nullptr;
        std::unique_ptr<SecretValue, ValueUnref> value(
            secret_password_lookupv_binary_sync(schema(), attrs.get(), nullptr, &error));
        if (error)
            return std::unexpected(store_error(error));
        if (!value)
            return std::optional<std::string>{};
        gsize length = 0;
        gchar const* bytes = secret_value_get(value.get(), &length);
        std::string text(bytes ? bytes : "", bytes ? length : 0);
        if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
            return fail("store", "secret is not text");
        return std::optional<std::string>{std::move(text)};
    }

    Result<void> write(std::string_view service, std::string_view user, std::string_view secret) override {
        auto attrs = attributes(std::string(service), std::string(user));
        std::string label = "Shared sign-in (" + std::string(service) + ")";
        std::unique_ptr<SecretValue, ValueUnref> value(
            secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
        GError* error = nullptr;
        gboolean ok = secret_password_storev_binary_sync(schema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                                         label.c_str(), value.get(), nullptr, &error);
        if (error || !ok)
            return std::unexpected(store_error(error));
        return {};
    }

    Result<void> remove(std::string_view service, std::string_view user) override {
        auto attrs = attributes(std::string(service), std::string(user));
        GError* error = nullptr;
        // The result only says whether something was removed; missing is fine.
        secret_password_clearv_sync(schema(), attrs.get(), nullptr, &error);
        if (error)
            return std::unexpected(store_error(error));
        return {};
    }
};

}  // namespace

std::unique_ptr<CredentialStore> make_os_credential_store() { return std::make_unique<SecretServiceStore>(); }

}  // namespace zelvo::platform
