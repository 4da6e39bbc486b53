// Making a throw-away CA and server certificate with OpenSSL.
#include "TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace brevlon {

namespace {

// Lets the unique_ptr free the key on every way out of Make, including the exceptions thrown by
// Check.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* x) const { X509_free(x); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Every failing OpenSSL step becomes a runtime_error naming that step, so Make either returns all
// three PEM strings or throws.
void Check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("cannot make test certificates: ") + what);
    }
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    // The context names both issuer and subject, which the "hash" and "keyid:always" values need
    // in order to compute the key identifiers.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr && X509_add_ext(cert, ext, -1) == 1, "extension");
    X509_EXTENSION_free(ext);
}

// A certificate for `key` named `commonName`, issued by `issuer` (itself when null).
Cert MakeCertificate(EVP_PKEY* key, const char* commonName, long serial, X509* issuer,
                     EVP_PKEY* issuerKey) {
    Cert cert(X509_new());
    Check(cert != nullptr, "certificate");
    // Version value 2 means X.509 v3, the version that may carry extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Validity starts an hour back and ends 30 days on (30 × 24 × 3600 = 2,592,000 seconds), so a
    // client whose clock runs somewhat behind still accepts the certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Brevlon site simulator"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // With no issuer the certificate is self-signed: its issuer name is its own subject, and the
    // extension context points at itself.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (issuer == nullptr) {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // The authority key identifier ties the server certificate to the CA's subject key
        // identifier, and CA:FALSE keeps it from signing others.
        AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // The simulated sites' own names too: site1.localhost to site64.localhost, and any
        // number of them one label below sites.localhost.
        std::string names = "IP:127.0.0.1,IP:::1,DNS:localhost,DNS:*.sites.localhost";
        // With the four fixed entries this gives 68 subject alternative names.
        for (int site = 1; site <= 64; ++site) {
            names += ",DNS:site" + std::to_string(site) + ".localhost";
        }
        AddExtension(cert.get(), signer, NID_subject_alt_name, names.c_str());
    }
    // The CA is signed with its own key and the server certificate with the CA's key.
    Check(X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0,
          "signature");
    return cert;
}

// Serializes through a memory BIO; the bytes are copied into the string before BIO_free, because
// `data` points into the BIO's buffer.
template <class Write>
std::string ToPem(Write write) {
    BIO* bio = BIO_new(BIO_s_mem());
    Check(bio != nullptr && write(bio) == 1, "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return pem;
}

} // namespace

TestCertificates TestCertificates::Make() {
    const Key caKey(EVP_EC_gen("P-256"));
    const Key serverKey(EVP_EC_gen("P-256"));
    Check(caKey != nullptr && serverKey != nullptr, "keys");
    // The CA gets serial 1 and the server certificate serial 2.
    const Cert ca = MakeCertificate(caKey.get(), "Brevlon test CA", 1, nullptr, nullptr);
    const Cert server = MakeCertificate(serverKey.get(), "127.0.0.1", 2, ca.get(), caKey.get());
    TestCertificates out;
    out.CaCertificate = ToPem([&](BIO* b) { return PEM_write_bio_X509(b, ca.get()); });
    out.ServerCertificate = ToPem([&](BIO* b) { return PEM_write_bio_X509(b, server.get()); });
    out.ServerKey = ToPem([&](BIO* b) {
        // The null cipher arguments write the key without encryption.
        return PEM_write_bio_PrivateKey(b, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return out;
}

} // namespace brevlon
