// One form site's submission on a worker, as a run makes it, for tests of what the row ends
// with and what the site received.
#pragma once

#include "Pump.h"
#include "Sandbox.h"
#include "run/PostThread.h"

#include <memory>
#include <string>
#include <vector>

namespace brevlon::test {

// The constructor's parameters default to the same values as the members, so a test can give just
// the form address and take the rest.
struct FormSiteEntry {
    FormSiteEntry(std::string form, std::string submit = "",
                  std::string parameters = "padurl=<%padurl%>",
                  std::string success = "Thank you for your submission", std::string confirm = "",
                  bool assist = false)
        : Form(std::move(form))
        , Submit(std::move(submit))
        , Parameters(std::move(parameters))
        , Success(std::move(success))
        , Confirm(std::move(confirm))
        , Assist(assist) {}

    std::string Form;   // site<i>form
    std::string Submit; // site<i>submit
    std::string Parameters = "padurl=<%padurl%>";
    std::string Success = "Thank you for your submission";
    // Passed to the worker unchanged. The two-step cases set it to the name of the confirming
    // step's field.
    std::string Confirm;
    bool Assist = false;
    // The default PAD address holds '&', '+', '=' and a query, so every form test shows how each
    // of these is encoded.
    std::string PadUrl = "http://h/pad.php?id=7&lang=en+x";
    // Pad and Cookies are handed to the worker as these shared pointers. A test that sets neither
    // leaves both null.
    std::shared_ptr<const PadValues> Pad;
    std::shared_ptr<const std::vector<StoredCookie>> Cookies;
};

// The worker's results are copied here in OnTerminate because the worker frees itself when it
// ends.
struct FormSiteOutcome {
    bool Success = false;
    std::string NeedsYou;
    std::string Error;
    std::string Refusal;
    // Step1 stays empty unless the worker wrote a 1.step1.html beside the result file.
    std::string Page;  // the result file
    std::string Step1; // the first step's answer, when kept
};

inline FormSiteOutcome SubmitFormSite(const FormSiteEntry& entry) {
    // The sandbox directory holds the result file 1.html for row 1. The same row number is the
    // second argument to the worker.
    Sandbox box;
    PlainMainThreadQueue queue;
    FormSiteOutcome outcome;
    bool reported = false;
    // Created with new and never deleted here: FreeOnTerminate hands its lifetime to the thread.
    // Each test therefore reads the worker's fields only inside OnTerminate.
    auto* worker =
        new TPostThread(queue, 1, entry.Submit, entry.PadUrl, entry.Parameters,
                        (box.Dir() / "1.html").string(), entry.Success, false, "", 0, 3000, 10000);
    worker->FormUrl = entry.Form;
    worker->Confirm = entry.Confirm;
    worker->Assist = entry.Assist;
    worker->Pad = entry.Pad;
    worker->Cookies = entry.Cookies;
    worker->FreeOnTerminate = true;
    // The lambda captures outcome and reported by reference. That holds because PumpUntil below
    // does not return before reported is set.
    worker->OnTerminate = [&](TThread& t) {
        const auto& w = static_cast<TPostThread&>(t);
        outcome.Success = w.Success;
        outcome.NeedsYou = w.NeedsYou;
        outcome.Error = w.Error;
        outcome.Refusal = w.Refusal;
        reported = true;
    };
    // Resume comes after every field is set, so the thread never sees a half-configured worker.
    worker->Resume();
    // Pumps the main-thread queue until OnTerminate has run. The result file is read only after
    // that.
    PumpUntil(queue, [&] { return reported; });
    outcome.Page = box.Read("1.html");
    // The step-one page exists only for sites whose first step's answer is kept.
    if (std::filesystem::exists(box.Dir() / "1.step1.html")) {
        outcome.Step1 = box.Read("1.step1.html");
    }
    return outcome;
}

} // namespace brevlon::test
