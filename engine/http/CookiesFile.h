// The cookies file: a logged-in user's cookies in the Netscape format that curl and browser
// exporters write, so that a site whose form sits behind a login can be submitted.
#pragma once

#include "http/CookieJar.h"

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brevlon {

// The cookies of `text` that have not expired at `now`, in file order. Each line is a
// cookie: domain, include-subdomains, path, secure, expiry (0: the session's), name and value,
// separated by tabs; lines starting with "#" are comments, except "#HttpOnly_" before a domain.
// Lines that do not fit are passed over.
std::vector<StoredCookie> ParseCookiesFile(std::string_view text, std::time_t now);

// The cookies file at `path`: none when it does not exist. Raises std::runtime_error naming the
// file when it exists and cannot be read.
std::vector<StoredCookie> ReadCookiesFile(const std::filesystem::path& path, std::time_t now);

// A cookie as a browser holds it, with its expiry (0: it ends with the session).
struct BrowserCookie {
    StoredCookie Cookie;
    std::time_t Expires = 0;
};

// True when a cookie of `domain` (host-only or not) goes to `host`.
bool CookieGoesTo(const StoredCookie& cookie, std::string_view host);

// Writes the cookies of `cookies` (a browser profile's) that go to one of `hosts` (the listed
// sites' hosts) to `path` in the Netscape format, with the lines of the file as it was for the
// cookies the profile did not touch: neither one of those written nor one of `removed` (those
// it dropped, a logout). A login exported from a browser, or not yet reported by the profile,
// stays. Created with access for its owner only (0600), written whole under a temporary name
// and renamed into place. A session cookie of the profile is kept until the end of the day
// after `now`. Raises std::runtime_error naming the file when it cannot be read or written.
void WriteCookiesFile(const std::filesystem::path& path, const std::vector<BrowserCookie>& cookies,
                      const std::vector<std::string>& hosts, std::time_t now,
                      const std::vector<StoredCookie>& removed = {});

} // namespace brevlon
