// The dialog's fetch runs on a thread of its own and reports back through the event loop; a
// dialog closed meanwhile just never hears of it.
#include "AddSiteDialog.h"

#include "PageReading.h"
#include "forms/FormData.h"
#include "forms/SiteLearning.h"
#include "sites/FormFinder.h"
#include "ui_AddSiteDialog.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

#include <thread>

namespace brevlon {

namespace {

// What a read gives back to the dialog; Site is empty when no form fits, and Error then says why.
struct ReadOutcome {
    std::optional<LearnedSite> Site;
    std::string Error;
    std::string Path;          // the links followed from the page given to the form, when any
    bool AsksForLogin = false; // no form fits and the page is a login, or says it needs one
};

// Reads the page as a run reads it, with the cookies a run sends, and when no form on it fits,
// the pages of the site its links lead to.
ReadOutcome ReadFormPage(const std::string& address, const std::filesystem::path& cookies) {
    ReadOutcome outcome;
    // Any exception becomes Error, so nothing thrown leaves the reading thread, where it would end
    // the program.
    try {
        FoundForm found = FindSubmissionForm(*PageReader(cookies), address);
        outcome.AsksForLogin = found.AsksForLogin;
        if (!found.Site) {
            outcome.Error = found.Why;
            return outcome;
        }
        // A path of one page is the address itself, so only longer ones are reported.
        if (found.Path.size() > 1) {
            outcome.Path = PathText(found.Path);
        }
        outcome.Site = std::move(found.Site);
    } catch (const std::exception& e) {
        outcome.Error = e.what();
    }
    return outcome;
}

} // namespace

AddSiteDialog::AddSiteDialog(QWidget* parent)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::AddSiteDialog>()) {
    ui_->setupUi(this);
    ui_->tblFields->horizontalHeader()->setStretchLastSection(true);
    // Read starts as the default button; UpdateAdd and a login answer move the default later.
    ui_->butRead->setDefault(true);
    connect(ui_->butRead, &QPushButton::clicked, this, [this] { Read(); });
    // Enter in the address reads the page, once, whichever button is the default then.
    ui_->txtFormPage->installEventFilter(this);
    // Editing the success text refreshes the Try it and Add buttons.
    connect(ui_->txtSuccess, &QLineEdit::textChanged, this, [this] { UpdateAdd(); });
    connect(ui_->butAdd, &QPushButton::clicked, this, [this] { Accept(); });
    connect(ui_->butTry, &QPushButton::clicked, this, [this] {
        // Try it needs a page read and a tryIt function; without either the press does nothing.
        if (!learned_ || !tryIt_) {
            return;
        }
        // The entry tried carries the table's current edits; an empty selection leaves the success
        // text as it is.
        const QString selected = tryIt_(Edited()).trimmed();
        if (!selected.isEmpty()) {
            ui_->txtSuccess->setText(selected);
        }
    });
    connect(ui_->butLogin, &QPushButton::clicked, this, [this] {
        // The closed callback can run after the dialog is gone, so it reaches the dialog only
        // through a QPointer and reads the page again only while the dialog exists.
        QPointer<AddSiteDialog> self(this);
        // Having no logIn_ function is treated as having no browser window: the person is told to
        // use the cookies file instead.
        if (!logIn_ || !logIn_(this, QUrl(loginPage_), [self] {
                if (self != nullptr) {
                    self->Read();
                }
            })) {
            ui_->lblState->setText("No browser window can be opened here: put the login's "
                                   "cookies in " +
                                   QString::fromStdString(cookies_.string()) +
                                   ", then press Read again.");
            return;
        }
        ui_->lblState->setText("Log in to the site in the browser window, then close it: the "
                               "page is read again.");
    });
    connect(ui_->butCancel, &QPushButton::clicked, this, &QDialog::reject);
}

AddSiteDialog::~AddSiteDialog() = default;

bool AddSiteDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->txtFormPage && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter is consumed here so it does not also press the default button, which may by then
        // be Add or Log in...; each Enter reads once.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Read();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AddSiteDialog::Read() {
    const std::string address = ui_->txtFormPage->text().trimmed().toStdString();
    if (address.empty()) {
        ui_->lblState->setText("Paste the address of the site's form page first.");
        return;
    }
    // Each read gets a number; an answer whose number is no longer reading_ belongs to an earlier
    // read and is dropped, so pressing Read twice shows only the second answer.
    const int number = ++reading_;
    // The old entry goes first, which disables Try it and Add until this read answers.
    learned_.reset();
    UpdateAdd();
    ui_->lblState->setText("Reading the form page... (Escape cancels)");
    QPointer<AddSiteDialog> self(this);
    // The address is kept for Log in..., which opens this page.
    loginPage_ = QString::fromStdString(address);
    // The thread gets its own copies of the address and cookies path, since the dialog may close
    // before it ends; it is detached and never joined.
    std::thread([self, address, number, cookies = cookies_] {
        ReadOutcome outcome = ReadFormPage(address, cookies);
        // The answer is queued to the application object, so the lambda runs on the event-loop
        // thread, where the widgets may be touched.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, number, outcome = std::move(outcome)] {
                if (self == nullptr || number != self->reading_) {
                    return; // closed, or read again since
                }
                Ui::AddSiteDialog& ui = *self->ui_;
                // Log in... is offered only when the page asks for a login and the dialog has a
                // logIn_ function; each answer shows or hides the button anew.
                const bool offerLogin = outcome.AsksForLogin && self->logIn_;
                ui.butLogin->setVisible(offerLogin);
                if (!outcome.Site) {
                    QString state =
                        QString::fromStdString("The form page cannot be used: " + outcome.Error);
                    if (offerLogin) {
                        state += QString::fromStdString(
                            ". The page asks for a login: press Log in... to log in to the site "
                            "in a browser window (the page is read again when you close it), "
                            "or put the login's cookies in " +
                            self->cookies_.string() + ", then press Read again.");
                        // Log in... becomes the default, so Enter starts the login.
                        ui.butLogin->setDefault(true);
                    } else if (outcome.AsksForLogin) {
                        state += QString::fromStdString(
                            ". The page asks for a login: put the login's cookies in " +
                            self->cookies_.string() + ", then press Read again.");
                    }
                    ui.lblState->setText(state);
                    return;
                }
                const LearnedSite& site = *outcome.Site;
                // Parameters are not copied: Edited rebuilds them from the table, which holds the
                // learned pairs.
                SiteEntry entry;
                entry.Url = site.Url;
                entry.Form = site.Form;
                entry.Submit = site.Submit;
                entry.Listing = site.Listing;
                self->learned_ = entry;
                // One table row per name and value pair: names read-only, values editable.
                const FormFields pairs = TemplatePairs(site.Parameters);
                ui.tblFields->setRowCount(static_cast<int>(pairs.size()));
                for (int i = 0; i < static_cast<int>(pairs.size()); ++i) {
                    auto* name = new QTableWidgetItem(QString::fromStdString(pairs[i].first));
                    name->setFlags(name->flags() & ~Qt::ItemIsEditable);
                    ui.tblFields->setItem(i, 0, name);
                    ui.tblFields->setItem(
                        i, 1, new QTableWidgetItem(QString::fromStdString(pairs[i].second)));
                }
                QString state;
                if (!outcome.Path.empty()) {
                    // The page given was not the form page: say which page the form is on.
                    state = "Found the form at " + QString::fromStdString(site.Form) + " (" +
                            QString::fromStdString(outcome.Path) + "). ";
                }
                // A full state reads, e.g., "Found the form at F (P). Sent to S. This site will
                // need you: N." with the names to fill and those left unfilled after it.
                state += "Sent to " + QString::fromStdString(site.Submit) + ".";
                if (!site.NeedsPerson.empty()) {
                    state +=
                        " This site will need you: " + QString::fromStdString(site.NeedsPerson) +
                        ".";
                }
                if (!site.MustFill.empty()) {
                    state += " Must be filled (the site requires them):";
                    for (const std::string& name : site.MustFill) {
                        state += " " + QString::fromStdString(name);
                    }
                    state += ".";
                }
                if (!site.Unfilled.empty()) {
                    state += " Left as the page fills them:";
                    for (const std::string& name : site.Unfilled) {
                        state += " " + QString::fromStdString(name);
                    }
                }
                ui.lblState->setText(state);
                // With the entry set, this enables Try it and Add and makes Add the default.
                self->UpdateAdd();
                // An empty success text gets the focus, as the next thing to fill.
                if (ui.txtSuccess->text().isEmpty()) {
                    ui.txtSuccess->setFocus();
                }
            },
            Qt::QueuedConnection);
    }).detach();
}

void AddSiteDialog::UpdateAdd() {
    ui_->butTry->setEnabled(learned_.has_value());
    // Without a success text the entry is added too: its first run's answer asks the person to
    // choose one.
    ui_->butAdd->setEnabled(learned_.has_value());
    // Add is the default whenever it can be pressed, so Enter adds the entry.
    ui_->butAdd->setDefault(ui_->butAdd->isEnabled());
}

void AddSiteDialog::Accept() {
    // Nothing to add before a page was read.
    if (!learned_) {
        return;
    }
    // The entry is taken while the table still exists, before accept closes the dialog.
    entry_ = Edited();
    accept();
}

SiteEntry AddSiteDialog::Edited() const {
    // Starts from the learned entry, so all but Parameters and Success keep what the page gave;
    // every row needs items in both columns, as Read sets them.
    SiteEntry entry = *learned_;
    QStringList pairs;
    for (int i = 0; i < ui_->tblFields->rowCount(); ++i) {
        const QString name = ui_->tblFields->item(i, 0)->text();
        QString value = ui_->tblFields->item(i, 1)->text();
        // Placeholders stay as they are; the rest is escaped as the list reads it.
        if (!value.contains("<%")) {
            value = QString::fromStdString(TemplateEscaped(value.toStdString()));
        }
        // Names are always escaped and pairs joined with '&': rows (q, <%term%>) and (n, 5) give
        // "q=<%term%>&n=5" when escaping leaves q, n and 5 unchanged.
        pairs << QString::fromStdString(TemplateEscaped(name.toStdString())) + "=" + value;
    }
    entry.Parameters = pairs.join('&').toStdString();
    entry.Success = ui_->txtSuccess->text().trimmed().toStdString();
    return entry;
}

std::optional<SiteEntry> AddSiteDialog::Ask(QWidget* parent, TryItWindow tryIt, LogInWindow logIn,
                                            std::filesystem::path cookies) {
    // The dialog lives on the stack; the functions and cookies path are set before exec, so every
    // read and button press sees them.
    AddSiteDialog dialog(parent);
    dialog.tryIt_ = std::move(tryIt);
    dialog.logIn_ = std::move(logIn);
    dialog.cookies_ = std::move(cookies);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // Only Accept sets entry_, and it is what accepts the dialog.
    return dialog.entry_;
}

} // namespace brevlon
