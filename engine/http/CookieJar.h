// The cookies of one submission: kept from its answers, sent with its later requests.
#pragma once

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
    // The index points into the list: a copy would point into the wrong one.
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

    // Takes a cookie from a cookies file, in place of one of the same name and domain.
    void Put(const StoredCookie& cookie);

    // Cookies kept at most, as browsers cap them; a new one beyond it pushes out the oldest.
    static constexpr std::size_t MaxCookies = 300;

    // Takes one "Set-Cookie" value that `host` sent. A cookie goes back only to the host that
    // set it, or to the hosts its Domain attribute names; a Max-Age of 0 or less removes it;
    // one marked Secure goes back only over https.
    void Store(std::string_view host, std::string_view setCookie);

    // "name=value; name2=value2" for a request to `host` and `target` (over https when
    // `secure`), or empty when there is none.
    std::string HeaderFor(std::string_view host, std::string_view target, bool secure) const;

    bool Empty() const { return cookies_.empty(); }
    std::size_t Size() const { return cookies_.size(); }

private:
    using Cookie = StoredCookie;
    void Keep(Cookie cookie, bool remove);
    // In the order they were set; `index_` finds one by name and domain, so that a site
    // setting thousands of cookies costs time in proportion, not squared.
    std::list<Cookie> cookies_;
    std::unordered_map<std::string, std::list<Cookie>::iterator> index_;
};

} // namespace brevlon
