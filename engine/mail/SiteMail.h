// A submission by e-mail: the message a site's entry asks for, sent through the author's server.
#pragma once

#include "mail/MailAccount.h"
#include "pad/PadValues.h"

#include <string>
#include <vector>

namespace brevlon {

// The PAD fields a message may need beyond its own placeholders: the program's name and version
// for the default subject, the contact address for the default sender.
inline constexpr const char* PadProgramName = "Program_Info/Program_Name";
inline constexpr const char* PadProgramVersion = "Program_Info/Program_Version";
inline constexpr const char* PadContactEmail = "Company_Info/Contact_Info/Contact_Email";

// What a site's entry says of its mail: "site<N>mailto", "mailsubject", "mailbody", and why
// they were refused when the list was read.
struct SiteMail {
    std::string To;
    std::string Subject; // empty: "PAD submission: NAME VERSION"
    std::string Body;    // empty: a short text with the PAD address
    std::string Problem;
};

struct SiteMailSent {
    bool Sent = false;
    std::string Detail;       // "sent to submit@site: 250 2.0.0 Ok"
    std::string Error;        // why not
    bool NothingSent = false; // no connection was made
    std::string Page;         // what the row keeps as its result: the message and the answer
};

// The message for `mail` with the placeholders filled from `values` (PadUrl set), sent through
// `account` (null: none is set up).
SiteMailSent SendSiteMail(const MailAccount* account, const SiteMail& mail, const PadValues& values,
                          int connectTimeoutMs, int totalTimeoutMs);

} // namespace brevlon
