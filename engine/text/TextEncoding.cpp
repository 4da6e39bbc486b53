// Encoding conversion through the C library's iconv.
#include "text/TextEncoding.h"

#include "text/Text.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <unordered_map>

namespace brevlon {

namespace {

bool IsUtf8(const std::string& encoding) {
    return encoding == "utf-8";
}

// The bytes of one code unit of `encoding`: what is passed over where the text is broken.
std::size_t UnitBytes(const std::string& encoding) {
    if (encoding.starts_with("utf-16") || encoding.starts_with("ucs-2")) {
        return 2;
    }
    return encoding.starts_with("utf-32") || encoding.starts_with("ucs-4") ? 4 : 1;
}

// One iconv conversion, closed on every path.
class Converter {
public:
    Converter(const std::string& to, const std::string& from)
        : handle_(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (Valid()) {
            iconv_close(handle_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of `in` as it can, appending to `out`; returns the errno that stopped
    // it (0 when all of it went). `in` is advanced past what was converted.
    int Convert(std::string_view& in, std::string& out) {
        char buffer[4096];
        while (!in.empty()) {
            char* from = const_cast<char*>(in.data());
            std::size_t fromLeft = in.size();
            char* to = buffer;
            std::size_t toLeft = sizeof buffer;
            const std::size_t done = iconv(handle_, &from, &fromLeft, &to, &toLeft);
            out.append(buffer, static_cast<std::size_t>(to - buffer));
            in.remove_prefix(in.size() - fromLeft);
            if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
                return errno;
            }
        }
        return 0;
    }

    void Reset() { iconv(handle_, nullptr, nullptr, nullptr, nullptr); }

    // Appends what takes a stateful encoding (ISO-2022-JP, say) back to its initial state, so
    // that what follows is read as plain ASCII again.
    void Finish(std::string& out) {
        char buffer[64];
        char* to = buffer;
        std::size_t toLeft = sizeof buffer;
        iconv(handle_, nullptr, nullptr, &to, &toLeft);
        out.append(buffer, static_cast<std::size_t>(to - buffer));
    }

private:
    iconv_t handle_;
};

// The length of the UTF-8 sequence starting `text`, 1 for a byte that starts none.
std::size_t SequenceLength(std::string_view text, char32_t* codePoint) {
    const auto byte = static_cast<unsigned char>(text[0]);
    std::size_t length = byte < 0x80       ? 1
                         : byte >> 5 == 6  ? 2
                         : byte >> 4 == 14 ? 3
                         : byte >> 3 == 30 ? 4
                                           : 0;
    if (length == 0 || length > text.size()) {
        *codePoint = 0xFFFD;
        return 1;
    }
    char32_t value = length == 1 ? byte : byte & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if (next >> 6 != 2) {
            *codePoint = 0xFFFD;
            return 1;
        }
        value = value << 6 | (next & 0x3F);
    }
    *codePoint = value;
    return length;
}

} // namespace

std::string CanonicalEncoding(std::string_view label) {
    std::string name = LowerAscii(TrimBlanks(label));
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'')) {
        name = name.substr(1, name.size() - 2);
    }
    if (name.empty()) {
        return {};
    }
    if (name == "utf8" || name == "unicode-1-1-utf-8" || name == "utf-8") {
        return "utf-8";
    }
    // Browsers decode all three as windows-1252, which is a superset of them.
    if (name == "latin1" || name == "iso-8859-1" || name == "iso8859-1" || name == "us-ascii" ||
        name == "ascii" || name == "cp1252" || name == "x-cp1252") {
        return "windows-1252";
    }
    if (name == "gb2312" || name == "x-gbk") {
        return "gbk";
    }
    // Browsers do not know UTF-7: a page that names it is read as if it named nothing.
    if (name.find("utf-7") != std::string::npos || name.find("utf7") != std::string::npos) {
        return {};
    }
    if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_:.") != std::string::npos) {
        return {};
    }
    Converter probe("UTF-8", name);
    return probe.Valid() ? name : std::string();
}

std::string ToUtf8(std::string_view bytes, const std::string& encoding) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    if (IsUtf8(encoding)) {
        while (!bytes.empty()) {
            char32_t point = 0;
            const std::size_t length = SequenceLength(bytes, &point);
            if (point == 0xFFFD && length == 1 && static_cast<unsigned char>(bytes[0]) >= 0x80) {
                out.append("\xEF\xBF\xBD");
            } else {
                out.append(bytes.substr(0, length));
            }
            bytes.remove_prefix(length);
        }
        return out;
    }
    Converter converter("UTF-8", encoding);
    if (!converter.Valid()) {
        return ToUtf8(bytes, "utf-8");
    }
    const std::size_t unit = UnitBytes(encoding);
    while (!bytes.empty()) {
        if (converter.Convert(bytes, out) != 0 && !bytes.empty()) {
            out.append("\xEF\xBF\xBD");
            bytes.remove_prefix(std::min(unit, bytes.size()));
            converter.Reset();
        }
    }
    return out;
}

std::string FromUtf8(std::string_view text, const std::string& encoding) {
    if (IsUtf8(encoding)) {
        return ToUtf8(text, encoding); // only mends invalid sequences
    }
    Converter converter(encoding, "UTF-8");
    if (!converter.Valid()) {
        return ToUtf8(text, "utf-8");
    }
    std::string out;
    out.reserve(text.size());
    // At once when every character goes (a UTF-16 file's text always does): the same bytes as
    // character by character, without a call for each.
    if (std::string_view all = text; converter.Convert(all, out) == 0) {
        converter.Finish(out);
        return out;
    }
    out.clear();
    converter.Reset();
    // Character by character, so that one the encoding lacks becomes a reference alone.
    while (!text.empty()) {
        char32_t point = 0;
        const std::size_t length = SequenceLength(text, &point);
        std::string_view piece = text.substr(0, length);
        const std::string replacement = "\xEF\xBF\xBD";
        if (point == 0xFFFD && length == 1) {
            piece = replacement;
        }
        text.remove_prefix(length);
        const std::size_t before = out.size();
        if (converter.Convert(piece, out) != 0) {
            out.resize(before);
            converter.Finish(out);
            out += "&#" + std::to_string(static_cast<std::uint32_t>(point)) + ";";
        }
    }
    converter.Finish(out);
    return out;
}

bool AsciiCompatible(const std::string& encoding) {
    // Asked for every form of a page: each encoding is tried once per thread (the names iconv
    // knows are a few thousand at most).
    thread_local std::unordered_map<std::string, bool> known;
    if (const auto found = known.find(encoding); found != known.end()) {
        return found->second;
    }
    static constexpr std::string_view Probe = "a=1&b+%\r\n";
    return known[encoding] = FromUtf8(Probe, encoding) == Probe;
}

std::string CharsetOf(std::string_view contentType) {
    const std::string lower = LowerAscii(contentType);
    std::size_t at = 0;
    while ((at = lower.find("charset", at)) != std::string::npos) {
        std::size_t i = at + 7;
        while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t')) {
            ++i;
        }
        if (i < lower.size() && lower[i] == '=') {
            const std::size_t end = lower.find_first_of(";, \t", i + 1);
            std::string value = lower.substr(i + 1, end == std::string::npos ? end : end - i - 1);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
        at = i;
    }
    return {};
}

} // namespace brevlon
