// Small text helpers shared by the HTTP pieces: header values are trimmed and compared, and
// bytes percent-encoded, the same way everywhere.
#pragma once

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

// An error's message as the user reads it: with a final "." unless it already ends in "." or
// in a character that sorts before it.
inline std::string WithFinalPeriod(std::string_view message) {
    std::string out(message);
    if (!out.empty() && static_cast<unsigned char>(out.back()) > '.') {
        out += '.';
    }
    return out;
}

} // namespace brevlon
