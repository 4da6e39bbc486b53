// A minimal cookie store: enough for sites that set a session cookie and want it back after
// their redirect, without handing one site's cookies to another.
#include "http/CookieJar.h"

#include "http/PublicSuffix.h"
#include "text/Text.h"

#include <algorithm>
#include <vector>

namespace brevlon {

namespace {

// The path a cookie gets when its Set-Cookie names none: the folder of the request's path.
std::string DefaultPath(std::string_view target) {
    const std::string_view path = target.substr(0, target.find('?'));
    const std::size_t slash = path.rfind('/');
    if (path.empty() || path.front() != '/' || slash == 0 || slash == std::string_view::npos) {
        return "/";
    }
    return std::string(path.substr(0, slash));
}

std::string KeyOf(const StoredCookie& cookie) {
    // Name, domain and path, joined by a byte none of them can hold.
    return cookie.Name + '\n' + cookie.Domain + '\n' + cookie.Path;
}

} // namespace

void CookieJar::Store(std::string_view host, std::string_view setCookie, std::string_view target) {
    const std::string lowHost = LowerAscii(host);
    std::string_view rest = setCookie;
    std::string_view pair = rest.substr(0, rest.find(';'));
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) {
        return;
    }
    StoredCookie cookie;
    cookie.Name = TrimBlanks(pair.substr(0, eq));
    cookie.Value = TrimBlanks(pair.substr(eq + 1));
    cookie.Domain = lowHost;
    cookie.Path = DefaultPath(target);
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
            // A site may not set cookies for other sites, nor for everyone under a suffix.
            if (!WithinDomain(lowHost, domain) || !CookieDomainAcceptable(lowHost, domain)) {
                return;
            }
            cookie.HostOnly = domain == lowHost && IsIpAddress(lowHost);
            cookie.Domain = std::move(domain);
        } else if (name == "path") {
            cookie.Path =
                !value.empty() && value.front() == '/' ? std::string(value) : DefaultPath(target);
        } else if (name == "secure") {
            cookie.Secure = true;
        } else if (name == "max-age" && !value.empty() && (value == "0" || value.front() == '-')) {
            remove = true;
        }
    }
    Keep(std::move(cookie), remove);
}

void CookieJar::Put(StoredCookie cookie) {
    if (cookie.Name.empty() || cookie.Domain.empty()) {
        return;
    }
    // An address has no hosts below it, and a public suffix's hosts are other people's: such a
    // cookie goes to the one host it names.
    if (!cookie.HostOnly && (IsIpAddress(cookie.Domain) ||
                             !CookieDomainAcceptable("x." + cookie.Domain, cookie.Domain))) {
        cookie.HostOnly = true;
    }
    if (cookie.Path.empty() || cookie.Path.front() != '/') {
        cookie.Path = "/";
    }
    Keep(std::move(cookie), false);
}

void CookieJar::Drop(std::list<Kept>& cookies, std::list<Kept>::iterator which) {
    index_.erase(KeyOf(which->Cookie));
    cookies.erase(which);
    --size_;
}

void CookieJar::Keep(StoredCookie cookie, bool remove) {
    std::string key = KeyOf(cookie);
    if (const auto old = index_.find(key); old != index_.end()) {
        Drop(domains_[cookie.Domain], old->second);
    }
    if (remove) {
        return;
    }
    std::list<Kept>& cookies = domains_[cookie.Domain];
    if (cookies.size() >= MaxCookiesPerDomain) {
        Drop(cookies, cookies.begin());
    }
    if (size_ >= MaxCookies) {
        // The oldest of all goes: it leads one of the domains' lists.
        auto oldest = domains_.end();
        for (auto it = domains_.begin(); it != domains_.end(); ++it) {
            if (!it->second.empty() && (oldest == domains_.end() ||
                                        it->second.front().Order < oldest->second.front().Order)) {
                oldest = it;
            }
        }
        Drop(oldest->second, oldest->second.begin());
    }
    cookies.push_back({std::move(cookie), next_++});
    ++size_;
    index_.emplace(std::move(key), std::prev(cookies.end()));
}

std::string CookieJar::HeaderFor(std::string_view host, std::string_view target,
                                 bool secure) const {
    const std::string lowHost = LowerAscii(host);
    const std::string_view path = target.substr(0, target.find('?'));
    std::vector<const Kept*> matching;
    for (const auto& [domain, cookies] : domains_) {
        if (!WithinDomain(lowHost, domain)) {
            continue;
        }
        for (const Kept& kept : cookies) {
            const StoredCookie& c = kept.Cookie;
            if ((c.Secure && !secure) || (c.HostOnly && lowHost != c.Domain)) {
                continue;
            }
            // The path rule: the cookie's path, and what lies below it.
            if (path.starts_with(c.Path) && (path.size() == c.Path.size() ||
                                             c.Path.ends_with('/') || path[c.Path.size()] == '/')) {
                matching.push_back(&kept);
            }
        }
    }
    std::sort(matching.begin(), matching.end(), [](const Kept* a, const Kept* b) {
        if (a->Cookie.Path.size() != b->Cookie.Path.size()) {
            return a->Cookie.Path.size() > b->Cookie.Path.size();
        }
        return a->Order < b->Order;
    });
    std::string header;
    for (const Kept* kept : matching) {
        if (!header.empty()) {
            header += "; ";
        }
        header += kept->Cookie.Name + "=" + kept->Cookie.Value;
    }
    return header;
}

} // namespace brevlon
