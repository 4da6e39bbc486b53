// Splitting web addresses for the HTTP client.
#include "Url.h"

#include "HttpError.h"

#include <algorithm>

namespace brevlon {

// Host and port the way an address writes them. An IPv6 host goes back inside brackets, so Host
// "::1" with Port 8080 gives "[::1]:8080". Port 80 is left out whatever the scheme, so Host
// "example.org" with Port 80 gives just "example.org".
std::string Url::Authority() const {
    std::string out = Ipv6 ? "[" + Host + "]" : Host;
    if (Port != 80) {
        out += ":" + std::to_string(Port);
    }
    return out;
}

// Target always starts with "/" as ParseUrl sets it, so nothing has to be inserted between the
// authority and the target.
std::string Url::Absolute() const {
    return Scheme + "://" + Authority() + Target;
}

namespace {

// Only control bytes (below 0x20, and 0x7F) are percent-encoded; spaces, non-ASCII bytes and
// existing "%" escapes pass unchanged. So "/a\r\nb" becomes "/a%0D%0Ab" and can no longer split
// the request line.
std::string EncodeControlBytes(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

} // namespace

// Backslashes become slashes and any fragment is cut off before the address is split. A missing or
// empty scheme ("//x" or ":///x") raises "Unknown Protocol". The scheme is kept exactly as typed,
// with no lower-casing.
Url ParseUrl(std::string_view address) {
    std::string text(address);
    std::replace(text.begin(), text.end(), '\\', '/');
    if (std::size_t hash = text.find('#'); hash != std::string::npos) {
        text.erase(hash);
    }
    const std::size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0) {
        throw HttpError("Unknown Protocol");
    }
    Url url;
    url.Scheme = text.substr(0, schemeEnd);
    std::string_view rest = std::string_view(text).substr(schemeEnd + 3);
    const std::size_t slash = rest.find('/');
    // The host part runs up to the first "/" after "://"; without one, Target is "/".
    std::string_view hostPart = rest.substr(0, slash);
    url.Target = slash == std::string_view::npos ? "/" : EncodeControlBytes(rest.substr(slash));
    // Everything up to and including the first "@" is dropped, so user info never reaches Host.
    if (std::size_t at = hostPart.find('@'); at != std::string_view::npos) {
        hostPart.remove_prefix(at + 1);
    }

    std::string_view port;
    // A bracketed host is IPv6: the brackets are stripped, and the port is looked for only after
    // "]", so the colons inside the address are not read as a port. An unclosed "[" falls to the
    // plain branch.
    const std::size_t open = hostPart.find('[');
    const std::size_t close =
        open == std::string_view::npos ? std::string_view::npos : hostPart.find(']', open + 1);
    if (close != std::string_view::npos) {
        url.Ipv6 = true;
        url.Host = hostPart.substr(open + 1, close - open - 1);
        if (std::size_t colon = hostPart.find(':', close + 1); colon != std::string_view::npos) {
            port = hostPart.substr(colon + 1);
        }
    } else {
        const std::size_t colon = hostPart.find(':');
        url.Host = hostPart.substr(0, colon);
        if (colon != std::string_view::npos) {
            port = hostPart.substr(colon + 1);
        }
    }
    // An empty port (none given, or "host:") keeps the default. A non-digit, 0, or anything above
    // 65535 raises. The limit is tested before each next digit is added, so "9999999" stops at -1
    // instead of overflowing. "8080" gives 8080; "80a" raises "Invalid port: 80a".
    if (!port.empty()) {
        int value = 0;
        for (char c : port) {
            if (c < '0' || c > '9' || value > 65535) {
                value = -1;
                break;
            }
            value = value * 10 + (c - '0');
        }
        if (value <= 0 || value > 65535) {
            throw HttpError("Invalid port: " + std::string(port));
        }
        url.Port = value;
    }
    return url;
}

std::string RedirectTarget(const Url& current, std::string_view location) {
    if (location.substr(0, 4) == "http") {
        return std::string(location);
    }
    const std::string server = current.Scheme + "://" + current.Authority();
    if (location.empty() || location.front() == '/') {
        return server + std::string(location.empty() ? "/" : location);
    }
    // Relative to the folder of the current request (its target up to the last "/" before any
    // query), so that "thanks.php" after "/cgi/submit.php" is "/cgi/thanks.php".
    std::string_view target = current.Target;
    // The query is cut first so a "/" inside it is not taken as the folder. With no "/" at all,
    // rfind gives npos and npos + 1 wraps to 0, so only the location follows the server.
    target = target.substr(0, target.find('?'));
    return server + std::string(target.substr(0, target.rfind('/') + 1)) + std::string(location);
}

} // namespace brevlon
