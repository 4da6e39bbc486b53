// What the sites of a list said by mail after a submission: a confirmation link to open, a
// plain answer, or nothing; and opening a confirmation link, only on the site's own domain.
#pragma once

#include "mail/MailInbox.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brevlon {

// A site of the list whose mail is looked for.
struct MailSite {
    int Row = 0;
    std::string Site; // its own address, as the list names it
    // The registrable domains of its address, form page and submission address (and of its
    // mail address): mail from them, or linking to them, is the site's.
    std::vector<std::string> Domains;
    // Its last submission; none: it was not submitted, and no mail is looked for.
    std::optional<std::chrono::system_clock::time_point> Since;
};

enum class MailFinding { NoMail, ConfirmationLink, Confirmed, NotOpened, Reply };

struct MailOutcome {
    int Row = 0;
    std::string Site;
    MailFinding Kind = MailFinding::NoMail;
    std::string Url;  // the confirmation link
    std::string Line; // "Confirmation link: URL", "Reply: WORDS", "No mail" ...
    // Whether the author still has something to do for the site.
    bool Waits() const {
        return Kind == MailFinding::ConfirmationLink || Kind == MailFinding::NotOpened;
    }
};

// The registrable domains of `addresses` (web addresses, or mail addresses with an "@").
std::vector<std::string> SiteDomains(const std::vector<std::string>& addresses);

// One outcome per site, from the messages of `inbox` that arrived since the site's last
// submission and are from one of its domains (or link to one): the latest confirmation mail
// first, else the latest answer.
std::vector<MailOutcome> JudgeMail(const std::vector<MailSite>& sites,
                                   const std::vector<InboxMessage>& inbox);

// Opens `outcome`'s confirmation link with a GET (never a POST; a redirect is not followed, so
// that nothing leaves the site), making it Confirmed on an answer of 2xx or 3xx.
void OpenConfirmation(MailOutcome& outcome, int connectTimeoutMs, int readTimeoutMs);

// The text of a message: its text/plain part (else its HTML part as text), decoded.
std::string MailBodyText(std::string_view raw);

// Appends the outcomes of a check for `padUrl` to the record `file` ("mail.tsv": time, row,
// site, PAD address, outcome, link; tabs between them), a line each. Raises std::runtime_error
// when it cannot be written.
void RecordMailOutcomes(const std::filesystem::path& file, const std::string& padUrl,
                        const std::vector<MailOutcome>& outcomes);

} // namespace brevlon
