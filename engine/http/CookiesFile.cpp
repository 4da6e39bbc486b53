// Reading the Netscape cookies file.
#include "http/CookiesFile.h"

#include "files/ReadFile.h"
#include "text/Text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// One line of a cookies file as a cookie: false for a comment, a line that does not fit, or a
// cookie expired at `now`.
bool ParseCookieLine(std::string_view line, std::time_t now, BrowserCookie& out) {
    static constexpr std::string_view httpOnly = "#HttpOnly_";
    if (line.starts_with(httpOnly)) {
        line.remove_prefix(httpOnly.size());
    } else if (line.empty() || line.front() == '#') {
        return false;
    }
    const std::vector<std::string_view> fields = Split(line, '\t');
    if (fields.size() != 7) {
        return false;
    }
    long long expiry = 0;
    const auto [end, error] =
        std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), expiry);
    if (error != std::errc() || end != fields[4].data() + fields[4].size() ||
        (expiry != 0 && expiry <= static_cast<long long>(now))) {
        return false;
    }
    StoredCookie& cookie = out.Cookie;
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
    out.Expires = static_cast<std::time_t>(expiry);
    return !cookie.Name.empty() && !cookie.Domain.empty();
}

} // namespace

std::vector<StoredCookie> ParseCookiesFile(std::string_view text, std::time_t now) {
    std::vector<StoredCookie> cookies;
    ForEachLine(text, [&](std::string_view line) {
        BrowserCookie cookie;
        if (ParseCookieLine(line, now, cookie)) {
            cookies.push_back(std::move(cookie.Cookie));
        }
    });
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

bool CookieGoesTo(const StoredCookie& cookie, std::string_view host) {
    const std::string low = LowerAscii(host);
    if (cookie.HostOnly) {
        return low == cookie.Domain;
    }
    return low == cookie.Domain ||
           (low.size() > cookie.Domain.size() && low.ends_with(cookie.Domain) &&
            low[low.size() - cookie.Domain.size() - 1] == '.');
}

namespace {

// A cookie's identity in a store: the same domain (host-only or not), path and name.
std::string CookieKey(const StoredCookie& c) {
    return (c.HostOnly ? "" : ".") + c.Domain + '\t' + c.Path + '\t' + c.Name;
}

// The end of the next day after `now`, in local time: a session login lasts until tomorrow's
// run.
std::time_t SessionEnd(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_mday += 2;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

} // namespace

void WriteCookiesFile(const std::filesystem::path& path, const std::vector<BrowserCookie>& cookies,
                      const std::vector<std::string>& hosts, std::time_t now,
                      const std::vector<StoredCookie>& removed) {
    const std::time_t sessionEnd = SessionEnd(now);
    std::string text = "# Netscape HTTP Cookie File\n# Written by Brevlon: the cookies of the "
                       "listed sites, for their forms behind a login.\n";
    // The cookies the profile decides: those it writes and those it removed.
    std::set<std::string> decided;
    for (const StoredCookie& c : removed) {
        decided.insert(CookieKey(c));
    }
    for (const BrowserCookie& entry : cookies) {
        const StoredCookie& c = entry.Cookie;
        const bool listed = std::any_of(hosts.begin(), hosts.end(),
                                        [&](const std::string& h) { return CookieGoesTo(c, h); });
        // Tabs and line breaks would break the line apart.
        const bool clean =
            (c.Name + c.Value + c.Domain + c.Path).find_first_of("\t\r\n") == std::string::npos;
        if (!listed || !clean || (entry.Expires != 0 && entry.Expires <= now)) {
            continue;
        }
        decided.insert(CookieKey(c));
        text += (c.HostOnly ? "" : ".") + c.Domain + "\t" + (c.HostOnly ? "FALSE" : "TRUE") + "\t" +
                c.Path + "\t" + (c.Secure ? "TRUE" : "FALSE") + "\t" +
                std::to_string(entry.Expires == 0 ? sessionEnd : entry.Expires) + "\t" + c.Name +
                "\t" + c.Value + "\n";
    }
    // The file's own cookies that the profile did not touch stay as they stand: a login exported
    // from a browser, or one the profile has not reported (yet) at this start.
    std::string before;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        try {
            before = ReadRegularFile(path, MaxCookiesFileBytes);
        } catch (const ReadFileError& e) {
            throw std::runtime_error(std::string("The cookies file cannot be read: ") + e.what());
        }
    }
    ForEachLine(before, [&](std::string_view line) {
        BrowserCookie cookie;
        if (ParseCookieLine(line, now, cookie) && !decided.contains(CookieKey(cookie.Cookie))) {
            text += line;
            text += '\n';
        }
    });
    const std::filesystem::path temp = path.string() + ".part";
    const auto fail = [&](const char* what) {
        const std::string error =
            std::string(what) + " \"" + path.string() + "\": " + std::strerror(errno);
        ::unlink(temp.c_str());
        throw std::runtime_error(error);
    };
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail("Cannot create file");
    }
    ::fchmod(fd, 0600); // also when an old temporary file had other rights
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ::close(fd);
            fail("Cannot write file");
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        fail("Cannot write file");
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        fail("Cannot write file");
    }
}

} // namespace brevlon
