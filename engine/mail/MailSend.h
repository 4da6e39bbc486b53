// Sending one message through the author's SMTP server, over TLS, with the account's login.
#pragma once

#include "mail/MailAccount.h"

#include <string>

namespace brevlon {

struct MailMessage {
    std::string From;
    std::string To;
    std::string Subject;
    std::string Body;
};

struct MailSent {
    bool Accepted = false;
    // The server's last answer ("250 2.0.0 Ok: queued as 4F2A"), when it gave one.
    std::string Answer;
    // Why the message was not sent, in words: "the server refused the login", "no server at
    // HOST:PORT", the server's refusal ...
    std::string Error;
    // Nothing reached the server (no connection): sending again cannot send it twice.
    bool NothingSent = false;
};

// The message as it goes over the wire: its header lines (From, To, Subject, Date, Message-ID,
// MIME type) and its body, with CR LF line ends. Raises std::runtime_error when a header value
// holds a line break.
std::string MessageText(const MailMessage& message);

// Sends `message` through `account`'s SMTP server: smtps://, or smtp:// with STARTTLS (required
// unless the server is this machine), the certificate checked as for https, the login when the
// account has a user. Waits at most `connectTimeoutMs` for the connection and `totalTimeoutMs`
// for the whole; never logs the password.
MailSent SendMail(const MailAccount& account, const MailMessage& message, int connectTimeoutMs,
                  int totalTimeoutMs);

} // namespace brevlon
