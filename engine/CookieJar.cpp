// A minimal cookie store: enough for sites that set a session cookie and want it back after
// their redirect, without handing one site's cookies to another.
#include "CookieJar.h"

#include <algorithm>

namespace brevlon {

namespace {

std::string_view Trim(std::string_view s) {
    // Only spaces and tabs count as blanks here.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool DomainMatches(const std::string& host, const std::string& domain) {
    return host == domain ||
           (host.size() > domain.size() &&
            host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
            host[host.size() - domain.size() - 1] == '.');
}

} // namespace

void CookieJar::Store(std::string_view host, std::string_view setCookie) {
    const std::string lowHost = Lower(host);
    std::string_view rest = setCookie;
    // The cookie's name=value is everything before the first ';'; a pair with no '=' or an empty
    // name stores nothing.
    std::string_view pair = rest.substr(0, rest.find(';'));
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) {
        return;
    }
    Cookie cookie{std::string(Trim(pair.substr(0, eq))), std::string(Trim(pair.substr(eq + 1))),
                  lowHost, true};
    if (cookie.Name.empty()) {
        return;
    }
    bool remove = false;
    // Each further ';'-separated part is an attribute; only Domain and Max-Age are acted on, their
    // names compared without regard to case.
    while (rest.find(';') != std::string_view::npos) {
        rest.remove_prefix(rest.find(';') + 1);
        std::string_view attr = Trim(rest.substr(0, rest.find(';')));
        const std::size_t aeq = attr.find('=');
        const std::string name = Lower(Trim(attr.substr(0, aeq)));
        const std::string_view value =
            aeq == std::string_view::npos ? std::string_view() : Trim(attr.substr(aeq + 1));
        if (name == "domain" && !value.empty()) {
            // A leading dot is dropped so ".example.com" and "example.com" are the same domain; a
            // domain the host does not match ends the call without storing.
            std::string domain = Lower(value.front() == '.' ? value.substr(1) : value);
            if (!DomainMatches(lowHost, domain)) {
                return; // a site may not set cookies for other sites
            }
            cookie.Domain = std::move(domain);
            cookie.HostOnly = false;
        } else if (name == "max-age" && !value.empty() && (value == "0" || value.front() == '-')) {
            remove = true;
        }
    }
    // An earlier cookie with the same name and domain is replaced, or, on removal, only erased.
    auto same = [&](const Cookie& c) { return c.Name == cookie.Name && c.Domain == cookie.Domain; };
    cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(), same), cookies_.end());
    if (!remove) {
        cookies_.push_back(std::move(cookie));
    }
}

std::string CookieJar::HeaderFor(std::string_view host) const {
    const std::string lowHost = Lower(host);
    std::string header;
    for (const Cookie& c : cookies_) {
        // Host-only cookies need the exact host; domain cookies also go to its subdomains. Cookies
        // are joined in the order they were stored.
        if (c.HostOnly ? lowHost == c.Domain : DomainMatches(lowHost, c.Domain)) {
            if (!header.empty()) {
                header += "; ";
            }
            header += c.Name + "=" + c.Value;
        }
    }
    return header;
}

} // namespace brevlon
