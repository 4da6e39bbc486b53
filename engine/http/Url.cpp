// Splitting web addresses for the HTTP client.
#include "http/Url.h"

#include "http/HttpError.h"
#include "http/SocketErrors.h"
#include "text/Text.h"

#include <algorithm>

namespace brevlon {

bool Url::Secure() const {
    return LowerAscii(Scheme) == "https";
}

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
    url.Port = url.DefaultPort();
    std::string_view rest = std::string_view(text).substr(schemeEnd + 3);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) {
        url.Target = "/";
    } else {
        AppendPercentEncoded(url.Target, rest.substr(slash),
                             encodeBlanks ? IsControlOrBlank : IsControl);
    }

    const HostPart parts = SplitHostPart(rest.substr(0, slash));
    url.Host = parts.Host;
    url.Ipv6 = parts.Bracketed;
    const std::string_view port = parts.Port;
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

HostPart SplitHostPart(std::string_view hostPart) {
    if (const std::size_t at = hostPart.find('@'); at != std::string_view::npos) {
        hostPart.remove_prefix(at + 1);
    }
    HostPart parts;
    const std::size_t open = hostPart.find('[');
    const std::size_t close =
        open == std::string_view::npos ? std::string_view::npos : hostPart.find(']', open + 1);
    std::size_t colon = std::string_view::npos;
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
    target = target.substr(0, target.find('?'));
    return server + std::string(target.substr(0, target.rfind('/') + 1)) + std::string(location);
}

} // namespace brevlon
