// The public suffix list, loaded once for the whole program: the newer of libpsl's built-in copy
// and the system's file.
#include "http/PublicSuffix.h"

#include "files/LoadedLibrary.h"
#include "text/Text.h"

#include <arpa/inet.h>
#include <libpsl.h>

namespace brevlon {

namespace {

// libpsl, loaded when a host's site is first asked for: the window's start does not wait for it
// and the Unicode libraries it brings. Without it (or with an older one) the list is null and the
// callers fall back to their rules without it.
struct PslLibrary {
    decltype(&psl_registrable_domain) RegistrableDomain = nullptr;
    decltype(&psl_is_cookie_domain_acceptable) CookieDomainAcceptable = nullptr;
    const psl_ctx_t* List = nullptr;
};

const PslLibrary& Psl() {
    static const PslLibrary psl = [] {
        PslLibrary lib;
        LoadedLibrary library("libpsl.so.5");
        decltype(&psl_latest) latest = nullptr;
        decltype(&psl_builtin) builtin = nullptr;
        library.Find(latest, "psl_latest");
        library.Find(builtin, "psl_builtin");
        library.Find(lib.RegistrableDomain, "psl_registrable_domain");
        library.Find(lib.CookieDomainAcceptable, "psl_is_cookie_domain_acceptable");
        if (library.FoundAll()) {
            const psl_ctx_t* loaded = latest(nullptr);
            lib.List = loaded != nullptr ? loaded : builtin();
        }
        return lib;
    }();
    return psl;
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
    const PslLibrary& psl = Psl();
    if (IsIpAddress(lower) || psl.List == nullptr) {
        return lower;
    }
    const char* domain = psl.RegistrableDomain(psl.List, lower.c_str());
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
    const PslLibrary& psl = Psl();
    if (psl.List == nullptr) {
        // Without the list a domain above the host is taken only when it has two labels or more.
        return lowHost == lowDomain ||
               (WithinDomain(lowHost, lowDomain) && lowDomain.find('.') != std::string::npos);
    }
    return psl.CookieDomainAcceptable(psl.List, lowHost.c_str(), lowDomain.c_str()) != 0;
}

} // namespace brevlon
