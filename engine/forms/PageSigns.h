// The signs on a page that a person must take part: a captcha on a form or a captcha service's
// script. (A login shows as a password field, which the form reader notes as it reads.)
#pragma once

#include <gumbo.h>
#include <string_view>

namespace brevlon::html {

// A script address from a known captcha service.
bool CaptchaService(std::string_view source);

// The signs of a captcha on one element: its name, id, class, source or site key.
bool CaptchaSign(const GumboNode* node);

} // namespace brevlon::html
