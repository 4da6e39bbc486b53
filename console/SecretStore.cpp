// Reading the mail password from the Secret Service by libsecret.
#include "SecretStore.h"

#include "KeychainSchema.h"

#include <cstdlib>

namespace brevlon::console {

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
