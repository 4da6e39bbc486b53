// Completing rows by hand, as the window wires it.
#include "HandCompletion.h"

#include "Browsers.h"
#include "PageReading.h"
#include "ResultBrowsing.h"
#include "files/ReadFile.h"
#include "forms/FormData.h"
#include "forms/SuccessMatch.h"
#include "http/CookiesFile.h"
#include "http/HttpClient.h"
#include "http/PublicSuffix.h"
#include "http/Url.h"
#include "ini/SiteListFile.h"
#include "pad/PadValues.h"
#include "run/PostThread.h"
#include "run/SubmissionRun.h"
#include "sites/SuccessText.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <thread>

namespace brevlon {

// Keeps references to the site list, the run and the paths, so all three must outlive this object;
// it is parented to the window and goes with it.
HandCompletion::HandCompletion(QWidget* window, SiteList& sites, SubmissionRun& run,
                               const DataPaths& paths, std::function<QString()> padUrl)
    : QObject(window)
    , owner_(window)
    , sites_(sites)
    , run_(run)
    , paths_(paths)
    , padUrl_(std::move(padUrl)) {}

// Searches circularly from the row after `row`, wrapping past the last row to row 1, for another
// row whose status asks for the user; returns 0 when none does. Example with 5 sites and row 4:
// candidates 5, 1, 2, 3, then 4, which is skipped as the row itself.
int HandCompletion::NextRow(int row) const {
    const int count = sites_.SiteCount();
    for (int step = 1; step <= count; ++step) {
        const int candidate = (row - 1 + step) % count + 1;
        if (candidate != row && sites_.Cell(candidate, ColSubmission) == StatusNeedsYou) {
            return candidate;
        }
    }
    return 0;
}

bool HandCompletion::Complete(int row) {
    // Refused for a row out of range, a row that needs no one, or while a run is going.
    if (row < 1 || row > sites_.SiteCount() || sites_.Cell(row, ColSubmission) != StatusNeedsYou ||
        run_.Running()) {
        return false;
    }
    // The completion window is made on first use and reused; its handlers are wired only that
    // once.
    if (window_ == nullptr) {
        window_ = MakeWindow(owner_);
        if (window_ == nullptr) {
            return false;
        }
        window_->setObjectName("FormCompletion");
        // The window is given back the row's new status to show, or the reason when the run would
        // not keep the answer.
        window_->AnswerReady = [this](int done, const QString& html, const QUrl& address) {
            try {
                run_.CompletedByHand(done, html.toStdString(), address.toString().toStdString());
            } catch (const std::exception& e) {
                return QString("the answer could not be kept: %1").arg(e.what());
            }
            return QString::fromStdString(sites_.Cell(done, ColSubmission));
        };
        window_->NextWanted = [this](int from) {
            if (const int next = NextRow(from); next > 0) {
                Open(next);
            } else {
                window_->NothingLeft();
            }
        };
        // Closing the window writes its cookies for every listed host.
        window_->Closed = [this] { KeepCookies(); };
        window_->Judged = [this](int judged, const QString& selected) { Judge(judged, selected); };
    }
    return Open(row);
}

bool HandCompletion::Open(int row) {
    CompletionTask task;
    task.Row = row;
    task.Site = QString::fromStdString(sites_.Cell(row, ColSite));
    // A row whose answer lacks a success text only has that stored answer judged; any other row
    // has its form page opened for filling.
    if (run_.DetailOf(row) == NeedsSuccessText) {
        task.JudgeAnswer = true;
        task.AnswerFile =
            QString::fromStdString((paths_.Results / (std::to_string(row) + ".html")).string());
        task.AnswerAddress = AnswerAddress(paths_, row);
        window_->Open(task);
        return true;
    }
    const SiteForm& form = sites_.FormOf(row);
    task.Page =
        QUrl(QString::fromStdString(form.Form.empty() ? sites_.Cell(row, ColSite) : form.Form));
    task.FillSite = QString::fromStdString(RegistrableDomain(task.Page.host().toStdString()));
    task.Reason = QString::fromStdString(run_.DetailOf(row));
    task.SuccessText = QString::fromStdString(sites_.Cell(row, ColSuccess));
    // The fields the run would have filled: the entry's pairs with the PAD address and fields.
    PadValues values;
    // The run's PAD values when it has them, otherwise defaults; PadUrl is always replaced from
    // the window's current address.
    if (run_.Inputs().Pad != nullptr) {
        values = *run_.Inputs().Pad;
    }
    values.PadUrl = padUrl_().toStdString();
    // Placeholders are filled as the run would fill them; a field whose value cannot be filled is
    // dropped from the task.
    for (const auto& [name, value] : TemplatePairs(sites_.Cell(row, ColParameters))) {
        try {
            task.Fields.emplace_back(QString::fromStdString(name),
                                     QString::fromStdString(FillPlaceholders(value, values, true)));
        } catch (const PlaceholderError&) {
            // A field the PAD file lacks is left for the person.
        }
    }
    window_->Open(task);
    return true;
}

void HandCompletion::Judge(int row, const QString& selected) {
    // An empty selection judges the answer without any success text, and the new status and its
    // detail are shown.
    if (selected.isEmpty()) {
        run_.JudgedByHand(row, {});
        window_->Tell(QString("Site %1: %2 (%3). Press Complete next for the next site, or Escape "
                              "to close.")
                          .arg(row)
                          .arg(QString::fromStdString(sites_.Cell(row, ColSubmission)))
                          .arg(QString::fromStdString(run_.DetailOf(row))));
        return;
    }
    // As the list keeps it: a selection's line breaks are blanks.
    std::string text = StoredSuccessText(selected.toStdString());
    // A number the site gives each submission is offered as the wildcard: the same selection
    // accepted again takes that form.
    if (const std::string number = ChangingNumber(text); !number.empty()) {
        const std::string wildcard = WithWildcards(text);
        // offered_ remembers the row and text last offered, so only the same selection accepted
        // again takes the wildcard; any other selection makes a new offer.
        if (offered_ != std::pair(row, text)) {
            offered_ = {row, text};
            window_->Tell(QString::fromStdString(
                "\"" + text + "\" holds " + number +
                ", a number that may change with each submission. Press Accepted again to take "
                "\"" +
                wildcard + "\", where " + std::string(AnyText) +
                " stands for any text within the line."));
            return;
        }
        text = wildcard;
    }
    // Cleared once a text goes on, so a later selection with a changing number is offered afresh.
    offered_ = {};
    window_->Tell("Checking the text against the answer and the form page...");
    // The form page is fetched off the main thread; the window stays answerable.
    const std::string form = sites_.FormOf(row).Form;
    const std::filesystem::path answerFile = paths_.Results / (std::to_string(row) + ".html");
    const std::filesystem::path cookies = paths_.Cookies;
    QPointer<QObject> self(this);
    // The thread works on copies only; `this` is touched only back on the main thread, after
    // `self` shows the object still exists.
    std::thread([self, this, row, text, form, answerFile, cookies] {
        std::string why;
        try {
            // The answer is read no further than the size a submission's answer may have.
            const std::string answer = ReadRegularFile(answerFile, TPostThread::MaxAnswerBytes);
            std::optional<std::string> formPage;
            if (!form.empty()) {
                // The form page is fetched only when the entry has one; otherwise the check gets
                // no page.
                formPage = SendForPage(*PageReader(cookies), {"GET", form, "", ""}, "");
            }
            // An empty reason means the text is accepted.
            why = SuccessTextRefusal(text, answer, formPage);
        } catch (const std::exception& e) {
            why = std::string("the text could not be checked: ") + e.what();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, this, row, text, why] {
                // The object or its window may be gone by the time the check ends.
                if (self == nullptr || window_ == nullptr) {
                    return;
                }
                // The bar speaks of the site shown: once the person went on, this row's outcome
                // shows in the list alone.
                const bool shown = window_->ShownRow() == row;
                if (!why.empty()) {
                    if (shown) {
                        window_->Tell("Not taken: " + QString::fromStdString(why) + ".");
                    }
                    return;
                }
                try {
                    // The text is written to the writable site list first; if that fails, the run
                    // is not told and the row stays unjudged.
                    SetSuccessText(WritableSiteList(paths_, paths_.Sites), row, text);
                } catch (const std::exception& e) {
                    if (shown) {
                        window_->Tell(QString("The list was not written: %1").arg(e.what()));
                    }
                    return;
                }
                run_.JudgedByHand(row, text);
                if (!shown) {
                    return;
                }
                window_->Tell(QString("Site %1 accepted it: \"%2\" is now its success text. Press "
                                      "Complete next for the next site, or Escape to close.")
                                  .arg(row)
                                  .arg(QString::fromStdString(text)));
            },
            Qt::QueuedConnection);
    }).detach();
}

CompletionWindow* HandCompletion::MakeWindow(QWidget* parent) const {
    std::string error;
    // Without the embedded browsers, the reason goes to standard error and no window is made.
    BrowserKit* kit = LoadBrowserKit(&error);
    if (kit == nullptr) {
        std::fprintf(stderr, "brevlon: the embedded browsers are not available: %s\n",
                     error.c_str());
        return nullptr;
    }
    // The browsers' storage is a "browser" folder beside the results folder: /data/results gives
    // /data/browser.
    const QString storage =
        QString::fromStdString((paths_.Results.parent_path() / "browser").string());
    return kit->MakeCompletion(parent, storage);
}

bool HandCompletion::LogIn(QWidget* parent, const QUrl& page, std::function<void()> closed) {
    // The login window is separate from the completion window and is deleted once closed, after
    // its cookies are written.
    CompletionWindow* window = MakeWindow(parent);
    if (window == nullptr) {
        return false;
    }
    window->setObjectName("FormLogin");
    // Lowercased before it joins the hosts whose cookies are kept.
    const std::string host = page.host().toLower().toStdString();
    window->Closed = [this, window, host, closed = std::move(closed)] {
        WriteCookies(*window, host);
        window->deleteLater();
        if (closed) {
            closed();
        }
    };
    CompletionTask task;
    task.LoginOnly = true;
    task.Site = page.toString();
    task.Page = page;
    task.FillSite = QString::fromStdString(RegistrableDomain(host));
    task.Reason = "The site asks for a login";
    window->Open(task);
    return true;
}

void HandCompletion::KeepCookies() {
    if (window_ != nullptr) {
        // No extra host is added: only the listed sites' hosts.
        WriteCookies(*window_, {});
    }
}

void HandCompletion::WriteCookies(const CompletionWindow& window,
                                  const std::string& alsoHost) const {
    // The hosts are the extra one, when given, and the hosts of every row's site, submit and form
    // addresses; empty or unparsable addresses are skipped, and a host may appear more than once.
    std::vector<std::string> hosts;
    if (!alsoHost.empty()) {
        hosts.push_back(alsoHost);
    }
    for (int row = 1; row <= sites_.SiteCount(); ++row) {
        for (const std::string& address :
             {sites_.Cell(row, ColSite), sites_.Cell(row, ColSubmitUrl), sites_.FormOf(row).Form}) {
            try {
                if (!address.empty()) {
                    hosts.push_back(ParseUrl(address, true).Host);
                }
            } catch (const std::exception&) {
            }
        }
    }
    try {
        // A failure to write is printed to standard error and not raised, so closing a window
        // never ends in an error box.
        WriteCookiesFile(paths_.Cookies, window.Cookies(), hosts, std::time(nullptr),
                         window.RemovedCookies());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brevlon: the cookies file was not written: %s\n", e.what());
    }
}

} // namespace brevlon
