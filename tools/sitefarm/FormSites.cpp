// The form sites. Plain functions, not coroutines: the server's coroutine only sends what
// these return.
#include "FormSites.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace brevlon {

namespace {

constexpr const char* Accepted =
    "<html><head><title>Submission</title></head><body>Thank you for your submission</body>"
    "</html>";

std::string Refused(std::string_view why) {
    return "<html><head><title>Submission</title></head><body><h1>Error</h1><p>" +
           std::string(why) + "</p></body></html>";
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string HeaderValue(std::string_view head, std::string_view name) {
    const std::string lower = Lower(head);
    const std::string key = "\r\n" + Lower(name) + ":";
    const std::size_t at = lower.find(key);
    if (at == std::string::npos) {
        return {};
    }
    std::size_t start = at + key.size();
    const std::size_t end = head.find("\r\n", start);
    while (start < end && head[start] == ' ') {
        ++start;
    }
    return std::string(head.substr(start, end - start));
}

std::string CookieValue(std::string_view head, std::string_view name) {
    const std::string cookies = HeaderValue(head, "cookie");
    const std::string key = std::string(name) + "=";
    std::size_t at = 0;
    while ((at = cookies.find(key, at)) != std::string::npos) {
        if (at == 0 || cookies[at - 1] == ' ' || cookies[at - 1] == ';') {
            const std::size_t end = cookies.find(';', at);
            return cookies.substr(at + key.size(),
                                  end == std::string::npos ? end : end - at - key.size());
        }
        at += key.size();
    }
    return {};
}

std::string Decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(
                std::strtol(std::string(text.substr(i + 1, 2)).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The value of a multipart part named `name`.
std::optional<std::string> PartValue(std::string_view body, std::string_view name) {
    const std::string key = "name=\"" + std::string(name) + "\"\r\n\r\n";
    const std::size_t at = body.find(key);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t start = at + key.size();
    const std::size_t end = body.find("\r\n--", start);
    return std::string(body.substr(start, end == std::string_view::npos ? end : end - start));
}

std::string FormPage(std::string_view title, std::string_view form) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + std::string(title) +
           "</title></head><body><h1>" + std::string(title) + "</h1>" + std::string(form) +
           "</body></html>";
}

bool Filled(const std::optional<std::string>& value) {
    return value && !value->empty();
}

} // namespace

std::optional<std::string> FormValue(std::string_view body, std::string_view name) {
    if (const std::size_t q = body.find('?'); q != std::string_view::npos && body.find('=') > q) {
        body.remove_prefix(q + 1);
    }
    while (!body.empty()) {
        const std::string_view pair = body.substr(0, body.find('&'));
        const std::size_t equals = pair.find('=');
        if (Decoded(pair.substr(0, equals)) == name) {
            return equals == std::string_view::npos ? std::string()
                                                    : Decoded(pair.substr(equals + 1));
        }
        if (body.find('&') == std::string_view::npos) {
            break;
        }
        body.remove_prefix(body.find('&') + 1);
    }
    return std::nullopt;
}

std::string FormSites::CaptchaAnswer(std::string_view id) {
    unsigned value = 7;
    for (const char c : id) {
        value = value * 31 + static_cast<unsigned char>(c);
    }
    return std::to_string(1000 + value % 9000);
}

std::string FormSites::LastCaptchaAnswer() {
    std::lock_guard lock(mutex_);
    return CaptchaAnswer(lastChallenge_);
}

std::optional<FormSites::Reply> FormSites::Handle(std::string_view path, std::string_view target,
                                                  std::string_view head, std::string_view body) {
    const bool post = head.starts_with("POST ");
    Reply reply;
    // A download site whose submission form is two links from its home page, past a decoy
    // ("Submit a review") and a newsletter form; and one whose pages link to no submission page.
    if (path == "/form/home/") {
        reply.Body = FormPage(
            "Tidy Downloads",
            "<nav><a href=\"/form/home/\">Home</a> <a href=\"top\">Top programs</a> <a "
            "href=\"review\">Submit a review</a> <a href=\"contact\">Contact us</a></nav>"
            "<form action=\"news\"><label>E-mail <input type=\"email\" name=\"email\"></label>"
            "<button>Subscribe</button></form><form action=\"../search\" role=\"search\"><input "
            "type=\"hidden\" name=\"shows\" value=\"current\"><label>Search programs <input "
            "type=\"search\" name=\"q\"></label><button>Go</button></form>"
            "<a href=\"mailto:team@downloads.example\">Write "
            "to us</a><footer><a href=\"developers\" title=\"For software authors\">Developers"
            "</a> <a href=\"http://elsewhere.example/submit\">Submit elsewhere</a></footer>");
        return reply;
    }
    if (path == "/form/home/developers") {
        reply.Body = FormPage("Developers", "<p><a href=\"ads\">Advertise</a> <a "
                                            "href=\"submit-pad#form\">Submit PAD</a></p>");
        return reply;
    }
    if (path == "/form/home/review") {
        reply.Body =
            FormPage("Review", "<form method=\"post\"><textarea name=\"review\"></textarea>"
                               "<button>Send</button></form>");
        return reply;
    }
    if (path == "/form/home/submit-pad") {
        reply.Body =
            FormPage("Submit PAD", "<form method=\"post\" action=\"/form/fields/send\"><label>PAD "
                                   "URL <input name=\"padurl\"></label><input type=\"submit\" "
                                   "value=\"Add\"></form>");
        return reply;
    }
    if (path == "/form/home/top" || path == "/form/home/contact" || path == "/form/home/ads") {
        reply.Body = FormPage("Page", "<p>Nothing to submit here.</p>");
        return reply;
    }
    if (path == "/form/plain/") {
        reply.Body = FormPage("Plain Downloads", "<a href=\"about\">About</a> <a "
                                                 "href=\"top\">Top programs</a> <a "
                                                 "href=\"contact\">Contact</a>");
        return reply;
    }
    // A form that refuses by showing itself again with an error message.
    if (path == "/form/again" || (path == "/form/again/send" && post)) {
        reply.Body = FormPage(
            "Submit",
            std::string(path == "/form/again" ? "" : "<p class=\"error\">Please try again</p>") +
                "<form method=\"post\" action=\"/form/again/send\"><input name=\"padurl\">"
                "<button>Send</button></form>");
        return reply;
    }
    // Sites that ask to wait: the first request to each target (its query tells tests apart)
    // is told to come back (429 after the seconds of "?after=", default 2; 503 with an HTTP
    // date 2 s on; 503 without Retry-After); the next is accepted. "?times=N" asks N times.
    if (path.starts_with("/form/wait/")) {
        int times = 1;
        if (const auto at = target.find("times="); at != std::string_view::npos) {
            times = std::atoi(std::string(target.substr(at + 6)).c_str());
        }
        std::string after = "2";
        if (const auto at = target.find("after="); at != std::string_view::npos) {
            after = std::string(target.substr(at + 6));
            after = after.substr(0, after.find('&'));
        }
        std::lock_guard lock(mutex_);
        if (asked_[std::string(target)]++ >= times) {
            reply.Body = Accepted;
            return reply;
        }
        reply.Body = Refused("Too many requests, come back later");
        if (path == "/form/wait/429") {
            reply.Status = "429 Too Many Requests";
            reply.Headers = "Retry-After: " + after + "\r\n";
        } else if (path == "/form/wait/503-date") {
            reply.Status = "503 Service Unavailable";
            const std::time_t then = std::time(nullptr) + 2;
            std::tm gmt{};
            gmtime_r(&then, &gmt);
            char date[64];
            std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &gmt);
            reply.Headers = std::string("Retry-After: ") + date + "\r\n";
        } else {
            reply.Status = "503 Service Unavailable";
        }
        return reply;
    }
    // A download site's search for "?q=": it echoes the query (in words, in an RSS link and
    // in a link to search the web for it) and lists the demo program for a query that names it:
    // "?shows=current" with its version 1.0, "older" with 0.9, "none" not at all, "later" from
    // "?after=" ms after the first search of "?id=" on.
    if (path == "/form/search") {
        const std::string q = FormValue(target, "q").value_or("");
        std::string shows = FormValue(target, "shows").value_or("current");
        if (shows == "later") {
            const auto now = std::chrono::steady_clock::now();
            std::lock_guard lock(mutex_);
            const auto first = searched_.emplace(FormValue(target, "id").value_or(""), now).first;
            const int after = std::atoi(FormValue(target, "after").value_or("1000").c_str());
            shows = now - first->second >= std::chrono::milliseconds(after) ? "current" : "none";
        }
        std::string lower;
        for (const char c : q) {
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        std::string shown;
        std::string encoded;
        for (const char c : q) {
            if (c == '<' || c == '>' || c == '&' || c == '"' || c == '\'') {
                shown += "&#" + std::to_string(static_cast<int>(c)) + ";";
            } else {
                shown += c;
            }
            if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
                encoded += c;
            } else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
                encoded += hex;
            }
        }
        const bool found = lower.find("demo") != std::string::npos && shows != "none";
        reply.Body = FormPage(
            "Search", "<p>Search results for: " + shown + "</p><p><a href=\"rss?q=" + encoded +
                          "\">RSS feed for '" + shown + "'</a></p>" +
                          (found ? "<ul><li><a href=\"program/demo-program\">Demo Program</a> " +
                                       std::string(shows == "older" ? "0.9" : "1.0") +
                                       " - a program to show what a download site lists</li></ul>"
                                 : "<p>No results for " + shown + "</p>") +
                          "<p><a href=\"https://www.example.com/search?q=" + encoded +
                          "\">Search the web for " + shown + "</a></p>");
        return reply;
    }
    if (path == "/form/program/demo-program") {
        reply.Body = FormPage("Demo Program 1.0", "<p>A program to show what a download site "
                                                  "lists.</p>");
        return reply;
    }
    if (path == "/form/token") {
        std::lock_guard lock(mutex_);
        std::string session = CookieValue(head, "sid");
        if (session.empty() || tokens_.find(session) == tokens_.end()) {
            session = "s" + std::to_string(++next_);
            reply.Headers = "Set-Cookie: sid=" + session + "; Path=/\r\n";
        }
        const std::string token = "t" + std::to_string(++next_) + "x" + session;
        tokens_[session] = token;
        reply.Body = FormPage(
            "Submit your program",
            "<form method=\"post\" action=\"token/send\"><input type=\"hidden\" name=\"token\" "
            "value=\"" +
                token +
                "\"><label>PAD file <input name=\"padurl\" value=\"Enter pad "
                "url\"></label><input type=\"submit\" name=\"send\" value=\"Send\"></form>");
        return reply;
    }
    if (path == "/form/token/send" && post) {
        std::lock_guard lock(mutex_);
        const auto live = tokens_.find(CookieValue(head, "sid"));
        const auto token = FormValue(body, "token");
        if (live == tokens_.end() || !token || *token != live->second) {
            reply.Body = Refused("Invalid or expired token, please reload the form");
            return reply;
        }
        tokens_.erase(live); // one submission per token
        reply.Body = Filled(FormValue(body, "padurl")) ? Accepted : Refused("No PAD address");
        return reply;
    }
    if (path == "/form/multipart") {
        reply.Body = FormPage("Submit (multipart)",
                              "<form method=\"post\" enctype=\"multipart/form-data\" "
                              "action=\"/form/multipart/send\"><input type=\"url\" name=\"padurl\">"
                              "<input type=\"hidden\" name=\"kind\" value=\"pad\"><button "
                              "name=\"go\" value=\"1\">Submit</button></form>");
        return reply;
    }
    if (path == "/form/multipart/send" && post) {
        const bool multipart =
            Lower(HeaderValue(head, "content-type")).starts_with("multipart/form-data; boundary=");
        reply.Body =
            multipart && Filled(PartValue(body, "padurl")) && PartValue(body, "kind") == "pad"
                ? Accepted
                : Refused("The form was not sent as multipart/form-data");
        return reply;
    }
    if (path == "/form/fields") {
        reply.Body = FormPage(
            "Add your program",
            "<form method=\"post\" action=\"/form/fields/send\"><label>PAD URL <input "
            "name=\"padurl\"></label><label>Program name <input name=\"program_name\"></label>"
            "<label>Version <input name=\"version\"></label><label>E-mail <input type=\"email\" "
            "name=\"email\"></label><select name=\"category\"><option>Games<option "
            "selected>Utilities</select><input type=\"checkbox\" name=\"author\" value=\"yes\" "
            "checked><input type=\"submit\" value=\"Add\"></form>");
        return reply;
    }
    if (path == "/form/fields/send" && post) {
        for (const char* field : {"padurl", "program_name", "version", "email"}) {
            if (!Filled(FormValue(body, field))) {
                reply.Body = Refused(std::string("Field ") + field + " is missing");
                return reply;
            }
        }
        reply.Body = Accepted;
        return reply;
    }
    if (path == "/form/twostep") {
        reply.Body = FormPage("Submit a PAD file",
                              "<form method=\"post\" action=\"/form/twostep/send\"><input "
                              "name=\"padurl\"><input type=\"submit\" value=\"Next\"></form>");
        return reply;
    }
    if (path == "/form/twostep/send" && post) {
        const auto pad = FormValue(body, "padurl");
        if (!Filled(pad)) {
            reply.Body = Refused("No PAD address");
            return reply;
        }
        reply.Body = FormPage(
            "Check and confirm",
            "<form method=\"post\" action=\"/form/twostep/confirm\"><input type=\"hidden\" "
            "name=\"padurl\" value=\"" +
                *pad +
                "\"><input name=\"name\" value=\"Tidy Notes\">"
                "<input type=\"submit\" name=\"back\" value=\"Back\"><input type=\"submit\" "
                "name=\"confirm\" value=\"Confirm listing\"></form>");
        return reply;
    }
    if (path == "/form/twostep/confirm" && post) {
        reply.Body = FormValue(body, "confirm") == "Confirm listing" && !FormValue(body, "back") &&
                             Filled(FormValue(body, "padurl"))
                         ? Accepted
                         : Refused("The listing was not confirmed");
        return reply;
    }
    if (path == "/form/captcha") {
        std::lock_guard lock(mutex_);
        const std::string id = "c" + std::to_string(++next_);
        lastChallenge_ = id;
        reply.Body = FormPage(
            "Submit (with captcha)",
            "<form method=\"post\" action=\"/form/captcha/send\"><input name=\"padurl\"><input "
            "type=\"hidden\" name=\"challenge\" value=\"" +
                id +
                "\"><img src=\"/form/captcha/"
                "image.svg?id=" +
                id +
                "\" alt=\"Type the number you see\"><input name=\"captcha_code\" "
                "autocomplete=\"off\"><input type=\"submit\" value=\"Submit\"></form>");
        return reply;
    }
    if (path == "/form/captcha/image.svg") {
        const auto id = FormValue(target, "id");
        reply.ContentType = "image/svg+xml";
        reply.Body = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"40\"><text "
                     "x=\"10\" y=\"30\" font-size=\"28\">" +
                     CaptchaAnswer(id.value_or("")) + "</text></svg>";
        return reply;
    }
    if (path == "/form/captcha/answer") {
        reply.ContentType = "text/plain";
        reply.Body = CaptchaAnswer(FormValue(target, "id").value_or(""));
        return reply;
    }
    if (path == "/form/captcha/send" && post) {
        const auto id = FormValue(body, "challenge");
        reply.Body = id && FormValue(body, "captcha_code") == CaptchaAnswer(*id) &&
                             Filled(FormValue(body, "padurl"))
                         ? Accepted
                         : Refused("Wrong captcha, please try again");
        return reply;
    }
    if (path == "/form/login") {
        if (CookieValue(head, "login") == "ok") {
            reply.Body = FormPage("Submit your program",
                                  "<form method=\"post\" action=\"/form/login/send\"><input "
                                  "name=\"padurl\"><input type=\"submit\" value=\"Send\"></form>");
        } else {
            reply.Body = FormPage(
                "Log in",
                "<form method=\"post\" action=\"/form/login/enter\"><input name=\"user\"><input "
                "type=\"password\" name=\"password\"><input type=\"submit\" value=\"Log in\">"
                "</form>");
        }
        return reply;
    }
    if (path == "/form/login/enter" && post) {
        if (FormValue(body, "user") == "author" && FormValue(body, "password") == "secret") {
            reply.Status = "303 See Other";
            reply.Headers = "Set-Cookie: login=ok; Path=/\r\nLocation: /form/login\r\n";
        } else {
            reply.Body = Refused("Wrong user name or password");
        }
        return reply;
    }
    if (path == "/form/login/send" && post) {
        reply.Body = CookieValue(head, "login") != "ok"  ? Refused("Please log in first")
                     : Filled(FormValue(body, "padurl")) ? std::string(Accepted)
                                                         : Refused("No PAD address");
        return reply;
    }
    return std::nullopt;
}

} // namespace brevlon
