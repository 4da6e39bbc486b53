// The cookies of one submission: kept from its answers, sent with its later requests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brevlon {

class CookieJar {
public:
    // Takes one "Set-Cookie" value that `host` sent. A cookie goes back only to the host that
    // set it, or to the hosts its Domain attribute names; a Max-Age of 0 or less removes it.
    void Store(std::string_view host, std::string_view setCookie);

    // "name=value; name2=value2" for a request to `host`, or empty when there is none.
    std::string HeaderFor(std::string_view host) const;

    bool Empty() const { return cookies_.empty(); }

private:
    struct Cookie {
        std::string Name;
        std::string Value;
        std::string Domain; // lower case, without a leading "."
        bool HostOnly = true;
    };
    std::vector<Cookie> cookies_;
};

} // namespace brevlon
