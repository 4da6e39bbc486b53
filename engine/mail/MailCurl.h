// What the mail clients share: a libcurl handle set up for the author's server (its trust, login
// and time limits), and the words for what went wrong.
#pragma once

#include "mail/MailAccount.h"

#include <curl/curl.h>

#include <memory>
#include <string>

namespace brevlon::mail {

struct CurlFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using Curl = std::unique_ptr<CURL, CurlFree>;

// A handle for `url` with the account's login, the system's trust store and the account's
// cafile, peer and host checked, no progress meter, nothing logged.
Curl OpenMail(const MailAccount& account, const std::string& url, int connectTimeoutMs);

// What `code` means to the author, for the server at host:port; `serverSaid` is its last line.
std::string MailError(CURLcode code, const MailServer& server, const std::string& serverSaid);

} // namespace brevlon::mail
