// Mapping system socket errors to the numbered texts shown on error pages.
#include "http/SocketErrors.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>

namespace brevlon {

namespace {

// One row of the lookup table: the errno value to match, the number shown to the user, and the
// text shown under it.
struct Known {
    int errnoValue;
    int number;
    const char* text;
};

// Searched from the top and the first row that matches wins; EPIPE shares 10053 and its wording
// with ECONNABORTED, so a broken pipe reads as an aborted connection.
constexpr Known knownErrors[] = {
    {ECONNREFUSED, 10061, "Connection refused."},
    {ECONNRESET, 10054, "Connection reset by peer."},
    {ECONNABORTED, 10053, "Software caused connection abort."},
    {EPIPE, 10053, "Software caused connection abort."},
    {ETIMEDOUT, 10060, "Connection timed out."},
    {ENETUNREACH, 10051, "Network is unreachable."},
    {ENETDOWN, 10050, "Network is down."},
    {EHOSTUNREACH, 10065, "No route to host."},
    {EHOSTDOWN, 10064, "Host is down."},
    {EADDRINUSE, 10048, "Address already in use."},
    {EADDRNOTAVAIL, 10049, "Cannot assign requested address."},
    {EACCES, 10013, "Permission denied."},
    {EMFILE, 10024, "Too many open files."},
    {ENOBUFS, 10055, "No buffer space available."},
    {ENOTCONN, 10057, "Socket is not connected."},
};

// Builds the text shown on error pages, e.g. Format(10061, "Connection refused.") gives "Socket
// Error # 10061\r\nConnection refused.".
std::string Format(int number, const std::string& text) {
    return "Socket Error # " + std::to_string(number) + "\r\n" + text;
}

} // namespace

std::string SocketErrorMessage(const boost::system::error_code& ec) {
    namespace error = boost::asio::error;
    // Every name-lookup failure, and any code of the getaddrinfo category, is reported as 11001
    // whatever the specific cause was.
    if (ec == error::host_not_found || ec == error::host_not_found_try_again ||
        ec == error::no_data || ec == error::no_recovery ||
        ec.category() == error::get_addrinfo_category()) {
        return Format(11001, "Host not found.");
    }
    // The value is passed to OpenSSL's reason lookup; when OpenSSL has no string for it, Boost's
    // message is used instead.
    if (ec.category() == error::get_ssl_category()) {
        // A TLS failure after the handshake (a broken record, an alert from the site).
        const char* text = ERR_reason_error_string(static_cast<unsigned long>(ec.value()));
        return std::string("TLS: ") + (text != nullptr ? text : ec.message());
    }
    // Only system-category codes are matched against errno values, because the same integer in
    // another category means something else.
    if (ec.category() == boost::system::system_category()) {
        for (const Known& k : knownErrors) {
            if (ec.value() == k.errnoValue) {
                return Format(k.number, k.text);
            }
        }
    }
    // Anything unmatched shows its own code value as the number, together with Boost's message for
    // it.
    return Format(ec.value(), ec.message());
}

std::string TlsErrorMessage(const boost::system::error_code& ec, long verifyResult) {
    namespace error = boost::asio::error;
    if (ec.category() == error::get_ssl_category()) {
        const int reason = ERR_GET_REASON(static_cast<unsigned long>(ec.value()));
        // The verdict is used only when the handshake failed on verification and a verdict was
        // recorded; a verify failure with X509_V_OK falls through to the generic handshake text.
        if (reason == SSL_R_CERTIFICATE_VERIFY_FAILED && verifyResult != X509_V_OK) {
            if (verifyResult == X509_V_ERR_HOSTNAME_MISMATCH ||
                verifyResult == X509_V_ERR_IP_ADDRESS_MISMATCH) {
                return "TLS: certificate is not valid for this host name";
            }
            return std::string("TLS: certificate verify failed (") +
                   X509_verify_cert_error_string(verifyResult) + ")";
        }
        const char* text = ERR_reason_error_string(static_cast<unsigned long>(ec.value()));
        return std::string("TLS: handshake failed (") + (text != nullptr ? text : ec.message()) +
               ")";
    }
    // The site hung up during the handshake, which OpenSSL reports as an end of stream or a
    // truncated stream rather than as a TLS reason.
    if (ec == error::eof || ec == boost::asio::ssl::error::stream_truncated) {
        return "TLS: handshake failed (the site closed the connection)";
    }
    return SocketErrorMessage(ec); // a reset or the like: the network's own words
}

} // namespace brevlon
