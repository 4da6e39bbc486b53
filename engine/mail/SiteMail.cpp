// Submitting a PAD address to a site by e-mail.
#include "mail/SiteMail.h"

#include "mail/MailSend.h"
#include "text/Text.h"

namespace brevlon {

namespace {

// A field that is absent gives an empty string, which callers treat like a field left blank.
std::string FieldOf(const PadValues& values, const char* path) {
    const auto found = values.Fields.find(path);
    return found == values.Fields.end() ? std::string() : found->second;
}

MailMessage MessageFor(const MailAccount& account, const SiteMail& mail, const PadValues& values) {
    MailMessage message;
    message.To = mail.To;
    // The account's sender comes first. Without one, the PAD file's contact address is used, and
    // with neither the message is refused.
    message.From = account.From.empty() ? FieldOf(values, PadContactEmail) : account.From;
    if (message.From.empty()) {
        throw std::runtime_error("No sender: set mailfrom= in settings.ini (the PAD file names no "
                                 "contact address)");
    }
    if (mail.Subject.empty()) {
        // Name and version are joined by a space and then trimmed, so "Foo" with no version gives
        // "Foo". When both are empty, only the space remains, it trims to nothing, and the PAD
        // address becomes the subject.
        const std::string both =
            FieldOf(values, PadProgramName) + " " + FieldOf(values, PadProgramVersion);
        const std::string program(TrimBlanks(both));
        message.Subject = "PAD submission: " + (program.empty() ? values.PadUrl : program);
    } else {
        message.Subject = FillPlaceholders(mail.Subject, values, true);
    }
    message.Body = mail.Body.empty()
                       ? "Hello,\n\nplease add our program to your site. Its PAD file is at\n" +
                             values.PadUrl + "\n\nThank you.\n"
                       : FillPlaceholders(mail.Body, values, true);
    return message;
}

// Builds an HTML page of the outcome and the whole message. Every value is escaped, so PAD text
// cannot turn into markup.
std::string PageOf(const MailMessage& message, const std::string& outcome) {
    return "<html><head><meta charset=\"utf-8\"><title>" + HtmlEscaped(outcome) +
           "</title></head><body><p>" + HtmlEscaped(outcome) +
           "</p><pre>From: " + HtmlEscaped(message.From) + "\nTo: " + HtmlEscaped(message.To) +
           "\nSubject: " + HtmlEscaped(message.Subject) + "\n\n" + HtmlEscaped(message.Body) +
           "</pre></body></html>\n";
}

} // namespace

SiteMailSent SendSiteMail(const MailAccount* account, const SiteMail& mail, const PadValues& values,
                          int connectTimeoutMs, int totalTimeoutMs) {
    SiteMailSent result;
    // Each check returns before anything is sent, in this order: a problem with the site's mail
    // entry, no SMTP server, a login without a password, then a message that cannot be built. None
    // of these early returns produces a page.
    if (!mail.Problem.empty()) {
        result.Error = mail.Problem;
        return result;
    }
    if (account == nullptr || account->Smtp.empty()) {
        result.Error = "No mail server: set smtp= in settings.ini";
        return result;
    }
    if (!account->User.empty() && account->Password.empty()) {
        result.Error = "No password for the mail login " + account->User +
                       ": keep it in the desktop's secret store, or give --mail-password-file FILE";
        return result;
    }
    MailMessage message;
    try {
        message = MessageFor(*account, mail, values);
        // The result of MessageText is discarded. It is called so that header checks fail here,
        // before SendMail, and the reason lands in result.Error.
        MessageText(message); // a PAD value with a line break in a header is refused here
    } catch (const std::exception& e) {
        result.Error = e.what();
        return result;
    }
    const MailSent sent = SendMail(*account, message, connectTimeoutMs, totalTimeoutMs);
    result.NothingSent = sent.NothingSent;
    // A refused message still gets a page, showing what would have been sent and why it was not.
    if (!sent.Accepted) {
        result.Error = sent.Error;
        result.Page = PageOf(message, "Not sent to " + mail.To + ": " + sent.Error);
        return result;
    }
    result.Sent = true;
    // Detail names the recipient and, when the server gave one, its acceptance line.
    result.Detail = "sent to " + mail.To + (sent.Answer.empty() ? "" : ": " + sent.Answer);
    result.Page = PageOf(message, result.Detail);
    return result;
}

} // namespace brevlon
