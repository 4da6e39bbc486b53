// The author's mail account: the servers of settings.ini, the login and the password, which is
// never written to any file of ours, shown or logged.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace brevlon {

struct Settings;

struct MailAccount {
    std::string Smtp;     // smtps://HOST:PORT, or smtp://HOST:PORT with STARTTLS
    std::string Imap;     // imaps://HOST:PORT
    std::string User;     // the login name
    std::string Password; // from the secret store or a password file; never kept by us
    std::string From;     // the sender; empty: the PAD file's contact address
    // Certificates to trust besides the system's (settings.ini's cafile), checked as for https.
    std::filesystem::path CaFile;
};

// The account of `settings` without its password; `caFile` is the cafile in force (made
// absolute by the caller).
MailAccount MailAccountOf(const Settings& settings, const std::filesystem::path& caFile);

// A password file that cannot be taken: missing, unreadable, or readable by others than its
// owner.
class PasswordFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The password in `file`: its first line, without the line break. Raises PasswordFileError,
// naming the file (never its content), unless only its owner can read it.
std::string ReadPasswordFile(const std::filesystem::path& file);

// A mail server's address of settings.ini taken apart; raises std::runtime_error, naming the
// key, when it is not of the form `key` wants.
struct MailServer {
    std::string Scheme; // "smtps", "smtp" or "imaps"
    std::string Host;
    int Port = 0;
    bool Local = false; // this machine (loopback)
};
MailServer ParseMailServer(const std::string& key, const std::string& address);

} // namespace brevlon
