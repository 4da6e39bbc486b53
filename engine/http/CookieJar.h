// The cookies of one submission: kept from its answers, sent with its later requests.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brevlon {

// A cookie as a cookies file holds it.
struct StoredCookie {
    std::string Name;
    std::string Value;
    std::string Domain;     // lower case, without a leading "."
    std::string Path = "/"; // sent to this path and below it
    bool HostOnly = true;   // only to Domain itself, not to hosts below it
    bool Secure = false;    // sent over https only
};

class CookieJar {
public:
    CookieJar() = default;
    // The index points into the lists: a copy would point into the wrong ones.
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

    // Takes a cookie from a cookies file, in place of one of the same name, domain and path. One
    // meant for the hosts below a public suffix ("com", "co.uk") or an IP address goes to that
    // one host alone.
    void Put(StoredCookie cookie);

    // Cookies kept at most for one domain, as browsers cap them: a new one beyond it pushes out
    // that domain's oldest. And at most in all, whatever the domains.
    static constexpr std::size_t MaxCookiesPerDomain = 180;
    static constexpr std::size_t MaxCookies = 3000;

    // Takes one "Set-Cookie" value that `host` sent in answer to a request for `target`. A
    // cookie goes back only to the host that set it, or to the hosts its Domain attribute names
    // (never a public suffix, nor part of an IP address); to its Path and below (by default the
    // folder of `target`); a Max-Age of 0 or less removes it; one marked Secure goes back only
    // over https.
    void Store(std::string_view host, std::string_view setCookie, std::string_view target = "/");

    // "name=value; name2=value2" for a request to `host` and `target` (over https when
    // `secure`): every cookie that matches, longer paths first, then the older first, as
    // browsers send them; empty when there is none.
    std::string HeaderFor(std::string_view host, std::string_view target, bool secure) const;

    bool Empty() const { return size_ == 0; }
    std::size_t Size() const { return size_; }

private:
    struct Kept {
        StoredCookie Cookie;
        std::uint64_t Order; // when it was set, for sending the older first
    };
    void Keep(StoredCookie cookie, bool remove);
    void Drop(std::list<Kept>& cookies, std::list<Kept>::iterator which);
    // Each domain's cookies in the order they were set, and an index by name, domain and path,
    // so that a site setting thousands of cookies costs time in proportion, not squared.
    std::unordered_map<std::string, std::list<Kept>> domains_;
    std::unordered_map<std::string, std::list<Kept>::iterator> index_;
    std::size_t size_ = 0;
    std::uint64_t next_ = 0;
};

} // namespace brevlon
