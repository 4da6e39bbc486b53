// The libcurl handle that speaks to the author's mail servers.
#include "mail/MailCurl.h"

#include "text/Text.h"

#include <stdexcept>

namespace brevlon::mail {

namespace {

// libcurl is set up once for the process, before the first handle.
void StartCurl() {
    static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!started) {
        throw std::runtime_error("the mail library could not start");
    }
}

} // namespace

Curl OpenMail(const MailAccount& account, const std::string& url, int connectTimeoutMs) {
    StartCurl();
    Curl curl(curl_easy_init());
    if (!curl) {
        throw std::runtime_error("the mail library could not start");
    }
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 0L); // the login must never be logged
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_PROXY, ""); // no proxy from the environment: the mail goes direct
    if (!account.CaFile.empty()) {
        // The cafile's certificates besides the system's, as for https.
        curl_easy_setopt(c, CURLOPT_CAINFO, account.CaFile.c_str());
        curl_easy_setopt(c, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    if (!account.User.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, account.User.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, account.Password.c_str());
    }
    return curl;
}

std::string MailError(CURLcode code, const MailServer& server, const std::string& serverSaid) {
    const std::string where = server.Host + ":" + std::to_string(server.Port);
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
        return "no server at " + where;
    case CURLE_LOGIN_DENIED:
        return "the server refused the login";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return "the server's certificate is not trusted";
    case CURLE_USE_SSL_FAILED:
        return "the server at " + where + " offers no STARTTLS";
    case CURLE_OPERATION_TIMEDOUT:
        return "the server at " + where + " did not answer in time";
    case CURLE_SSL_CONNECT_ERROR:
        return "no TLS connection with " + where;
    default:
        break;
    }
    const std::string said = OneLine(serverSaid);
    return said.empty() ? std::string(curl_easy_strerror(code)) + " (" + where + ")"
                        : "the server said: " + said;
}

} // namespace brevlon::mail
