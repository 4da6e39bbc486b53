// Web addresses as the HTTP client takes them apart: scheme, host, port and request target.
#pragma once

#include <string>
#include <string_view>

namespace brevlon {

struct Url {
    std::string Scheme; // as written, for example "http"
    std::string Host;   // without brackets for an IPv6 address
    int Port = 80;      // the scheme's default (80, or 443 for https) when none is written
    std::string Target; // path, document and query; "/" when the address has none
    bool Ipv6 = false;

    // "https" in any letter case: spoken over TLS.
    bool Secure() const;
    // 443 for https, otherwise 80.
    int DefaultPort() const { return Secure() ? 443 : 80; }
    // The host as it goes into a Host header or an absolute address: brackets around an IPv6
    // address, ":" and the port when it is not the scheme's default.
    std::string Authority() const;
    // Scheme, "://", authority and target: the form a proxy is sent.
    std::string Absolute() const;
};

// The pieces of what stands between "://" and the first "/" of an address.
struct HostPart {
    std::string_view Host;  // without brackets
    std::string_view Port;  // as written, empty when none
    bool Bracketed = false; // the host was written in brackets (an IPv6 address)
};

// Splits `hostPart`: user information up to the first "@" is dropped; a host in brackets is
// the text between "[" and "]", with the port after the next ":"; otherwise the host ends at
// the first ":" and the port is what follows it.
HostPart SplitHostPart(std::string_view hostPart);

// Takes a submission or redirect address apart. A "\" counts as "/", a "#" and what follows
// are dropped, user information before "@" is dropped. The target is sent as written, except
// that control bytes (and blanks, with `encodeBlanks`) are percent-encoded so that they cannot
// break the request apart. Raises HttpError ("Unknown Protocol") for an address without "://".
Url ParseUrl(std::string_view address, bool encodeBlanks = false);

// Two addresses that name the same place, compared as the client would send them (scheme and
// host in any letter case, the default port written or not).
bool SameAddress(std::string_view a, std::string_view b);

// The address a redirect leads to: `location` as it came in the "Location" header (trimmed),
// resolved against the current address as RFC 3986 says. One with a scheme (in any letter case)
// stands as it is, if the scheme is http or https; another scheme (file:, ftp:, javascript:,
// data: ...) raises HttpError ("Redirect to an address Brevlon does not follow (file:...)").
// One that begins with "//" takes the current scheme; with "/" (or empty), the current server;
// with "?", the current path; any other is relative to the current request's folder. The
// path's "." and ".." segments are taken out.
std::string RedirectTarget(const Url& current, std::string_view location);

// "localhost" and the names below it ("site1.localhost"), which always mean this machine.
bool LoopbackName(std::string_view host);

} // namespace brevlon
