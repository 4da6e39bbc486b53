// The author's mail account and the password file.
#include "mail/MailAccount.h"

#include "http/Url.h"
#include "ini/Settings.h"
#include "text/Text.h"

#include <fstream>
#include <sys/stat.h>

namespace brevlon {

// Copies servers, login, sender and cafile from `settings`; Password is left empty.
MailAccount MailAccountOf(const Settings& settings, const std::filesystem::path& caFile) {
    MailAccount account;
    account.Smtp = settings.Smtp;
    account.Imap = settings.Imap;
    account.User = settings.MailUser;
    account.From = settings.MailFrom;
    account.CaFile = caFile;
    return account;
}

std::string ReadPasswordFile(const std::filesystem::path& file) {
    const std::string name = "The password file \"" + file.string() + "\"";
    struct stat info {};
    // stat follows a link, so the checks below apply to the file it points to.
    if (::stat(file.c_str(), &info) != 0) {
        throw PasswordFileError(name + " cannot be read");
    }
    if (!S_ISREG(info.st_mode)) {
        throw PasswordFileError(name + " is not a file");
    }
    // Any read or write bit for group or others refuses the file: mode 0640 has S_IRGRP and fails,
    // 0600 passes.
    if ((info.st_mode & (S_IRGRP | S_IROTH | S_IWGRP | S_IWOTH)) != 0) {
        throw PasswordFileError(name + " may be read or changed by others than its owner: "
                                       "make it readable by its owner only (chmod 600)");
    }
    std::ifstream in(file, std::ios::binary);
    std::string password;
    if (!in || !std::getline(in, password)) {
        throw PasswordFileError(name + " cannot be read or is empty");
    }
    // A file saved with CRLF line endings leaves a '\r' that is not part of the password.
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    if (password.empty()) {
        throw PasswordFileError(name + " is empty");
    }
    return password;
}

MailServer ParseMailServer(const std::string& key, const std::string& address) {
    // Only the key "smtp" also allows plain smtp; any other key accepts imaps alone.
    const bool smtp = key == "smtp";
    const std::string wanted =
        smtp ? "smtps://HOST:PORT or smtp://HOST:PORT" : std::string("imaps://HOST:PORT");
    const std::string::size_type colon = address.find("://");
    MailServer server;
    server.Scheme = colon == std::string::npos ? "" : LowerAscii(address.substr(0, colon));
    const bool known =
        smtp ? server.Scheme == "smtps" || server.Scheme == "smtp" : server.Scheme == "imaps";
    Url url;
    try {
        // An unknown scheme, no "://" at all included, throws into the catch below, so every
        // malformed address gets the same message.
        if (!known) {
            throw std::runtime_error("");
        }
        url = ParseUrl("http" + address.substr(colon));
    } catch (const std::exception&) {
        throw std::runtime_error(key + "= wants " + wanted + ", not '" + OneLine(address) + "'");
    }
    // A path other than "/" is refused, and a ':' after "://" is required, so the port must be
    // written out.
    if (url.Host.empty() || url.Target != "/" ||
        address.find(':', colon + 3) == std::string::npos) {
        throw std::runtime_error(key + "= wants " + wanted + ", not '" + OneLine(address) + "'");
    }
    server.Host = LowerAscii(url.Host);
    server.Port = url.Port;
    server.Local =
        LoopbackName(server.Host) || server.Host == "::1" || server.Host.starts_with("127.");
    return server;
}

} // namespace brevlon
