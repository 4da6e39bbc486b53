// Addresses and redirect targets: whatever a sites.ini or a hostile site's Location holds, the
// request line built from it has no control bytes, and after a redirect no blanks.
#include "http/HttpError.h"
#include "http/Url.h"

#include <cstdint>
#include <string_view>

namespace {

void CheckTarget(const brevlon::Url& url, bool blanksEncoded) {
    for (const char c : url.Target) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || (blanksEncoded && c == ' ')) {
            __builtin_trap();
        }
    }
    (void)url.Absolute();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t split = text.find('\n');
    const std::string_view address = text.substr(0, split);
    const std::string_view location = split == std::string_view::npos ? "" : text.substr(split + 1);
    try {
        const brevlon::Url url = brevlon::ParseUrl(address);
        CheckTarget(url, false);
        CheckTarget(brevlon::ParseUrl(brevlon::RedirectTarget(url, location), true), true);
    } catch (const brevlon::HttpError&) {
    }
    return 0;
}
