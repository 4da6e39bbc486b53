/*
 * Classifies a host from its text alone and renders an address for display. An IPv6 literal is
 * tried first, then the numeric IPv4 forms that inet_aton reads; anything else is a name, judged
 * only by LoopbackName. Address kinds come from prefix checks on the host-order 32-bit value or on
 * the 16 bytes.
 */
#include "http/HostKind.h"

#include "http/Url.h"
#include "text/Text.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>

namespace brevlon {

namespace {

HostKind KindOfV4(std::uint32_t a) {
    HostKind kind;
    kind.Address = true;
    const auto in = [a](std::uint32_t net, int bits) {
        return bits == 0 || (a >> (32 - bits)) == (net >> (32 - bits));
    };
    kind.Loopback = in(0x7F000000, 8) || in(0x00000000, 8);
    kind.Private = in(0x0A000000, 8) || in(0xAC100000, 12) || in(0xC0A80000, 16) ||
                   in(0xA9FE0000, 16) || in(0x64400000, 10);
    return kind;
}

HostKind KindOfV6(const unsigned char (&b)[16]) {
    bool zeros = true;
    for (int i = 0; i < 10; ++i) {
        zeros = zeros && b[i] == 0;
    }
    // An IPv4 address written as IPv6 (::ffff:127.0.0.1) is that address.
    if (zeros && b[10] == 0xFF && b[11] == 0xFF) {
        return KindOfV4((std::uint32_t{b[12]} << 24) | (std::uint32_t{b[13]} << 16) |
                        (std::uint32_t{b[14]} << 8) | b[15]);
    }
    HostKind kind;
    kind.Address = true;
    bool allZero = zeros && b[10] == 0 && b[11] == 0 && b[12] == 0 && b[13] == 0 && b[14] == 0;
    // Both :: and ::1 count as this machine.
    kind.Loopback = allZero && (b[15] == 1 || b[15] == 0);
    // fc00::/7 and fe80::/10.
    kind.Private = (b[0] & 0xFE) == 0xFC || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80);
    return kind;
}

} // namespace

HostKind KindOfHost(std::string_view host) {
    std::string name = LowerAscii(host);
    // Trailing dots are dropped, so "localhost." and "127.0.0.1." are judged as without them.
    while (!name.empty() && name.back() == '.') {
        name.pop_back();
    }
    unsigned char v6[16];
    if (inet_pton(AF_INET6, name.c_str(), v6) == 1) {
        return KindOfV6(v6);
    }
    // inet_aton reads every form the resolver takes for a number: "127.1", "0x7f000001"...
    in_addr v4{};
    // Only text made of these characters is offered to inet_aton; anything else is judged as a
    // name.
    if (!name.empty() && name.find_first_not_of("0123456789abcdefx.") == std::string::npos &&
        inet_aton(name.c_str(), &v4) != 0) {
        return KindOfV4(ntohl(v4.s_addr));
    }
    // A name never sets Address or Private.
    HostKind kind;
    kind.Loopback = LoopbackName(name);
    return kind;
}

std::string ShownAddress(std::string_view text) {
    const std::string visible = VisibleControls(text);
    std::string out;
    out.reserve(visible.size());
    for (std::size_t i = 0; i < visible.size(); ++i) {
        const auto at = [&](std::size_t k) {
            // Reads 0 past the end, so a cut-off sequence fails the continuation-byte tests.
            return i + k < visible.size() ? static_cast<unsigned char>(visible[i + k]) : 0;
        };
        std::uint32_t code = 0;
        std::size_t length = 1;
        if ((at(0) == 0xE2 || at(0) == 0xEF) && (at(1) & 0xC0) == 0x80 && (at(2) & 0xC0) == 0x80) {
            code = ((at(0) & 0x0Fu) << 12) | ((at(1) & 0x3Fu) << 6) | (at(2) & 0x3Fu);
            length = 3;
        } else if (at(0) == 0xD8 && at(1) == 0x9C) {
            code = 0x061C;
            length = 2;
        }
        const bool hidden =
            code == 0xFEFF || code == 0x061C || (code >= 0x200B && code <= 0x200F) ||
            (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
        if (hidden) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
            out += escape;
            i += length - 1;
        } else {
            out += visible[i];
        }
    }
    return out;
}

} // namespace brevlon
