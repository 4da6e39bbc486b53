// Reading the Netscape cookies file.
#include "http/CookiesFile.h"

#include "files/ReadFile.h"
#include "text/Text.h"

#include <charconv>

namespace brevlon {

namespace {

// A cookies file larger than this is no cookies file.
constexpr std::size_t MaxCookiesFileBytes = 4 * 1024 * 1024;

std::vector<std::string_view> Split(std::string_view line, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = line.find(separator, start);
        pieces.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return pieces;
        }
        start = end + 1;
    }
}

} // namespace

std::vector<StoredCookie> ParseCookiesFile(std::string_view text, std::time_t now) {
    std::vector<StoredCookie> cookies;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        static constexpr std::string_view httpOnly = "#HttpOnly_";
        if (line.starts_with(httpOnly)) {
            line.remove_prefix(httpOnly.size());
        } else if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::vector<std::string_view> fields = Split(line, '\t');
        if (fields.size() != 7) {
            continue;
        }
        long long expiry = 0;
        const auto [end2, error] =
            std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), expiry);
        if (error != std::errc() || end2 != fields[4].data() + fields[4].size() ||
            (expiry != 0 && expiry <= static_cast<long long>(now))) {
            continue;
        }
        StoredCookie cookie;
        std::string_view domain = fields[0];
        const bool dotted = domain.starts_with('.');
        if (dotted) {
            domain.remove_prefix(1);
        }
        cookie.Domain = LowerAscii(domain);
        cookie.HostOnly = LowerAscii(fields[1]) != "true" && !dotted;
        cookie.Path = fields[2].empty() || fields[2].front() != '/' ? "/" : std::string(fields[2]);
        cookie.Secure = LowerAscii(fields[3]) == "true";
        cookie.Name = fields[5];
        cookie.Value = fields[6];
        if (cookie.Name.empty() || cookie.Domain.empty()) {
            continue;
        }
        cookies.push_back(std::move(cookie));
    }
    return cookies;
}

std::vector<StoredCookie> ReadCookiesFile(const std::filesystem::path& path, std::time_t now) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        return {};
    }
    try {
        return ParseCookiesFile(ReadRegularFile(path, MaxCookiesFileBytes), now);
    } catch (const ReadFileError& e) {
        throw std::runtime_error(std::string("The cookies file cannot be read: ") + e.what());
    }
}

} // namespace brevlon
