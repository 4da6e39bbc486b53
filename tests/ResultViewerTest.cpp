// The embedded browsers: the result viewer, "Visit Selected site", the support panel and the
// context-menu rule, offscreen with Qt WebEngine. Every page is local or on loopback.
#include "AddSiteDriver.h"
#include "Application.h"
#include "Completion.h"
#include "Forms.h"
#include "MessageBoxes.h"
#include "Sandbox.h"
#include "SiteEditing.h"
#include "SiteFarm.h"
#include "SiteTableModel.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "WebLabel.h"
#include "ini/SiteList.h"
#include "run/PostThread.h"
#include "run/RunHistory.h"
#include "run/SubmissionRun.h"
#include "ui_AddSiteDialog.h"

#include <QDate>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineView>

#include <functional>
#include <memory>

using namespace brevlon;

namespace {

TFormresults* Viewer() {
    return static_cast<TFormresults*>(Formresults);
}

// Watches modal windows while a click runs: answers message boxes, and closes the result
// viewer once `CloseWhen` holds for it (or after a watchdog's time).
class ModalWatcher {
public:
    ModalWatcher() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start(10);
    }

    std::function<bool()> CloseWhen = [] { return true; };
    test::BoxAnswerer Boxes;
    QStringList Titles; // the viewer's page titles while it was up, each once
    bool ViewerShown = false;

private:
    void Look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal == Formresults) {
            if (!ViewerShown) {
                ViewerShown = true;
                shownAt_ = std::chrono::steady_clock::now();
            }
            const QString title = Viewer()->WebBrowser->title();
            if (Titles.isEmpty() || Titles.back() != title) {
                Titles << title;
            }
            if (CloseWhen() ||
                std::chrono::steady_clock::now() - shownAt_ > std::chrono::seconds(20)) {
                Formresults->done(0);
            }
        }
    }

    QTimer timer_;
    std::chrono::steady_clock::time_point shownAt_;
};

} // namespace

// Stands in for the system's web browser.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> Opened;
    Q_INVOKABLE void Open(const QUrl& url) { Opened << url; }
};

namespace {

// Waits, handling events, until `done` (15 s at most).
bool WaitUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 15000) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

// What `script` answers in `view`'s page, waited for (10 s at most).
QString Ask(QWebEngineView* view, const QString& script) {
    QVariant answer;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant& v) {
        answer = v;
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 10000) {
        QTest::qWait(10);
    }
    return answer.toString();
}

QString Title(const QString& title, const QString& body = {}) {
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

} // namespace

class ResultViewerTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::Sandbox> box_;
    std::unique_ptr<SiteFarm> farm_;

    QUrl LocalPage(const std::string& name, const QString& html) {
        return QUrl::fromLocalFile(
            QString::fromStdString(box_->Write(name, html.toStdString()).string()));
    }

    // With `sites` as the site list; none: three sites (one accepts, one refuses, one is
    // nowhere).
    void OpenWindows(const QUrl& donatePage, std::string sites = {}) {
        if (sites.empty()) {
            sites = "[brevlon]\nsites=3\n";
            sites += "site1url=" + farm_->Url("/accept") + "\n";
            sites += "site2url=" + farm_->Url("/reject") + "\n";
            sites += "site3url=http://site3.example/\n";
        }
        box_->Write("sites.ini", sites);
        FormBrevlonOptions options;
        options.DonatePage = donatePage;
        CreateForms(box_->Dir(), options);
        FormBrevlon->show();
        QVERIFY(QTest::qWaitForWindowExposed(FormBrevlon));
        // The browsers come once the window has been painted.
        QTRY_VERIFY(Formresults != nullptr);
    }

    void SetStatus(int row, const char* status) {
        FormBrevlon->Sites().SetCell(row, ColSubmission, status);
        FormBrevlon->SetResultButtonsEnabled(true);
    }

    void Select(int row) {
        FormBrevlon->StringGrid->selectRow(row - 1);
        QCOMPARE(FormBrevlon->SelectedRow(), row);
    }

private slots:
    void init() {
        box_ = std::make_unique<test::Sandbox>();
        farm_ = std::make_unique<SiteFarm>(SiteFarm::Options{});
        farm_->Start();
    }

    void cleanup() {
        DestroyForms();
        farm_.reset();
        box_.reset();
    }

    // A row that needs a person: Enter opens it in the completion window, filled in; the person
    // types the captcha and presses Enter; the site's answer is kept and the row succeeds. The
    // login the profile holds reaches the cookies file when the window closes.
    void aNeedsYouRowIsCompletedInTheBrowser() {
        std::string ini = "[brevlon]\nsites=2\n";
        for (const char* n : {"1", "2"}) {
            ini += std::string("site") + n + "url=http://site" + n + ".example/\nsite" + n +
                   "form=" + farm_->Url(std::string("/site/") + n + "/form/captcha") + "\nsite" +
                   n + "parameters=padurl=<%padurl%>\nsite" + n + "succes=" + SiteFarm::Marker +
                   "\n";
        }
        OpenWindows(QUrl("about:blank"), ini);
        FormBrevlon->txtPadurl->setText(QString::fromStdString(farm_->Url("/pad.xml")));
        test::BoxAnswerer boxes;
        QTest::mouseClick(FormBrevlon->ButSubmit, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            !FormBrevlon->Run().Running() && FormBrevlon->Run().NeedsYouCount == 2, 20000);
        QVERIFY(FormBrevlon->StatusBar->currentMessage().contains("2 need you"));
        QVERIFY(FormBrevlon->lblNeedsYou->isVisible());
        QCOMPARE(FormBrevlon->lblNeedsYou->text(), QString("Needs you: 2"));
        // The run's time as it ended, which completing rows by hand does not change.
        const auto elapsed = [] {
            const QString line = FormBrevlon->StatusBar->currentMessage();
            const int at = line.indexOf(" elapsed");
            return line.mid(line.lastIndexOf(' ', at - 1) + 1, at - line.lastIndexOf(' ', at - 1));
        };
        const QString ranFor = elapsed();
        QTest::qWait(1200); // the person comes to it a while after the run

        Select(1);
        QTest::keyClick(FormBrevlon->StringGrid, Qt::Key_Return);
        auto* window = FormBrevlon->findChild<TFormCompletion*>("FormCompletion");
        QVERIFY(window != nullptr);
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(),
                 QString("Brevlon 1.1 - Complete http://site1.example/ (site 1)"));
        auto* view = window->findChild<QWebEngineView*>("WebBrowser");
        // Filled in, with the focus in the captcha's field.
        const auto ask = [view](const QString& script) { return Ask(view, script); };
        QTRY_COMPARE_WITH_TIMEOUT(ask("document.activeElement ? document.activeElement.name : ''"),
                                  QString("captcha_code"), 15000);
        QCOMPARE(ask("document.getElementsByName('padurl')[0].value"),
                 QString::fromStdString(farm_->Url("/pad.xml")));
        // The person reads the picture and types what it shows.
        QWidget* keys = view->focusProxy() != nullptr ? view->focusProxy() : view;
        QTest::keyClicks(keys, QString::fromStdString(farm_->LastCaptchaAnswer()));
        QTest::keyClick(keys, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(
            QString::fromStdString(FormBrevlon->Sites().Cell(1, ColSubmission)),
            QString(StatusSucceeded), 15000);
        QCOMPARE(FormBrevlon->Run().NeedsYouCount, 1);
        QVERIFY(box_->Read("results/1.html").find(SiteFarm::Marker) != std::string::npos);
        QTRY_COMPARE(FormBrevlon->lblsuccessubmissions->text(), QString("Submits Succesfull: 1/2"));
        QCOMPARE(FormBrevlon->lblNeedsYou->text(), QString("Needs you: 1"));
        QCOMPARE(elapsed(), ranFor);
        // Escape closes the window; row 2 still needs a person.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!window->isVisible());
        QCOMPARE(QString::fromStdString(FormBrevlon->Sites().Cell(2, ColSubmission)),
                 QString(StatusNeedsYou));
        QVERIFY(std::filesystem::exists(box_->Dir() / "cookies.txt"));
    }

    // Entries of form pages without a success text: Enter shows the kept answer; the person
    // selects the text that means accepted (Ctrl+A here) and presses Accepted, which writes it
    // into the list and makes the row succeed; Complete next shows the other answer, and
    // Refused fails it.
    void anAnswerWithoutASuccessTextIsJudgedInTheWindow() {
        std::string ini = "[brevlon]\nsites=2\n";
        // The first form takes the address alone; the second asks for more and says so.
        const std::pair<const char*, const char*> paths[] = {{"1", "/form/multipart"},
                                                             {"2", "/form/fields"}};
        for (const auto& [n, path] : paths) {
            ini += std::string("site") + n + "url=http://site" + n + ".example/\nsite" + n +
                   "form=" + farm_->Url(path) + "\nsite" + n +
                   "parameters=padurl=<%padurl%>\nsite" + n + "succes=\n";
        }
        OpenWindows(QUrl("about:blank"), ini);
        FormBrevlon->txtPadurl->setText(QString::fromStdString(farm_->Url("/pad.xml")));
        test::BoxAnswerer boxes;
        QTest::mouseClick(FormBrevlon->ButSubmit, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            !FormBrevlon->Run().Running() && FormBrevlon->Run().NeedsYouCount == 2, 20000);
        QCOMPARE(QString::fromStdString(FormBrevlon->Run().DetailOf(1)), QString(NeedsSuccessText));

        Select(1);
        QTest::keyClick(FormBrevlon->StringGrid, Qt::Key_Return);
        auto* window = FormBrevlon->findChild<TFormCompletion*>("FormCompletion");
        QVERIFY(window != nullptr);
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(),
                 QString("Brevlon 1.1 - The answer of http://site1.example/ (site 1)"));
        auto* view = window->findChild<QWebEngineView*>("WebBrowser");
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), QString("Submission"), 15000);
        // Ctrl+A once the page takes keys (a person presses again when nothing happened).
        QVERIFY(WaitUntil([&] {
            QWidget* keys = view->focusProxy() != nullptr ? view->focusProxy() : view;
            QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
            QTest::qWait(100);
            return view->page()->selectedText().trimmed() == SiteFarm::Marker;
        }));
        auto* accepted = window->findChild<QPushButton*>("butAccepted");
        QVERIFY(accepted->isVisible());
        QTest::mouseClick(accepted, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(
            QString::fromStdString(FormBrevlon->Sites().Cell(1, ColSubmission)),
            QString(StatusSucceeded), 15000);
        QCOMPARE(SiteList::Load(box_->Dir() / "sites.ini").Cell(1, ColSuccess),
                 std::string(SiteFarm::Marker));

        QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(),
                                  QString("Brevlon 1.1 - The answer of http://site2.example/ "
                                          "(site 2)"),
                                  10000);
        QTest::mouseClick(window->findChild<QPushButton*>("butRefused"), Qt::LeftButton);
        QTRY_COMPARE(QString::fromStdString(FormBrevlon->Sites().Cell(2, ColSubmission)),
                     QString(StatusFailed));
        QVERIFY2(FormBrevlon->Run().DetailOf(2).starts_with("Not accepted: "),
                 FormBrevlon->Run().DetailOf(2).c_str());
        QCOMPARE(FormBrevlon->Run().NeedsYouCount, 0);
        QCOMPARE(SiteList::Load(box_->Dir() / "sites.ini").Cell(2, ColSuccess), std::string());
        QTest::keyClick(window, Qt::Key_Escape);
    }

    // The bar speaks of the site shown: a text chosen for site 1 whose check is still under way
    // (its form page is slow) when the person goes on to site 2 does not say its outcome over
    // site 2's instructions; the row shows it in the list.
    void theBarSpeaksOfTheSiteShown() {
        std::string ini = "[brevlon]\nsites=2\n";
        const std::pair<const char*, const char*> paths[] = {{"1", "/form/multipart?delay=1500"},
                                                             {"2", "/form/fields"}};
        for (const auto& [n, path] : paths) {
            ini += std::string("site") + n + "url=http://site" + n + ".example/\nsite" + n +
                   "form=" + farm_->Url(path) + "\nsite" + n +
                   "parameters=padurl=<%padurl%>\nsite" + n + "succes=\n";
        }
        OpenWindows(QUrl("about:blank"), ini);
        FormBrevlon->txtPadurl->setText(QString::fromStdString(farm_->Url("/pad.xml")));
        test::BoxAnswerer boxes;
        QTest::mouseClick(FormBrevlon->ButSubmit, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            !FormBrevlon->Run().Running() && FormBrevlon->Run().NeedsYouCount == 2, 20000);
        Select(1);
        QTest::keyClick(FormBrevlon->StringGrid, Qt::Key_Return);
        auto* window = FormBrevlon->findChild<TFormCompletion*>("FormCompletion");
        QVERIFY(window != nullptr);
        QTRY_VERIFY(window->isVisible());
        auto* view = window->findChild<QWebEngineView*>("WebBrowser");
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), QString("Submission"), 15000);
        QVERIFY(WaitUntil([&] {
            QWidget* keys = view->focusProxy() != nullptr ? view->focusProxy() : view;
            QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
            QTest::qWait(100);
            return view->page()->selectedText().trimmed() == SiteFarm::Marker;
        }));
        QTest::mouseClick(window->findChild<QPushButton*>("butAccepted"), Qt::LeftButton);
        auto* bar = window->findChild<QLabel*>("lblInstructions");
        QVERIFY(bar->text().startsWith("Checking the text"));
        QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(window->windowTitle(),
                     QString("Brevlon 1.1 - The answer of http://site2.example/ (site 2)"));
        const QString instructions = bar->text();
        QTRY_COMPARE_WITH_TIMEOUT(
            QString::fromStdString(FormBrevlon->Sites().Cell(1, ColSubmission)),
            QString(StatusSucceeded), 15000);
        // The row's outcome and its words come in one step: had they been said, they would be.
        QCOMPARE(bar->text(), instructions);
        QTest::keyClick(window, Qt::Key_Escape);
    }

    // The entry's values go only into pages of the form page's site: a page of another site,
    // reached however, is left as it is.
    void onlyTheSitesOwnPagesAreFilled() {
        TFormCompletion window(nullptr, QString::fromStdString((box_->Dir() / "profile").string()));
        auto* view = window.findChild<QWebEngineView*>("WebBrowser");
        CompletionTask task;
        task.Row = 1;
        task.Site = "http://site1.example/";
        task.Page = QUrl(QString::fromStdString(farm_->Url("/form/captcha")));
        task.Reason = "The form has a captcha";
        task.Fields = {{"padurl", "http://my.example/pad.xml"}};
        const QString value = "document.getElementsByName('padurl')[0].value";
        for (const auto& [site, filled] :
             {std::pair<QString, QString>{"other.example", ""},
              std::pair<QString, QString>{"127.0.0.1", "http://my.example/pad.xml"}}) {
            task.FillSite = site;
            window.Open(task);
            QTRY_VERIFY_WITH_TIMEOUT(
                Ask(view, "document.readyState") == "complete" &&
                    Ask(view, "document.getElementsByName('padurl').length").toInt() == 1,
                15000);
            if (filled.isEmpty()) {
                QTest::qWait(500); // time enough for a fill that must not come
                QCOMPARE(Ask(view, value), QString());
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(Ask(view, value), filled, 15000);
            }
        }
    }

    // A login: the person logs in, the site shows its form, filled in again, and is sent; the
    // login cookie reaches the cookies file for the next run.
    void aLoginIsCompletedAndItsCookieKept() {
        OpenWindows(QUrl("about:blank"),
                    "[brevlon]\nsites=1\nsite1url=http://site1.example/\nsite1form=" +
                        farm_->Url("/form/login") +
                        "\nsite1parameters=padurl=<%padurl%>\nsite1succes=" + SiteFarm::Marker +
                        "\n");
        FormBrevlon->txtPadurl->setText(QString::fromStdString(farm_->Url("/pad.xml")));
        test::BoxAnswerer boxes;
        QTest::mouseClick(FormBrevlon->ButSubmit, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            !FormBrevlon->Run().Running() && FormBrevlon->Run().NeedsYouCount == 1, 20000);
        // Ctrl+B opens the selected row.
        Select(1);
        QTest::keyClick(FormBrevlon->StringGrid, Qt::Key_B, Qt::ControlModifier);
        auto* window = FormBrevlon->findChild<TFormCompletion*>("FormCompletion");
        QVERIFY(window != nullptr);
        QTRY_VERIFY(window->isVisible());
        auto* view = window->findChild<QWebEngineView*>("WebBrowser");
        QWidget* keys = view->focusProxy() != nullptr ? view->focusProxy() : view;
        QTRY_VERIFY_WITH_TIMEOUT(view->url().path() == "/form/login" && view->title() == "Log in",
                                 15000);
        QTest::qWait(300); // the page's fields filled and focused
        QTest::keyClicks(keys, "author");
        QTest::keyClick(keys, Qt::Key_Tab);
        QTest::keyClicks(keys, "secret");
        QTest::keyClick(keys, Qt::Key_Return);
        // The submission form follows, filled in; Enter sends it.
        QTRY_VERIFY_WITH_TIMEOUT(view->title() == "Submit your program", 15000);
        QTest::qWait(300);
        QTest::keyClick(keys, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(
            QString::fromStdString(FormBrevlon->Sites().Cell(1, ColSubmission)),
            QString(StatusSucceeded), 15000);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!window->isVisible());
        const std::string cookies = box_->Read("cookies.txt");
        QVERIFY2(cookies.find("127.0.0.1\tFALSE\t/\tFALSE\t") != std::string::npos &&
                     cookies.find("\tlogin\tok\n") != std::string::npos,
                 cookies.c_str());
    }

    // Add site on a page behind a login: Log in... opens the page in a browser window; the
    // person logs in and closes it; the login reaches the cookies file and the page is read
    // again, now with its form.
    void addSiteLogsInAndReadsThePageAgain() {
        OpenWindows(QUrl("about:blank"));
        const QString page = QString::fromStdString(farm_->Url("/form/login"));
        QString asked;
        TFormCompletion* window = nullptr;
        test::AddSiteDriver dialogDriver(page, [&](AddSiteDialog& dialog, Ui::AddSiteDialog& ui,
                                                   int& step) {
            if (step == 1 && ui.butLogin->isVisible()) {
                step = 2;
                asked = ui.lblState->text();
                QTest::keyClick(ui.butLogin, Qt::Key_Space);
            } else if (step == 2) {
                window = dialog.findChild<TFormCompletion*>("FormLogin");
                if (window == nullptr || !window->isVisible()) {
                    return;
                }
                step = 3; // the login waits in nested loops, in which the ticks go on
                auto* view = window->findChild<QWebEngineView*>("WebBrowser");
                QWidget* keys = view->focusProxy() != nullptr ? view->focusProxy() : view;
                // The profile lasts the program's life: an earlier test may have logged
                // in already, and the site then shows its form at once.
                if (!WaitUntil([&] {
                        return view->title() == "Log in" || view->title() == "Submit your program";
                    })) {
                    dialog.reject();
                    return;
                }
                if (view->title() == "Log in") {
                    QTest::qWait(300); // the login's first field focused
                    QTest::keyClicks(keys, "author");
                    QTest::keyClick(keys, Qt::Key_Tab);
                    QTest::keyClicks(keys, "secret");
                    QTest::keyClick(keys, Qt::Key_Return);
                }
                if (!WaitUntil([&] { return view->title() == "Submit your program"; })) {
                    dialog.reject();
                    return;
                }
                step = 4;
                QTest::keyClick(window, Qt::Key_Escape);
            } else if (step == 4 && ui.tblFields->rowCount() > 0) {
                step = 5;
                QVERIFY(!ui.butLogin->isVisible());
                dialog.reject();
            }
        });
        QTest::keyClick(FormBrevlon->StringGrid, Qt::Key_A,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(dialogDriver.Step(), 5);
        QVERIFY2(asked.contains("The page asks for a login") && asked.contains("Log in..."),
                 qPrintable(asked));
        const std::string cookies = box_->Read("cookies.txt");
        QVERIFY2(cookies.find("\tlogin\tok\n") != std::string::npos, cookies.c_str());
    }

    // A login in the cookies file that the profile never saw (exported from a browser, or made
    // at a start whose profile has not reported it yet) lasts: closing the completion window
    // rewrites the file with it, and the next start's run is let in with it.
    void aLoginInTheCookiesFileLastsTwoStarts() {
        // A host of its own, which no other test logs in to in this program's profile.
        box_->Write("cookies.txt", "# Netscape HTTP Cookie File\n"
                                   "members.localhost\tFALSE\t/\tFALSE\t0\tlogin\tok\n");
        std::string ini =
            "[brevlon]\nsites=2\nsite1url=http://site1.example/\nsite1form=" +
            farm_->Url("/form/login", "members.localhost") +
            "\nsite1parameters=padurl=<%padurl%>\nsite1succes=" + SiteFarm::Marker +
            "\nsite2url=http://site2.example/\nsite2form=" + farm_->Url("/form/captcha") +
            "\nsite2parameters=padurl=<%padurl%>\nsite2succes=" + SiteFarm::Marker + "\n";
        for (int start = 1; start <= 2; ++start) {
            OpenWindows(QUrl("about:blank"), ini);
            FormBrevlon->txtPadurl->setText(QString::fromStdString(farm_->Url("/pad.xml")));
            // The second start asks about the site that accepted it in the first: all again.
            QTimer answer;
            QObject::connect(&answer, &QTimer::timeout, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    for (QAbstractButton* button : box->buttons()) {
                        if (button->text().remove('&') == "Submit to all") {
                            button->click();
                        }
                    }
                }
            });
            answer.start(10);
            QTest::mouseClick(FormBrevlon->ButSubmit, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(
                !FormBrevlon->Run().Running() && FormBrevlon->Run().NeedsYouCount == 1, 20000);
            answer.stop();
            QCOMPARE(QString::fromStdString(FormBrevlon->Sites().Cell(1, ColSubmission)),
                     QString(StatusSucceeded));
            // The captcha row opened and closed again: the cookies file is rewritten.
            Select(2);
            QTest::keyClick(FormBrevlon->StringGrid, Qt::Key_Return);
            auto* window = FormBrevlon->findChild<TFormCompletion*>("FormCompletion");
            QVERIFY(window != nullptr);
            QTRY_VERIFY(window->isVisible());
            auto* view = window->findChild<QWebEngineView*>("WebBrowser");
            QTRY_VERIFY_WITH_TIMEOUT(view->url().path() == "/form/captcha", 15000);
            QTest::qWait(300); // the page's fields filled and focused
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_VERIFY(!window->isVisible());
            const std::string cookies = box_->Read("cookies.txt");
            QVERIFY2(cookies.find("members.localhost\tFALSE\t/\tFALSE\t0\tlogin\tok\n") !=
                         std::string::npos,
                     cookies.c_str());
            DestroyForms();
        }
    }

    // "Try it" in Add site: one submission with the window's PAD address, its answer in the
    // viewer, and the piece of it the user selects becomes the success text.
    void tryItTakesTheSuccessTextFromTheAnswer() {
        OpenWindows(QUrl("about:blank"));
        FormBrevlon->txtPadurl->setText(QString::fromStdString(farm_->Url("/pad.xml")));
        const QString page = QString::fromStdString(farm_->Url("/form/fields"));
        test::AddSiteDriver dialogDriver(
            page, [](AddSiteDialog& dialog, Ui::AddSiteDialog& ui, int& step) {
                if (step == 1 && ui.butTry->isEnabled()) {
                    step = 2;
                    QTest::mouseClick(ui.butTry, Qt::LeftButton); // returns once the viewer closed
                    // The selection became the success text (else the dialog is left, and the
                    // checks below fail).
                    if (ui.txtSuccess->text() == SiteFarm::Marker) {
                        QTest::mouseClick(ui.butAdd, Qt::LeftButton);
                    } else {
                        dialog.reject();
                    }
                }
            });
        // In the viewer the user selects the answer's words (Ctrl+A: the page holds no other
        // text), then closes it.
        QTimer viewerDriver;
        QElapsedTimer shown;
        QObject::connect(&viewerDriver, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget() != Formresults || !Formresults->isVisible()) {
                shown.invalidate();
                return;
            }
            if (!shown.isValid()) {
                shown.start();
            }
            QWebEngineView* view = Viewer()->WebBrowser;
            if (view->title() == "Submission" && Formresults->SelectedText().isEmpty()) {
                QWidget* keys = view->focusProxy() != nullptr ? view->focusProxy() : view;
                QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
            }
            if (!Formresults->SelectedText().isEmpty() || shown.elapsed() > 15000) {
                QTest::keyClick(Formresults, Qt::Key_Escape);
            }
        });
        // Try it says what it will send, and sends it once the user says so.
        QString asked;
        QTimer questionDriver;
        QObject::connect(&questionDriver, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || box->windowTitle() != "Try it") {
                return;
            }
            asked = box->text();
            for (QAbstractButton* button : box->buttons()) {
                if (button->text().remove('&') == "Send") {
                    button->click();
                }
            }
        });
        viewerDriver.start(20);
        questionDriver.start(20);
        QTest::keyClick(FormBrevlon->StringGrid, Qt::Key_A,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(dialogDriver.Step(), 2);
        QVERIFY2(asked.contains(QString::fromStdString(farm_->Url("/pad.xml"))) &&
                     asked.contains("(Demo Program 1.0)"),
                 qPrintable(asked));
        // The try is in the history: the next run knows the site took this release.
        const auto accepted = AcceptedWithin(box_->Dir() / "runs", farm_->Url("/pad.xml"), 7,
                                             WallClock::now(), nullptr, "1.0");
        QCOMPARE(int(accepted.size()), 1);
        QCOMPARE(FormBrevlon->Sites().SiteCount(), 4);
        QCOMPARE(QString::fromStdString(FormBrevlon->Sites().Cell(4, ColSuccess)),
                 QString(SiteFarm::Marker));
        QVERIFY(box_->Read("results/try.html").find(SiteFarm::Marker) != std::string::npos);
    }

    void viewSelectedResultOpensTheRowsFile() {
        OpenWindows(QUrl("about:blank"));
        std::filesystem::create_directories(box_->Dir() / "results");
        box_->Write("results/1.html", Title("Answer of site one").toStdString());
        SetStatus(1, StatusSucceeded);
        // Before the user selects anything, the selected row is site 1.
        QCOMPARE(FormBrevlon->SelectedRow(), 1);
        ModalWatcher watch;
        watch.CloseWhen = [] { return Viewer()->WebBrowser->title() == "Answer of site one"; };
        QTest::mouseClick(FormBrevlon->butviewresult, Qt::LeftButton);
        QVERIFY(watch.ViewerShown);
        QVERIFY(watch.Titles.contains("Answer of site one"));
        // The caption is the program's; the line above the page names the site.
        QCOMPARE(Formresults->windowTitle(), QString("Brevlon 1.1"));
        const auto* line = Formresults->findChild<QLabel*>("SiteLine");
        QVERIFY(line != nullptr);
        QCOMPARE(line->text(),
                 QString::fromStdString(FormBrevlon->Sites().Cell(1, ColSite) + " (site 1)"));
        QVERIFY(Viewer()->WebBrowser->url().toLocalFile().endsWith("/results/1.html"));
    }

    void aKeptAnswerShowsAsTheSitesPage() {
        OpenWindows(QUrl("about:blank"));
        std::filesystem::create_directories(box_->Dir() / "results");
        // Row 2's answer, seen first so that the viewer knows it.
        box_->Write("results/2.html", Title("Row two", "secret of row two").toStdString());
        box_->Write("results/2.url", farm_->Url("/sub/two.php") + "\n");
        // Row 1's answer: a relative and an absolute picture, and a script that tries to read
        // a local file and row 2's answer.
        const std::string local = (box_->Dir() / "settings.ini").string();
        box_->Write("settings.ini", "[Brevlon]\n");
        box_->Write("results/1.html",
                    "<!DOCTYPE html><html><head><title>waiting</title></head><body>"
                    "<img src=\"pics/relative.gif\"><img src=\"" +
                        farm_->Url("/img/absolute.gif") +
                        "\"><script>"
                        "async function probe(u) {"
                        "  try { const r = await fetch(u); await r.text(); return 'read'; }"
                        "  catch (e) { return 'blocked'; } }"
                        "window.onload = async () => {"
                        "  const pictures = [...document.images]"
                        "      .map(i => i.naturalWidth > 0 ? 'shown' : 'missing').join(',');"
                        "  const file = await probe('file://" +
                        local +
                        "');"
                        "  const other = await probe('brevlon-answer://site2/');"
                        "  document.title = 'done ' + pictures + ' ' + file + ' ' + other;"
                        "};</script></body></html>");
        box_->Write("results/1.url", farm_->Url("/sub/answer.php") + "\n");
        SetStatus(1, StatusSucceeded);
        SetStatus(2, StatusSucceeded);
        FormBrevlon->StringGrid->selectRow(1); // site 2
        {
            ModalWatcher watch;
            watch.CloseWhen = [] { return Viewer()->WebBrowser->title() == "Row two"; };
            QTest::mouseClick(FormBrevlon->butviewresult, Qt::LeftButton);
            QVERIFY2(
                watch.Titles.contains("Row two"),
                qPrintable(watch.Titles.join("|") + " " + Viewer()->WebBrowser->url().toString()));
        }
        FormBrevlon->StringGrid->selectRow(0); // site 1
        farm_->ClearRequests();
        ModalWatcher watch;
        watch.CloseWhen = [] { return Viewer()->WebBrowser->title().startsWith("done"); };
        QTest::mouseClick(FormBrevlon->butviewresult, Qt::LeftButton);
        QCOMPARE(watch.Titles.back(), QString("done shown,shown blocked blocked"));
        // The page's address is the viewer's own, not a local file, and the site saw both
        // pictures asked for.
        QCOMPARE(Viewer()->WebBrowser->url().scheme(), QString(TFormresults::AnswerScheme));
        std::string asked;
        for (const auto& request : farm_->Requests()) {
            asked += request.Raw.substr(0, request.Raw.find("\r\n")) + "\n";
        }
        QVERIFY2(asked.find("GET /sub/pics/relative.gif HTTP/1.1") != std::string::npos,
                 asked.c_str());
        QVERIFY2(asked.find("GET /img/absolute.gif HTTP/1.1") != std::string::npos, asked.c_str());
        // The kept answer is unchanged.
        QVERIFY(box_->Read("results/1.html").rfind("<!DOCTYPE html><html><head>", 0) == 0);
    }

    void escapeAndCtrlWCloseTheViewer() {
        OpenWindows(QUrl("about:blank"));
        std::filesystem::create_directories(box_->Dir() / "results");
        box_->Write("results/1.html", Title("Answer of site one").toStdString());
        SetStatus(1, StatusSucceeded);
        for (const auto& [key, modifiers] : {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers()},
                                             {Qt::Key_W, Qt::ControlModifier}}) {
            bool sent = false;
            bool forced = false;
            QElapsedTimer shown;
            QTimer timer;
            QObject::connect(&timer, &QTimer::timeout, [&, key = key, modifiers = modifiers] {
                if (QApplication::activeModalWidget() != Formresults) {
                    return;
                }
                if (!shown.isValid()) {
                    shown.start();
                }
                if (!sent && Formresults->Ready()) {
                    sent = true;
                    // Where the keyboard is: the page's own widget.
                    QWidget* target = QApplication::focusWidget() != nullptr
                                          ? QApplication::focusWidget()
                                          : static_cast<QWidget*>(Formresults);
                    QTest::keyClick(target, key, modifiers);
                } else if (shown.elapsed() > 15000) {
                    forced = true;
                    Formresults->done(0);
                }
            });
            timer.start(10);
            QTest::mouseClick(FormBrevlon->butviewresult, Qt::LeftButton);
            QVERIFY(sent);
            QVERIFY2(!forced, "the key did not close the viewer");
        }
    }

    void notSubmittedWarnsAndEmptyStatusDoesNothing() {
        OpenWindows(QUrl("about:blank"));
        SetStatus(2, StatusNotSubmitted);
        Select(2);
        ModalWatcher watch;
        QTest::mouseClick(FormBrevlon->butviewresult, Qt::LeftButton);
        QCOMPARE(int(watch.Boxes.Seen.size()), 1);
        QCOMPARE(watch.Boxes.Seen[0].Text,
                 QString("Pad file was not submitted to the selected site!, there are no results"));
        QCOMPARE(watch.Boxes.Seen[0].Caption, QString("No results"));
        QCOMPARE(watch.Boxes.Seen[0].Icon, QMessageBox::Warning);
        QVERIFY(!watch.ViewerShown);

        Select(3); // never part of a run
        QTest::mouseClick(FormBrevlon->butviewresult, Qt::LeftButton);
        QCOMPARE(int(watch.Boxes.Seen.size()), 1);
        QVERIFY(!watch.ViewerShown);
    }

    // A run does not send a plain entry without a success text: its row fails, and View says
    // there are no results (with why beside) rather than show the page an earlier run kept.
    void aRowThatWasNotSentHasNoResultsToView() {
        std::string ini = "[brevlon]\nsites=1\nsite1url=http://site1.example/\nsite1submit=" +
                          farm_->Url("/accept") + "\nsite1parameters=padurl=<%padurl%>\n";
        std::filesystem::create_directories(box_->Dir() / "results");
        box_->Write("results/1.html", Title("An earlier run's answer").toStdString());
        OpenWindows(QUrl("about:blank"), ini);
        FormBrevlon->txtPadurl->setText(QString::fromStdString(farm_->Url("/pad.xml")));
        farm_->ClearRequests();
        QTest::mouseClick(FormBrevlon->ButSubmit, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!FormBrevlon->Run().Running() &&
                                     FormBrevlon->Sites().Cell(1, ColSubmission) == StatusFailed,
                                 20000);
        for (const auto& request : farm_->Requests()) {
            QVERIFY2(!request.Raw.starts_with("POST "), request.Raw.c_str());
        }
        Select(1);
        ModalWatcher watch;
        QTest::keyClick(FormBrevlon, Qt::Key_R, Qt::AltModifier);
        QTRY_COMPARE(int(watch.Boxes.Seen.size()), 1);
        QCOMPARE(watch.Boxes.Seen[0].Text,
                 QString("Pad file was not submitted to the selected site!, there are no results"));
        QCOMPARE(watch.Boxes.Seen[0].Caption, QString("No results"));
        QCOMPARE(watch.Boxes.Seen[0].Informative, QString("No success text: not submitted"));
        QVERIFY(!watch.ViewerShown);
        QCOMPARE(box_->Read("results/1.html"), Title("An earlier run's answer").toStdString());
    }

    void visitSelectedSiteShowsLoadingThenTheSite() {
        OpenWindows(QUrl("about:blank"));
        box_->Write("loading.html", Title("Loading").toStdString());
        Select(1);
        ModalWatcher watch;
        watch.CloseWhen = [] { return Viewer()->WebBrowser->title() == "Submission"; };
        QTest::mouseClick(FormBrevlon->butvisitsite, Qt::LeftButton);
        QVERIFY(watch.ViewerShown);
        QCOMPARE(watch.Titles.back(), QString("Submission")); // the simulator's page
        QCOMPARE(Viewer()->WebBrowser->url().toString(),
                 QString::fromStdString(farm_->Url("/accept")));
        // The local page was loaded before the site was asked for.
        QVERIFY(!farm_->Requests().empty());
        QCOMPARE(Viewer()->WebBrowser->history()->count(), 2);
        QVERIFY(Viewer()->WebBrowser->history()->itemAt(0).url().toLocalFile().endsWith(
            "loading.html"));
    }

    // Check listings (Ctrl+Shift+G) reads each site's listing page for the program of the PAD
    // address; the "Listed" column says which list it, Enter on a listed cell opens the listing.
    void checkListingsFillsTheColumnAndOpensTheListing() {
        std::string ini = "[brevlon]\nsites=2\n";
        const char* shows[] = {"current", "none"};
        for (int i = 1; i <= 2; ++i) {
            const std::string n = std::to_string(i);
            const std::string host = "site" + n + ".localhost";
            ini += "site" + n + "url=http://site" + n + ".example/\nsite" + n +
                   "submit=" + farm_->Url("/site/" + n + "/accept", host) + "\nsite" + n +
                   "parameters=padurl=<%padurl%>\nsite" + n + "succes=" + SiteFarm::Marker +
                   "\nsite" + n + "listing=" + farm_->Url("/site/" + n + "/form/search", host) +
                   "?q=<%pad:Program_Info/Program_Name%>&shows=" + shows[i - 1] + "\n";
        }
        const std::string pad = farm_->Url("/pad.xml");
        {
            const auto then = WallClock::now() - std::chrono::hours(48);
            RunRecord record(box_->Dir() / "runs", pad, then, "1.0");
            for (int row : {1, 2}) {
                record.Add(row, "http://site" + std::to_string(row) + ".example/", StatusSucceeded,
                           {}, "", then);
            }
        }
        OpenWindows(QUrl("about:blank"), ini);
        TFormBrevlon& f = *FormBrevlon;
        QVERIFY(f.StringGrid->isColumnHidden(SiteTableModel::ListedColumn));
        f.txtPadurl->setText(QString::fromStdString(pad));
        f.StringGrid->setFocus();
        QTest::keyClick(f.StringGrid, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE_WITH_TIMEOUT(f.StatusBar->currentMessage(),
                                  QString("Listed on 1 of 2 sites that accepted 1.0"), 20000);
        QVERIFY(!f.StringGrid->isColumnHidden(SiteTableModel::ListedColumn));
        const auto cell = [&](int row) {
            return f.StringGrid->model()->index(row - 1, SiteTableModel::ListedColumn).data();
        };
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QCOMPARE(cell(1).toString(), "yes (" + today + ")");
        QCOMPARE(cell(2).toString(), "not yet (" + today + ")");

        // Enter on the listed cell: the listing, in the viewer.
        f.StringGrid->setCurrentIndex(
            f.StringGrid->model()->index(0, SiteTableModel::ListedColumn));
        ModalWatcher watch;
        watch.CloseWhen = [] { return Viewer()->WebBrowser->title() == "Demo Program 1.0"; };
        QTest::keyClick(f.StringGrid, Qt::Key_Return);
        QVERIFY(watch.ViewerShown);
        QCOMPARE(watch.Titles.back(), QString("Demo Program 1.0"));
        QCOMPARE(Viewer()->WebBrowser->url().toString(),
                 QString::fromStdString(
                     farm_->Url("/site/1/form/program/demo-program", "site1.localhost")));
    }

    void visitShowsTheViewerBeforeTheSiteAnswers() {
        OpenWindows(QUrl("about:blank"));
        box_->Write("loading.html", Title("Loading").toStdString());
        // A site that takes 3 s to answer: the viewer is up, on the loading page, before the
        // site could have answered even had it been asked at the click.
        FormBrevlon->Sites().SetCell(1, ColSite, farm_->Url("/accept?delay=3000"));
        Select(1);
        QElapsedTimer sinceClick;
        std::optional<qint64> shownAfter;
        ModalWatcher watch;
        watch.CloseWhen = [&] {
            if (!shownAfter) {
                shownAfter = sinceClick.elapsed();
            }
            return Viewer()->WebBrowser->title() == "Submission";
        };
        sinceClick.start();
        QTest::mouseClick(FormBrevlon->butvisitsite, Qt::LeftButton);
        QVERIFY(watch.ViewerShown);
        QVERIFY2(shownAfter && *shownAfter < 3000,
                 qPrintable(QString::number(shownAfter.value_or(-1))));
        QCOMPARE(watch.Titles.back(), QString("Submission")); // then the site, as before
        QVERIFY(Viewer()->WebBrowser->history()->itemAt(0).url().toLocalFile().endsWith(
            "loading.html"));
    }

    void donatePanelStaysOnlyForTheDonateTitle() {
        const QUrl donate = LocalPage("donate.html", Title("Donate"));
        OpenWindows(donate);
        QWidget* browser = FormBrevlon->WebBrowser1;
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<QWebEngineView*>(browser)->title(), QString("Donate"),
                                  20000);
        QTest::qWait(200);
        QVERIFY(browser->isVisible());
        QCOMPARE(browser->size(), QSize(qRound(153 * TFormBrevlon::LayoutScale()),
                                        qRound(57 * TFormBrevlon::LayoutScale())));
        QCOMPARE(browser->focusPolicy(), Qt::NoFocus);
        // Any later title hides it for good.
        static_cast<QWebEngineView*>(browser)->setUrl(LocalPage("other.html", Title("Other")));
        QTRY_VERIFY_WITH_TIMEOUT(!browser->isVisible(), 20000);
        static_cast<QWebEngineView*>(browser)->setUrl(donate);
        QTest::qWait(500);
        QVERIFY(!browser->isVisible());
        QVERIFY(FormBrevlon->Label1->isVisible());
    }

    void donatePanelGivesWayToItsText() {
        // A page with another title, and a page that cannot be loaded at all.
        for (const QUrl& page :
             {LocalPage("wrong.html", Title("Not the button")),
              QUrl("http://127.0.0.1:" + QString::number(1) + "/php/donate.php")}) {
            OpenWindows(page);
            QTRY_VERIFY_WITH_TIMEOUT(!FormBrevlon->WebBrowser1->isVisible(), 20000);
            QVERIFY(FormBrevlon->Label1->isVisible());
            QCOMPARE(FormBrevlon->Label1->text(), QString("Failed loading donate button!"));
            DestroyForms();
        }
    }

    void withoutAMakersSiteThePanelShowsTheShippedPage() {
        std::filesystem::copy_file(std::filesystem::path(BREVLON_DIST_DIR) / "about.html",
                                   box_->Dir() / "about.html");
        OpenWindows(QUrl());
        auto* browser = static_cast<QWebEngineView*>(FormBrevlon->WebBrowser1);
        QTRY_COMPARE_WITH_TIMEOUT(browser->title(), QString("About Brevlon"), 20000);
        QTest::qWait(500);
        QVERIFY(browser->isVisible()); // no "Failed loading donate button!"
        // The panel is small: the page's short form shows there.
        QCOMPARE(Ask(browser, "getComputedStyle(document.querySelector('.page')).display"),
                 QString("none"));
        QVERIFY(Ask(browser, "document.querySelector('.panel').innerText")
                    .contains("Announces your PAD file"));
        // The link opens the whole page, which names this program's files.
        QCOMPARE(FormBrevlon->WEBLabel1->text(), QString("About Brevlon"));
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "Open");
        QTest::mouseClick(FormBrevlon->WEBLabel1, Qt::LeftButton);
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(catcher.Opened.size(), 1);
        QCOMPARE(catcher.Opened[0].toLocalFile(),
                 QString::fromStdString((box_->Dir() / "about.html").string()));
        QCOMPARE(catcher.Opened[0], browser->url());
        QCOMPARE(Ask(browser, "document.getElementById('sites').textContent"),
                 QString::fromStdString((box_->Dir() / "sites.ini").string()));
        QCOMPARE(Ask(browser, "document.getElementById('cookies').textContent"),
                 QString::fromStdString((box_->Dir() / "cookies.txt").string()));
    }

    void theLinkOpensTheMakersSite() {
        OpenWindows(QUrl("about:blank"));
        UrlCatcher catcher;
        // The system's browser is replaced for the test: nothing leaves the machine.
        QDesktopServices::setUrlHandler("http", &catcher, "Open");
        QTest::mouseClick(FormBrevlon->WEBLabel1, Qt::RightButton);
        QTest::mouseClick(FormBrevlon->WEBLabel1, Qt::LeftButton);
        QDesktopServices::unsetUrlHandler("http");
        QCOMPARE(catcher.Opened.size(), 1);
        QCOMPARE(catcher.Opened[0], FormBrevlon->WEBLabel1->Address());
        QCOMPARE(FormBrevlon->WEBLabel1->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(FormBrevlon->WEBLabel1->font().underline());
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void noContextMenuInTheBrowsersOnly() {
        OpenWindows(QUrl("about:blank"));
        QCOMPARE(Viewer()->WebBrowser->contextMenuPolicy(), Qt::NoContextMenu);
        QCOMPARE(FormBrevlon->WebBrowser1->contextMenuPolicy(), Qt::NoContextMenu);
        // The list's menu is the run's own actions.
        QCOMPARE(FormBrevlon->StringGrid->contextMenuPolicy(), Qt::ActionsContextMenu);
        QCOMPARE(FormBrevlon->txtPadurl->contextMenuPolicy(), Qt::DefaultContextMenu);
        QCOMPARE(FormBrevlon->ButSubmit->contextMenuPolicy(), Qt::DefaultContextMenu);
    }

    void resultPagesRaiseNoDialogsOfTheirOwn() {
        OpenWindows(QUrl("about:blank"));
        std::filesystem::create_directories(box_->Dir() / "results");
        box_->Write("results/1.html",
                    Title("waiting", "<script>"
                                     "alert('a'); var c = confirm('b'); var p = prompt('c', 'd');"
                                     "var w = window.open('about:blank');"
                                     "document.title = 'after ' + c + ' ' + p + ' ' + (w === null);"
                                     "</script>")
                        .toStdString());
        SetStatus(1, StatusSucceeded);
        ModalWatcher watch;
        watch.CloseWhen = [] { return Viewer()->WebBrowser->title().startsWith("after"); };
        const int windowsBefore = int(QApplication::topLevelWidgets().size());
        QTest::mouseClick(FormBrevlon->butviewresult, Qt::LeftButton);
        QCOMPARE(watch.Titles.back(), QString("after false null true"));
        QVERIFY(watch.Boxes.Seen.empty());
        QCOMPARE(int(QApplication::topLevelWidgets().size()), windowsBefore);
    }

    void aHostileResultPageCannotReadLocalFiles() {
        OpenWindows(QUrl("about:blank"));
        box_->Write("settings.ini", "[Brevlon]\nproxy=secret.example\n");
        std::filesystem::create_directories(box_->Dir() / "results");
        const QString settings =
            QUrl::fromLocalFile(QString::fromStdString((box_->Dir() / "settings.ini").string()))
                .toString();
        // The page tries to read the settings file and reports the outcome in its title.
        box_->Write("results/1.html",
                    Title("waiting", "<script>"
                                     "var x = new XMLHttpRequest();"
                                     "x.onload = function() { document.title = 'read: ' + "
                                     "x.responseText.length; };"
                                     "x.onerror = function() { document.title = 'blocked'; };"
                                     "try { x.open('GET', '" +
                                         settings +
                                         "'); x.send(); }"
                                         "catch (e) { document.title = 'blocked'; }"
                                         "</script>")
                        .toStdString());
        SetStatus(1, StatusFailed);
        ModalWatcher watch;
        watch.CloseWhen = [] {
            const QString title = Viewer()->WebBrowser->title();
            return title == "blocked" || title.startsWith("read");
        };
        QTest::mouseClick(FormBrevlon->butviewresult, Qt::LeftButton);
        QCOMPARE(watch.Titles.back(), QString("blocked"));
    }
};

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    ResultViewerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ResultViewerTest.moc"
