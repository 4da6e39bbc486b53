// Every OpenSSL function the program calls, each defined here with OpenSSL's own declaration
// (the compiler rejects a definition that differs from it): the first call of any of them loads
// libssl (and with it libcrypto), and each finds its own function there once. A call into OpenSSL
// that is missing here fails the link of the programs, which link no OpenSSL library themselves.
#include "http/OpenSslOnDemand.h"

#include "files/LoadedLibrary.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <cstdlib>

namespace brevlon {

namespace {

// The library this program was built against, by the name libcurl loads it by too.
static_assert(OPENSSL_SHLIB_VERSION == 3, "the library's name below is OpenSSL 3's");
constexpr const char* LibraryName = "libssl.so.3";

const LoadedLibrary& Library() {
    static const LoadedLibrary library(LibraryName);
    return library;
}

// OpenSSL's function `name`. Only reached once a TLS context exists, so the libraries were
// loaded; a library without the function is a broken installation, which cannot go on.
void* Find(const char* name) {
    const LoadedLibrary& library = Library();
    void* function = library.Symbol(name);
    if (function == nullptr) {
        std::fprintf(stderr, "OpenSSL's %s cannot be found: %s\n", name,
                     library.Error().empty() ? LibraryName : library.Error().c_str());
        std::abort();
    }
    return function;
}

} // namespace

const std::string& LoadOpenSsl() {
    return Library().Error();
}

} // namespace brevlon

// Defines OpenSSL's function `Name` (its `Parameters` as declared) as a call of the loaded one
// with `Arguments`.
#define BREVLON_ON_DEMAND(Return, Name, Parameters, Arguments)                                     \
    Return Name Parameters {                                                                       \
        static const auto function = reinterpret_cast<decltype(&Name)>(brevlon::Find(#Name));      \
        return function Arguments;                                                                 \
    }

extern "C" {

BREVLON_ON_DEMAND(long, BIO_ctrl, (BIO * bp, int cmd, long larg, void* parg), (bp, cmd, larg, parg))
BREVLON_ON_DEMAND(size_t, BIO_ctrl_pending, (BIO * b), (b))
BREVLON_ON_DEMAND(int, BIO_free, (BIO * a), (a))
BREVLON_ON_DEMAND(int, BIO_new_bio_pair,
                  (BIO * *bio1, size_t writebuf1, BIO** bio2, size_t writebuf2),
                  (bio1, writebuf1, bio2, writebuf2))
BREVLON_ON_DEMAND(BIO*, BIO_new_mem_buf, (const void* buf, int len), (buf, len))
BREVLON_ON_DEMAND(int, BIO_read, (BIO * b, void* data, int dlen), (b, data, dlen))
BREVLON_ON_DEMAND(int, BIO_write, (BIO * b, const void* data, int dlen), (b, data, dlen))
BREVLON_ON_DEMAND(void, ERR_clear_error, (void), ())
BREVLON_ON_DEMAND(unsigned long, ERR_get_error, (void), ())
BREVLON_ON_DEMAND(const char*, ERR_lib_error_string, (unsigned long e), (e))
BREVLON_ON_DEMAND(const char*, ERR_reason_error_string, (unsigned long e), (e))
BREVLON_ON_DEMAND(X509*, PEM_read_bio_X509, (BIO * out, X509** x, pem_password_cb* cb, void* u),
                  (out, x, cb, u))
BREVLON_ON_DEMAND(long, SSL_CTX_ctrl, (SSL_CTX * ctx, int cmd, long larg, void* parg),
                  (ctx, cmd, larg, parg))
BREVLON_ON_DEMAND(void, SSL_CTX_free, (SSL_CTX * ctx), (ctx))
BREVLON_ON_DEMAND(X509_STORE*, SSL_CTX_get_cert_store, (const SSL_CTX* ctx), (ctx))
BREVLON_ON_DEMAND(void*, SSL_CTX_get_default_passwd_cb_userdata, (SSL_CTX * ctx), (ctx))
BREVLON_ON_DEMAND(void*, SSL_CTX_get_ex_data, (const SSL_CTX* ssl, int idx), (ssl, idx))
BREVLON_ON_DEMAND(SSL_verify_cb, SSL_CTX_get_verify_callback, (const SSL_CTX* ctx), (ctx))
BREVLON_ON_DEMAND(SSL_CTX*, SSL_CTX_new, (const SSL_METHOD* meth), (meth))
BREVLON_ON_DEMAND(int, SSL_CTX_set_alpn_protos,
                  (SSL_CTX * ctx, const unsigned char* protos, unsigned int protos_len),
                  (ctx, protos, protos_len))
BREVLON_ON_DEMAND(void, SSL_CTX_set_default_passwd_cb_userdata, (SSL_CTX * ctx, void* u), (ctx, u))
BREVLON_ON_DEMAND(int, SSL_CTX_set_default_verify_paths, (SSL_CTX * ctx), (ctx))
BREVLON_ON_DEMAND(int, SSL_CTX_set_ex_data, (SSL_CTX * ssl, int idx, void* data), (ssl, idx, data))
BREVLON_ON_DEMAND(uint64_t, SSL_CTX_set_options, (SSL_CTX * ctx, uint64_t op), (ctx, op))
BREVLON_ON_DEMAND(void, SSL_CTX_set_verify, (SSL_CTX * ctx, int mode, SSL_verify_cb callback),
                  (ctx, mode, callback))
BREVLON_ON_DEMAND(void, SSL_SESSION_free, (SSL_SESSION * ses), (ses))
BREVLON_ON_DEMAND(int, SSL_SESSION_is_resumable, (const SSL_SESSION* s), (s))
BREVLON_ON_DEMAND(int, SSL_SESSION_up_ref, (SSL_SESSION * ses), (ses))
BREVLON_ON_DEMAND(int, SSL_accept, (SSL * ssl), (ssl))
BREVLON_ON_DEMAND(int, SSL_connect, (SSL * ssl), (ssl))
BREVLON_ON_DEMAND(long, SSL_ctrl, (SSL * ssl, int cmd, long larg, void* parg),
                  (ssl, cmd, larg, parg))
BREVLON_ON_DEMAND(void, SSL_free, (SSL * ssl), (ssl))
BREVLON_ON_DEMAND(X509_VERIFY_PARAM*, SSL_get0_param, (SSL * ssl), (ssl))
BREVLON_ON_DEMAND(int, SSL_get_error, (const SSL* s, int ret_code), (s, ret_code))
BREVLON_ON_DEMAND(void*, SSL_get_ex_data, (const SSL* ssl, int idx), (ssl, idx))
BREVLON_ON_DEMAND(SSL_SESSION*, SSL_get_session, (const SSL* ssl), (ssl))
BREVLON_ON_DEMAND(int, SSL_get_shutdown, (const SSL* ssl), (ssl))
BREVLON_ON_DEMAND(long, SSL_get_verify_result, (const SSL* ssl), (ssl))
BREVLON_ON_DEMAND(int, SSL_is_init_finished, (const SSL* s), (s))
BREVLON_ON_DEMAND(SSL*, SSL_new, (SSL_CTX * ctx), (ctx))
BREVLON_ON_DEMAND(int, SSL_pending, (const SSL* s), (s))
BREVLON_ON_DEMAND(int, SSL_read, (SSL * ssl, void* buf, int num), (ssl, buf, num))
BREVLON_ON_DEMAND(void, SSL_set_bio, (SSL * s, BIO* rbio, BIO* wbio), (s, rbio, wbio))
BREVLON_ON_DEMAND(int, SSL_set_ex_data, (SSL * ssl, int idx, void* data), (ssl, idx, data))
BREVLON_ON_DEMAND(int, SSL_set_session, (SSL * to, SSL_SESSION* session), (to, session))
BREVLON_ON_DEMAND(void, SSL_set_shutdown, (SSL * ssl, int mode), (ssl, mode))
BREVLON_ON_DEMAND(int, SSL_write, (SSL * ssl, const void* buf, int num), (ssl, buf, num))
BREVLON_ON_DEMAND(const SSL_METHOD*, TLS_client_method, (void), ())
BREVLON_ON_DEMAND(const SSL_METHOD*, TLS_method, (void), ())
BREVLON_ON_DEMAND(const SSL_METHOD*, TLS_server_method, (void), ())
BREVLON_ON_DEMAND(int, X509_STORE_add_cert, (X509_STORE * ctx, X509* x), (ctx, x))
BREVLON_ON_DEMAND(int, X509_VERIFY_PARAM_set1_host,
                  (X509_VERIFY_PARAM * param, const char* name, size_t namelen),
                  (param, name, namelen))
BREVLON_ON_DEMAND(int, X509_VERIFY_PARAM_set1_ip_asc,
                  (X509_VERIFY_PARAM * param, const char* ipasc), (param, ipasc))
BREVLON_ON_DEMAND(void, X509_VERIFY_PARAM_set_hostflags,
                  (X509_VERIFY_PARAM * param, unsigned int flags), (param, flags))
BREVLON_ON_DEMAND(void, X509_free, (X509 * a), (a))
BREVLON_ON_DEMAND(const char*, X509_verify_cert_error_string, (long n), (n))

} // extern "C"
