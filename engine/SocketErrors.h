// The texts the user reads for network failures, all in one place.
#pragma once

#include <boost/system/error_code.hpp>

#include <string>

namespace brevlon {

// "Socket Error # <number>\r\n<text>", numbered the way download-site operators know them
// (10061 refused, 11001 host not found, 10054 reset, ...).
std::string SocketErrorMessage(const boost::system::error_code& ec);

inline constexpr const char* ConnectTimedOut = "Connect timed out.";
inline constexpr const char* ReadTimedOut = "Read Timeout";
inline constexpr const char* ClosedGracefully = "Connection Closed Gracefully.";
inline constexpr const char* UnknownProtocol = "Unknown Protocol";
inline constexpr const char* NoTlsSupport = "IOHandler value is not valid";

} // namespace brevlon
