// Files a password in the Secret Service as the window does (QtKeychain's schema, service
// "Brevlon", the login as its user), for the tests of the console reading it.
//   store-secret USER < PASSWORD
#include "KeychainSchema.h"
#include "SecretStore.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: store-secret USER < PASSWORD\n";
        return 2;
    }
    std::string password;
    std::getline(std::cin, password);
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(
        brevlon::console::KeychainSchema(), SECRET_COLLECTION_DEFAULT, "Brevlon mail",
        password.c_str(), nullptr, &error, "user", argv[1], "server",
        brevlon::console::SecretService, "type", "plaintext", nullptr);
    if (!stored) {
        std::cerr << "store-secret: " << (error != nullptr ? error->message : "not stored") << "\n";
        return 1;
    }
    return 0;
}
