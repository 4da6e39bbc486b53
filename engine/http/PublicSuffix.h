// Sites as browsers tell them apart: by registrable domain, after the public suffix list
// (Debian's publicsuffix package, read through libpsl).
#pragma once

#include <string>
#include <string_view>

namespace brevlon {

// True for an IPv4 or IPv6 address (no brackets).
bool IsIpAddress(std::string_view host);

// Whether `host` is `domain` or a host below it ("www.a.example" within "a.example"); both in
// lower case.
bool WithinDomain(std::string_view host, std::string_view domain);

// The part of `host` that one owner registers ("example.co.uk" for "www.example.co.uk"): an IP
// address and a name the list does not know as a whole are their own site. Lower case.
std::string RegistrableDomain(std::string_view host);

// Whether `a` and `b` are hosts of the same site (the same registrable domain).
bool SameSite(std::string_view a, std::string_view b);

// Whether a cookie that `host` sets may name `domain` (lower case, no leading "."): the host
// itself, or a domain above it that is not a public suffix; never a part of an IP address.
bool CookieDomainAcceptable(std::string_view host, std::string_view domain);

} // namespace brevlon
