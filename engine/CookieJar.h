// The cookies of one submission: kept from its answers, sent with its later requests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brevlon {

class CookieJar {
public:
    // Takes one "Set-Cookie" value that `host` sent. A cookie goes back only to the host that
    // set it, or to the hosts its Domain attribute names; a Max-Age of 0 or less removes it;
    // one marked Secure goes back only over https.
    void Store(std::string_view host, std::string_view setCookie);

    // "name=value; name2=value2" for a request to `host` (over https when `secure`), or empty
    // when there is none.
    std::string HeaderFor(std::string_view host, bool secure) const;

    bool Empty() const { return cookies_.empty(); }

private:
    struct Cookie {
        std::string Name;
        std::string Value;
        std::string Domain; // lower case, without a leading "."
        bool HostOnly = true;
        bool Secure = false; // sent over https only
    };
    std::vector<Cookie> cookies_;
};

} // namespace brevlon
