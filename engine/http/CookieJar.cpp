// A minimal cookie store: enough for sites that set a session cookie and want it back after
// their redirect, without handing one site's cookies to another.
#include "http/CookieJar.h"

#include "text/Text.h"

#include <iterator>

namespace brevlon {

namespace {

bool DomainMatches(const std::string& host, const std::string& domain) {
    return host == domain ||
           (host.size() > domain.size() &&
            host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
            host[host.size() - domain.size() - 1] == '.');
}

} // namespace

void CookieJar::Store(std::string_view host, std::string_view setCookie) {
    const std::string lowHost = LowerAscii(host);
    std::string_view rest = setCookie;
    std::string_view pair = rest.substr(0, rest.find(';'));
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) {
        return;
    }
    Cookie cookie;
    cookie.Name = TrimBlanks(pair.substr(0, eq));
    cookie.Value = TrimBlanks(pair.substr(eq + 1));
    cookie.Domain = lowHost;
    if (cookie.Name.empty()) {
        return;
    }
    bool remove = false;
    while (rest.find(';') != std::string_view::npos) {
        rest.remove_prefix(rest.find(';') + 1);
        std::string_view attr = TrimBlanks(rest.substr(0, rest.find(';')));
        const std::size_t aeq = attr.find('=');
        const std::string name = LowerAscii(TrimBlanks(attr.substr(0, aeq)));
        const std::string_view value =
            aeq == std::string_view::npos ? std::string_view() : TrimBlanks(attr.substr(aeq + 1));
        if (name == "domain" && !value.empty()) {
            std::string domain = LowerAscii(value.front() == '.' ? value.substr(1) : value);
            if (!DomainMatches(lowHost, domain)) {
                return; // a site may not set cookies for other sites
            }
            cookie.Domain = std::move(domain);
            cookie.HostOnly = false;
        } else if (name == "secure") {
            cookie.Secure = true;
        } else if (name == "max-age" && !value.empty() && (value == "0" || value.front() == '-')) {
            remove = true;
        }
    }
    Keep(std::move(cookie), remove);
}

void CookieJar::Put(const StoredCookie& cookie) {
    if (cookie.Name.empty() || cookie.Domain.empty()) {
        return;
    }
    Keep(cookie, false);
}

void CookieJar::Keep(Cookie cookie, bool remove) {
    // Name and domain, joined by a byte neither can hold.
    std::string key = cookie.Name + '\n' + cookie.Domain;
    if (const auto old = index_.find(key); old != index_.end()) {
        cookies_.erase(old->second);
        index_.erase(old);
    }
    if (remove) {
        return;
    }
    if (cookies_.size() >= MaxCookies) {
        index_.erase(cookies_.front().Name + '\n' + cookies_.front().Domain);
        cookies_.pop_front();
    }
    cookies_.push_back(std::move(cookie));
    index_.emplace(std::move(key), std::prev(cookies_.end()));
}

std::string CookieJar::HeaderFor(std::string_view host, std::string_view target,
                                 bool secure) const {
    const std::string lowHost = LowerAscii(host);
    const std::string_view path = target.substr(0, target.find('?'));
    std::string header;
    for (const Cookie& c : cookies_) {
        if (c.Secure && !secure) {
            continue;
        }
        // The path rule: the cookie's path, and what lies below it.
        const bool pathMatches =
            path.starts_with(c.Path) &&
            (path.size() == c.Path.size() || c.Path.ends_with('/') || path[c.Path.size()] == '/');
        if (!pathMatches) {
            continue;
        }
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
