// Files a password in the Secret Service as the window does (QtKeychain's schema, service
// "Brevlon", the login as its user), for the tests of the console reading it.
//   store-secret USER < PASSWORD
#include <iostream>
#include <libsecret/secret.h>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: store-secret USER < PASSWORD\n";
        return 2;
    }
    std::string password;
    std::getline(std::cin, password);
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
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(
        &schema, SECRET_COLLECTION_DEFAULT, "Brevlon mail", password.c_str(), nullptr, &error,
        "user", argv[1], "server", "Brevlon", "type", "plaintext", nullptr);
    if (!stored) {
        std::cerr << "store-secret: " << (error != nullptr ? error->message : "not stored") << "\n";
        return 1;
    }
    return 0;
}
