// Reading the mail password from the Secret Service by libsecret.
#include "SecretStore.h"

#include <cstdlib>
#include <libsecret/secret.h>

namespace brevlon::console {

namespace {

// The schema QtKeychain files its entries under, so that the window's entry is found.
const SecretSchema* KeychainSchema() {
    static const SecretSchema schema = {"org.qt.keychain",
                                        SECRET_SCHEMA_DONT_MATCH_NAME,
                                        {{"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"type", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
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

} // namespace

std::string SecretStorePassword(const std::string& user) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (user.empty() || bus == nullptr || *bus == '\0') {
        return {};
    }
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(KeychainSchema(), nullptr, &error, "user",
                                               user.c_str(), "server", SecretService, nullptr);
    if (error != nullptr) {
        g_error_free(error); // no store, or a locked one: as if none were kept
        return {};
    }
    if (found == nullptr) {
        return {};
    }
    std::string password = found;
    secret_password_free(found);
    return password;
}

} // namespace brevlon::console
