// The main window's side of completing "Needs You" rows by hand: which page a row opens, what
// is filled in, where the answer goes, and the cookies that let the next run in.
#pragma once

#include "files/DataPaths.h"
#include "ini/SiteList.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <string>
#include <utility>

class QWidget;

namespace brevlon {

class CompletionWindow;
class SubmissionRun;

class HandCompletion : public QObject {
public:
    // `padUrl` reads the PAD address as the window shows it now. `paths` are the window's,
    // which follow the list in use.
    HandCompletion(QWidget* window, SiteList& sites, SubmissionRun& run, const DataPaths& paths,
                   std::function<QString()> padUrl);

    // Opens `row` in the completion window, when it needs a person; false when it does not or
    // the browsers are not available.
    bool Complete(int row);

    // Writes the cookies the completion window's profile holds for the listed sites to the
    // cookies file; nothing when the window was never made.
    void KeepCookies();

    // Opens `page` in a browser window of its own over `parent`, on the completion window's
    // profile, for the person to log in to the site. When they close it, the cookies of the
    // listed sites and of `page`'s site are written to the cookies file and `closed` runs.
    // False when the browsers are not available.
    bool LogIn(QWidget* parent, const QUrl& page, std::function<void()> closed);

    CompletionWindow* Window() const { return window_; }

private:
    // The next row after `row` that needs a person, wrapping round; 0 when none.
    int NextRow(int row) const;
    bool Open(int row);
    // The person judged `row`'s answer: `selected` is the text that means accepted (checked
    // against the answer and the form page, then written to the list), empty for refused.
    void Judge(int row, const QString& selected);
    // Makes a completion window over `parent`; null (the reason on standard error) without the
    // browsers.
    CompletionWindow* MakeWindow(QWidget* parent) const;
    // Writes the cookies `window`'s profile holds for the listed sites and for `alsoHost`.
    void WriteCookies(const CompletionWindow& window, const std::string& alsoHost) const;

    QWidget* owner_;
    SiteList& sites_;
    SubmissionRun& run_;
    const DataPaths& paths_;
    std::function<QString()> padUrl_;
    CompletionWindow* window_ = nullptr;
    // The row and text whose number was offered as a wildcard, until the person answers.
    std::pair<int, std::string> offered_;
};

} // namespace brevlon
