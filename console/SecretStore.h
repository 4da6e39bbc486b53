// The desktop's secret store (the Secret Service, through libsecret), where the window keeps the
// mail login's password: read by the console when no password file is given.
#pragma once

#include <string>

namespace brevlon::console {

// What the window's secret store calls the mail password: service "Brevlon", the login name
// as its user, as QtKeychain files its entries ("org.qt.keychain", "server" and "user").
inline constexpr const char* SecretService = "Brevlon";

// The password kept for `user`; empty when there is none or no secret store to ask (no
// desktop session: D-Bus's session bus unset).
std::string SecretStorePassword(const std::string& user);

} // namespace brevlon::console
