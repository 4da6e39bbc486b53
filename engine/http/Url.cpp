// Splitting web addresses for the HTTP client.
#include "http/Url.h"

#include "http/HttpError.h"
#include "http/SocketErrors.h"
#include "text/Text.h"

#include <algorithm>

namespace brevlon {

// The scheme is compared case-insensitively, so "HTTPS" is secure too; every other scheme counts
// as plain.
bool Url::Secure() const {
    return LowerAscii(Scheme) == "https";
}

// Brackets go back around an IPv6 host, and the port is left out when it equals DefaultPort(), so
// an explicit default port in the parsed text does not survive.
std::string Url::Authority() const {
    std::string out = Ipv6 ? "[" + Host + "]" : Host;
    if (Port != DefaultPort()) {
        out += ":" + std::to_string(Port);
    }
    return out;
}

std::string Url::Absolute() const {
    return Scheme + "://" + Authority() + Target;
}

namespace {

// Control bytes could end the request line early or start a new header line.
bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

bool IsControlOrBlank(unsigned char c) {
    return IsControl(c) || c == ' ';
}

} // namespace

// Backslashes become slashes and the fragment is cut before anything else, so a "#" in the host
// part also ends the address. The scheme must be non-empty, and the target is everything from the
// first "/" with control bytes percent-encoded (blanks too when asked), or "/" when there is none.
Url ParseUrl(std::string_view address, bool encodeBlanks) {
    std::string text(address);
    std::replace(text.begin(), text.end(), '\\', '/');
    if (std::size_t hash = text.find('#'); hash != std::string::npos) {
        text.erase(hash);
    }
    const std::size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0) {
        throw HttpError(UnknownProtocol);
    }
    Url url;
    url.Scheme = text.substr(0, schemeEnd);
    // Scheme is assigned first because DefaultPort() is called here; an address without a port
    // text keeps this value.
    url.Port = url.DefaultPort();
    std::string_view rest = std::string_view(text).substr(schemeEnd + 3);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) {
        url.Target = "/";
    } else {
        AppendPercentEncoded(url.Target, rest.substr(slash),
                             encodeBlanks ? IsControlOrBlank : IsControl);
    }

    // The host part is the text before the first "/", or the whole remainder when there is no "/".
    const HostPart parts = SplitHostPart(rest.substr(0, slash));
    url.Host = parts.Host;
    url.Ipv6 = parts.Bracketed;
    const std::string_view port = parts.Port;
    if (!port.empty()) {
        int value = 0;
        // The bound is checked before each multiplication so the value cannot overflow: "99999"
        // ends at 99999 and is rejected below, "0" gives 0 and is rejected, and any non-digit sets
        // -1.
        for (char c : port) {
            if (c < '0' || c > '9' || value > 65535) {
                value = -1;
                break;
            }
            value = value * 10 + (c - '0');
        }
        if (value <= 0 || value > 65535) {
            throw HttpError("Invalid port: " + VisibleControls(port));
        }
        url.Port = value;
    }
    return url;
}

HostPart SplitHostPart(std::string_view hostPart) {
    // Everything up to and including the first "@" is dropped as user information.
    if (const std::size_t at = hostPart.find('@'); at != std::string_view::npos) {
        hostPart.remove_prefix(at + 1);
    }
    HostPart parts;
    const std::size_t open = hostPart.find('[');
    const std::size_t close =
        open == std::string_view::npos ? std::string_view::npos : hostPart.find(']', open + 1);
    std::size_t colon = std::string_view::npos;
    // With brackets the host is the text inside them and the port follows the first ":" after "]":
    // "[::1]:8080" gives "::1" and "8080". A "[" without a "]" is treated as unbracketed, and the
    // host then ends at the first ":".
    if (close != std::string_view::npos) {
        parts.Bracketed = true;
        parts.Host = hostPart.substr(open + 1, close - open - 1);
        colon = hostPart.find(':', close + 1);
    } else {
        colon = hostPart.find(':');
        parts.Host = hostPart.substr(0, colon);
    }
    if (colon != std::string_view::npos) {
        parts.Port = hostPart.substr(colon + 1);
    }
    return parts;
}

namespace {

// The scheme a reference begins with ("http" of "http://..."); empty when it has none.
std::string_view SchemeOf(std::string_view reference) {
    // The first byte must be a letter; later bytes may also be digits, "+", "-" or ".". So
    // "mailto:x" gives "mailto", while "a/b:c" and "thanks.php" give nothing.
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const char c = reference[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (c == ':') {
            return i > 0 ? reference.substr(0, i) : std::string_view();
        }
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) {
            return {};
        }
    }
    return {};
}

// The path with its "." and ".." segments taken out (RFC 3986, 5.2.4); the query is kept.
std::string WithoutDotSegments(std::string_view target) {
    // The query is split off first, so dots inside it are left alone: "/a/b/../c?x=../y" becomes
    // "/a/c?x=../y".
    const std::size_t queryAt = target.find('?');
    std::string_view in = target.substr(0, queryAt);
    std::string out;
    while (!in.empty()) {
        if (in.starts_with("../")) {
            in.remove_prefix(3);
        } else if (in.starts_with("./")) {
            in.remove_prefix(2);
        } else if (in.starts_with("/./")) {
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.starts_with("/../") || in == "/..") {
            in = in.size() == 3 ? std::string_view("/") : in.substr(3);
            // ".." drops the last segment already written; at the root the output empties and the
            // following "/" starts it again.
            const std::size_t last = out.rfind('/');
            out.resize(last == std::string::npos ? 0 : last);
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // An ordinary segment is copied with its leading "/" up to the next "/".
            const std::size_t next = in.find('/', in.front() == '/' ? 1 : 0);
            out += in.substr(0, next);
            in = next == std::string_view::npos ? std::string_view() : in.substr(next);
        }
    }
    if (queryAt != std::string_view::npos) {
        out += target.substr(queryAt);
    }
    return out;
}

} // namespace

// Both sides are parsed with blanks encoded, so fragments are ignored; scheme and host compare
// case-insensitively and the target exactly. If either address fails to parse, the raw texts are
// compared.
bool SameAddress(std::string_view a, std::string_view b) {
    try {
        const Url x = ParseUrl(a, true);
        const Url y = ParseUrl(b, true);
        return LowerAscii(x.Scheme) == LowerAscii(y.Scheme) &&
               LowerAscii(x.Host) == LowerAscii(y.Host) && x.Port == y.Port && x.Target == y.Target;
    } catch (const std::exception&) {
        return a == b;
    }
}

std::string RedirectTarget(const Url& current, std::string_view location) {
    if (const std::string_view scheme = SchemeOf(location); !scheme.empty()) {
        const std::string lower = LowerAscii(scheme);
        if (lower != "http" && lower != "https") {
            throw HttpError("Redirect to an address Brevlon does not follow (" + lower + ":...)");
        }
        // The path of an absolute address loses its dot segments too.
        const std::size_t authority = location.find("//", scheme.size() + 1);
        // The path is cleaned only when "//" directly follows "scheme:"; something like "http:foo"
        // is returned unchanged.
        if (authority == scheme.size() + 1) {
            const std::size_t path = location.find('/', authority + 2);
            if (path != std::string_view::npos) {
                return std::string(location.substr(0, path)) +
                       WithoutDotSegments(location.substr(path));
            }
        }
        return std::string(location);
    }
    // A network-path reference ("//host/...") keeps the current request's scheme.
    if (location.starts_with("//")) {
        return current.Scheme + ":" + std::string(location);
    }
    const std::string server = current.Scheme + "://" + current.Authority();
    // An empty location means the root of the current server.
    if (location.empty()) {
        return server + "/";
    }
    if (location.front() == '/') {
        return server + WithoutDotSegments(location);
    }
    // The current query is dropped before joining, so "?x=1" after "/cgi/submit.php?a=2" gives
    // "/cgi/submit.php?x=1".
    std::string_view path = current.Target;
    path = path.substr(0, path.find('?'));
    if (location.front() == '?') {
        return server + std::string(path) + std::string(location);
    }
    // Relative to the folder of the current request (its target up to the last "/" before any
    // query), so that "thanks.php" after "/cgi/submit.php" is "/cgi/thanks.php".
    return server + WithoutDotSegments(std::string(path.substr(0, path.rfind('/') + 1)) +
                                       std::string(location));
}

bool LoopbackName(std::string_view host) {
    std::string name = LowerAscii(host);
    if (name.ends_with('.')) {
        name.pop_back();
    }
    return name == "localhost" || name.ends_with(".localhost");
}

} // namespace brevlon
