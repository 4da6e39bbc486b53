// The TLS client settings every https connection of the process shares: which certificates are
// trusted, the lowest protocol version, and the sessions kept for resuming.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace brevlon {

// A file of extra trusted certificates that cannot be used; the message names the file and
// the reason.
class TlsSetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Verifies peers against the system's trust store (OpenSSL's default paths, so SSL_CERT_FILE
// and SSL_CERT_DIR apply) plus the certificates of an optional extra PEM file. There is no way
// to turn verification off. Safe to share between threads: connections only read it, and the
// session store locks.
class TlsContext {
public:
    // Loads the trust store and the PEM certificates of `extraCaFile` (none when empty).
    // Raises TlsSetupError when the file is missing, unreadable or holds no certificate.
    explicit TlsContext(const std::filesystem::path& extraCaFile = {});
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    // The context connections use unless they are given one: the last one set, or one made
    // on first use from the system's trust store alone. Loading the trust store costs
    // milliseconds, so it is done once, not per connection.
    static std::shared_ptr<TlsContext> Shared();
    static void SetShared(std::shared_ptr<TlsContext> context);

    boost::asio::ssl::context& Asio() { return context_; }
    const std::filesystem::path& ExtraCaFile() const { return extraCaFile_; }

    // Adds the extra certificates to another TLS library's store (the address check's).
    void AddExtraCertificates(X509_STORE* store) const;

    // A session to offer when connecting to `peer` again ("host:port"), or null. The caller
    // owns the reference it gets.
    SSL_SESSION* Session(const std::string& peer) const;
    // Keeps `session` (when resumable) for later connections to `peer`.
    void KeepSession(const std::string& peer, SSL_SESSION* session);

private:
    struct X509Free {
        void operator()(X509* x) const { X509_free(x); }
    };
    struct SessionFree {
        void operator()(SSL_SESSION* s) const { SSL_SESSION_free(s); }
    };

    boost::asio::ssl::context context_;
    std::filesystem::path extraCaFile_;
    std::vector<std::unique_ptr<X509, X509Free>> extra_;
    mutable std::mutex sessionsMutex_;
    struct KeptSession {
        std::unique_ptr<SSL_SESSION, SessionFree> Session;
        std::uint64_t Kept = 0; // when it was kept, in the order of keeping
    };
    std::map<std::string, KeptSession> sessions_;
    std::uint64_t kept_ = 0;
};

// Makes the shared context trust the certificates of `file` as well as the system's (nothing
// changes when `file` is empty). Raises TlsSetupError, with the shared context left as it was,
// when the file cannot be used: a run must not go ahead without the trust the user asked for.
void TrustExtraCertificates(const std::filesystem::path& file);

} // namespace brevlon
