// Captcha signs: names, classes and addresses that captcha services and pages use.
#include "forms/PageSigns.h"

#include "forms/HtmlTree.h"
#include "text/Text.h"

#include <algorithm>
#include <array>
#include <string>

namespace brevlon::html {

bool CaptchaService(std::string_view source) {
    static constexpr std::array<std::string_view, 8> services{
        "recaptcha", "hcaptcha.com",    "challenges.cloudflare.com",
        "turnstile", "friendlycaptcha", "mtcaptcha",
        "captcha.",  "/captcha"};
    const std::string lower = LowerAscii(source);
    return std::any_of(services.begin(), services.end(),
                       [&](std::string_view s) { return lower.find(s) != std::string::npos; });
}

// The checks run in order and the first sign found returns true. The src check applies only to img
// and iframe elements.
bool CaptchaSign(const GumboNode* node) {
    for (const char* attribute : {"name", "id"}) {
        if (Contains(Attribute(node, attribute), "captcha")) {
            return true;
        }
    }
    if ((IsElement(node, GUMBO_TAG_IMG) || IsElement(node, GUMBO_TAG_IFRAME)) &&
        Contains(Attribute(node, "src"), "captcha")) {
        return true;
    }
    // A data-sitekey attribute counts as a sign whatever its value is.
    if (HasAttribute(node, "data-sitekey")) {
        return true;
    }
    const std::string_view classes = Attribute(node, "class");
    return HasClass(classes, "g-recaptcha") || HasClass(classes, "h-captcha") ||
           HasClass(classes, "cf-turnstile");
}

} // namespace brevlon::html
