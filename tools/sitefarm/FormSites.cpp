// The form sites, one function each, found by path in one table. Plain functions, not
// coroutines: the server's coroutine only sends what these return.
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

// Wraps a reason in the refusal page. The reason goes in as is, without escaping; every call in
// this file passes fixed text.
std::string Refused(std::string_view why) {
    return "<html><head><title>Submission</title></head><body><h1>Error</h1><p>" +
           std::string(why) + "</p></body></html>";
}

// Lowercases byte by byte. The cast to unsigned char keeps bytes above 0x7F from reaching tolower
// as negative values, which would be undefined behaviour.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Matches the name without regard to case by searching a lowercased copy. Lowercasing keeps the
// length, so offsets found in `lower` index `head` directly. The leading "\r\n" in the key means
// only header lines match, never the request line, and only the first such header counts. For
// example, "GET / HTTP/1.1\r\nCookie:  sid=s1\r\n" with name "cookie" skips the two blanks and
// returns "sid=s1".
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

// Returns the value of one cookie from the first Cookie header. A match counts only at the start
// or after a blank or ';', so "asid=1; sid=s3" skips the hit inside "asid" and returns "s3". A
// missing cookie and an empty one both give "".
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

// Undoes form encoding: '+' becomes a blank, and "%XX" becomes one byte read by strtol in base 16.
// A '%' without two characters after it is copied literally. A non-hex pair such as "%zz" still
// uses up both characters and yields a zero byte.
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
    // The key requires the part's name to be followed directly by the blank line. A part with
    // another header after Content-Disposition therefore does not match. The value runs to the
    // next "\r\n--" boundary line, or to the end of the body if there is none.
    const std::string key = "name=\"" + std::string(name) + "\"\r\n\r\n";
    const std::size_t at = body.find(key);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t start = at + key.size();
    const std::size_t end = body.find("\r\n--", start);
    return std::string(body.substr(start, end == std::string_view::npos ? end : end - start));
}

// Title and form markup are inserted verbatim into one complete UTF-8 page.
std::string FormPage(std::string_view title, std::string_view form) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + std::string(title) +
           "</title></head><body><h1>" + std::string(title) + "</h1>" + std::string(form) +
           "</body></html>";
}

// An absent field and an empty field are both "not filled".
bool Filled(const std::optional<std::string>& value) {
    return value && !value->empty();
}

// An HTML page as the answer.
FormSites::Reply Html(std::string body) {
    FormSites::Reply reply;
    // Status, headers and content type keep Reply's defaults. Handlers that need another status or
    // extra headers set them on the returned reply.
    reply.Body = std::move(body);
    return reply;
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

// A stateless hash, so the picture, the answer page and CaptchaSend agree on the same id without
// storing anything. The value starts at 7, is multiplied by 31 and gets each byte added, wrapping
// in unsigned arithmetic; the result is mapped into 1000..9999. For "c1": 7*31+99=316,
// 316*31+49=9845, 9845%9000=845, giving "1845".
std::string FormSites::CaptchaAnswer(std::string_view id) {
    unsigned value = 7;
    for (const char c : id) {
        value = value * 31 + static_cast<unsigned char>(c);
    }
    return std::to_string(1000 + value % 9000);
}

std::string FormSites::LastCaptchaAnswer() {
    // lastChallenge_ is written by Captcha under the same mutex, so the lock keeps this read from
    // racing a new challenge.
    std::lock_guard lock(mutex_);
    return CaptchaAnswer(lastChallenge_);
}

const std::map<std::string, FormSites::Route, std::less<>>& FormSites::Routes() {
    // Built once on first use. std::less<> lets find take the string_view path without building a
    // string. The optional second value marks a route as POST-only. Keys are exact, so
    // "/form/home" without its slash finds nothing.
    static const std::map<std::string, Route, std::less<>> routes = {
        {"/form/home/", {&FormSites::Home}},
        {"/form/home/developers", {&FormSites::HomeDevelopers}},
        {"/form/home/review", {&FormSites::HomeReview}},
        {"/form/home/submit-pad", {&FormSites::HomeSubmitPad}},
        {"/form/home/top", {&FormSites::NothingHere}},
        {"/form/home/contact", {&FormSites::NothingHere}},
        {"/form/home/ads", {&FormSites::NothingHere}},
        {"/form/plain/", {&FormSites::PlainHome}},
        {"/form/action", {&FormSites::Action}},
        {"/form/again", {&FormSites::Again}},
        {"/form/again/send", {&FormSites::Again, true}},
        {"/form/search", {&FormSites::Search}},
        {"/form/program/demo-program", {&FormSites::DemoProgram}},
        {"/form/big", {&FormSites::Big}},
        {"/form/token", {&FormSites::Token}},
        {"/form/token/send", {&FormSites::TokenSend, true}},
        {"/form/multipart", {&FormSites::Multipart}},
        {"/form/multipart/send", {&FormSites::MultipartSend, true}},
        {"/form/fields", {&FormSites::Fields}},
        {"/form/fields/send", {&FormSites::FieldsSend, true}},
        {"/form/twostep", {&FormSites::TwoStep}},
        {"/form/twostep/send", {&FormSites::TwoStepSend, true}},
        {"/form/twostep/confirm", {&FormSites::TwoStepConfirm, true}},
        {"/form/captcha", {&FormSites::Captcha}},
        {"/form/captcha/image.svg", {&FormSites::CaptchaImage}},
        {"/form/captcha/answer", {&FormSites::CaptchaAnswerPage}},
        {"/form/captcha/send", {&FormSites::CaptchaSend, true}},
        {"/form/login", {&FormSites::Login}},
        {"/form/login/enter", {&FormSites::LoginEnter, true}},
        {"/form/login/send", {&FormSites::LoginSend, true}},
    };
    return routes;
}

std::optional<FormSites::Reply> FormSites::Handle(std::string_view path, std::string_view target,
                                                  std::string_view head, std::string_view body) {
    // The two families are checked before the table because their last path segment varies and
    // cannot be an exact key.
    const Ask ask{path, target, head, body};
    // Every target below /form/wait/ is a site that asks to wait.
    if (path.starts_with("/form/wait/")) {
        return Wait(ask);
    }
    // Every target below /form/many/ is a page of many candidate links.
    if (path.starts_with("/form/many/")) {
        return Many(ask);
    }
    const auto route = Routes().find(path);
    // POST-only routes are recognised by the request line in `head`. Any other method gets
    // nullopt, the same as an unknown path.
    if (route == Routes().end() || (route->second.PostOnly && !head.starts_with("POST "))) {
        return std::nullopt;
    }
    // Calls the member handler through its pointer on this object, so handlers share the mutex and
    // the maps.
    return (this->*route->second.Answer)(ask);
}

std::optional<FormSites::Reply> FormSites::Home(const Ask&) {
    // The relative links resolve against /form/home/. The page carries decoys: a newsletter form,
    // a search form, a mailto link and an outside submit link. The real submission form is two
    // links deep, through "developers" and then "submit-pad" with a fragment.
    return Html(FormPage(
        "Tidy Downloads",
        "<nav><a href=\"/form/home/\">Home</a> <a href=\"top\">Top programs</a> <a "
        "href=\"review\">Submit a review</a> <a href=\"contact\">Contact us</a></nav>"
        "<form action=\"news\"><label>E-mail <input type=\"email\" name=\"email\"></label>"
        "<button>Subscribe</button></form><form action=\"../search\" role=\"search\"><input "
        "type=\"hidden\" name=\"shows\" value=\"current\"><label>Search programs <input "
        "type=\"search\" name=\"q\"></label><button>Go</button></form>"
        "<a href=\"mailto:team@downloads.example\">Write "
        "to us</a><footer><a href=\"developers\" title=\"For software authors\">Developers"
        "</a> <a href=\"http://elsewhere.example/submit\">Submit elsewhere</a></footer>"));
}

// A form page of "?mb=" MiB (a long comment before the form), to learn many of at once.
std::optional<FormSites::Reply> FormSites::Big(const Ask& ask) {
    // strtoul gives 0 for a missing number, so "?mb=x" gives an empty comment. "?mb=3" pads 3 <<
    // 20 = 3145728 bytes.
    const std::size_t mb =
        std::strtoul(FormValue(ask.Target, "mb").value_or("1").c_str(), nullptr, 10);
    return Html(FormPage("Big", "<!--" + std::string(mb << 20, 'x') +
                                    "--><form method=\"post\" action=\"send\"><input "
                                    "name=\"padurl\"><button>Add</button></form>"));
}

// Pages without a form, each with "?n=" links that all suggest a submission page, to pages of
// the same kind: a site of ever more candidates. The query goes along with each link.
std::optional<FormSites::Reply> FormSites::Many(const Ask& ask) {
    const std::size_t n =
        std::strtoul(FormValue(ask.Target, "n").value_or("10").c_str(), nullptr, 10);
    const std::size_t question = ask.Target.find('?');
    const std::string query(question == std::string_view::npos ? std::string_view()
                                                               : ask.Target.substr(question));
    // The last path segment names the links. For example, "/form/many/start?n=2" links to
    // "start-0?n=2" and "start-1?n=2". These resolve back under /form/many/ and reach this handler
    // again with the same n, so the candidates never run out.
    const std::string page(ask.Path.substr(ask.Path.rfind('/') + 1));
    std::string links;
    for (std::size_t i = 0; i < n; ++i) {
        links += "<a href=\"" + page + "-" + std::to_string(i) + query + "\">Submit PAD " +
                 std::to_string(i) + "</a> ";
    }
    return Html(FormPage("Many", "<p>" + links + "</p>"));
}

std::optional<FormSites::Reply> FormSites::HomeDevelopers(const Ask&) {
    return Html(FormPage("Developers", "<p><a href=\"ads\">Advertise</a> <a "
                                       "href=\"submit-pad#form\">Submit PAD</a></p>"));
}

std::optional<FormSites::Reply> FormSites::HomeReview(const Ask&) {
    return Html(FormPage("Review", "<form method=\"post\"><textarea name=\"review\"></textarea>"
                                   "<button>Send</button></form>"));
}

std::optional<FormSites::Reply> FormSites::HomeSubmitPad(const Ask&) {
    return Html(FormPage("Submit PAD",
                         "<form method=\"post\" action=\"/form/fields/send\"><label>PAD "
                         "URL <input name=\"padurl\"></label><input type=\"submit\" "
                         "value=\"Add\"></form>"));
}

std::optional<FormSites::Reply> FormSites::NothingHere(const Ask&) {
    return Html(FormPage("Page", "<p>Nothing to submit here.</p>"));
}

std::optional<FormSites::Reply> FormSites::PlainHome(const Ask&) {
    return Html(FormPage("Plain Downloads", "<a href=\"about\">About</a> <a "
                                            "href=\"top\">Top programs</a> <a "
                                            "href=\"contact\">Contact</a>"));
}

// A form sent to the address after "?to=", written as is.
std::optional<FormSites::Reply> FormSites::Action(const Ask& ask) {
    // Everything after "?to=", including any later '&' parameters, becomes the action attribute
    // unchanged.
    const std::size_t to = ask.Target.find("?to=");
    return Html(FormPage(
        "Submit", "<form method=\"post\" action=\"" +
                      std::string(to == std::string_view::npos ? "" : ask.Target.substr(to + 4)) +
                      "\"><input name=\"padurl\"><button>Send</button></form>"));
}

// A form that refuses by showing itself again with an error message.
std::optional<FormSites::Reply> FormSites::Again(const Ask& ask) {
    // The page and the send route share this handler. Only the first view lacks the error line,
    // and the send route never accepts.
    return Html(FormPage(
        "Submit",
        std::string(ask.Path == "/form/again" ? "" : "<p class=\"error\">Please try again</p>") +
            "<form method=\"post\" action=\"/form/again/send\"><input name=\"padurl\">"
            "<button>Send</button></form>"));
}

// Sites that ask to wait: the first request to each target (its query tells tests apart) is
// told to come back (429 after the seconds of "?after=", default 2; 503 with an HTTP date 2 s
// on; 503 with "?after=" as its Retry-After, "%20" a blank, or none); the next is accepted.
// "?times=N" asks N times.
std::optional<FormSites::Reply> FormSites::Wait(const Ask& ask) {
    int times = 1;
    if (const auto at = ask.Target.find("times="); at != std::string_view::npos) {
        // atoi stops at the first non-digit, so a following "&after=..." does not spoil the count.
        times = std::atoi(std::string(ask.Target.substr(at + 6)).c_str());
    }
    std::string after;
    if (const auto at = ask.Target.find("after="); at != std::string_view::npos) {
        after = std::string(ask.Target.substr(at + 6));
        after = after.substr(0, after.find('&'));
        for (std::size_t blank; (blank = after.find("%20")) != std::string::npos;) {
            after.replace(blank, 3, " ");
        }
    }
    std::lock_guard lock(mutex_);
    // asked_ counts per full target, query included, and is shared across connections, hence the
    // lock. The count before the increment is compared. With times=1 the first request sees 0 and
    // is refused, and the second sees 1 and is accepted. times=0 accepts at once.
    if (asked_[std::string(ask.Target)]++ >= times) {
        return Html(Accepted);
    }
    Reply reply = Html(Refused("Too many requests, come back later"));
    if (ask.Path == "/form/wait/429") {
        reply.Status = "429 Too Many Requests";
        reply.Headers = "Retry-After: " + (after.empty() ? "2" : after) + "\r\n";
    } else if (ask.Path == "/form/wait/503-date") {
        reply.Status = "503 Service Unavailable";
        // gmtime_r fills a local tm, so concurrent requests do not share the static result that
        // gmtime would use.
        const std::time_t then = std::time(nullptr) + 2;
        std::tm gmt{};
        gmtime_r(&then, &gmt);
        char date[64];
        std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &gmt);
        reply.Headers = std::string("Retry-After: ") + date + "\r\n";
    } else {
        reply.Status = "503 Service Unavailable";
        // With no "after=" the 503 carries no Retry-After at all.
        if (!after.empty()) {
            reply.Headers = "Retry-After: " + after + "\r\n";
        }
    }
    return reply;
}

// A download site's search for "?q=": it echoes the query (in words, in an RSS link and in a
// link to search the web for it) and lists the demo program for a query that names it:
// "?shows=current" with its version 1.0, "older" with 0.9, "none" not at all, "later" from
// "?after=" ms after the first search of "?id=" on.
std::optional<FormSites::Reply> FormSites::Search(const Ask& ask) {
    const std::string q = FormValue(ask.Target, "q").value_or("");
    std::string shows = FormValue(ask.Target, "shows").value_or("current");
    // emplace keeps the time of the first search for an id and never overwrites it. With
    // after=1000, a search at 0 s shows nothing and one at 1.2 s shows the current listing.
    if (shows == "later") {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);
        const auto first = searched_.emplace(FormValue(ask.Target, "id").value_or(""), now).first;
        const int after = std::atoi(FormValue(ask.Target, "after").value_or("1000").c_str());
        shows = now - first->second >= std::chrono::milliseconds(after) ? "current" : "none";
    }
    std::string shown;
    std::string encoded;
    for (const char c : q) {
        // These five characters become numeric references, for example '<' becomes "&#60;". The
        // query can then be echoed three times without opening markup.
        if (c == '<' || c == '>' || c == '&' || c == '"' || c == '\'') {
            shown += "&#" + std::to_string(static_cast<int>(c)) + ";";
        } else {
            shown += c;
        }
        // Every byte that is not alphanumeric is percent-encoded, for example a blank becomes
        // "%20". Only letters and digits stay literal in the two query links.
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            encoded += c;
        } else {
            // Room for '%', two hex digits and the terminating NUL.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            encoded += hex;
        }
    }
    // A listing appears only if "demo" occurs in the query in any case and shows is not "none".
    // "older" then lists version 0.9 and everything else lists 1.0.
    const bool found = Lower(q).find("demo") != std::string::npos && shows != "none";
    return Html(FormPage(
        "Search", "<p>Search results for: " + shown + "</p><p><a href=\"rss?q=" + encoded +
                      "\">RSS feed for '" + shown + "'</a></p>" +
                      (found ? "<ul><li><a href=\"program/demo-program\">Demo Program</a> " +
                                   std::string(shows == "older" ? "0.9" : "1.0") +
                                   " - a program to show what a download site lists</li></ul>"
                             : "<p>No results for " + shown + "</p>") +
                      "<p><a href=\"https://www.example.com/search?q=" + encoded +
                      "\">Search the web for " + shown + "</a></p>"));
}

std::optional<FormSites::Reply> FormSites::DemoProgram(const Ask&) {
    return Html(FormPage("Demo Program 1.0", "<p>A program to show what a download site "
                                             "lists.</p>"));
}

// A form with a one-time token tied to the session cookie it sets.
std::optional<FormSites::Reply> FormSites::Token(const Ask& ask) {
    std::lock_guard lock(mutex_);
    Reply reply;
    // A missing or unknown sid starts a new session and sets its cookie. The counter next_ is
    // shared with captcha ids, so the numbers it hands out are unique across both.
    std::string session = CookieValue(ask.Head, "sid");
    if (session.empty() || tokens_.find(session) == tokens_.end()) {
        session = "s" + std::to_string(++next_);
        reply.Headers = "Set-Cookie: sid=" + session + "; Path=/\r\n";
    }
    const std::string token = "t" + std::to_string(++next_) + "x" + session;
    // Each view replaces the session's token, so only the most recently served form can be sent.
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

std::optional<FormSites::Reply> FormSites::TokenSend(const Ask& ask) {
    std::lock_guard lock(mutex_);
    const auto live = tokens_.find(CookieValue(ask.Head, "sid"));
    const auto token = FormValue(ask.Body, "token");
    // Both the cookie's session and the posted token must match the stored pair.
    if (live == tokens_.end() || !token || *token != live->second) {
        return Html(Refused("Invalid or expired token, please reload the form"));
    }
    // The token is used up even when padurl is missing, so the retry must reload the form.
    tokens_.erase(live); // one submission per token
    return Html(Filled(FormValue(ask.Body, "padurl")) ? Accepted : Refused("No PAD address"));
}

std::optional<FormSites::Reply> FormSites::Multipart(const Ask&) {
    return Html(FormPage("Submit (multipart)",
                         "<form method=\"post\" enctype=\"multipart/form-data\" "
                         "action=\"/form/multipart/send\"><input type=\"url\" name=\"padurl\">"
                         "<input type=\"hidden\" name=\"kind\" value=\"pad\"><button "
                         "name=\"go\" value=\"1\">Submit</button></form>"));
}

std::optional<FormSites::Reply> FormSites::MultipartSend(const Ask& ask) {
    // After lowercasing, the header must begin exactly with "multipart/form-data; boundary=", with
    // one blank after the semicolon.
    const bool multipart =
        Lower(HeaderValue(ask.Head, "content-type")).starts_with("multipart/form-data; boundary=");
    // Every failure, including a missing padurl or a kind other than "pad", gives the same
    // multipart message.
    return Html(multipart && Filled(PartValue(ask.Body, "padurl")) &&
                        PartValue(ask.Body, "kind") == "pad"
                    ? Accepted
                    : Refused("The form was not sent as multipart/form-data"));
}

// A form asking for the PAD address, program name, version and e-mail.
std::optional<FormSites::Reply> FormSites::Fields(const Ask&) {
    return Html(FormPage(
        "Add your program",
        "<form method=\"post\" action=\"/form/fields/send\"><label>PAD URL <input "
        "name=\"padurl\"></label><label>Program name <input name=\"program_name\"></label>"
        "<label>Version <input name=\"version\"></label><label>E-mail <input type=\"email\" "
        "name=\"email\"></label><select name=\"category\"><option>Games<option "
        "selected>Utilities</select><input type=\"checkbox\" name=\"author\" value=\"yes\" "
        "checked><input type=\"submit\" value=\"Add\"></form>"));
}

std::optional<FormSites::Reply> FormSites::FieldsSend(const Ask& ask) {
    // The four fields are checked in this order and the first empty one is named. Category and the
    // author checkbox are not checked.
    for (const char* field : {"padurl", "program_name", "version", "email"}) {
        if (!Filled(FormValue(ask.Body, field))) {
            return Html(Refused(std::string("Field ") + field + " is missing"));
        }
    }
    return Html(Accepted);
}

// A form whose answer is a second, prefilled form to confirm.
std::optional<FormSites::Reply> FormSites::TwoStep(const Ask&) {
    return Html(FormPage("Submit a PAD file",
                         "<form method=\"post\" action=\"/form/twostep/send\"><input "
                         "name=\"padurl\"><input type=\"submit\" value=\"Next\"></form>"));
}

std::optional<FormSites::Reply> FormSites::TwoStepSend(const Ask& ask) {
    const auto pad = FormValue(ask.Body, "padurl");
    if (!Filled(pad)) {
        return Html(Refused("No PAD address"));
    }
    // The address entered in the first step comes back as a hidden field, so it has to survive the
    // round trip.
    return Html(
        FormPage("Check and confirm",
                 "<form method=\"post\" action=\"/form/twostep/confirm\"><input type=\"hidden\" "
                 "name=\"padurl\" value=\"" +
                     *pad +
                     "\"><input name=\"name\" value=\"Tidy Notes\">"
                     "<input type=\"submit\" name=\"back\" value=\"Back\"><input type=\"submit\" "
                     "name=\"confirm\" value=\"Confirm listing\"></form>"));
}

std::optional<FormSites::Reply> FormSites::TwoStepConfirm(const Ask& ask) {
    // The form has two submit buttons. Only a send that includes just the "confirm" button with
    // its value, and no "back", is accepted.
    return Html(FormValue(ask.Body, "confirm") == "Confirm listing" &&
                        !FormValue(ask.Body, "back") && Filled(FormValue(ask.Body, "padurl"))
                    ? Accepted
                    : Refused("The listing was not confirmed"));
}

// A form with a captcha picture.
std::optional<FormSites::Reply> FormSites::Captcha(const Ask&) {
    std::lock_guard lock(mutex_);
    // Every view issues a fresh challenge and records it as the last. CaptchaSend checks the
    // challenge sent with the form, so an older form stays answerable.
    const std::string id = "c" + std::to_string(++next_);
    lastChallenge_ = id;
    return Html(FormPage(
        "Submit (with captcha)",
        "<form method=\"post\" action=\"/form/captcha/send\"><input name=\"padurl\"><input "
        "type=\"hidden\" name=\"challenge\" value=\"" +
            id +
            "\"><img src=\"/form/captcha/"
            "image.svg?id=" +
            id +
            "\" alt=\"Type the number you see\"><input name=\"captcha_code\" "
            "autocomplete=\"off\"><input type=\"submit\" value=\"Submit\"></form>"));
}

std::optional<FormSites::Reply> FormSites::CaptchaImage(const Ask& ask) {
    Reply reply;
    reply.ContentType = "image/svg+xml";
    // The picture is the answer itself drawn as SVG text, readable by anyone who parses the
    // markup.
    reply.Body = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"40\"><text "
                 "x=\"10\" y=\"30\" font-size=\"28\">" +
                 CaptchaAnswer(FormValue(ask.Target, "id").value_or("")) + "</text></svg>";
    return reply;
}

// What the picture of challenge "?id=" shows, for tests.
std::optional<FormSites::Reply> FormSites::CaptchaAnswerPage(const Ask& ask) {
    Reply reply;
    reply.ContentType = "text/plain";
    // Served as plain text, so tests can read the answer without rendering the picture.
    reply.Body = CaptchaAnswer(FormValue(ask.Target, "id").value_or(""));
    return reply;
}

std::optional<FormSites::Reply> FormSites::CaptchaSend(const Ask& ask) {
    const auto id = FormValue(ask.Body, "challenge");
    return Html(id && FormValue(ask.Body, "captcha_code") == CaptchaAnswer(*id) &&
                        Filled(FormValue(ask.Body, "padurl"))
                    ? Accepted
                    : Refused("Wrong captcha, please try again"));
}

// A login form (user "author", password "secret"); with the login cookie it sets, the
// submission form.
std::optional<FormSites::Reply> FormSites::Login(const Ask& ask) {
    // Only the exact cookie value "ok" counts as logged in.
    if (CookieValue(ask.Head, "login") == "ok") {
        return Html(FormPage("Submit your program",
                             "<form method=\"post\" action=\"/form/login/send\"><input "
                             "name=\"padurl\"><input type=\"submit\" value=\"Send\"></form>"));
    }
    return Html(FormPage(
        "Log in", "<form method=\"post\" action=\"/form/login/enter\"><input name=\"user\"><input "
                  "type=\"password\" name=\"password\"><input type=\"submit\" value=\"Log in\">"
                  "</form>"));
}

std::optional<FormSites::Reply> FormSites::LoginEnter(const Ask& ask) {
    if (FormValue(ask.Body, "user") != "author" || FormValue(ask.Body, "password") != "secret") {
        return Html(Refused("Wrong user name or password"));
    }
    Reply reply;
    // A 303 sets the cookie and sends the client back to /form/login with GET. There the cookie
    // turns the login form into the submission form.
    reply.Status = "303 See Other";
    reply.Headers = "Set-Cookie: login=ok; Path=/\r\nLocation: /form/login\r\n";
    return reply;
}

std::optional<FormSites::Reply> FormSites::LoginSend(const Ask& ask) {
    // Without the cookie the POST is refused, even with a filled address.
    if (CookieValue(ask.Head, "login") != "ok") {
        return Html(Refused("Please log in first"));
    }
    return Html(Filled(FormValue(ask.Body, "padurl")) ? Accepted : Refused("No PAD address"));
}

} // namespace brevlon
