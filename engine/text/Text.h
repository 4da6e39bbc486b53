// Small text helpers shared by the HTTP pieces: header values are trimmed and compared, and
// bytes percent-encoded, the same way everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brevlon {

// Without the blanks and tabs at either end.
inline std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// ASCII letters lower-cased; every other byte as it is.
inline std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The value of a hexadecimal digit, or -1 for any other character.
inline int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Appends `text` to `out`, each byte for which `encodes` holds written as "%" and two
// upper-case hexadecimal digits.
template <typename Encodes>
void AppendPercentEncoded(std::string& out, std::string_view text, Encodes encodes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (encodes(c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        } else {
            out += ch;
        }
    }
}

// `text` as a query value: every byte but letters, digits and "-._~" percent-encoded.
inline std::string QueryValueEncoded(std::string_view text) {
    std::string out;
    AppendPercentEncoded(out, text, [](unsigned char c) {
        return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~');
    });
    return out;
}

// Calls `visit(line)` for each line of `all`, without its line end ("\n" or "\r\n"); a last line
// without one counts, an empty text has none.
template <typename Visit>
void ForEachLine(std::string_view all, Visit visit) {
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos) {
            end = all.size();
        }
        std::size_t stop = end;
        if (stop > start && all[stop - 1] == '\r') {
            --stop;
        }
        visit(all.substr(start, stop - start));
        start = end + 1;
    }
}

// Calls `put(codepoint)` for each character of UTF-8 `text`. A byte that starts no valid
// sequence (a Latin-1 or Windows-1252 byte in text taken for UTF-8) stands for the character of
// that value.
template <typename Put>
void ForEachUtf8Character(std::string_view text, Put put) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        std::uint32_t c = lead < 0x80 ? lead : lead & (0x3F >> (length - 1));
        bool valid = lead < 0x80 || (lead >= 0xC2 && lead < 0xF5 && i + length <= text.size());
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        put(valid ? c : std::uint32_t{lead});
        i += valid ? length : 1;
    }
}

// An error's message as the user reads it: with a final "." unless it already ends in "." or
// in a character that sorts before it.
// `text` for an HTML page: "&", "<", ">" and '"' written as entities.
inline std::string HtmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// `text` with its control characters made visible as "\xHH": the C0 controls, DEL, and the C1
// controls as UTF-8 writes them (C2 80 to C2 9F). A site's words pass through this before they
// reach a terminal, a report or a record, where an escape sequence could fake a line or set a
// terminal's title.
inline std::string VisibleControls(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    const auto escape = [&out](unsigned char c) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c1) {
            escape(c);
            escape(static_cast<unsigned char>(text[++i]));
        } else if (c < 0x20 || c == 0x7F) {
            escape(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// `text` on one line: each run of line breaks becomes one blank ("Socket Error # 10061\r\n
// Connection refused." reads "Socket Error # 10061 Connection refused.").
inline std::string OneLine(std::string text) {
    for (std::size_t at = text.find_first_of("\r\n"); at != std::string::npos;
         at = text.find_first_of("\r\n", at)) {
        const std::size_t end = text.find_first_not_of("\r\n", at);
        text.replace(at, (end == std::string::npos ? text.size() : end) - at, " ");
    }
    return text;
}

inline std::string WithFinalPeriod(std::string_view message) {
    std::string out(message);
    if (!out.empty() && static_cast<unsigned char>(out.back()) > '.') {
        out += '.';
    }
    return out;
}

} // namespace brevlon
