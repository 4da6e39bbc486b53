// One TLS client context for the process, with the extra certificates a user may trust.
#include "http/TlsContext.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace brevlon {

namespace {

std::mutex sharedMutex;
std::shared_ptr<TlsContext> shared;

// A run resumes a session only on the next connection to the same site, made while the site's
// submission goes on (a form page and its answer, a retry): the sessions of the sites last
// connected to are all it needs. A run of 10,000 hosts that kept 4,096 of them grew to 84 MiB
// against 20 MiB with these.
constexpr std::size_t MaxSessions = 16;

std::string ReadCaFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw TlsSetupError("The certificates file \"" + file.string() +
                            "\" cannot be read: " + std::strerror(errno));
    }
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw TlsSetupError("The certificates file \"" + file.string() +
                            "\" cannot be read: " + std::strerror(errno));
    }
    return text.str();
}

} // namespace

TlsContext::TlsContext(const std::filesystem::path& extraCaFile)
    : context_(boost::asio::ssl::context::tls_client)
    , extraCaFile_(extraCaFile) {
    SSL_CTX* ctx = context_.native_handle();
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // Only HTTP/1.x is spoken; saying so keeps servers from choosing anything else.
    static constexpr unsigned char alpn[] = "\x08http/1.1";
    SSL_CTX_set_alpn_protos(ctx, alpn, sizeof alpn - 1);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    context_.set_verify_mode(boost::asio::ssl::verify_peer);
    boost::system::error_code ignored; // a machine without a trust store trusts only the extras
    context_.set_default_verify_paths(ignored);

    if (extraCaFile.empty()) {
        return;
    }
    const std::string pem = ReadCaFile(extraCaFile);
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        extra_.emplace_back(cert);
    }
    BIO_free(bio);
    ERR_clear_error(); // the read that ends the list always leaves an error behind
    if (extra_.empty()) {
        throw TlsSetupError("The certificates file \"" + extraCaFile.string() +
                            "\" holds no certificate (PEM, \"-----BEGIN CERTIFICATE-----\")");
    }
    AddExtraCertificates(SSL_CTX_get_cert_store(ctx));
}

TlsContext::~TlsContext() = default;

std::shared_ptr<TlsContext> TlsContext::Shared() {
    std::lock_guard lock(sharedMutex);
    if (!shared) {
        shared = std::make_shared<TlsContext>();
    }
    return shared;
}

void TlsContext::SetShared(std::shared_ptr<TlsContext> context) {
    std::lock_guard lock(sharedMutex);
    shared = std::move(context);
}

void TrustExtraCertificates(const std::filesystem::path& file) {
    if (!file.empty()) {
        TlsContext::SetShared(std::make_shared<TlsContext>(file));
    }
}

void TlsContext::AddExtraCertificates(X509_STORE* store) const {
    for (const auto& cert : extra_) {
        X509_STORE_add_cert(store, cert.get()); // a duplicate is no harm
    }
    ERR_clear_error();
}

SSL_SESSION* TlsContext::Session(const std::string& peer) const {
    std::lock_guard lock(sessionsMutex_);
    const auto it = sessions_.find(peer);
    if (it == sessions_.end()) {
        return nullptr;
    }
    SSL_SESSION_up_ref(it->second.Session.get());
    return it->second.Session.get();
}

void TlsContext::KeepSession(const std::string& peer, SSL_SESSION* session) {
    if (session == nullptr || SSL_SESSION_is_resumable(session) == 0) {
        return;
    }
    SSL_SESSION_up_ref(session);
    std::unique_ptr<SSL_SESSION, SessionFree> owned(session);
    std::lock_guard lock(sessionsMutex_);
    if (sessions_.size() >= MaxSessions && sessions_.find(peer) == sessions_.end()) {
        // The session kept longest ago goes: the others may belong to sites still under way.
        sessions_.erase(
            std::min_element(sessions_.begin(), sessions_.end(), [](const auto& a, const auto& b) {
                return a.second.Kept < b.second.Kept;
            }));
    }
    sessions_[peer] = {std::move(owned), ++kept_};
}

} // namespace brevlon
