// The public suffix list, loaded once for the whole program: the newer of libpsl's built-in copy
// and the system's file.
#include "http/PublicSuffix.h"

#include "text/Text.h"

#include <arpa/inet.h>
#include <libpsl.h>

namespace brevlon {

namespace {

// The list, read when a host's site is first asked for. Null only when libpsl was built without
// a list of its own and the system has none: then the callers fall back to their rules without
// it.
const psl_ctx_t* SuffixList() {
    static const psl_ctx_t* const list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest != nullptr ? latest : psl_builtin();
    }();
    return list;
}

} // namespace

bool IsIpAddress(std::string_view host) {
    const std::string text(host);
    unsigned char address[16];
    return inet_pton(AF_INET, text.c_str(), address) == 1 ||
           inet_pton(AF_INET6, text.c_str(), address) == 1;
}

std::string RegistrableDomain(std::string_view host) {
    std::string lower = LowerAscii(host);
    while (!lower.empty() && lower.back() == '.') {
        lower.pop_back();
    }
    const psl_ctx_t* list = SuffixList();
    if (IsIpAddress(lower) || list == nullptr) {
        return lower;
    }
    const char* domain = psl_registrable_domain(list, lower.c_str());
    return domain != nullptr ? std::string(domain) : lower;
}

bool WithinDomain(std::string_view host, std::string_view domain) {
    return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                              host[host.size() - domain.size() - 1] == '.');
}

bool SameSite(std::string_view a, std::string_view b) {
    return RegistrableDomain(a) == RegistrableDomain(b);
}

bool CookieDomainAcceptable(std::string_view host, std::string_view domain) {
    const std::string lowHost = LowerAscii(host);
    const std::string lowDomain = LowerAscii(domain);
    if (lowDomain.empty()) {
        return false;
    }
    if (IsIpAddress(lowHost) || IsIpAddress(lowDomain)) {
        return lowHost == lowDomain;
    }
    const psl_ctx_t* list = SuffixList();
    if (list == nullptr) {
        // Without the list a domain above the host is taken only when it has two labels or more.
        return lowHost == lowDomain ||
               (WithinDomain(lowHost, lowDomain) && lowDomain.find('.') != std::string::npos);
    }
    return psl_is_cookie_domain_acceptable(list, lowHost.c_str(), lowDomain.c_str()) != 0;
}

} // namespace brevlon
