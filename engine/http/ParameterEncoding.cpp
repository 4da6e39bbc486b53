// The parameter encoder: the sites have always received bodies encoded exactly this way, so
// every byte rule here is deliberate, quirks included (a blank before the address goes out as
// a blank, "+" is encoded in the path but not in the query, 0x80 likewise).
#include "http/ParameterEncoding.h"

#include "http/Url.h"
#include "text/Text.h"

#include <algorithm>

namespace brevlon {

namespace {

// Bytes both encoders encode besides the control bytes, the blank and bytes from 0x81 up.
bool IsReserved(unsigned char c) {
    return c == '%' || c == '*' || c == '<' || c == '>' || c == '[' || c == ']' || c == '#';
}

bool PathEncodes(unsigned char c) {
    return c <= 0x20 || IsReserved(c) || c == '+' || c >= 0x80;
}

bool QueryEncodes(unsigned char c) {
    return c <= 0x20 || IsReserved(c) || c >= 0x81;
}

// Appends `piece` (a view into `text`) encoded by `encodes`, and within `data` also its field
// delimiters.
template <typename Encodes>
void AppendSection(std::string& out, std::string_view text, std::string_view piece,
                   const DataRanges& data, Encodes encodes) {
    if (data.empty()) {
        AppendPercentEncoded(out, piece, encodes);
        return;
    }
    const std::size_t base = static_cast<std::size_t>(piece.data() - text.data());
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const std::size_t at = base + i;
        const auto c = static_cast<unsigned char>(piece[i]);
        const bool delimiter = c == '&' || c == '=' || c == '+' || c == '#' || c == '%';
        const bool inData = delimiter && std::any_of(data.begin(), data.end(), [at](const auto& r) {
                                return at >= r.first && at - r.first < r.second;
                            });
        AppendPercentEncoded(out, piece.substr(i, 1),
                             [&](unsigned char b) { return inData || encodes(b); });
    }
}

} // namespace

std::string EncodeParameters(std::string_view input) {
    return EncodeParameters(input, {});
}

std::string EncodeParameters(std::string_view input, const DataRanges& data) {
    std::string text(input);
    std::replace(text.begin(), text.end(), '\\', '/');

    const std::size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos) {
        throw EncodingError("Protocol field is empty");
    }
    const std::string_view all(text);
    const std::string_view scheme = all.substr(0, schemeEnd);
    std::string_view rest = all.substr(schemeEnd + 3);

    // Host part up to the first "/". Without any "/" the text ends with the host part and
    // nothing is appended: a "/" glued onto the last form value would change that value.
    const std::size_t slash = rest.find('/');
    const bool hasPath = slash != std::string_view::npos;
    const std::string_view hostPart = rest.substr(0, slash);
    rest = hasPath ? rest.substr(slash + 1) : std::string_view();

    const HostPart parts = SplitHostPart(hostPart);
    const std::string_view host = parts.Host;
    const std::string_view port = parts.Port;

    // Split what follows the host into path, document and query. The split point is the first
    // "?", else the first "="; the path ends at the last "/" before it.
    std::size_t split = rest.find('?');
    if (split == std::string_view::npos) {
        split = rest.find('=');
    }
    const std::size_t lastSlash =
        split == std::string_view::npos ? rest.rfind('/') : rest.substr(0, split).rfind('/');
    const std::size_t docStart = lastSlash == std::string_view::npos ? 0 : lastSlash + 1;
    const std::string_view pathTail = rest.substr(0, docStart);
    const std::string_view document = split == std::string_view::npos
                                          ? rest.substr(docStart)
                                          : rest.substr(docStart, split - docStart);
    const std::string_view query =
        split == std::string_view::npos ? std::string_view() : rest.substr(split);

    if (scheme.empty()) {
        throw EncodingError("Protocol field is empty");
    }
    if (host.empty()) {
        throw EncodingError("Host field is empty");
    }

    std::string out;
    out.reserve(text.size() + text.size() / 2);
    out.append(scheme).append("://");
    // An IPv6 host keeps its brackets: without them the address could not be read back.
    if (parts.Bracketed) {
        out.append("[").append(host).append("]");
    } else {
        out.append(host);
    }
    if (!port.empty() && port != "80") {
        out.append(":").append(port);
    }
    if (hasPath) {
        out += '/';
        AppendSection(out, all, pathTail, data, PathEncodes);
    }
    AppendSection(out, all, document, data, PathEncodes);
    AppendSection(out, all, query, data, QueryEncodes);
    return out;
}

} // namespace brevlon
