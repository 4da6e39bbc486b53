// The embedded browsers as the main window sees them. They live in a module of their own
// ("libbrevlon-browsers.so"), loaded once the main window is on the screen: the web engine's
// libraries are most of what the program would otherwise load before its first paint.
#pragma once

#include "http/CookiesFile.h"

#include <QDialog>
#include <QUrl>
#include <QtPlugin>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace brevlon {

// The result viewer: a site's answer page, or the site itself.
class ResultViewer : public QDialog {
public:
    using QDialog::QDialog;

    // Starts loading `url`; returns at once.
    virtual void Navigate(const QUrl& url) = 0;
    // Starts loading `first` and, once it has loaded (or failed), `then`; returns at once. A
    // viewer closed before `first` has loaded does not go on.
    virtual void NavigateAfter(const QUrl& first, const QUrl& then) = 0;
    // Starts showing the answer kept in `file` as the page that came from `address`: its
    // relative images and styles load from there. The page runs as a web page of its own: it
    // cannot read local files or other answers.
    virtual void ShowAnswer(int row, const std::filesystem::path& file, const QUrl& address) = 0;
    // True once the last page asked for has loaded far enough to be shown (or failed).
    virtual bool Ready() const = 0;
    // Shows the window modally until the user closes it (Escape and Ctrl+W close it too).
    virtual void ShowModal() = 0;
    // Names the site whose answer or page is shown, "<site> (site <row>)", in a line above the
    // page (the caption stays "Brevlon 1.1").
    virtual void ShowingSite(int row, const QString& site) = 0;
    // The text the user selected in the page, empty when none.
    virtual QString SelectedText() const = 0;
};

// A "Needs You" row as the person completes it.
struct CompletionTask {
    int Row = 0;
    QString Site; // the site's own address, for the title
    QUrl Page;    // the page that holds the form
    // The site the form page is on (its registrable domain, or its address): only pages of
    // this site, over http or https, are filled with the fields.
    QString FillSite;
    QString Reason; // why the row needs a person ("The form has a captcha", ...)
    // The entry's success text (empty when it has none): a page that shows it is the site's
    // answer, even with the form on it again.
    QString SuccessText;
    // The fields the run would have filled, by name, in order; the first is the form's own
    // field (the PAD address's), by which a page that shows the form again is known.
    std::vector<std::pair<QString, QString>> Fields;
    // Only a login: the person logs in to the site and closes the window; no answer is kept
    // and there is no row to go on from (Row is 0).
    bool LoginOnly = false;
    // Only a judgement: the window shows the row's kept answer (AnswerFile, as the page that
    // came from AnswerAddress); its entry has no success text, and the person selects the text
    // that means accepted, or says the site refused.
    bool JudgeAnswer = false;
    QString AnswerFile;
    QUrl AnswerAddress;
};

// The browser window in which a person completes "Needs You" rows. Its web profile keeps
// cookies and storage on disk, so that a login lasts.
class CompletionWindow : public QDialog {
public:
    using QDialog::QDialog;

    // Opens `task`'s page and shows the window (not modal); the fields are filled in once the
    // page has loaded, and the focus goes to the first one the person must fill.
    virtual void Open(const CompletionTask& task) = 0;
    // Says in the bar that no row is left to complete.
    virtual void NothingLeft() = 0;
    // The cookies the profile holds now.
    virtual std::vector<BrowserCookie> Cookies() const = 0;
    // The cookies the profile dropped since the program started (a logout, an expiry), so that
    // the cookies file drops them too.
    virtual std::vector<StoredCookie> RemovedCookies() const = 0;

    // The page the person's submission led to has loaded and does not show the form again:
    // (row, its HTML, its address). Answers the row's new status text to show in the bar.
    std::function<QString(int row, const QString& html, const QUrl& address)> AnswerReady;
    // "Complete next" or "Skip": the person wants the next "Needs You" row after `row`.
    std::function<void(int row)> NextWanted;
    // The window closed.
    std::function<void()> Closed;
    // A judgement of `row`'s answer: the text the person selected as meaning accepted, or empty
    // for "Refused". The answer comes later, through Tell.
    std::function<void(int row, const QString& selected)> Judged;

    // Says `text` in the bar.
    virtual void Tell(const QString& text) = 0;
    // The row the window shows now; 0 when it is closed (or shows a login only).
    virtual int ShownRow() const = 0;
};

// What the module makes: its plugin's root object has this interface.
class BrowserKit {
public:
    virtual ~BrowserKit() = default;
    // A browser for the support panel. `titleChanged(title, loaded)` reports each title the
    // page takes, and whether the page has finished loading.
    virtual QWidget*
    MakePanel(QWidget* parent,
              std::function<void(const QString& title, bool loaded)> titleChanged) = 0;
    // Starts loading `url` in a panel made by MakePanel.
    virtual void LoadPanel(QWidget* panel, const QUrl& url) = 0;
    virtual ResultViewer* MakeViewer(QWidget* parent) = 0;
    // The completion window, on the persistent profile kept in `storage`.
    virtual CompletionWindow* MakeCompletion(QWidget* parent, const QString& storage) = 0;
};

// Before the application object: tells Qt that the windows will share a GL context with the
// web engine, and puts up that context's object.
void PrepareBrowsers();

// After the application object, before the first window: where there is GL, creates the shared
// context and has the windows composed through GL from the start, so that a web view added
// later does not make Qt re-create the window.
void PrepareWindowsForBrowsers();

// Loads the module (once) from beside the program, or from lib/brevlon/modules/ beside the bin/
// of an installed program. Null, with the reason in `error`, when it cannot be loaded. Keeps the
// engine's description of its GL set-up off the terminal, unless QT_LOGGING_RULES asks for it.
BrowserKit* LoadBrowserKit(std::string* error = nullptr);

// The program's result viewer, made with the browsers.
extern ResultViewer* Formresults;

} // namespace brevlon

#define BREVLON_BROWSER_KIT_IID "org.brevlon.BrowserKit/1.0"
Q_DECLARE_INTERFACE(brevlon::BrowserKit, BREVLON_BROWSER_KIT_IID)
