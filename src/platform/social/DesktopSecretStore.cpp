// The desktop's secret store: the Secret Service over D-Bus, through libsecret.
#include <libsecret/secret.h>

#include <cstdlib>

#include "platform/social/SecretStore.h"

namespace kaz {

namespace {

const SecretSchema* loginSchema() {
    static const SecretSchema schema = {
        "org.kaz.Login",
        SECRET_SCHEMA_NONE,
        {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

struct ErrorPtr {
    GError* error = nullptr;
    ~ErrorPtr() {
        if (error != nullptr) {
            g_error_free(error);
        }
    }
    [[nodiscard]] std::string text() const {
        return error != nullptr && error->message != nullptr ? error->message : "unknown error";
    }
};

class DesktopSecrets final : public SecretStore {
public:
    bool save(std::string_view account, std::string_view secret) override {
        const std::string name(account);
        const std::string value(secret);
        ErrorPtr error;
        const gboolean ok = secret_password_store_sync(
            loginSchema(), SECRET_COLLECTION_DEFAULT, "kaz login", value.c_str(), nullptr,
            &error.error, "account", name.c_str(), nullptr);
        return ok != FALSE && error.error == nullptr;
    }
    std::optional<std::string> load(std::string_view account) override {
        const std::string name(account);
        // First a search that unlocks nothing: a start without a kept login never makes
        // the keyring ask for its password.
        ErrorPtr searching;
        GList* items =
            secret_password_search_sync(loginSchema(), SECRET_SEARCH_NONE, nullptr,
                                        &searching.error, "account", name.c_str(), nullptr);
        const bool any = items != nullptr;
        g_list_free_full(items, g_object_unref);
        if (!any) {
            return std::nullopt;
        }
        ErrorPtr error;
        gchar* found = secret_password_lookup_sync(loginSchema(), nullptr, &error.error, "account",
                                                   name.c_str(), nullptr);
        if (found == nullptr) {
            return std::nullopt;
        }
        std::string value(found);
        secret_password_free(found);
        return value;
    }
    void forget(std::string_view account) override {
        const std::string name(account);
        ErrorPtr error;
        secret_password_clear_sync(loginSchema(), nullptr, &error.error, "account", name.c_str(),
                                   nullptr);
    }
    std::string_view kind() const override { return "desktop keyring"; }
};

}  // namespace

std::unique_ptr<SecretStore> SecretStore::desktop(std::string& why) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || *bus == '\0') {
        why = "no desktop session bus";
        return nullptr;
    }
    ErrorPtr error;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error.error);
    if (service == nullptr) {
        why = error.text();
        return nullptr;
    }
    // A search that unlocks nothing tells whether a secret service really answers.
    ErrorPtr lookup;
    GList* probe = secret_password_search_sync(loginSchema(), SECRET_SEARCH_NONE, nullptr,
                                               &lookup.error, "account", "kaz-probe", nullptr);
    g_list_free_full(probe, g_object_unref);
    g_object_unref(service);
    if (lookup.error != nullptr) {
        why = lookup.text();
        return nullptr;
    }
    return std::make_unique<DesktopSecrets>();
}

}  // namespace kaz
