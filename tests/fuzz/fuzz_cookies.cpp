// The cookie jar on any Set-Cookie values: one per line, "host<TAB>value".
#include "http/CookieJar.h"

#include <cstdint>
#include <string_view>

// Each line stores one cookie under its host, or under "h" when it has no tab; after every store
// the jar must not exceed MaxCookies, and HeaderFor runs for a non-secure subpath and a secure
// root.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    brevlon::CookieJar jar;
    while (!text.empty()) {
        const std::string_view line = text.substr(0, text.find('\n'));
        const std::size_t tab = line.find('\t');
        const std::string_view host = tab == std::string_view::npos ? "h" : line.substr(0, tab);
        jar.Store(host, tab == std::string_view::npos ? line : line.substr(tab + 1));
        if (jar.Size() > brevlon::CookieJar::MaxCookies) {
            __builtin_trap();
        }
        (void)jar.HeaderFor(host, "/x", false);
        (void)jar.HeaderFor(host, "/", true);
        // Drops the line and its newline; min covers a last line with no newline, where
        // line.size() + 1 exceeds what is left.
        text.remove_prefix(std::min(text.size(), line.size() + 1));
    }
    return 0;
}
