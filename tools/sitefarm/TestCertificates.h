// Certificates for serving https on loopback: a CA made on the spot and a server certificate it
// signs for 127.0.0.1, ::1, localhost, site1.localhost to site64.localhost and
// *.sites.localhost. Clients trust the CA
// by being given its certificate.
#pragma once

#include <string>

namespace brevlon {

struct TestCertificates {
    std::string CaCertificate;     // PEM
    std::string ServerCertificate; // PEM
    std::string ServerKey;         // PEM, unencrypted

    // New keys (P-256) and certificates valid from an hour ago for 30 days.
    static TestCertificates Make();
};

} // namespace brevlon
