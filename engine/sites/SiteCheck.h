// Checking a site of the list without submitting anything: each entry is looked at as a run
// would, up to the step before sending.
#pragma once

#include "ini/SiteListFile.h"

#include <string>

namespace brevlon {

class HttpClient;

enum class CheckOutcome {
    Ok,
    FormChanged,       // the form lacks fields of the entry, or is sent elsewhere now
    Moved,             // the form page redirects to another page
    Gone,              // 404 or 410, or the host does not resolve
    NeedsPerson,       // a captcha or a login appeared
    NoForm,            // no form of the page fits the entry
    SuccessOnFormPage, // the form page holds the success text: every answer would count
    Unreachable,       // another error (a refused connection, a time-out, a TLS failure)
};

// "OK", "Form changed", "Moved", "Gone", "Needs a person now", "No form", "Success text on the
// form page", "Error".
const char* CheckOutcomeText(CheckOutcome outcome);

struct SiteCheckResult {
    CheckOutcome Outcome = CheckOutcome::Ok;
    std::string Detail;     // what changed, where it moved, the error
    std::string NewAddress; // Moved: where the form page is now
    // "OK" or "Form changed: ..." as one line.
    std::string Line() const;
};

// Checks `entry` with `client`. A form site: its form page is read (redirects noted) and the
// form the entry means is looked for, with its fields, its action, the signs that a person is
// needed and the success text. A plain site: its own address must answer, and the host it
// posts to must accept a connection (TLS included for https); nothing is asked of the submit
// address. Nothing is ever posted.
SiteCheckResult CheckSite(HttpClient& client, const SiteEntry& entry);

} // namespace brevlon
