// What a host names, by its name alone: this machine, a private network, a written-out address.
#pragma once

#include <string>
#include <string_view>

namespace brevlon {

struct HostKind {
    bool Loopback = false; // this machine: 127.0.0.0/8, ::1, 0.0.0.0, "localhost" and below it
    bool Private = false;  // a private, shared or link-local range (10/8, 192.168/16, fc00::/7...)
    bool Address = false;  // an IP address written as the host, in any form a resolver takes
};

// `host` (without brackets) as the client would reach it. Numbers are read as the system's
// resolver reads them ("127.1", "2130706433" and "0x7f.0.0.1" are all 127.0.0.1); a name is
// judged by itself, nothing is looked up.
HostKind KindOfHost(std::string_view host);

// Whether `host` is any of those: where a site's redirect or form must not carry what is sent to
// it, unless the host is the entry's own.
inline bool LocalOrNumericHost(std::string_view host) {
    const HostKind kind = KindOfHost(host);
    return kind.Loopback || kind.Private || kind.Address;
}

// `text` as a person should read an address: control characters as "\x1b" and the like, and
// the characters that turn text's direction around or hide in it (U+202E and its kin, U+200B
// to U+200F, U+2066 to U+2069, U+061C, U+FEFF) as "\u202e".
std::string ShownAddress(std::string_view text);

} // namespace brevlon
