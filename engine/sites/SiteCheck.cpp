/*
 * Checks one site entry as a run would see it, stopping before anything is posted. CheckSite picks
 * CheckForm when the entry names a form page and CheckPlain otherwise. Each request failure goes
 * through Failure, which makes it Gone or Unreachable. CheckForm reads the fetched page in a fixed
 * order: login signs, redirect, person-needed signs, missing fields and a changed action, then the
 * success text. The result carries an outcome and a one-line detail, which Line joins with
 * CheckOutcomeText.
 */
#include "sites/SiteCheck.h"

#include "forms/FormData.h"
#include "forms/HtmlPage.h"
#include "forms/PageText.h"
#include "http/HttpClient.h"
#include "http/HttpError.h"
#include "http/Url.h"
#include "text/Text.h"

namespace brevlon {

namespace {

SiteCheckResult Result(CheckOutcome outcome, std::string detail = {}) {
    SiteCheckResult result;
    result.Outcome = outcome;
    result.Detail = std::move(detail);
    return result;
}

// A failed request as a check's outcome: a page that is no more, or an error.
SiteCheckResult Failure(const std::exception& e) {
    // Error texts can span lines ("...\r\nConnection refused."), so they are flattened before they
    // become a detail.
    const std::string what = OneLine(e.what());
    // Only an HttpStatusError carries a status; any other exception falls through to the host-name
    // test.
    if (const auto* status = dynamic_cast<const HttpStatusError*>(&e)) {
        if (status->Status == 404 || status->Status == 410) {
            return Result(CheckOutcome::Gone, what);
        }
    }
    // An unresolved host is recognised by its message text alone, so it counts as Gone.
    if (what.find("Host not found") != std::string::npos) {
        return Result(CheckOutcome::Gone, "its host name does not resolve");
    }
    return Result(CheckOutcome::Unreachable, what);
}

SiteCheckResult CheckForm(HttpClient& client, const SiteEntry& entry) {
    std::string bytes;
    HtmlPage page;
    try {
        // The page bytes are kept, because the login test and the success-text search read them
        // later.
        bytes = SendForPage(client, {"GET", entry.Form, "", ""}, "");
        page = ReadHtmlPage(bytes, client.ContentType(), client.FinalAddress());
    } catch (const std::exception& e) {
        return Failure(e);
    }
    // The page counts as redirected when the address the client ended at differs from the entry's
    // form address.
    const bool redirected = !SameAddress(page.Address, entry.Form);
    const FormFields pairs = TemplatePairs(entry.Parameters);
    // The first parameter name helps ChooseForm find the entry's form; it is empty when the entry
    // has no parameters.
    const std::string firstName = pairs.empty() ? std::string() : pairs.front().first;
    std::string why;
    const HtmlForm* form = ChooseForm(page, entry.Submit, firstName, &why);
    if (form == nullptr) {
        // With no fitting form, a login sign outranks a redirect, and a redirect outranks NoForm.
        if (page.HasPassword || SaysLoginNeeded(bytes, client.ContentType())) {
            return Result(CheckOutcome::NeedsPerson, "the site asks for a login");
        }
        if (redirected) {
            SiteCheckResult moved = Result(CheckOutcome::Moved, "now at " + page.Address);
            moved.NewAddress = page.Address;
            return moved;
        }
        return Result(CheckOutcome::NoForm, OneLine(why));
    }
    // A redirected page is reported as Moved even when a form fits, before its fields are
    // compared.
    if (redirected) {
        SiteCheckResult moved = Result(CheckOutcome::Moved, "now at " + page.Address);
        moved.NewAddress = page.Address;
        return moved;
    }
    // Signs that a person is needed stop the check only for entries without Assist.
    if (const auto person = NeedsPerson(*form); person && !entry.Assist) {
        return Result(CheckOutcome::NeedsPerson, *person);
    }
    std::string changes;
    // Each parameter name must match the name of some control of the form. For example, missing
    // fields a and b read "no field a, b". Parameters with empty names are skipped.
    for (const auto& [name, value] : pairs) {
        bool present = false;
        for (const FormControl& control : form->Controls) {
            present = present || control.Name == name;
        }
        if (!present && !name.empty()) {
            changes += (changes.empty() ? "no field " : ", ") + name;
        }
    }
    // The action is compared only when both the entry's submit address and the form's action are
    // non-empty.
    if (!entry.Submit.empty() && !form->Action.empty() &&
        !SameAddress(form->Action, entry.Submit)) {
        changes += (changes.empty() ? "" : "; ") + std::string("sent to ") + form->Action + " now";
    }
    if (!changes.empty()) {
        return Result(CheckOutcome::FormChanged, changes);
    }
    // The success text is looked for in the raw form page, because a page that already holds it
    // would match every answer.
    if (!entry.Success.empty() && bytes.find(entry.Success) != std::string::npos) {
        return Result(CheckOutcome::SuccessOnFormPage,
                      "\"" + entry.Success + "\": every answer would count as a success");
    }
    return Result(CheckOutcome::Ok);
}

SiteCheckResult CheckPlain(HttpClient& client, const SiteEntry& entry) {
    try {
        SendForPage(client, {"GET", entry.Url, "", ""}, "");
    } catch (const std::exception& e) {
        // The detail names which of the two requests failed.
        SiteCheckResult result = Failure(e);
        result.Detail = "its address " + entry.Url + ": " + result.Detail;
        return result;
    }
    try {
        // The submit address only has to accept a connection; nothing is sent to it.
        client.Reach(entry.Submit);
    } catch (const std::exception& e) {
        SiteCheckResult result = Failure(e);
        result.Detail = "the address it posts to: " + result.Detail;
        return result;
    }
    return Result(CheckOutcome::Ok);
}

} // namespace

const char* CheckOutcomeText(CheckOutcome outcome) {
    switch (outcome) {
    case CheckOutcome::Ok:
        return "OK";
    case CheckOutcome::FormChanged:
        return "Form changed";
    case CheckOutcome::Moved:
        return "Moved";
    case CheckOutcome::Gone:
        return "Gone";
    case CheckOutcome::NeedsPerson:
        return "Needs a person now";
    case CheckOutcome::NoForm:
        return "No form";
    case CheckOutcome::SuccessOnFormPage:
        return "Success text on the form page";
    // Unreachable shares the default "Error" text.
    case CheckOutcome::Unreachable:
        break;
    }
    return "Error";
}

std::string SiteCheckResult::Line() const {
    return Detail.empty() ? CheckOutcomeText(Outcome)
                          : std::string(CheckOutcomeText(Outcome)) + ": " + Detail;
}

SiteCheckResult CheckSite(HttpClient& client, const SiteEntry& entry) {
    // An empty Form means a plain site.
    return entry.Form.empty() ? CheckPlain(client, entry) : CheckForm(client, entry);
}

} // namespace brevlon
