// Telling what a site's mail says, and opening its confirmation link.
#include "mail/MailCheck.h"

#include "files/WriteFile.h"
#include "http/HttpClient.h"
#include "http/PublicSuffix.h"
#include "http/Url.h"
#include "text/Text.h"

#include <openssl/evp.h>

#include <algorithm>
#include <ctime>
#include <fstream>

namespace brevlon {

namespace {

// Words of confirming, verifying and activating, in the languages the sites write in (lower
// case; the stems, so that "confirm", "confirmation" and "confirmez" all count).
constexpr std::string_view ConfirmWords[] = {
    "confirm",  "verif",    "activat",  "validat",  "bestätig", "bestaetig", "aktivier",
    "valider",  "vérifi",   "activer",  "confirma", "activar",  "conferma",  "attiva",
    "bevestig", "activeer", "potwierd", "aktywuj",  "подтверд", "активир",   "確認"};
// Words of unsubscribing: a link among them is never opened.
constexpr std::string_view UnsubscribeWords[] = {
    "unsubscribe", "opt-out",    "optout",    "abmelden",  "abbestellen",
    "désabonner",  "desabonner", "désinscri", "desinscri", "darse de baja",
    "disiscriv",   "afmelden",   "wypisz",    "отпис"};

// True when any stem occurs anywhere in the lower-cased text, inside longer words too: "reconfirm"
// matches "confirm".
template <std::size_t N>
bool HasWord(std::string_view text, const std::string_view (&words)[N]) {
    const std::string lower = LowerAscii(text);
    return std::any_of(std::begin(words), std::end(words),
                       [&](std::string_view w) { return lower.find(w) != std::string::npos; });
}

// A message or MIME part cut at its first blank line; Headers starts and ends with "\n" so every
// header, the first included, can be found as "\n<name>:".
struct Parsed {
    std::string Headers; // unfolded, "\n" between them
    std::string Body;
};

Parsed Split(std::string_view raw) {
    std::size_t end = raw.find("\r\n\r\n");
    std::size_t skip = 4;
    // The earlier of a CRLF or a bare LF blank line ends the headers, skip being its length; with
    // neither, the whole text is headers and the body is empty.
    if (end == std::string_view::npos || raw.find("\n\n") < end) {
        end = raw.find("\n\n");
        skip = 2;
    }
    Parsed parsed;
    const std::string_view head = raw.substr(0, end);
    parsed.Body = end == std::string_view::npos ? "" : std::string(raw.substr(end + skip));
    for (const char c : head) {
        if (c != '\r') {
            parsed.Headers += c;
        }
    }
    // Folded lines continue the header above them.
    std::string unfolded;
    for (std::size_t i = 0; i < parsed.Headers.size(); ++i) {
        // Dropping only the line break before a blank or tab joins a folded line to its header,
        // the blank kept: "Subject: a\n b" becomes "Subject: a b".
        if (parsed.Headers[i] == '\n' && i + 1 < parsed.Headers.size() &&
            (parsed.Headers[i + 1] == ' ' || parsed.Headers[i + 1] == '\t')) {
            continue;
        }
        unfolded += parsed.Headers[i];
    }
    parsed.Headers = "\n" + unfolded + "\n";
    return parsed;
}

std::string Header(const std::string& headers, std::string_view name) {
    const std::string lower = LowerAscii(headers);
    const std::size_t at = lower.find("\n" + LowerAscii(name) + ":");
    if (at == std::string::npos) {
        return {};
    }
    // Past the leading '\n', the name and the ':': for "\nSubject: Hi\n" and "Subject", at is 0
    // and from is 9, giving " Hi", trimmed to "Hi"; the name matches in any case, the value keeps
    // its own.
    const std::size_t from = at + name.size() + 2;
    return std::string(TrimBlanks(headers.substr(from, headers.find('\n', from) - from)));
}

// A parameter of a header value: boundary="x" in multipart/alternative; boundary="x".
std::string Parameter(const std::string& value, std::string_view name) {
    const std::string lower = LowerAscii(value);
    const std::size_t at = lower.find(std::string(name) + "=");
    if (at == std::string::npos) {
        return {};
    }
    std::size_t from = at + name.size() + 1;
    // A quoted value runs to the next quote; an unquoted one stops at ';' or a blank, or runs to
    // the end.
    if (from < value.size() && value[from] == '"') {
        ++from;
        return value.substr(from, value.find('"', from) - from);
    }
    return value.substr(from, value.find_first_of("; ", from) - from);
}

// Soft line breaks ("=" before a line break) vanish, "=XX" in hex becomes that byte ("caf=C3=A9"
// gives the bytes C3 A9), and anything else, a stray "=" included, stays.
std::string QuotedPrintable(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n')) {
            i += text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n' ? 2 : 1;
        } else if (text[i] == '=' && i + 2 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Every character outside the base64 alphabet, line breaks included, is dropped first; text the
// decoder refuses gives an empty string.
std::string Base64(std::string_view text) {
    std::string clean;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=') {
            clean += c;
        }
    }
    std::string out(clean.size() / 4 * 3 + 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(clean.data()),
                                  static_cast<int>(clean.size()));
    if (n < 0) {
        return {};
    }
    out.resize(static_cast<std::size_t>(n));
    // EVP_DecodeBlock counts the bytes padding stands for as zeros, so one byte goes for each
    // trailing '=': "QQ==" decodes to 3 bytes, trimmed to "A".
    while (!clean.empty() && clean.back() == '=' && !out.empty()) {
        clean.pop_back();
        out.pop_back();
    }
    return out;
}

// Drops everything from '<' to '>', putting one blank where each tag began so words of
// neighbouring elements stay apart; entities stay as written.
std::string HtmlAsText(std::string_view html) {
    std::string out;
    bool inTag = false;
    for (const char c : html) {
        if (c == '<') {
            inTag = true;
            out += ' ';
        } else if (c == '>') {
            inTag = false;
        } else if (!inTag) {
            out += c;
        }
    }
    return out;
}

// The decoded text parts of a message or part: plain text, and HTML as it stands.
void TextParts(std::string_view raw, std::string& plain, std::string& html, int depth = 0) {
    const Parsed part = Split(raw);
    const std::string type = LowerAscii(Header(part.Headers, "Content-Type"));
    // Past five levels a multipart part falls through and, being neither text type, adds nothing.
    if (type.starts_with("multipart/") && depth < 5) {
        const std::string boundary =
            "--" + Parameter(Header(part.Headers, "Content-Type"), "boundary");
        std::size_t at = part.Body.find(boundary);
        // A missing boundary parameter leaves just "--" and nothing is split; each part runs from
        // the line after its boundary to the next boundary, and the closing "--boundary--" finds
        // none after it and ends the loop.
        while (boundary.size() > 2 && at != std::string::npos) {
            const std::size_t start = part.Body.find('\n', at);
            const std::size_t next = part.Body.find(boundary, at + boundary.size());
            if (start == std::string::npos || next == std::string::npos) {
                break;
            }
            TextParts(std::string_view(part.Body).substr(start + 1, next - start - 1), plain, html,
                      depth + 1);
            at = next;
        }
        return;
    }
    const std::string encoding = LowerAscii(Header(part.Headers, "Content-Transfer-Encoding"));
    const std::string body = encoding == "quoted-printable" ? QuotedPrintable(part.Body)
                             : encoding == "base64"         ? Base64(part.Body)
                                                            : part.Body;
    // A part without Content-Type counts as plain text; other types, such as attachments, add
    // nothing.
    if (type.empty() || type.starts_with("text/plain")) {
        plain += body + "\n";
    } else if (type.starts_with("text/html")) {
        html += body + "\n";
    }
}

std::vector<std::string> Links(std::string_view text) {
    std::vector<std::string> links;
    const std::string lower = LowerAscii(text);
    for (std::size_t at = lower.find("http"); at != std::string::npos;
         at = lower.find("http", at + 1)) {
        if (lower.compare(at, 7, "http://") != 0 && lower.compare(at, 8, "https://") != 0) {
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
               std::string_view("<>\"'").find(text[end]) == std::string_view::npos) {
            ++end;
        }
        std::string link(text.substr(at, end - at));
        while (!link.empty() &&
               std::string_view(".,;:)]").find(link.back()) != std::string_view::npos) {
            link.pop_back();
        }
        // The words around a link say what it is for: the line it stands on.
        links.push_back(std::move(link));
        at = end;
    }
    return links;
}

// The whole line holding the first occurrence of `link`; empty when it does not occur.
std::string LineAround(std::string_view text, std::string_view link) {
    const std::size_t at = text.find(link);
    if (at == std::string_view::npos) {
        return {};
    }
    const std::size_t start = text.rfind('\n', at);
    const std::size_t end = text.find('\n', at);
    return std::string(text.substr(start == std::string_view::npos ? 0 : start + 1,
                                   (end == std::string_view::npos ? text.size() : end) -
                                       (start == std::string_view::npos ? 0 : start + 1)));
}

std::string HostOf(const std::string& link) {
    try {
        return LowerAscii(ParseUrl(link).Host);
    } catch (const std::exception&) {
        return {};
    }
}

bool OnSite(const std::string& host, const std::vector<std::string>& domains) {
    return !host.empty() &&
           std::find(domains.begin(), domains.end(), RegistrableDomain(host)) != domains.end();
}

std::string FromDomain(const std::string& from) {
    const std::size_t open = from.rfind('<');
    std::string address = open == std::string::npos ? from : from.substr(open + 1);
    address = address.substr(0, address.find('>'));
    const std::size_t at = address.rfind('@');
    return at == std::string::npos ? "" : LowerAscii(TrimBlanks(address.substr(at + 1)));
}

// The site's words: the text's lines that are not quoted, on one line, at most 200 bytes.
std::string Words(const std::string& text) {
    std::string words;
    std::size_t from = 0;
    // Lines starting with '>' quote an earlier message and are skipped; collecting stops once 200
    // bytes are gathered, so later lines are never read.
    while (from < text.size() && words.size() < 200) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        const std::string_view line = TrimBlanks(std::string_view(text).substr(from, end - from));
        if (!line.empty() && line.front() != '>') {
            words += (words.empty() ? "" : " ") + std::string(line);
        }
        from = end + 1;
    }
    words = std::string(TrimBlanks(OneLine(words)));
    if (words.size() > 200) {
        // Cuts at the last blank at or before byte 200, or at byte 200 when there is none, marking
        // the cut with " ...".
        std::size_t cut = words.rfind(' ', 200);
        words = words.substr(0, cut == std::string::npos ? 200 : cut) + " ...";
    }
    return words;
}

// What one message means for one site: whether it is the site's at all, whether it asks for
// confirmation, the link to open, and its words for the record.
struct Reading {
    bool Mine = false;
    bool Confirmation = false;
    std::string Link; // the confirmation link, when it is one
    std::string Words;
};

Reading Read(const InboxMessage& message, const std::vector<std::string>& domains) {
    Reading reading;
    const Parsed whole = Split(message.Raw);
    std::string plain;
    std::string html;
    TextParts(message.Raw, plain, html);
    // HTML stands in for the text only when there is no plain part; links are taken from both.
    const std::string text = plain.empty() ? HtmlAsText(html) : plain;
    std::vector<std::string> links = Links(plain + "\n" + html);
    // The message is the site's when the sender's domain or any link's host is on the site;
    // unsubscribe links still count here, being removed only afterwards.
    reading.Mine = OnSite(FromDomain(Header(whole.Headers, "From")), domains) ||
                   std::any_of(links.begin(), links.end(),
                               [&](const std::string& l) { return OnSite(HostOf(l), domains); });
    if (!reading.Mine) {
        return reading;
    }
    const std::string subject = Header(whole.Headers, "Subject");
    std::erase_if(links, [&](const std::string& l) {
        return HasWord(l, UnsubscribeWords) ||
               HasWord(LineAround(plain + html, l), UnsubscribeWords);
    });
    reading.Words = Words(text);
    // A confirmation needs a confirming word in subject or text and a link left after unsubscribe
    // links go; otherwise the message is a reply.
    if (links.empty() || !(HasWord(subject, ConfirmWords) || HasWord(text, ConfirmWords))) {
        return reading;
    }
    reading.Confirmation = true;
    const auto named = std::find_if(links.begin(), links.end(), [&](const std::string& l) {
        return HasWord(l, ConfirmWords) || HasWord(LineAround(plain + html, l), ConfirmWords);
    });
    // The first link whose address or line names confirming wins, else the first link left.
    reading.Link = named != links.end() ? *named : links.front();
    return reading;
}

} // namespace

// A message's plain text parts, else its HTML parts with tags removed.
std::string MailBodyText(std::string_view raw) {
    std::string plain;
    std::string html;
    TextParts(raw, plain, html);
    return plain.empty() ? HtmlAsText(html) : plain;
}

std::vector<std::string> SiteDomains(const std::vector<std::string>& addresses) {
    std::vector<std::string> domains;
    for (const std::string& address : addresses) {
        const std::size_t at = address.rfind('@');
        // Without "://" but with '@' it is a mail address and gives its domain; anything else is
        // read as a URL, and one ParseUrl refuses adds nothing. Sorting then lets duplicates
        // collapse.
        const std::string host = address.find("://") == std::string::npos && at != std::string::npos
                                     ? LowerAscii(address.substr(at + 1))
                                     : HostOf(address);
        if (!host.empty()) {
            domains.push_back(RegistrableDomain(host));
        }
    }
    std::sort(domains.begin(), domains.end());
    domains.erase(std::unique(domains.begin(), domains.end()), domains.end());
    return domains;
}

std::vector<MailOutcome> JudgeMail(const std::vector<MailSite>& sites,
                                   const std::vector<InboxMessage>& inbox) {
    std::vector<MailOutcome> outcomes;
    for (const MailSite& site : sites) {
        // Each site gives exactly one outcome, NoMail until a message of its own is found.
        MailOutcome outcome{site.Row, site.Site, MailFinding::NoMail, "", "No mail"};
        bool confirmation = false;
        for (const InboxMessage& message : inbox) { // oldest first: the latest wins
            // A site with no Since time takes no mail at all, and mail that arrived before it is
            // ignored.
            if (!site.Since || message.Arrived < *site.Since) {
                continue;
            }
            const Reading reading = Read(message, site.Domains);
            // Once a confirmation is seen, later plain replies no longer replace it, but a later
            // confirmation does.
            if (!reading.Mine || (confirmation && !reading.Confirmation)) {
                continue;
            }
            if (reading.Confirmation) {
                confirmation = true;
                const std::string host = HostOf(reading.Link);
                // A link whose host is off the site's domains is recorded as NotOpened, so
                // OpenConfirmation leaves it alone.
                if (OnSite(host, site.Domains)) {
                    outcome = {site.Row, site.Site, MailFinding::ConfirmationLink, reading.Link,
                               "Confirmation link: " + reading.Link};
                } else {
                    outcome = {site.Row, site.Site, MailFinding::NotOpened, reading.Link,
                               "Not opened: the link leaves the site (" + host + ")"};
                }
            } else {
                outcome = {site.Row, site.Site, MailFinding::Reply, "", "Reply: " + reading.Words};
            }
        }
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

// Only ConfirmationLink outcomes are opened; the body is read just to count its bytes.
void OpenConfirmation(MailOutcome& outcome, int connectTimeoutMs, int readTimeoutMs) {
    if (outcome.Kind != MailFinding::ConfirmationLink) {
        return;
    }
    HttpOptions options;
    options.ConnectTimeout = std::chrono::milliseconds(connectTimeoutMs);
    options.ReadTimeout = std::chrono::milliseconds(readTimeoutMs);
    // The whole request may take four read timeouts: a 5000 ms read timeout allows 20000 ms in
    // all.
    options.TotalTimeout = std::chrono::milliseconds(4 * readTimeoutMs);
    options.MaxRedirects = 1; // a redirect could lead off the site: it is not followed
    HttpClient client(options);
    std::uint64_t bytes = 0;
    try {
        const int status =
            client.Get(outcome.Url, [&](std::string_view piece) { bytes += piece.size(); });
        // Any status from 200 to 399 counts; otherwise Kind stays ConfirmationLink and the line
        // gets the status or error appended.
        if (status >= 200 && status < 400) {
            outcome.Kind = MailFinding::Confirmed;
            outcome.Line = "Confirmed: " + outcome.Url + " (HTTP " + std::to_string(status) + ", " +
                           std::to_string(bytes) + " bytes)";
            return;
        }
        outcome.Line += " (opening it gave HTTP " + std::to_string(status) + ")";
    } catch (const std::exception& e) {
        outcome.Line += " (opening it failed: " + OneLine(e.what()) + ")";
    }
}

// Appends one tab-separated row per outcome, all with the same local time, writing the column
// heads only when the file did not exist before.
void RecordMailOutcomes(const std::filesystem::path& file, const std::string& padUrl,
                        const std::vector<MailOutcome>& outcomes) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    const bool fresh = !std::filesystem::exists(file);
    std::ofstream out(file, std::ios::app | std::ios::binary);
    if (fresh) {
        out << "Time\tNr\tSite\tPAD address\tOutcome\tLink\n";
    }
    // Tabs become blanks and OneLine makes one line, so each outcome stays one row of six columns.
    const auto cell = [](std::string text) {
        std::replace(text.begin(), text.end(), '\t', ' ');
        return OneLine(std::move(text));
    };
    for (const MailOutcome& o : outcomes) {
        out << when << '\t' << o.Row << '\t' << cell(o.Site) << '\t' << cell(padUrl) << '\t'
            << cell(o.Line) << '\t' << cell(o.Url) << '\n';
    }
    out.flush();
    // Checked once, after flushing: a failed open or any failed write raises here.
    if (!out) {
        throw std::runtime_error("The mail record \"" + file.string() + "\" cannot be written");
    }
}

} // namespace brevlon
