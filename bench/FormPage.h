// The form reader's benchmark page: a 100 KB page, a long list around a form with a select of
// many options, as a download site's submission page is.
#pragma once

#include <string>

namespace bench {

inline std::string HundredKbFormPage() {
    std::string page = "<!DOCTYPE html><html><head><meta charset=utf-8><title>Submit</title>"
                       "<script src=/app.js></script></head><body><table>";
    while (page.size() < 60 * 1024) {
        page += "<tr><td><a href=\"/program/123\">Program name</a></td><td>A short "
                "description of the program</td></tr>";
    }
    page += "</table><form method=post action=/add><input type=hidden name=token "
            "value=abc><input name=padurl placeholder=\"PAD URL\"><select name=category>";
    while (page.size() < 100 * 1024) {
        page += "<option value=\"utilities-desktop\">Utilities :: Desktop</option>";
    }
    page += "</select><input type=submit name=go value=Go></form></body></html>";
    return page;
}

} // namespace bench
