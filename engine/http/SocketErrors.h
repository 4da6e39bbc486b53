// The texts the user reads for network failures, all in one place.
#pragma once

#include <boost/system/error_code.hpp>

#include <string>

namespace brevlon {

// "Socket Error # <number>\r\n<text>", numbered the way download-site operators know them
// (10061 refused, 11001 host not found, 10054 reset, ...).
std::string SocketErrorMessage(const boost::system::error_code& ec);

// What went wrong in a TLS handshake, in words: the certificate check's verdict when that was
// the cause ("TLS: certificate verify failed (certificate has expired)", "TLS: certificate is
// not valid for this host name"), otherwise "TLS: handshake failed (<OpenSSL's reason>)".
// `verifyResult` is the connection's certificate check result (X509_V_OK when none failed).
std::string TlsErrorMessage(const boost::system::error_code& ec, long verifyResult);

inline constexpr const char* ConnectTimedOut = "Connect timed out.";
inline constexpr const char* ReadTimedOut = "Read Timeout";
inline constexpr const char* ClosedGracefully = "Connection Closed Gracefully.";
inline constexpr const char* UnknownProtocol = "Unknown Protocol";
inline constexpr const char* TooManyInterimAnswers = "Too many interim answers";

} // namespace brevlon
