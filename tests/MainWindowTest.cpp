// The main window and the wait window, offscreen, with runs against the local site simulator.
#include "AddSiteDriver.h"
#include "AddSitesDialog.h"
#include "Application.h"
#include "EditSiteDialog.h"
#include "Forms.h"
#include "MessageBoxes.h"
#include "PadFindingsDialog.h"
#include "Sandbox.h"
#include "SimulatorSites.h"
#include "SiteEditing.h"
#include "SiteFarm.h"
#include "SiteTableModel.h"
#include "Unit1.h"
#include "Unit3.h"
#include "http/TlsContext.h"
#include "ini/IniFile.h"
#include "run/RunHistory.h"
#include "ui_AddSiteDialog.h"
#include "ui_AddSitesDialog.h"
#include "ui_EditSiteDialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QDate>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace brevlon;
using test::BoxAnswerer;

namespace {

// Samples a label's text while a modal window runs.
class TextRecorder {
public:
    // `label` is asked for at each look: the label may be made after the recording starts.
    explicit TextRecorder(std::function<QLabel*()> label) {
        QObject::connect(&timer_, &QTimer::timeout, [this, label = std::move(label)] {
            const QLabel* shown = label();
            if (shown != nullptr && shown->isVisible() &&
                (Seen.isEmpty() || Seen.back() != shown->text())) {
                Seen.push_back(shown->text());
            }
        });
        timer_.start(5);
    }
    QStringList Seen;

private:
    QTimer timer_;
};

// The wait window's count of running workers, once a stop has made the window.
QLabel* WaitWindowCount() {
    return FormWaitThreads != nullptr ? FormWaitThreads->lblthreadsrunning : nullptr;
}

// Runs the main loop: true when it ends at once because the program asked to end (it is
// stopped with another code after 5 s otherwise).
bool MainLoopEndsAtOnce() {
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(5000);
    return QCoreApplication::exec() == 0;
}

// These tests are about the window's own controls: no embedded browsers, so nothing is loaded.
FormBrevlonOptions NoBrowsers() {
    FormBrevlonOptions options;
    options.Browsers = false;
    return options;
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::Sandbox> box_;
    std::unique_ptr<SiteFarm> farm_;

    // sites.ini with one site per simulator path.
    void WriteSites(const std::vector<std::string>& paths) {
        box_->Write("sites.ini", test::SimulatorSites(*farm_, paths));
    }

    // Makes the two windows the way the program does (the site list read aside, then taken by
    // the window's first load) and shows the main one.
    void OpenWindows() {
        FormBrevlonOptions options = NoBrowsers();
        options.FirstSiteList = ReadSiteListAside(DataPaths::Portable(box_->Dir()).Sites);
        CreateForms(box_->Dir(), std::move(options));
        FormBrevlon->show();
        QVERIFY(QTest::qWaitForWindowExposed(FormBrevlon));
    }

    void CloseWindows() { DestroyForms(); }

    QString Status(int row) const {
        return QString::fromStdString(FormBrevlon->Sites().Cell(row, ColSubmission));
    }

    void StartRun() {
        FormBrevlon->txtPadurl->setText(QString::fromStdString(farm_->Url("/pad.xml")));
        QTest::mouseClick(FormBrevlon->ButSubmit, Qt::LeftButton);
    }

    void WaitForRunEnd() { QTRY_VERIFY_WITH_TIMEOUT(!FormBrevlon->Run().Running(), 30000); }

    std::vector<std::string> Posted() { return test::Posted(*farm_); }

    // Opens the list's menu with the mouse over site `row` and chooses `text` there.
    void ChooseFromMenu(int row, const QString& text) {
        QTimer::singleShot(200, [text] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions()) {
                    if (action->text() == text) {
                        menu->setActiveAction(action);
                    }
                }
                QTest::keyClick(menu, Qt::Key_Return);
            }
        });
        QTableView* grid = FormBrevlon->StringGrid;
        const QRect cell = grid->visualRect(grid->model()->index(row - 1, 1));
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, cell.center(),
                                    grid->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(grid->viewport(), &menuEvent);
    }

    // Selects the sites `rows` as the user does: a click, then Ctrl+clicks.
    void ClickRows(const std::vector<int>& rows) {
        QTableView* grid = FormBrevlon->StringGrid;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const QRect cell = grid->visualRect(grid->model()->index(rows[i] - 1, 1));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton,
                              i == 0 ? Qt::KeyboardModifiers() : Qt::ControlModifier,
                              cell.center());
        }
    }

private slots:
    // "Add site..." reads a form page off the main thread and appends its entry; "Remove site"
    // asks, takes the row out, and the rows after it move up with their result files.
    void sitesAreAddedAndRemovedFromTheWindow() {
        WriteSites({"/accept", "/accept", "/accept"});
        std::filesystem::create_directories(box_->Dir() / "results");
        box_->Write("results/3.html", "answer of site 3");
        OpenWindows();
        const QString page = QString::fromStdString(farm_->Url("/form/fields"));
        test::AddSiteDriver driver(page, [](AddSiteDialog&, Ui::AddSiteDialog& ui, int& step) {
            if (step == 1 && ui.tblFields->rowCount() > 0) {
                step = 2;
                QVERIFY(ui.butAdd->isEnabled()); // a success text may come from the first answer
                QTest::keyClicks(ui.txtSuccess, SiteFarm::Marker);
                QVERIFY(ui.butAdd->isEnabled());
                QTest::mouseClick(ui.butAdd, Qt::LeftButton);
            }
        });
        QTest::keyClick(FormBrevlon->StringGrid, Qt::Key_A,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(driver.Step(), 2);
        QCOMPARE(FormBrevlon->Sites().SiteCount(), 4);
        QCOMPARE(QString::fromStdString(FormBrevlon->Sites().FormOf(4).Form), page);
        QCOMPARE(QString::fromStdString(FormBrevlon->Sites().Cell(4, ColParameters)),
                 QString("padurl=<%padurl%>&program_name=<%pad:Program_Info/Program_Name%>&"
                         "version=<%pad:Program_Info/Program_Version%>&email=<%pad:Company_Info/"
                         "Contact_Info/Contact_Email%>&category=<%fit:category%>"));

        // Remove site 2, answering the question with Yes.
        QTimer yes;
        QObject::connect(&yes, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->button(QMessageBox::Yes)->click();
            }
        });
        yes.start(20);
        // The window is active again once the dialog has gone, as on a desktop.
        FormBrevlon->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FormBrevlon));
        ClickRows({2});
        QTest::keyClick(FormBrevlon->StringGrid, Qt::Key_Delete);
        QCOMPARE(FormBrevlon->Sites().SiteCount(), 3);
        QCOMPARE(QString::fromStdString(FormBrevlon->Sites().FormOf(3).Form), page);
        QCOMPARE(QString::fromStdString(box_->Read("results/2.html")), QString("answer of site 3"));
        QVERIFY(!std::filesystem::exists(box_->Dir() / "results/3.html"));
        QCOMPARE(SiteList::Load(box_->Dir() / "sites.ini").SiteCount(), 3);
    }

    // A site's home page: the dialog finds the form two links away and says where; the entry
    // goes in without a success text, which its first run's answer will give.
    void addSiteFindsTheFormFromAHomePage() {
        WriteSites({"/accept"});
        OpenWindows();
        QString state;
        test::AddSiteDriver driver(QString::fromStdString(farm_->Url("/form/home/")),
                                   [&](AddSiteDialog&, Ui::AddSiteDialog& ui, int& step) {
                                       if (step == 1 && ui.tblFields->rowCount() > 0) {
                                           step = 2;
                                           state = ui.lblState->text();
                                           QTest::keyClick(ui.butAdd, Qt::Key_Space);
                                       }
                                   });
        QTest::keyClick(FormBrevlon->StringGrid, Qt::Key_A,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(driver.Step(), 2);
        QVERIFY2(state.contains("Found the form at " +
                                QString::fromStdString(farm_->Url("/form/home/submit-pad")) +
                                " (Tidy Downloads \u2192 Developers \u2192 Submit PAD)"),
                 qPrintable(state));
        QCOMPARE(FormBrevlon->Sites().SiteCount(), 2);
        QCOMPARE(FormBrevlon->Sites().Cell(2, ColSuccess), std::string());
    }

    // Check sites (Ctrl+K) looks at every site without posting; the "Check" column shows each
    // outcome with its date, and shows them again at the next start.
    void checkSitesFillsTheCheckColumn() {
        std::string ini = "[brevlon]\nsites=3\n";
        const std::pair<const char*, std::string> forms[] = {
            {"1", "/form/fields"}, {"2", "/form/captcha"}, {"3", "/error/404"}};
        for (const auto& [n, form] : forms) {
            ini += std::string("site") + n + "url=" + farm_->Url("/") + "\nsite" + n +
                   "form=" + farm_->Url(form) + "\nsite" + n + "submit=\nsite" + n +
                   "parameters=padurl=<%padurl%>\nsite" + n + "succes=Thank you\n";
        }
        box_->Write("sites.ini", ini);
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        QVERIFY(f.StringGrid->isColumnHidden(SiteTableModel::CheckColumn)); // nothing checked yet
        f.StringGrid->setFocus();
        QTest::keyClick(f.StringGrid, Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(f.StatusBar->currentMessage().startsWith("Checked 3 sites"),
                                 20000);
        QVERIFY(!f.StringGrid->isColumnHidden(SiteTableModel::CheckColumn));
        const auto cell = [&](int row) {
            return f.StringGrid->model()
                ->index(row - 1, SiteTableModel::CheckColumn)
                .data()
                .toString();
        };
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QCOMPARE(cell(1), "OK (" + today + ")");
        QCOMPARE(cell(2), "Needs a person now (" + today + ")");
        QCOMPARE(cell(3), "Gone (" + today + ")");
        QVERIFY(f.ButSubmit->isEnabled());
        for (const auto& request : farm_->Requests()) {
            QVERIFY(request.Raw.starts_with("GET "));
        }
        CloseWindows();
        OpenWindows();
        QVERIFY(!FormBrevlon->StringGrid->isColumnHidden(SiteTableModel::CheckColumn));
        QCOMPARE(FormBrevlon->StringGrid->model()
                     ->index(2, SiteTableModel::CheckColumn)
                     .data(Qt::ToolTipRole)
                     .toString(),
                 today + ": Gone: HTTP/1.1 404 Not Found");
    }

    // Export sites writes the list for others; Import sites (Ctrl+I) shows another list's new
    // sites and a changed one, each with the hosts it contacts; these contact this machine, so
    // they are flagged and left unticked; the person ticks them one by one (Space) and imports:
    // one save, the old list kept as .bak, the rows' statuses kept.
    void sitesAreExportedAndImported() {
        WriteSites({"/accept", "/reject"});
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        const auto exported = box_->Dir() / "shared.ini";
        const std::string theirs =
            test::SimulatorSites(*farm_, {"/accept", "/reject?x=1", "/error/500"});
        std::string changed = theirs;
        // Their entry for our site 2 posts to the same place with other parameters.
        const std::string from = "site2parameters=", to = "site2parameters=other=1&";
        changed.replace(changed.find(from), from.size(), to);
        changed.replace(changed.find("/reject?x=1"), 11, "/reject");
        box_->Write("theirs.ini", changed);

        QString typed;
        QTimer drive;
        int imported = 0;
        QObject::connect(&drive, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
                if (edit != nullptr && edit->isVisible()) {
                    edit->setText(typed);
                    QTest::keyClick(edit, Qt::Key_Return);
                }
            } else if (modal != nullptr && modal->objectName() == "ImportSitesDialog" &&
                       imported == 0) {
                imported = 1;
                auto* table = modal->findChild<QTableWidget*>("tblSites");
                QCOMPARE(table->rowCount(), 2);
                // The simulator's sites are on this machine: both flagged, neither ticked, each
                // showing its hosts and why.
                QCOMPARE(table->item(0, 1)->text(),
                         QString("New, flagged: submit: site3.localhost (loopback, another site "
                                 "than its url)"));
                QCOMPARE(table->item(0, 3)->text(),
                         QString("url: site3.example\nsubmit: site3.localhost (loopback, another "
                                 "site than its url)"));
                QCOMPARE(table->item(0, 0)->checkState(), Qt::Unchecked);
                QVERIFY(table->item(1, 1)->text().startsWith("Changed (your site 2), flagged: "));
                QCOMPARE(table->item(1, 0)->checkState(), Qt::Unchecked);
                QVERIFY(table->item(1, 2)->text().startsWith("parameters: "));
                table->setFocus();
                QTest::keyClick(table, Qt::Key_Space);
                QCOMPARE(table->item(0, 0)->checkState(), Qt::Checked);
                QTest::keyClick(table, Qt::Key_Down);
                QTest::keyClick(table, Qt::Key_Space);
                QCOMPARE(table->item(1, 0)->checkState(), Qt::Checked);
                QTest::keyClick(modal, Qt::Key_Return);
                imported = 2;
            }
        });
        drive.start(20);

        typed = QString::fromStdString(exported.string());
        f.StringGrid->setFocus();
        QTest::keyClick(f.StringGrid, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(f.StatusBar->currentMessage().startsWith("Exported 2 sites to "));
        QCOMPARE(SiteList::Load(exported).SiteCount(), 2);

        StartRun();
        WaitForRunEnd();
        const std::string before = box_->Read("sites.ini");
        typed = QString::fromStdString((box_->Dir() / "theirs.ini").string());
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QTest::keyClick(f.StringGrid, Qt::Key_I, Qt::ControlModifier);
        QTRY_COMPARE(imported, 2);
        QTRY_VERIFY(f.StatusBar->currentMessage().startsWith("Imported into "));
        QCOMPARE(f.Sites().SiteCount(), 3);
        QVERIFY(f.Sites().Cell(2, ColParameters).starts_with("other=1&"));
        QCOMPARE(box_->Read("sites.ini.bak"), before);
        QCOMPARE(QString::fromStdString(f.Sites().Cell(1, ColSubmission)),
                 QString(StatusSucceeded));
    }

    // Add sites (Ctrl+Shift+L): five addresses typed, Learn, the table fills in as the sites are
    // learned; the two form pages and the home page are ticked, the captcha form and the page
    // without a form are not; Add selected appends the three in one save.
    void manySitesAreAddedAtOnce() {
        WriteSites({"/accept"});
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        const std::vector<std::string> addresses = {
            farm_->Url("/site/1/form/token"), farm_->Url("/site/2/form/token"),
            farm_->Url("/site/3/form/home/"), farm_->Url("/site/4/form/captcha"),
            farm_->Url("/site/5/form/plain/")};
        int step = 0;
        QString state;
        QTimer drive;
        QObject::connect(&drive, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<AddSitesDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            Ui::AddSitesDialog& ui = *dialog->Controls();
            if (step == 0) {
                step = 1;
                for (const std::string& address : addresses) {
                    QTest::keyClicks(ui.txtAddresses, QString::fromStdString(address));
                    QTest::keyClick(ui.txtAddresses, Qt::Key_Return);
                }
                QTest::keyClick(ui.txtAddresses, Qt::Key_Tab); // to Learn
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            } else if (step == 1 && ui.lblState->text().startsWith("Learned 5 sites")) {
                step = 2;
                state = ui.lblState->text();
                QTableWidget& table = *ui.tblSites;
                const Qt::CheckState ticks[] = {Qt::Checked, Qt::Checked, Qt::Checked,
                                                Qt::Unchecked};
                for (int row = 0; row < 4; ++row) {
                    QCOMPARE(table.item(row, 0)->checkState(), ticks[row]);
                }
                QVERIFY(!(table.item(4, 0)->flags() & Qt::ItemIsUserCheckable));
                QVERIFY(table.item(4, 1)->text().startsWith("no form found: "));
                QCOMPARE(table.item(2, 2)->text(),
                         QString::fromStdString(farm_->Url("/site/3/form/home/submit-pad")));
                QCOMPARE(table.item(2, 3)->text(), QString("Tidy Downloads"));
                // The columns take the table's room, the addresses the most of it.
                int width = 0;
                for (int column = 0; column < table.columnCount(); ++column) {
                    width += table.columnWidth(column);
                }
                QVERIFY2(std::abs(width - table.viewport()->width()) <= 2,
                         qPrintable(QString("%1 of %2").arg(width).arg(table.viewport()->width())));
                for (int address : {0, 2}) {
                    QVERIFY(table.columnWidth(address) > table.columnWidth(1));
                    QVERIFY(table.columnWidth(address) > table.columnWidth(3));
                }
                QTest::mouseClick(ui.butAddSelected, Qt::LeftButton);
            }
        });
        drive.start(20);
        f.StringGrid->setFocus();
        QTest::keyClick(f.StringGrid, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(step, 2);
        QVERIFY2(state.contains(": 4 with a form"), qPrintable(state));
        QCOMPARE(f.Sites().SiteCount(), 4);
        QCOMPARE(QString::fromStdString(f.Sites().FormOf(4).Form),
                 QString::fromStdString(farm_->Url("/site/3/form/home/submit-pad")));
        QVERIFY(f.StatusBar->currentMessage().startsWith("Sites 2 to 4 added to "));
        for (const auto& request : farm_->Requests()) {
            QVERIFY(request.Raw.starts_with("GET "));
        }
    }

    // Learn again (Ctrl+Shift+K) on a changed site: the entry now and as learned side by side;
    // Replace puts the new one in its place, keeping its success text.
    void aChangedSiteIsLearnedAgain() {
        box_->Write("sites.ini", "[brevlon]\nsites=1\nsite1url=" + farm_->Url("/") +
                                     "\nsite1form=" + farm_->Url("/form/fields") +
                                     "\nsite1submit=\nsite1parameters=padurl=<%padurl%>&old=1\n"
                                     "site1succes=Thank you\n");
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        QStringList learned;
        QTimer drive;
        QObject::connect(&drive, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || modal->objectName() != "LearnAgainDialog") {
                return;
            }
            auto* replace = modal->findChild<QPushButton*>("butReplace");
            if (replace->isEnabled() && learned.isEmpty()) {
                auto* table = modal->findChild<QTableWidget*>("tblCompare");
                for (int row = 0; row < table->rowCount(); ++row) {
                    learned << table->item(row, 0)->text() + "=" + table->item(row, 2)->text();
                }
                QTest::keyClick(replace, Qt::Key_Space);
            }
        });
        drive.start(20);
        f.StringGrid->setFocus();
        f.StringGrid->selectRow(0);
        QTest::keyClick(f.StringGrid, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY2(learned.contains("parameters=padurl=<%padurl%>&program_name=<%pad:Program_Info/"
                                  "Program_Name%>&version=<%pad:Program_Info/Program_Version%>&"
                                  "email=<%pad:Company_Info/Contact_Info/Contact_Email%>&"
                                  "category=<%fit:category%>"),
                 qPrintable(learned.join("\n")));
        QTRY_VERIFY(f.StatusBar->currentMessage() == "Site 1 learned again");
        const SiteList list = SiteList::Load(box_->Dir() / "sites.ini");
        QVERIFY(list.Cell(1, ColParameters).starts_with("padurl=<%padurl%>&program_name="));
        QCOMPARE(list.Cell(1, ColSubmitUrl), farm_->Url("/form/fields/send"));
        QCOMPARE(list.Cell(1, ColSuccess), std::string("Thank you"));
    }

    // Edit site (F2) changes an entry in the window: a field added (a box ticked is its field
    // with the box's value), a value changed, a confirm button set; Save writes the list once,
    // the fields left alone byte for byte, and the row shows the entry from then on.
    void aSiteIsEditedInTheWindow() {
        box_->Write("sites.ini", "[brevlon]\nsites=1\nsite1url=" + farm_->Url("/") +
                                     "\nsite1form=" + farm_->Url("/form/fields") +
                                     "\nsite1parameters=padurl=<%padurl%>&name=A%20B&old=1\n"
                                     "site1succes=Thank you\n");
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        int step = 0;
        QString refused;
        QTimer drive;
        QObject::connect(&drive, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<EditSiteDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || step > 2) {
                return;
            }
            Ui::EditSiteDialog& ui = *dialog->Controls();
            // Types `text` over a cell of the fields, as F2 and typing do.
            const auto type = [&](int row, int column, const QString& text) {
                ui.tblFields->setCurrentCell(row, column);
                ui.tblFields->editItem(ui.tblFields->item(row, column));
                // The cell's editor: the one shown (those of cells edited before are going).
                QLineEdit* editor = nullptr;
                for (auto* shown : ui.tblFields->viewport()->findChildren<QLineEdit*>()) {
                    editor = shown->isVisible() ? shown : editor;
                }
                QVERIFY(editor != nullptr);
                QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(editor, text);
                QTest::keyClick(editor, Qt::Key_Return);
            };
            if (step == 0) {
                step = 1;
                // Field 3 ("old") gets a new value; a field is added and typed in.
                type(2, 1, "2");
                QTest::mouseClick(ui.butAddField, Qt::LeftButton);
                type(3, 0, "agree&x");
                type(3, 1, "yes");
                QTest::mouseClick(ui.butSave, Qt::LeftButton); // refused: a "&" in a name
                refused = ui.lblState->text();
            } else if (step == 1) {
                step = 2;
                type(3, 0, "agree");
                QTest::keyClicks(ui.txtConfirm, "confirm");
                QTest::mouseClick(ui.butSave, Qt::LeftButton);
            }
        });
        drive.start(20);
        f.StringGrid->setFocus();
        f.StringGrid->selectRow(0);
        QTest::keyClick(f.StringGrid, Qt::Key_F2);
        QTRY_COMPARE(f.StatusBar->currentMessage(), QString("Site 1 changed"));
        QCOMPARE(refused, QString("Field 4: write \"&\" as %26, and \"=\" in a name as %3D."));
        const SiteList list = SiteList::Load(box_->Dir() / "sites.ini");
        QCOMPARE(list.Cell(1, ColParameters),
                 std::string("padurl=<%padurl%>&name=A%20B&old=2&agree=yes"));
        QCOMPARE(list.FormOf(1).Confirm, std::string("confirm"));
        QCOMPARE(list.Cell(1, ColSuccess), std::string("Thank you"));
        QCOMPARE(f.Sites().Cell(1, ColParameters), list.Cell(1, ColParameters));
    }

    // Escape while sites are learned stops the learning and leaves the dialog up; a second
    // Escape closes it.
    void escapeStopsLearningSites() {
        WriteSites({"/accept"});
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        int step = 0;
        QString stopped;
        QTimer drive;
        QObject::connect(&drive, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<AddSitesDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            Ui::AddSitesDialog& ui = *dialog->Controls();
            if (step == 0) {
                step = 1;
                QTest::keyClicks(ui.txtAddresses,
                                 QString::fromStdString(farm_->Url("/form/token?delay=20000")));
                QTest::keyClick(ui.txtAddresses, Qt::Key_Return, Qt::ControlModifier);
            } else if (step == 1 && ui.lblState->text().startsWith("Learning 1 sites")) {
                step = 2;
                QTest::keyClick(dialog, Qt::Key_Escape);
                stopped = ui.lblState->text();
                QVERIFY(dialog->isVisible());
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
        });
        drive.start(20);
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(f.StringGrid, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(step, 2);
        QVERIFY2(stopped.startsWith("Stopped: "), qPrintable(stopped));
        QVERIFY(clock.elapsed() < 15000); // not held until the slow site answers, 20 s on
        QCOMPARE(f.Sites().SiteCount(), 1);
    }

    void init() {
        box_ = std::make_unique<test::Sandbox>();
        SiteFarm::Options options;
        options.Tls = true;
        farm_ = std::make_unique<SiteFarm>(options);
        farm_->Start();
    }

    void cleanup() {
        if (FormBrevlon != nullptr) {
            if (FormBrevlon->Run().Running()) {
                FormBrevlon->Run().Stop();
                QTRY_VERIFY_WITH_TIMEOUT(!FormBrevlon->Run().Running(), 30000);
            }
            CloseWindows();
        }
        farm_.reset();
        box_.reset();
        TlsContext::SetShared(nullptr);
    }

    void controlsAndInitialState() {
        WriteSites(std::vector<std::string>(3, "/accept"));
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        QCOMPARE(f.windowTitle(), QString("Brevlon 1.1"));
        // The reference arrangement grown to the desktop's font: each control in its place
        // (no further left than drawn, in the same rows as drawn), at least as large, and the
        // window resizable.
        const double k = TFormBrevlon::LayoutScale();
        QVERIFY(k >= 1.0);
        auto scaled = [k](int v) { return qRound(v * k); };
        QVERIFY(f.minimumSize() != f.maximumSize());

        struct Control {
            const char* name;
            const char* parent;
            QRect geometry;
            QString text;
            bool enabled;
            bool visible;
        };
        const Control controls[] = {
            {"Connectmethod", "FormBrevlon", {8, 8, 201, 105}, " Connect method ", true, true},
            {"GroupProxyServer", "FormBrevlon", {216, 8, 201, 105}, " Proxy Server ", true, true},
            {"lblproxyserver", "GroupProxyServer", {8, 16, 34, 13}, "Server:", false, true},
            {"txtProxyServer", "GroupProxyServer", {8, 32, 185, 21}, "", false, true},
            {"lblport", "GroupProxyServer", {8, 56, 22, 13}, "Port:", false, true},
            {"TxtPort", "GroupProxyServer", {8, 72, 57, 21}, "", false, true},
            {"ButTestProxy", "GroupProxyServer", {88, 72, 75, 25}, "Test", false, true},
            {"StringGrid", "FormBrevlon", {8, 160, 753, 337}, "", true, true},
            {"txtPadurl", "FormBrevlon", {8, 136, 537, 21}, SamplePadUrl, true, true},
            {"ButSubmit", "FormBrevlon", {8, 504, 75, 25}, "Submit", true, true},
            {"butstopsubmit", "FormBrevlon", {8, 504, 75, 25}, "Stop Submit", true, false},
            {"GroupBox1", "FormBrevlon", {424, 8, 169, 105}, " Statistics ", true, true},
            {"GroupBox2", "FormBrevlon", {600, 8, 169, 105}, " Support ", true, true},
            {"Label1", "GroupBox2", {16, 34, 137, 26}, "Failed loading donate button!", true, true},
            {"butviewresult",
             "FormBrevlon",
             {208, 504, 113, 25},
             "View Selected Result",
             false,
             true},
            {"butvisitsite", "FormBrevlon", {96, 504, 97, 25}, "Visit Selected site", true, true},
            {"SpinEditThreads", "FormBrevlon", {624, 136, 65, 22}, "3", true, true},
            {"SpinEditTimeout", "FormBrevlon", {696, 136, 65, 22}, "30", true, true},
            {"SpinEditstartsite", "FormBrevlon", {552, 136, 65, 22}, "1", true, true},
        };
        for (const Control& c : controls) {
            auto* w = f.findChild<QWidget*>(c.name);
            QVERIFY2(w != nullptr, c.name);
            QCOMPARE(w->parentWidget()->objectName(), QString(c.parent));
            const QRect g = w->geometry();
            // The list takes whatever room the window has, the address what the limits leave.
            QVERIFY2(w == f.StringGrid || w == f.txtPadurl ||
                         (g.x() >= scaled(c.geometry.x()) &&
                          g.height() >= scaled(c.geometry.height()) &&
                          g.width() >= scaled(c.geometry.width())),
                     c.name);
            QString text;
            if (auto* box = qobject_cast<QGroupBox*>(w)) {
                text = box->title();
            } else if (auto* label = qobject_cast<QLabel*>(w)) {
                text = label->text();
            } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                text = edit->text();
            } else if (auto* button = qobject_cast<QPushButton*>(w)) {
                text = button->text();
            } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
                text = spin->text();
            }
            QCOMPARE(text, c.text);
            QCOMPARE(w->isEnabled(), c.enabled);
            QCOMPARE(w->isVisible(), c.visible);
        }
        // The rows of the drawing, top to bottom: the groups, the captions of the address and
        // the limits, their fields, the list, the buttons, the status bar. Within a row the
        // controls follow each other left to right as drawn.
        const auto inWindow = [&f](QWidget* w) {
            return QRect(w->mapTo(&f, QPoint(0, 0)), w->size());
        };
        const std::vector<std::vector<QWidget*>> rows = {
            {f.Connectmethod, f.GroupProxyServer, f.GroupBox1, f.GroupBox2},
            {f.LblPadurl, f.Label2, f.Label3, f.lbltimeout},
            {f.txtPadurl, f.SpinEditstartsite, f.SpinEditThreads, f.SpinEditTimeout},
            {f.StringGrid},
            {f.ButSubmit, f.butvisitsite, f.butviewresult},
            {f.StatusBar}};
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t i = 0; i < rows[r].size(); ++i) {
                const QRect g = inWindow(rows[r][i]);
                if (i > 0) {
                    QVERIFY2(g.left() > inWindow(rows[r][i - 1]).right(),
                             qPrintable(rows[r][i]->objectName()));
                }
                if (r > 0) {
                    for (QWidget* above : rows[r - 1]) {
                        QVERIFY2(
                            g.top() > inWindow(above).bottom(),
                            qPrintable(rows[r][i]->objectName() + " below " + above->objectName()));
                    }
                }
            }
        }
        // Within the groups, as drawn: the proxy's captions over their fields, Test beside the
        // port; the counters one under another; the stop button where Submit is.
        QVERIFY(f.lblproxyserver->geometry().bottom() < f.txtProxyServer->y());
        QVERIFY(f.txtProxyServer->geometry().bottom() < f.lblport->y());
        QVERIFY(f.lblport->geometry().bottom() < f.TxtPort->y());
        QVERIFY(f.TxtPort->geometry().right() < f.ButTestProxy->x());
        QVERIFY(f.lblNumSites->geometry().bottom() < f.lblFailedsubmissions->y());
        QVERIFY(f.lblFailedsubmissions->geometry().bottom() < f.lblsuccessubmissions->y());
        QCOMPARE(f.butstopsubmit->geometry().topLeft(), f.ButSubmit->geometry().topLeft());
        QCOMPARE(f.SpinEditTimeout->singleStep(), 5);
        QCOMPARE(f.SpinEditstartsite->maximum(), 3);
        QVERIFY(f.LblPadurl->font().underline());
        QCOMPARE(f.lblNumSites->text(), QString("Sites loaded: 3"));
        QCOMPARE(f.lblsuccessubmissions->text(), QString("Submits Succesfull: 0/3"));
        QCOMPARE(f.lblFailedsubmissions->text(), QString("Submits Failed: 0/3"));

        // The grid: three visible columns with their headings, one row per site, row 1 chosen.
        QCOMPARE(f.StringGrid->model()->rowCount(), 3);
        QCOMPARE(f.StringGrid->model()->headerData(1, Qt::Horizontal).toString(), QString("Site"));
        for (int column = 0; column < 6; ++column) {
            QCOMPARE(f.StringGrid->isColumnHidden(column), column >= 3);
        }
        QCOMPARE(f.StringGrid->columnWidth(0), scaled(38));
        QCOMPARE(f.StringGrid->columnWidth(2), scaled(130));
        QVERIFY(f.StringGrid->rowHeight(0) >= scaled(17));
        QVERIFY(f.StringGrid->font().bold());
        QCOMPARE(f.SelectedRow(), 1);

        // The tab order, over the controls that take the focus.
        QStringList order;
        QWidget* w = f.ConnectmethodItems[0];
        do {
            // The radio group is one stop, whichever of its items takes the focus.
            const QString name =
                w->parentWidget() == f.Connectmethod ? "Connectmethod" : w->objectName();
            if (w->focusPolicy() & Qt::TabFocus && (order.isEmpty() || order.back() != name)) {
                order << name;
            }
            w = w->nextInFocusChain();
        } while (w != f.ConnectmethodItems[0]);
        const QStringList expected = {"Connectmethod",    "txtProxyServer",  "TxtPort",
                                      "ButTestProxy",     "StringGrid",      "txtPadurl",
                                      "ButSubmit",        "butstopsubmit",   "butviewresult",
                                      "butvisitsite",     "SpinEditThreads", "SpinEditTimeout",
                                      "SpinEditstartsite"};
        QStringList seen;
        for (const QString& name : order) {
            if (expected.contains(name)) {
                seen << name;
            }
        }
        QCOMPARE(seen.join(' '), expected.join(' '));
    }

    void proxyFieldsFollowTheConnectMethod() {
        WriteSites({"/accept"});
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        QCOMPARE(f.ConnectMethodIndex(), 0);
        for (int item : {1, 0, 1}) {
            QTest::mouseClick(f.ConnectmethodItems[item], Qt::LeftButton, {}, QPoint(5, 8));
            QCOMPARE(f.ConnectMethodIndex(), item);
            for (QWidget* w : std::initializer_list<QWidget*>{
                     f.txtProxyServer, f.lblproxyserver, f.TxtPort, f.lblport, f.ButTestProxy}) {
                QCOMPARE(w->isEnabled(), item == 1);
            }
            QVERIFY(f.GroupProxyServer->isEnabled());
        }
    }

    void portFieldTakesDigitsOnly() {
        WriteSites({"/accept"});
        box_->Write("settings.ini", "[Brevlon]\nconnectmethod=1\n");
        OpenWindows();
        QLineEdit* port = FormBrevlon->TxtPort;
        QTest::keyClicks(port, "8a0");
        QCOMPARE(port->text(), QString("80"));
        QTest::keyClick(port, Qt::Key_Backspace);
        QCOMPARE(port->text(), QString("8"));
        QTest::keyClicks(port, "-12 34.56");
        QCOMPARE(port->text(), QString("81234"));
    }

    void everyCaptionFitsAndTheWindowFitsTheScreen() {
        WriteSites({"/accept"});
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        f.lblsuccessubmissions->setText("Submits Succesfull: 5000/5000");
        f.lblFailedsubmissions->setText("Submits Failed: 5000/5000");
        for (QLabel* label : f.findChildren<QLabel*>()) {
            if (!label->wordWrap() && !label->text().isEmpty()) {
                QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <=
                             label->contentsRect().width(),
                         qPrintable(label->objectName() + ": " + label->text()));
            }
        }
        for (QAbstractButton* button : f.findChildren<QAbstractButton*>()) {
            QVERIFY2(button->sizeHint().width() <= button->width(),
                     qPrintable(button->objectName() + ": " + button->text()));
        }
        const QRect screen = f.screen()->availableGeometry();
        QVERIFY2(
            screen.contains(f.frameGeometry()),
            qPrintable(QString("the window (%1,%2 %3x%4) reaches beyond the screen (%7,%8 %5x%6)")
                           .arg(f.x())
                           .arg(f.y())
                           .arg(f.width())
                           .arg(f.height())
                           .arg(screen.width())
                           .arg(screen.height())
                           .arg(screen.x())
                           .arg(screen.y())));
        // Every control lies wholly inside the window, and no two of the window's own controls
        // overlap (the proxy's caption, the grid and the stop button share nothing).
        const auto controls = f.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* w : controls) {
            if (!w->isVisible()) {
                continue;
            }
            QVERIFY2(f.rect().contains(w->geometry()), qPrintable(w->objectName()));
            for (QWidget* other : controls) {
                QVERIFY2(other == w || !other->isVisible() ||
                             !other->geometry().intersects(w->geometry()),
                         qPrintable(w->objectName() + " overlaps " + other->objectName()));
            }
        }
        // Resized, the list takes the room and the buttons keep to the bottom edge.
        const int gridHeight = f.StringGrid->height();
        f.resize(f.width(), f.height() + 100);
        QCOMPARE(f.StringGrid->height(), gridHeight + 100);
        QCOMPARE(f.ButSubmit->geometry().bottom() + 1 + qRound(5 * TFormBrevlon::LayoutScale()),
                 f.StatusBar->y());
        QCOMPARE(f.StatusBar->geometry().bottom() + 1, f.height());
    }

    void aFontTwiceAsLargeGrowsEveryControl() {
        WriteSites({"/accept"});
        OpenWindows();
        // The controls the user sees, named, each with its size in the desktop's font.
        const auto controls = [] {
            std::map<QString, QSize> sizes;
            for (QWidget* w : FormBrevlon->findChildren<QWidget*>()) {
                if (w->isVisible() && !w->objectName().isEmpty() &&
                    !w->objectName().startsWith("qt_")) {
                    sizes[w->objectName()] = w->size();
                }
            }
            return sizes;
        };
        const std::map<QString, QSize> before = controls();
        const QSize window = FormBrevlon->size();
        CloseWindows();
        // Not the place and size kept on closing: the size the font asks for.
        std::filesystem::remove(box_->Dir() / "settings.ini");
        const QFont font = QApplication::font();
        QFont twice = font;
        twice.setPointSizeF(font.pointSizeF() * 2);
        QApplication::setFont(twice);
        const auto restore = qScopeGuard([font] { QApplication::setFont(font); });
        OpenWindows();
        QVERIFY(FormBrevlon->width() > window.width());
        QVERIFY(FormBrevlon->height() > window.height());
        const std::map<QString, QSize> after = controls();
        for (const char* name : {"Connectmethod", "txtProxyServer", "StringGrid", "txtPadurl",
                                 "SpinEditTimeout", "ButSubmit", "StatusBar", "Label1"}) {
            QVERIFY2(before.contains(name), name);
        }
        for (const auto& [name, size] : before) {
            const auto grown = after.find(name);
            QVERIFY2(grown != after.end(), qPrintable(name));
            QVERIFY2(grown->second.width() > size.width() || grown->second.height() > size.height(),
                     qPrintable(
                         QString("%1 stays %2x%3").arg(name).arg(size.width()).arg(size.height())));
        }
    }

    void theWholeFrameIsPlacedWithinTheScreen() {
        // Kept where the window reached the screen's bottom edge: with the window manager's
        // frame around it (simulated by the offscreen platform in the test run with frame
        // margins), it would end beyond the edge.
        WriteSites({"/accept"});
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        box_->Write("settings.ini",
                    "[Brevlon]\nwindowleft=" + std::to_string(screen.right() + 1 - 900) +
                        "\nwindowtop=" + std::to_string(screen.bottom() + 1 - 700) +
                        "\nwindowwidth=900\nwindowheight=700\n");
        OpenWindows();
        QVERIFY(QTest::qWaitForWindowExposed(FormBrevlon));
        QTRY_VERIFY2(screen.contains(FormBrevlon->frameGeometry()),
                     qPrintable(QString("frame %1,%2 %3x%4")
                                    .arg(FormBrevlon->frameGeometry().x())
                                    .arg(FormBrevlon->frameGeometry().y())
                                    .arg(FormBrevlon->frameGeometry().width())
                                    .arg(FormBrevlon->frameGeometry().height())));
        // Kept on closing, and the same again at the next start.
        const QRect placed = FormBrevlon->frameGeometry();
        CloseWindows();
        OpenWindows();
        QVERIFY(QTest::qWaitForWindowExposed(FormBrevlon));
        QTRY_COMPARE(FormBrevlon->frameGeometry(), placed);
    }

    void theWindowOpensWhereItWasLeft() {
        WriteSites({"/accept"});
        OpenWindows();
        FormBrevlon->resize(FormBrevlon->width() + 40, FormBrevlon->height() + 60);
        FormBrevlon->move(50, 70);
        const QRect left = FormBrevlon->geometry();
        CloseWindows();
        OpenWindows();
        QCOMPARE(FormBrevlon->geometry(), left);
        CloseWindows();
        // A place beyond this screen is brought back onto it.
        box_->Write("settings.ini",
                    "[Brevlon]\nwindowleft=5000\nwindowtop=-300\nwindowwidth=99999\n"
                    "windowheight=300\n");
        OpenWindows();
        QVERIFY(FormBrevlon->screen()->availableGeometry().contains(FormBrevlon->frameGeometry()));
        QVERIFY(FormBrevlon->height() >= FormBrevlon->minimumHeight());
    }

    void aLongPortFromTheSettingsIsKeptWhole() {
        WriteSites({"/accept"});
        box_->Write("settings.ini", "[Brevlon]\nconnectmethod=1\nport=8080123\n");
        OpenWindows();
        QCOMPARE(FormBrevlon->TxtPort->text(), QString("8080123"));
        CloseWindows();
        const IniFile ini(box_->Dir() / "settings.ini");
        QCOMPARE(ini.ReadString("Brevlon", "port", ""), std::string("8080123"));
    }

    void keyboardMovesThroughAndOutOfEveryField() {
        WriteSites({"/accept", "/accept", "/accept"});
        box_->Write("settings.ini", "[Brevlon]\nconnectmethod=1\n");
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        // The port field takes five digits as typed, and lets Tab pass.
        f.TxtPort->setFocus();
        QTest::keyClicks(f.TxtPort, "1234567");
        QCOMPARE(f.TxtPort->text(), QString("12345"));
        QTest::keyClick(f.TxtPort, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.ButTestProxy));

        // In the grid the arrows move the selected row; Tab leaves it.
        f.StringGrid->setFocus();
        QTest::keyClick(f.StringGrid, Qt::Key_Down);
        QCOMPARE(f.SelectedRow(), 2);
        QTest::keyClick(f.StringGrid, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.txtPadurl));
        QTest::keyClick(f.txtPadurl, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.StringGrid));
    }

    void aSilentPadAddressKeepsTheWindowAliveAndEscapeCancels() {
        WriteSites({"/accept"});
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        BoxAnswerer boxes;
        int ticks = 0;
        bool disabled = false;
        QString note;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // Runs only while the window handles its events during the check.
            if (++ticks == 30) {
                disabled = !f.ButSubmit->isEnabled() && !f.ButTestProxy->isEnabled();
                note = f.lblChecking->isVisible() ? f.lblChecking->text() : QString();
                QTest::keyClick(f.txtPadurl, Qt::Key_Escape);
            }
        });
        timer.start(10);
        f.txtPadurl->setText(QString::fromStdString(farm_->Url("/pad.xml?delay=60000")));
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(f.ButSubmit, Qt::LeftButton);
        QVERIFY2(clock.elapsed() < 10000, "Escape did not end the check");
        QVERIFY(ticks >= 30);
        QVERIFY(disabled);
        QCOMPARE(note, QString("Checking the PAD address... (Esc cancels)"));
        QTest::qWait(300);
        QVERIFY(boxes.Seen.empty());
        QCOMPARE(Status(1), QString());
        QVERIFY(f.ButSubmit->isEnabled());
        QVERIFY(!f.lblChecking->isVisible());
    }

    void theSelectedRowIsShownAndTheUsersChoiceStays() {
        WriteSites(std::vector<std::string>(8, "/accept?delay=60"));
        // Two runs of the same address: the second must not ask about the first's sites.
        box_->Write("settings.ini", "[Brevlon]\nthreads=1\nskipdays=0\n");
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        auto visiblySelected = [&] {
            const QModelIndexList rows = f.StringGrid->selectionModel()->selectedRows();
            return rows.size() == 1 ? rows.first().row() + 1 : -1;
        };
        // A run on its own leaves the row it last moved to visibly selected.
        StartRun();
        WaitForRunEnd();
        QCOMPARE(visiblySelected(), f.SelectedRow());

        // The user clicks site 3 during a run: the run does not take it away.
        StartRun();
        QTRY_VERIFY_WITH_TIMEOUT(Status(2) == QString(StatusSubmitting), 10000);
        const QRect cell = f.StringGrid->visualRect(f.StringGrid->model()->index(2, 1));
        QTest::mouseClick(f.StringGrid->viewport(), Qt::LeftButton, {}, cell.center());
        WaitForRunEnd();
        QCOMPARE(f.SelectedRow(), 3);
        QCOMPARE(visiblySelected(), 3);
    }

    void altKeysReachTheFieldsAndButtons() {
        WriteSites({"/accept"});
        box_->Write("settings.ini", "[Brevlon]\nconnectmethod=1\n");
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        struct Case {
            Qt::Key key;
            QWidget* focused;
        };
        const Case cases[] = {
            {Qt::Key_P, f.txtPadurl},       {Qt::Key_E, f.txtProxyServer},
            {Qt::Key_O, f.TxtPort},         {Qt::Key_N, f.SpinEditstartsite},
            {Qt::Key_H, f.SpinEditThreads}, {Qt::Key_M, f.SpinEditTimeout},
            {Qt::Key_L, f.StringGrid},
        };
        for (const Case& c : cases) {
            QTest::keyClick(QApplication::focusWidget(), c.key, Qt::AltModifier);
            QCOMPARE(QApplication::focusWidget(), c.focused);
        }
        // Alt+T clicks Test: with an empty port its answer comes at once.
        BoxAnswerer boxes;
        f.TxtPort->clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::AltModifier);
        QTRY_COMPARE(int(boxes.Seen.size()), 1);
        QCOMPARE(boxes.Seen[0].Caption, QString("Not Working"));
    }

    void enterInThePadAddressSubmits() {
        WriteSites({"/accept"});
        OpenWindows();
        FormBrevlon->txtPadurl->setFocus();
        FormBrevlon->txtPadurl->setText(QString::fromStdString(farm_->Url("/pad.xml")));
        QTest::keyClick(FormBrevlon->txtPadurl, Qt::Key_Return);
        WaitForRunEnd();
        QCOMPARE(Status(1), QString(StatusSucceeded));
    }

    void numberFieldsKeepTypingWithinTheirRangeWhenLeft() {
        WriteSites({"/accept"});
        OpenWindows();
        struct Case {
            QSpinBox* spin;
            const char* typed;
            int value;
        };
        const Case cases[] = {
            {FormBrevlon->SpinEditThreads, "15", 10}, {FormBrevlon->SpinEditThreads, "0", 1},
            {FormBrevlon->SpinEditThreads, "", 1},    {FormBrevlon->SpinEditTimeout, "4000", 3600},
            {FormBrevlon->SpinEditTimeout, "5", 10},  {FormBrevlon->SpinEditTimeout, "120", 120},
            {FormBrevlon->SpinEditTimeout, "", 10},
        };
        for (const Case& c : cases) {
            c.spin->setFocus();
            c.spin->selectAll();
            QTest::keyClick(c.spin, Qt::Key_Backspace);
            QTest::keyClicks(c.spin, c.typed);
            QTest::keyClick(c.spin, Qt::Key_Tab); // leaves the field
            QVERIFY(!c.spin->hasFocus());
            QCOMPARE(c.spin->value(), c.value);
        }
    }

    void numberFieldsRefuseOtherKeys() {
        WriteSites({"/accept"});
        OpenWindows();
        QSpinBox* threads = FormBrevlon->SpinEditThreads;
        threads->setFocus();
        threads->selectAll();
        QTest::keyClicks(threads, "x7q");
        QCOMPARE(threads->text(), QString("7"));
        // Enter is refused like any other key that is not part of a number.
        QSignalSpy finished(threads, &QSpinBox::editingFinished);
        QTest::keyClick(threads, Qt::Key_Return);
        QCOMPARE(finished.count(), 0);
        QTest::keyClick(threads, Qt::Key_Up);
        QCOMPARE(threads->value(), 8);
        QSpinBox* timeout = FormBrevlon->SpinEditTimeout;
        QTest::keyClick(timeout, Qt::Key_Up); // steps of 5
        QCOMPARE(timeout->value(), 35);
    }

    void sampleAddressClearsOnClick() {
        WriteSites({"/accept"});
        OpenWindows();
        QLineEdit* pad = FormBrevlon->txtPadurl;
        QTest::mouseClick(pad, Qt::LeftButton);
        QCOMPARE(pad->text(), QString());
        QTest::keyClicks(pad, "http://me.example/p.xml");
        QTest::mouseClick(pad, Qt::LeftButton);
        QCOMPARE(pad->text(), QString("http://me.example/p.xml"));
    }

    void settingsAreReadAndWrittenBack() {
        WriteSites({"/accept"});
        box_->Write("settings.ini", "[Brevlon]\nconnectmethod=2\nthreads=7\ntimeout=45\n"
                                    "proxy=proxy.example\nport=3128\n");
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        QCOMPARE(f.ConnectMethodIndex(), 0);
        QCOMPARE(f.SpinEditThreads->value(), 7);
        QCOMPARE(f.SpinEditTimeout->value(), 45);
        QCOMPARE(f.txtProxyServer->text(), QString("proxy.example"));
        QCOMPARE(f.TxtPort->text(), QString("3128"));
        QVERIFY(!f.txtProxyServer->isEnabled());
        CloseWindows();
        {
            const IniFile ini(box_->Dir() / "settings.ini");
            QCOMPARE(ini.ReadString("Brevlon", "connectmethod", ""), std::string("0"));
        }

        box_->Write("settings.ini", "[Brevlon]\nthreads=7\ntimeout=45\n");
        OpenWindows();
        FormBrevlon->SetConnectMethodIndex(1);
        FormBrevlon->txtProxyServer->setText("10.0.0.1");
        FormBrevlon->TxtPort->setText("8080");
        FormBrevlon->SpinEditThreads->setValue(2);
        CloseWindows();
        const IniFile ini(box_->Dir() / "settings.ini");
        QCOMPARE(ini.ReadString("Brevlon", "connectmethod", ""), std::string("1"));
        QCOMPARE(ini.ReadString("Brevlon", "proxy", ""), std::string("10.0.0.1"));
        QCOMPARE(ini.ReadString("Brevlon", "port", ""), std::string("8080"));
        QCOMPARE(ini.ReadString("Brevlon", "threads", ""), std::string("7"));
        QCOMPARE(ini.ReadString("Brevlon", "timeout", ""), std::string("45"));
        QCOMPARE(ini.ReadString("Brevlon", "padurl", "none"), std::string("none")); // no run yet

        // The address of the last run started is kept, and is the next start's address.
        OpenWindows();
        FormBrevlon->SetConnectMethodIndex(0);
        StartRun();
        WaitForRunEnd();
        CloseWindows();
        QCOMPARE(IniFile(box_->Dir() / "settings.ini").ReadString("Brevlon", "padurl", ""),
                 farm_->Url("/pad.xml"));
        OpenWindows();
        QCOMPARE(FormBrevlon->txtPadurl->text(), QString::fromStdString(farm_->Url("/pad.xml")));
        CloseWindows();
    }

    void emptySiteListWarnsAndEndsTheProgram() {
        BoxAnswerer boxes;
        CreateForms(box_->Dir(), NoBrowsers()); // no sites.ini
        QCOMPARE(int(boxes.Seen.size()), 1);
        const QString sites = QString::fromStdString((box_->Dir() / "sites.ini").string());
        // The box's own words; what the loader found is said beside them.
        QCOMPARE(boxes.Seen[0].Text,
                 QString("There are no sites loaded, sites.ini is most probably not found! "
                         "Brevlon will close down!"));
        QCOMPARE(boxes.Seen[0].Informative,
                 QString("No sites loaded from %1: sites.ini is missing, unreadable or empty")
                     .arg(sites));
        QCOMPARE(boxes.Seen[0].Caption, QString("Warning"));
        QCOMPARE(boxes.Seen[0].Icon, QMessageBox::Warning);
        QVERIFY(!FormBrevlon->ButSubmit->isEnabled());
        QVERIFY(!FormBrevlon->butvisitsite->isEnabled());
        // The main loop ends as soon as it starts.
        FormBrevlon->show();
        QVERIFY(MainLoopEndsAtOnce());
        CloseWindows();
        QVERIFY(std::filesystem::exists(box_->Dir() / "settings.ini"));

        // Beside the program, a list that says it has no sites ends the program as a missing one
        // does; the data folder's list, which an installed first start makes empty, is one to
        // add sites to: no message, no end, and the status bar says how. A count that is no
        // number ends it in either.
        struct Case {
            const char* count;
            DataPaths::Layout layout;
            QString reason; // empty: no box, the program goes on
        };
        const Case cases[] = {
            {"0", DataPaths::Layout::Portable, "sites.ini lists no sites (sites=0)"},
            {"0", DataPaths::Layout::Installed, ""},
            {"three", DataPaths::Layout::Portable,
             "sites.ini has no valid sites count (sites=three)"},
            {"three", DataPaths::Layout::Installed,
             "sites.ini has no valid sites count (sites=three)"},
        };
        for (const Case& c : cases) {
            const bool portable = c.layout == DataPaths::Layout::Portable;
            qInfo() << "sites=" << c.count << (portable ? "beside the program" : "installed");
            boxes.Seen.clear();
            box_->Write("sites.ini", std::string("[Brevlon]\nsites=") + c.count + "\n");
            DataPaths paths = DataPaths::Portable(box_->Dir());
            paths.Kind = c.layout;
            CreateForms(paths, NoBrowsers());
            QVERIFY(!FormBrevlon->ButSubmit->isEnabled());
            if (c.reason.isEmpty()) {
                QCOMPARE(int(boxes.Seen.size()), 0);
                QVERIFY(FormBrevlon->StatusBar->currentMessage().contains("Add site..."));
            } else {
                QCOMPARE(int(boxes.Seen.size()), 1);
                QCOMPARE(boxes.Seen[0].Text,
                         QString("There are no sites loaded, sites.ini is most probably not "
                                 "found! Brevlon will close down!"));
                QCOMPARE(boxes.Seen[0].Informative,
                         QString("No sites loaded from %1: %2").arg(sites, c.reason));
                FormBrevlon->show();
                QVERIFY(MainLoopEndsAtOnce());
            }
            CloseWindows();
        }
    }

    void runOfTwelveSitesThreeAtATime() {
        std::vector<std::string> paths;
        for (int i = 1; i <= 12; ++i) {
            paths.push_back(i % 4 == 0 ? "/reject?delay=80" : "/accept?delay=80");
        }
        paths[7] = "/reset"; // site 8 fails with a socket error
        WriteSites(paths);
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        StartRun();
        QCOMPARE(Status(1), QString("Submitting"));
        QCOMPARE(Status(3), QString("Submitting"));
        QCOMPARE(Status(4), QString("Pending"));
        QVERIFY(f.butstopsubmit->isVisible());
        QVERIFY(!f.txtPadurl->isEnabled());
        QVERIFY(!f.SpinEditThreads->isEnabled());
        QVERIFY(!f.butviewresult->isEnabled());
        QVERIFY(!f.butvisitsite->isEnabled());
        WaitForRunEnd();

        QVERIFY(farm_->MaxConcurrent() <= 3);
        QCOMPARE(f.lblsuccessubmissions->text(), QString("Submits Succesfull: 9/12"));
        QCOMPARE(f.lblFailedsubmissions->text(), QString("Submits Failed: 3/12"));
        for (int row = 1; row <= 12; ++row) {
            QCOMPARE(Status(row), QString(row % 4 == 0 ? "Submit Failed" : "Submit Succesfull"));
        }
        // Why, in the Details column right after the status; and the run's record.
        auto* header = f.StringGrid->horizontalHeader();
        QCOMPARE(header->visualIndex(SiteTableModel::DetailsColumn),
                 header->visualIndex(ColSubmission) + 1);
        const auto detail = [&f](int row) {
            return f.StringGrid->model()
                ->index(row - 1, SiteTableModel::DetailsColumn)
                .data()
                .toString();
        };
        QCOMPARE(detail(4), QString("Not accepted: Your submission was not accepted"));
        QCOMPARE(detail(8), QString("Socket Error # 10054 Connection reset by peer."));
        QVERIFY2(detail(1).startsWith("HTTP 200, "), qPrintable(detail(1)));
        QVERIFY(std::filesystem::exists(box_->Dir() / "runs"));
        QVERIFY(!f.butstopsubmit->isVisible());
        QVERIFY(f.txtPadurl->isEnabled());
        QVERIFY(f.butviewresult->isEnabled());
        // After a run the proxy fields come back even with a direct connection.
        QVERIFY(f.TxtPort->isEnabled());
        QVERIFY(std::filesystem::exists(box_->Dir() / "results" / "12.html"));
    }

    void submitFailedAgainAndSelectedFromTheMenuAndKeys() {
        WriteSites({"/accept", "/reject", "/accept", "/error/500"});
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        // The list's menu holds the actions.
        QStringList texts;
        for (QAction* action : f.StringGrid->actions()) {
            texts << action->text();
        }
        QCOMPARE(texts, QStringList({"Submit failed sites again", "Submit selected sites",
                                     "Export report...", "Complete in browser...",
                                     "Mark as accepted", "Add site...", "Add sites...",
                                     "Edit site...", "Remove site", "Check sites", "Check listings",
                                     "Learn again...", "Export sites...", "Import sites..."}));
        StartRun();
        WaitForRunEnd();
        QCOMPARE(Posted().size(), 4u);
        // Ctrl+R: the failed rows only; the others keep what they had.
        QTest::keyClick(&f, Qt::Key_R, Qt::ControlModifier);
        WaitForRunEnd();
        QCOMPARE(Posted(),
                 (std::vector<std::string>{"POST /site/2/reject", "POST /site/4/error/500"}));
        QCOMPARE(Status(1), QString(StatusSucceeded));
        QCOMPARE(f.lblFailedsubmissions->text(), QString("Submits Failed: 2/2"));
        // The menu, opened with the mouse: "Submit selected sites" over rows 2 and 4.
        ClickRows({2, 4});
        ChooseFromMenu(4, "Submit selected sites");
        WaitForRunEnd();
        QCOMPARE(Posted(),
                 (std::vector<std::string>{"POST /site/2/reject", "POST /site/4/error/500"}));
        // View and Visit still act on the one current row.
        QCOMPARE(f.SelectedRow(), 4);
    }

    // The rows show the last run's outcomes after a restart, and Ctrl+R submits the failed ones
    // again; a row marked accepted from the list's menu (the site's mail says it took the
    // program) is skipped by the next run's question as the sites that accepted are.
    void statusesLastARestartAndARowMarkedAcceptedIsSkipped() {
        WriteSites({"/accept", "/reject", "/reject"});
        OpenWindows();
        StartRun();
        WaitForRunEnd();
        QCOMPARE(Posted().size(), 3u);
        const auto detail = [](int row) {
            return FormBrevlon->StringGrid->model()
                ->index(row - 1, SiteTableModel::DetailsColumn)
                .data()
                .toString();
        };
        const QString refused = detail(2);
        QVERIFY(!refused.isEmpty());
        CloseWindows();

        OpenWindows(); // the next start
        TFormBrevlon& f = *FormBrevlon;
        QCOMPARE(Status(1), QString(StatusSucceeded));
        QCOMPARE(Status(2), QString(StatusFailed));
        QCOMPARE(detail(2), refused);
        // Row 3 marked accepted from the menu.
        ClickRows({3});
        ChooseFromMenu(3, "Mark as accepted");
        QTRY_COMPARE(Status(3), QString(StatusSucceeded));
        QCOMPARE(detail(3), QString(DetailMarkedAccepted));
        QCOMPARE(Posted().size(), 0u);
        // Ctrl+R: the row that failed, alone.
        QTest::keyClick(&f, Qt::Key_R, Qt::ControlModifier);
        WaitForRunEnd();
        QCOMPARE(Posted(), (std::vector<std::string>{"POST /site/2/reject"}));
        // A whole run: the question counts the marked row, and Skip leaves it alone.
        QString asked;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = box->text();
                for (QAbstractButton* button : box->buttons()) {
                    if (button->text().remove('&') == "Skip") {
                        button->click();
                    }
                }
            }
        });
        watch.start(10);
        StartRun();
        WaitForRunEnd();
        watch.stop();
        QVERIFY2(asked.startsWith("2 of 3 sites accepted this PAD address"), qPrintable(asked));
        QCOMPARE(Posted(), (std::vector<std::string>{"POST /site/2/reject"}));
    }

    void sitesThatAcceptedLatelyAreAskedAbout() {
        const struct {
            const char* answer;
            std::vector<std::string> posted;
            QString row1;
        } cases[] = {
            {"Skip", {"POST /site/2/reject"}, StatusNotSubmitted},
            {"Submit to all", {"POST /site/1/accept", "POST /site/2/reject"}, StatusSucceeded},
            {"Cancel", {}, StatusSucceeded},
        };
        for (const auto& c : cases) {
            init();
            WriteSites({"/accept", "/reject"});
            OpenWindows();
            TFormBrevlon& f = *FormBrevlon;
            StartRun();
            WaitForRunEnd();
            Posted();
            QString asked;
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (box == nullptr) {
                    return;
                }
                asked = box->text();
                for (QAbstractButton* button : box->buttons()) {
                    if (button->text().remove('&') == c.answer) {
                        button->click();
                    }
                }
            });
            watch.start(10);
            StartRun();
            WaitForRunEnd();
            watch.stop();
            QCOMPARE(asked, QString("1 of 2 sites accepted this PAD address in the last 7 days, "
                                    "version 1.0. Skip them?"));
            QCOMPARE(Posted(), c.posted);
            QCOMPARE(Status(1), c.row1);
            if (c.row1 == StatusNotSubmitted) {
                const QString detail = f.StringGrid->model()
                                           ->index(0, SiteTableModel::DetailsColumn)
                                           .data()
                                           .toString();
                QVERIFY2(detail.startsWith("Accepted on "), qPrintable(detail));
            }
            cleanup();
        }
        init();
    }

    // Add site reads a page behind a login with the cookies a run sends; without them it says
    // the page asks for a login and what to do.
    void addSiteReadsAPageBehindALoginWithTheRunsCookies() {
        WriteSites({"/accept"});
        OpenWindows();
        const QString page = QString::fromStdString(farm_->Url("/form/login"));
        QString first;
        test::AddSiteDriver driver(
            page, [&](AddSiteDialog& dialog, Ui::AddSiteDialog& ui, int& step) {
                if (step == 1 && ui.lblState->text().startsWith("The form page cannot")) {
                    step = 2;
                    first = ui.lblState->text();
                    box_->Write("cookies.txt", "127.0.0.1\tFALSE\t/\tFALSE\t0\tlogin\tok\n");
                    QTest::mouseClick(ui.butRead, Qt::LeftButton);
                } else if (step == 2 && ui.tblFields->rowCount() > 0) {
                    step = 3;
                    dialog.reject();
                }
            });
        QTest::keyClick(FormBrevlon->StringGrid, Qt::Key_A,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(driver.Step(), 3);
        QVERIFY2(first.contains("The page asks for a login") && first.contains("cookies.txt"),
                 qPrintable(first));
    }

    // The next start shows the PAD address of the last run, and the answers it kept can be
    // viewed before any run; the list's columns show each site's whole reason.
    void theLastRunsAddressAndAnswersAreThereAtTheNextStart() {
        WriteSites({"/accept", "/reject"});
        OpenWindows();
        QVERIFY(!FormBrevlon->butviewresult->isEnabled());
        StartRun();
        WaitForRunEnd();
        const QString pad = FormBrevlon->txtPadurl->text();
        CloseWindows();
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        QCOMPARE(f.txtPadurl->text(), pad);
        QVERIFY(f.butviewresult->isEnabled());
        QVERIFY(f.butvisitsite->isEnabled());
        auto* header = f.StringGrid->horizontalHeader();
        QCOMPARE(header->sectionResizeMode(SiteTableModel::DetailsColumn), QHeaderView::Stretch);
        QVERIFY(header->sectionSize(SiteTableModel::DetailsColumn) > header->sectionSize(ColSite));
    }

    void theProgressShowsInTheStatusBarAndTitle() {
        WriteSites({"/accept", "/accept?delay=3000", "/accept", "/accept"});
        box_->Write("settings.ini", "[Brevlon]\nthreads=1\n");
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        StartRun();
        // Site 1 done, site 2 slow: a known point of the run.
        QTRY_COMPARE_WITH_TIMEOUT(Status(2), QString(StatusSubmitting), 10000);
        QTRY_VERIFY(
            f.StatusBar->currentMessage().startsWith("1 / 4 done, 1 succeeded, 0 failed, 0:0"));
        QVERIFY2(f.StatusBar->currentMessage().contains(" left"),
                 qPrintable(f.StatusBar->currentMessage()));
        // The progress is the status bar's: the caption is the program's throughout.
        QCOMPARE(f.windowTitle(), QString("Brevlon 1.1"));
        WaitForRunEnd();
        QVERIFY(f.StatusBar->currentMessage().startsWith("4 / 4 done, 4 succeeded, 0 failed"));
        QCOMPARE(f.windowTitle(), QString("Brevlon 1.1"));
    }

    void exportWritesTheRowsAndOffersToOpenThem() {
        WriteSites({"/accept", "/reject"});
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        StartRun();
        WaitForRunEnd();
        // "No" to opening the first two; "Yes" to the third, which no program here can open
        // (the offscreen platform has no launcher): a box says so and names the file.
        const struct {
            const char* name;
            bool open;
        } exports[] = {{"report.csv", false}, {"report.html", false}, {"opened.csv", true}};
        for (const auto& [name, open] : exports) {
            const auto path = box_->Dir() / name;
            // The name typed into the file dialog, then Enter; then the answers to the boxes.
            QStringList asked;
            QTimer fill;
            QObject::connect(&fill, &QTimer::timeout, [&, open = open] {
                QWidget* modal = QApplication::activeModalWidget();
                if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
                    if (edit != nullptr && edit->isVisible()) {
                        edit->setText(QString::fromStdString(path.string()));
                        QTest::keyClick(edit, Qt::Key_Return);
                    }
                } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                    asked << box->text();
                    if (box->button(QMessageBox::No) != nullptr) {
                        box->button(open ? QMessageBox::Yes : QMessageBox::No)->click();
                    } else {
                        box->button(QMessageBox::Ok)->click();
                    }
                }
            });
            fill.start(10);
            f.activateWindow(); // back from the last export's dialogs
            QVERIFY(QTest::qWaitForWindowActive(&f));
            QTest::keyClick(&f, Qt::Key_E, Qt::ControlModifier);
            QTRY_COMPARE(asked.size(), open ? 2 : 1);
            QVERIFY2(asked[0].endsWith(". Open it?"), qPrintable(asked[0]));
            if (open) {
                QCOMPARE(asked[1], QString("The report was written to %1, but no program could "
                                           "be found to open it.")
                                       .arg(QString::fromStdString(path.string())));
            }
            const std::string text = box_->Read(name);
            if (path.extension() == ".csv") {
                const auto rows = ParseCsv(text);
                QCOMPARE(rows.size(), 3u);
                QCOMPARE(QString::fromStdString(rows[2][2]), QString(StatusFailed));
                QCOMPARE(QString::fromStdString(rows[2][4]),
                         QString("Not accepted: Your submission was not accepted"));
                QVERIFY(std::filesystem::exists(rows[1][3]));
            } else {
                QVERIFY(text.find("2 sites: 1 succeeded, 1 failed") != std::string::npos);
            }
        }
    }

    void startSiteFiveAndScrollingToSiteForty() {
        WriteSites(std::vector<std::string>(60, "/accept?delay=50"));
        // Two runs of the same address: the second must not ask about the first's sites.
        box_->Write("settings.ini", "[Brevlon]\nskipdays=0\n");
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        f.SpinEditstartsite->setValue(40);
        f.SpinEditThreads->setValue(1);
        StartRun();
        // One page and fourteen lines: site 40 is the tenth row in view.
        QCOMPARE(f.StringGrid->verticalScrollBar()->value(), 30);
        QCOMPARE(Status(39), QString("Not Submitted"));
        QCOMPARE(Status(40), QString("Submitting"));
        WaitForRunEnd();
        QCOMPARE(f.lblsuccessubmissions->text(), QString("Submits Succesfull: 21/60"));

        f.SpinEditstartsite->setValue(5);
        StartRun();
        QCOMPARE(Status(4), QString("Not Submitted"));
        QCOMPARE(Status(6), QString("Pending"));
        WaitForRunEnd();
        QCOMPARE(f.lblsuccessubmissions->text(), QString("Submits Succesfull: 56/60"));
    }

    void stopWaitsForTheRunningWorkers() {
        std::vector<std::string> paths(12, "/accept?delay=600");
        paths[0] = "/accept?delay=20";
        WriteSites(paths);
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        StartRun();
        QTRY_COMPARE_WITH_TIMEOUT(Status(4), QString("Submitting"), 10000);
        TextRecorder counts(WaitWindowCount);               // the stop makes the wait window
        QTest::mouseClick(f.butstopsubmit, Qt::LeftButton); // returns when the wait is over
        QVERIFY(!FormWaitThreads->isVisible());
        QVERIFY(!f.Run().Running());
        QCOMPARE(counts.Seen.first(), QString("3 Remaining!"));
        QVERIFY(counts.Seen.contains("1 Remaining!"));
        for (int row = 1; row <= 12; ++row) {
            QCOMPARE(Status(row), QString(row <= 4 ? "Submit Succesfull" : "Not Submitted"));
        }
        QCOMPARE(f.lblsuccessubmissions->text(), QString("Submits Succesfull: 4/12"));
        // Centred on the main window.
        QCOMPARE(FormWaitThreads->frameGeometry().center().x() / 4,
                 f.frameGeometry().center().x() / 4);

        // Submitting the failed sites again takes up where the run stopped.
        farm_->ClearRequests();
        f.activateWindow(); // back from the wait window
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QTest::keyClick(&f, Qt::Key_R, Qt::ControlModifier);
        WaitForRunEnd();
        std::vector<std::string> expected;
        for (int row = 5; row <= 12; ++row) {
            expected.push_back("POST /site/" + std::to_string(row) + "/accept?delay=600");
        }
        std::sort(expected.begin(), expected.end());
        QCOMPARE(Posted(), expected);
        QCOMPARE(f.lblsuccessubmissions->text(), QString("Submits Succesfull: 8/8"));
        for (int row = 1; row <= 12; ++row) {
            QCOMPARE(Status(row), QString("Submit Succesfull"));
        }
    }

    void closingDuringARunWaitsForTheWorkers() {
        WriteSites(std::vector<std::string>(6, "/accept?delay=300"));
        // A real sound file: with no sound device it must still not disturb the run's end.
        std::string wav("RIFF\x2c\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0"
                        "\x02\0\x10\0data\x08\0\0\0\0\0\0\0\0\0\0\0",
                        52);
        box_->Write("end.wav", wav);
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        StartRun();
        QCOMPARE(f.Run().ActiveThreads, 3);
        TextRecorder counts(WaitWindowCount); // the stop makes the wait window
        f.close();                            // returns when the running workers have reported
        QVERIFY(!f.isVisible());
        QCOMPARE(f.Run().ActiveThreads, 0);
        QCOMPARE(counts.Seen.first(), QString("3 Remaining!"));
        QCOMPARE(Status(3), QString("Submit Succesfull"));
        QCOMPARE(Status(4), QString("Not Submitted"));
        CloseWindows();
        QVERIFY(std::filesystem::exists(box_->Dir() / "settings.ini"));
    }

    void destroyingTheWindowWaitsForWorkersStillOut() {
        WriteSites(std::vector<std::string>(5, "/accept?delay=200"));
        OpenWindows();
        StartRun();
        QCOMPARE(FormBrevlon->Run().ActiveThreads, 3);
        CloseWindows(); // no close request first: the workers report into the dying window
        QCOMPARE(int(farm_->Requests().size()), 4); // the PAD check and three submissions
        QVERIFY(std::filesystem::exists(box_->Dir() / "results" / "3.html"));
        QVERIFY(std::filesystem::exists(box_->Dir() / "settings.ini"));
    }

    // Submit with the simulator's PAD file at `path`; `answer` handles the PAD check's dialog
    // when it comes up. Returns whether it came.
    bool SubmitWithPadCheck(const std::string& path,
                            const std::function<void(PadFindingsDialog&)>& answer) {
        bool shown = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (auto* dialog =
                    qobject_cast<PadFindingsDialog*>(QApplication::activeModalWidget())) {
                timer.stop();
                shown = true;
                answer(*dialog);
            }
        });
        timer.start(10);
        FormBrevlon->txtPadurl->setText(QString::fromStdString(farm_->Url(path)));
        QTest::mouseClick(FormBrevlon->ButSubmit, Qt::LeftButton);
        return shown;
    }

    void thePadCheckShowsFindingsBeforeARun() {
        WriteSites({"/accept", "/accept"});
        OpenWindows();
        // Errors: Cancel is the default and Escape takes it; nothing is posted.
        QString listed;
        QVERIFY(SubmitWithPadCheck("/bad-pad.xml", [&](PadFindingsDialog& dialog) {
            listed = dialog.Findings->toPlainText();
            QVERIFY(dialog.Cancel->isDefault());
            QVERIFY(dialog.isSizeGripEnabled());
            QTest::keyClick(&dialog, Qt::Key_Escape);
        }));
        QVERIFY2(listed.contains("error: Program_Info/Program_Name still holds a placeholder"),
                 qPrintable(listed));
        QVERIFY(listed.contains("error: Company_Info/Company_Name missing"));
        QVERIFY(!FormBrevlon->Run().Running());
        QCOMPARE(Status(1), QString());
        QCOMPARE(int(farm_->Requests().size()), 1); // the address check's GET alone

        // Submit anyway runs.
        QVERIFY(SubmitWithPadCheck("/bad-pad.xml", [](PadFindingsDialog& dialog) {
            QTest::mouseClick(dialog.SubmitAnyway, Qt::LeftButton);
        }));
        WaitForRunEnd();
        QCOMPARE(Status(1), QString(StatusSucceeded));

        // A clean file: no dialog, the run starts.
        QVERIFY(
            !SubmitWithPadCheck("/pad.xml", [](PadFindingsDialog& dialog) { dialog.reject(); }));
        WaitForRunEnd();
        QCOMPARE(Status(2), QString(StatusSucceeded));
    }

    void aResultsFolderThatCannotBeWrittenStopsSubmit() {
        WriteSites({"/accept"});
        box_->Write("results", "a file where the folder should be");
        OpenWindows();
        BoxAnswerer boxes;
        FormBrevlon->txtPadurl->setText(QString::fromStdString(farm_->Url("/pad.xml")));
        QTest::mouseClick(FormBrevlon->ButSubmit, Qt::LeftButton);
        QCOMPARE(int(boxes.Seen.size()), 1);
        QVERIFY2(boxes.Seen[0].Text.startsWith(
                     "The results folder \"" +
                     QString::fromStdString((box_->Dir() / "results").string()) +
                     "\" cannot be written: "),
                 qPrintable(boxes.Seen[0].Text));
        QCOMPARE(boxes.Seen[0].Caption, QString("Brevlon 1.0"));
        QCOMPARE(Status(1), QString());
        QVERIFY(farm_->Requests().empty()); // not even the address check went out
    }

    void aSiteCountBeyondTheSitesDefinedIsCutWithAWarning() {
        box_->Write("sites.ini", "[brevlon]\nsites=1000000\n" +
                                     test::SimulatorSites(*farm_, {"/accept", "/accept"})
                                         .substr(std::string("[brevlon]\nsites=2\n").size()));
        BoxAnswerer boxes;
        OpenWindows();
        QCOMPARE(int(boxes.Seen.size()), 1);
        QCOMPARE(boxes.Seen[0].Text,
                 QString("sites.ini claims 1000000 sites but defines 2; 2 are loaded"));
        QCOMPARE(boxes.Seen[0].Caption, QString("Warning"));
        QCOMPARE(FormBrevlon->lblNumSites->text(), QString("Sites loaded: 2"));
    }

    void httpsSitesTrustTheSettingsCaFile() {
        std::string ini = test::SimulatorSites(*farm_, {"/accept", "/redirect/302"});
        const std::string plain = farm_->Url("");
        for (std::size_t at = ini.find(plain); at != std::string::npos; at = ini.find(plain, at)) {
            ini.replace(at, plain.size(), farm_->TlsUrl(""));
        }
        box_->Write("sites.ini", ini);
        // A path relative to the program's folder, not there yet.
        box_->Write("settings.ini", "[Brevlon]\ncafile=farm-ca.pem\n");
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        BoxAnswerer boxes;
        f.txtPadurl->setText(QString::fromStdString(farm_->TlsUrl("/pad.xml")));
        QTest::mouseClick(f.ButSubmit, Qt::LeftButton);
        QCOMPARE(int(boxes.Seen.size()), 1);
        QCOMPARE(boxes.Seen[0].Text,
                 "The certificates file \"" +
                     QString::fromStdString((box_->Dir() / "farm-ca.pem").string()) +
                     "\" cannot be read: No such file or directory.");
        QCOMPARE(boxes.Seen[0].Caption, QString("Brevlon 1.0"));
        QCOMPARE(Status(1), QString()); // nothing was sent
        QVERIFY(farm_->Requests().empty());

        // With the file in place the next Submit trusts it: the https PAD address passes its
        // check and both sites accept.
        box_->Write("farm-ca.pem", farm_->CaCertificate());
        QTest::mouseClick(f.ButSubmit, Qt::LeftButton);
        WaitForRunEnd();
        QCOMPARE(int(boxes.Seen.size()), 1);
        QCOMPARE(Status(1), QString(StatusSucceeded));
        QCOMPARE(Status(2), QString(StatusSucceeded));
    }

    void checksBeforeARunAndTheProxyTest() {
        WriteSites({"/accept"});
        box_->Write("settings.ini",
                    "[Brevlon]\nconnectmethod=1\nproxytesturl=" + farm_->Url("/accept") + "\n");
        OpenWindows();
        TFormBrevlon& f = *FormBrevlon;
        BoxAnswerer boxes;

        f.txtProxyServer->setText("127.0.0.1");
        f.TxtPort->setText(QString::number(farm_->Port())); // the simulator passes as a proxy
        QTest::mouseClick(f.ButTestProxy, Qt::LeftButton);
        f.TxtPort->setText("");
        QTest::mouseClick(f.ButTestProxy, Qt::LeftButton);
        f.TxtPort->setText("abc");
        QTest::mouseClick(f.ButTestProxy, Qt::LeftButton);
        QTest::mouseClick(f.ButSubmit, Qt::LeftButton);
        f.TxtPort->setText("");
        QTest::mouseClick(f.ButSubmit, Qt::LeftButton);
        f.SetConnectMethodIndex(0);
        QTest::mouseClick(f.ButSubmit, Qt::LeftButton); // still the sample address
        f.txtPadurl->setText(QString::fromStdString(farm_->Url("/error/404")));
        QTest::mouseClick(f.ButSubmit, Qt::LeftButton);

        const std::vector<std::array<QString, 3>> expected = {
            {"Proxy sever seems to be working!", "Working"},
            {"Proxy server doesn't seem to working or is incorect!", "Not Working"},
            {"'abc' is not a valid integer value.", "Brevlon 1.0"},
            {"'abc' is not a valid integer value.", "Brevlon 1.0"},
            {"Proxy server doesn't seem to working, is incorect or you are not connected to the "
             "internet!",
             "Proxy error"},
            {"Please enter a valid padurl, '" + QString(SamplePadUrl) + "' is only a sample",
             "Invalid Padurl"},
            {"The Padurl doesn't seem to exist or you are not connected to the internet!",
             "Invalid Padurl", "It answered 404 Not Found."},
        };
        QCOMPARE(int(boxes.Seen.size()), int(expected.size()));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            QCOMPARE(boxes.Seen[i].Text, expected[i][0]);
            QCOMPARE(boxes.Seen[i].Caption, expected[i][1]);
            // What the program found goes beside the box's words, never into them.
            QCOMPARE(boxes.Seen[i].Informative, expected[i][2]);
        }
        QCOMPARE(boxes.Seen[0].Icon, QMessageBox::Information);
        QCOMPARE(boxes.Seen[1].Icon, QMessageBox::Warning);
        QCOMPARE(boxes.Seen[2].Icon, QMessageBox::Critical);
        QVERIFY(!f.Run().Running());
        QCOMPARE(Status(1), QString());
    }
};

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
