// The main window: wires its controls (drawn in Unit1.ui) to the settings, the site table and
// the run.
#include "Unit1.h"

#include "Application.h"
#include "Browsers.h"
#include "BuildSettings.h"
#include "Desktop.h"
#include "EndNotification.h"
#include "FieldKeys.h"
#include "FlowLayout.h"
#include "FontScale.h"
#include "HandCompletion.h"
#include "Latin1.h"
#include "ProgressLine.h"
#include "ReportExport.h"
#include "RunDisplay.h"
#include "RunPreparation.h"
#include "SiteEditing.h"
#include "SiteGrid.h"
#include "SiteTableModel.h"
#include "Unit3.h"
#include "WebLabel.h"
#include "ini/Settings.h"
#include "run/PostThread.h"
#include "text/Integer.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>

namespace brevlon {

TFormBrevlon* FormBrevlon = nullptr;

namespace {

// The maker's web site address as the windows show it.
QString MakerAddress() {
    return QString::fromUtf8(MakerWebSite.data(), qsizetype(MakerWebSite.size()));
}

double layoutScale = 1.0;

int S(int pixels) {
    return qRound(pixels * layoutScale);
}

} // namespace

QUrl FormBrevlonOptions::DefaultDonatePage() {
    // The blank stays a blank in the address as written; the browser sends it as %20.
    return QUrl(MakerAddress() + "/php/donate.php?program=Brevlon 1.1");
}

TFormBrevlon::TFormBrevlon(DataPaths paths, FormBrevlonOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint)
    , paths_(std::move(paths))
    , options_(std::move(options)) {
    run_ = std::make_unique<SubmissionRun>(sites_, *this, mainThread_);
    completion_ =
        new HandCompletion(this, sites_, *run_, paths_, [this] { return txtPadurl->text(); });
    SetUpControls();
    FormCreate();
}

TFormBrevlon::~TFormBrevlon() {
    // Workers still out (a run started from inside a wait loop after the window was closed)
    // report to this window: they are waited for, as when the window is closed during a run.
    run_->Stop();
    mainThread_.WaitUntil([this] { return run_->ActiveThreads == 0; });
    try {
        FormDestroy();
    } catch (const std::exception& error) {
        TApplication::ShowException(error);
    }
    // The grid reads the site list, which goes before the base class removes the children.
    delete StringGrid;
    delete model_;
}

void TFormBrevlon::SetUpControls() {
    // The desktop's font; what was drawn for an 8-point font grows by as much as it is larger.
    const QFont font = QApplication::font();
    setFont(font);
    layoutScale = FontScale(font);
    setupUi(this);
    ConnectmethodItems[0] = Item0;
    ConnectmethodItems[1] = Item1;

    // The four groups wrap onto a second row when the window is narrower than they are.
    FlowLayout::TakePlaceOf(TopGroupsLayout);
    GrowToFont(this, layoutScale);
    // The counters as long as a long list makes them.
    for (QLabel* counter : {lblNumSites, lblFailedsubmissions, lblsuccessubmissions}) {
        counter->setMinimumWidth(std::max(
            counter->minimumWidth(),
            counter->fontMetrics().horizontalAdvance("Submits Succesfull: 00000/00000") + 2));
    }

    connectGroup_ = new QButtonGroup(this);
    connectGroup_->addButton(ConnectmethodItems[0], 0);
    connectGroup_->addButton(ConnectmethodItems[1], 1);
    connect(connectGroup_, &QButtonGroup::idClicked, this, [this] { ConnectmethodClick(); });
    // Five digits at most as typed; a longer port from settings.ini is shown and kept whole.
    AcceptDigitsOnly(TxtPort, 5);
    connect(ButTestProxy, &QPushButton::clicked, this, [this] { ButTestProxyClick(); });

    model_ = new SiteTableModel(sites_, this);
    StringGrid->setModel(model_);
    SetUpSiteGrid(StringGrid, layoutScale);
    // What can be done with the rows after a run: on the list's menu, and as keys anywhere in
    // the window.
    auto makeAction = [this](const QString& text, const QKeySequence& keys, auto handler) {
        auto* action = new QAction(text, this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, handler);
        StringGrid->addAction(action);
        addAction(action);
        return action;
    };
    ActSubmitFailed = makeAction("Submit failed sites again", QKeySequence(Qt::CTRL | Qt::Key_R),
                                 [this] { SubmitFailedClick(); });
    ActSubmitFailed->setObjectName("ActSubmitFailed");
    ActSubmitSelected =
        makeAction("Submit selected sites", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
                   [this] { SubmitSelectedClick(); });
    ActSubmitSelected->setObjectName("ActSubmitSelected");
    ActExport = makeAction("Export report...", QKeySequence(Qt::CTRL | Qt::Key_E),
                           [this] { ExportClick(); });
    ActExport->setObjectName("ActExport");
    // A row that needs a person opens in the completion window: from the menu, with Ctrl+B,
    // or with Enter or a double click on the row.
    ActCompleteInBrowser =
        makeAction("Complete in browser...", QKeySequence(Qt::CTRL | Qt::Key_B), [this] {
            if (options_.Browsers) {
                completion_->Complete(SelectedRow());
            }
        });
    ActCompleteInBrowser->setObjectName("ActCompleteInBrowser");
    ActAddSite = makeAction("Add site...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A),
                            [this] { AddSiteClick(); });
    ActAddSite->setObjectName("ActAddSite");
    ActRemoveSite =
        makeAction("Remove site", QKeySequence(Qt::Key_Delete), [this] { RemoveSiteClick(); });
    ActRemoveSite->setObjectName("ActRemoveSite");
    connect(StringGrid, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        if (options_.Browsers) {
            completion_->Complete(index.row() + 1);
        }
    });
    StringGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Each outcome in short after its status, the whole of it as the tooltip.
    model_->SetDetails([this](int row) { return run_->DetailOf(row); },
                       [this](int row) {
                           const std::string& error = run_->ErrorOf(row);
                           return error.empty() ? run_->DetailOf(row) : error;
                       });

    txtPadurl->setText(SamplePadUrl);
    txtPadurl->installEventFilter(this);
    // Enter in the address is the Submit button, when Submit can be clicked.
    connect(txtPadurl, &QLineEdit::returnPressed, this, [this] {
        if (ButSubmit->isVisible() && ButSubmit->isEnabled()) {
            ButSubmit->click();
        }
    });
    connect(ButSubmit, &QPushButton::clicked, this, [this] { ButSubmitClick(); });
    // Stop Submit takes Submit's place during a run: laid out there while hidden too.
    QSizePolicy stopPolicy = butstopsubmit->sizePolicy();
    stopPolicy.setRetainSizeWhenHidden(true);
    butstopsubmit->setSizePolicy(stopPolicy);
    connect(butstopsubmit, &QPushButton::clicked, this, [this] { butstopsubmitClick(); });
    connect(butviewresult, &QPushButton::clicked, this, [this] { butviewresultClick(); });
    connect(butvisitsite, &QPushButton::clicked, this, [this] { butvisitsiteClick(); });

    // The support panel: the browser comes after the window's first paint (MakeBrowsers); until
    // then, and without browsers, an empty stand-in has its place over the text.
    WebBrowser1 = new QWidget(GroupBox2);
    WebBrowser1->hide();
    PlaceDonatePanel();
    WEBLabel1 = new TWEBLabel(MakerAddress(), GroupBox2);
    WEBLabel1->setObjectName("WEBLabel1");
    SupportLayout->addWidget(WEBLabel1, 1, 0, Qt::AlignHCenter);

    StatusBar->setFixedHeight(std::max(S(20), QFontMetrics(font).height() + 6));
    progress_ = new ProgressLine(*run_, StatusBar, this);
    display_ = new RunDisplay(StringGrid, model_, lblsuccessubmissions, lblFailedsubmissions,
                              progress_, [this] { return run_ != nullptr && run_->Running(); });
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(cancel, &QShortcut::activated, this, [this] {
        if (checking_) {
            cancelChecks_ = true;
        }
    });
    for (QSpinBox* spin : {SpinEditThreads, SpinEditTimeout, SpinEditstartsite}) {
        AcceptNumberKeysOnly(spin);
    }
    // The captions stay as they are written; the README lists the keys.
    AddAltKeys(this, {{Qt::Key_P, txtPadurl},
                      {Qt::Key_E, txtProxyServer},
                      {Qt::Key_O, TxtPort},
                      {Qt::Key_N, SpinEditstartsite},
                      {Qt::Key_H, SpinEditThreads},
                      {Qt::Key_M, SpinEditTimeout},
                      {Qt::Key_L, StringGrid},
                      {Qt::Key_S, ButSubmit, butstopsubmit}, // Alt+S stops a run as it starts one
                      {Qt::Key_T, ButTestProxy},
                      {Qt::Key_R, butviewresult},
                      {Qt::Key_I, butvisitsite}});
    SizeToScreen();
}

double TFormBrevlon::LayoutScale() {
    return layoutScale;
}

void TFormBrevlon::SizeToScreen() {
    // The style's measures, which can differ by a pixel before the window is polished.
    ensurePolished();
    const QRect screen = this->screen() != nullptr ? this->screen()->availableGeometry()
                                                   : QRect(0, 0, S(775), S(534));
    const QSize drawn(S(775), S(534) + StatusBar->height());
    const QSize wanted = drawn.expandedTo(sizeHint()).boundedTo(screen.size());
    setMinimumSize(minimumSizeHint().boundedTo(screen.size()));
    resize(wanted.expandedTo(minimumSize()));
    move(std::clamp(screen.center().x() - width() / 2, screen.left(),
                    std::max(screen.left(), screen.right() + 1 - width())),
         std::clamp(screen.center().y() - height() / 2, screen.top(),
                    std::max(screen.top(), screen.bottom() + 1 - height())));
}

void TFormBrevlon::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // On a narrow window the groups take more rows: the window is kept tall enough for them,
    // within the screen.
    if (layout() != nullptr && screen() != nullptr) {
        const int needed = std::min(layout()->totalMinimumHeightForWidth(width()),
                                    screen()->availableGeometry().height());
        if (needed != minimumHeight()) {
            setMinimumHeight(needed);
        }
    }
}

void TFormBrevlon::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) {
        return;
    }
    // The frame arrives with the window manager's first moves; the first second after showing
    // is taken as its placing.
    placing_ = true;
    QTimer::singleShot(0, this, [this] { KeepFrameOnScreen(); });
    QTimer::singleShot(1000, this, [this] {
        KeepFrameOnScreen();
        placing_ = false;
    });
}

void TFormBrevlon::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (placing_) {
        KeepFrameOnScreen();
    }
}

void TFormBrevlon::KeepFrameOnScreen() {
    if (screen() == nullptr || isMaximized() || isFullScreen()) {
        return;
    }
    const QRect area = screen()->availableGeometry();
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                           frame.right() - inner.right(), frame.bottom() - inner.bottom());
    const QSize fits = size().boundedTo(area.size().shrunkBy(margins)).expandedTo(minimumSize());
    if (fits != size()) {
        resize(fits);
    }
    const QSize outer = fits.grownBy(margins);
    const QPoint place(std::clamp(frame.left(), area.left(),
                                  std::max(area.left(), area.right() + 1 - outer.width())),
                       std::clamp(frame.top(), area.top(),
                                  std::max(area.top(), area.bottom() + 1 - outer.height())));
    if (place != frame.topLeft()) {
        move(place); // a window's position is its frame's
    }
}

void TFormBrevlon::FormCreate() {
    const Settings settings = Settings::Read(paths_.Settings);
    preparation_ = std::make_unique<RunPreparation>(this, paths_, settings, sites_, mainThread_);
    // Where the user left the window, as far as this screen allows.
    if (settings.WindowWidth > 0 && settings.WindowHeight > 0) {
        const QRect screen = this->screen()->availableGeometry();
        resize(std::clamp(settings.WindowWidth, minimumWidth(),
                          std::max(minimumWidth(), screen.width())),
               std::clamp(settings.WindowHeight, minimumHeight(),
                          std::max(minimumHeight(), screen.height())));
        move(std::clamp(settings.WindowLeft, screen.left(),
                        std::max(screen.left(), screen.right() + 1 - width())),
             std::clamp(settings.WindowTop, screen.top(),
                        std::max(screen.top(), screen.bottom() + 1 - height())));
    }
    SetConnectMethodIndex(settings.ConnectMethod);
    SpinEditThreads->setValue(settings.Threads);
    SpinEditTimeout->setValue(settings.Timeout);
    txtProxyServer->setText(Latin1(settings.Proxy));
    TxtPort->setText(Latin1(settings.Port));
    ApplyProxyFieldRule();
    LoadSites();
}

void TFormBrevlon::PlaceDonatePanel() {
    WebBrowser1->setObjectName("WebBrowser1");
    WebBrowser1->setFixedSize(S(153), S(57));
    // The panel keeps its room while hidden, so that the text beneath is centred in it.
    QSizePolicy policy = WebBrowser1->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    WebBrowser1->setSizePolicy(policy);
    WebBrowser1->setFocusPolicy(Qt::NoFocus);
    WebBrowser1->setContextMenuPolicy(Qt::NoContextMenu);
    // Over the text, in the same place: the text shows when the browser hides.
    SupportLayout->addWidget(WebBrowser1, 0, 0, Qt::AlignCenter);
}

void TFormBrevlon::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The embedded browsers take most of the start-up time: the window is painted first, and
    // they are made as soon as the painted window has reached the screen.
    if (options_.Browsers && !browsersQueued_) {
        browsersQueued_ = true;
        QTimer::singleShot(0, this, [this] { MakeBrowsers(); });
    }
}

void TFormBrevlon::MakeBrowsers() {
    if (!options_.Browsers || browsersMade_) {
        return;
    }
    browsersMade_ = true;
    std::string error;
    BrowserKit* kit = LoadBrowserKit(&error);
    if (kit == nullptr) {
        // The window works on without them: the panel shows its text, View and Visit nothing.
        std::fprintf(stderr, "brevlon: the embedded browsers are not available: %s\n",
                     error.c_str());
        return;
    }
    QWidget* browser = kit->MakePanel(GroupBox2, [this](const QString& title, bool loaded) {
        donateLoaded_ = loaded;
        WebBrowser1TitleChange(title);
    });
    delete WebBrowser1;
    WebBrowser1 = browser;
    PlaceDonatePanel();
    browser->show(); // over the text, which shows again when the browser hides
    kit->LoadPanel(browser, options_.DonatePage);
    Formresults = kit->MakeViewer(this);
}

void TFormBrevlon::WebBrowser1TitleChange(const QString& text) {
    if (donateLoaded_ && text != "Donate") {
        WebBrowser1->hide(); // uncovers the text beneath, for good
    }
}

void TFormBrevlon::butviewresultClick() {
    MakeBrowsers();
    if (Formresults == nullptr) {
        return;
    }
    const int row = SelectedRow();
    const std::string& status = sites_.Cell(row, ColSubmission);
    if (status.empty()) {
        return;
    }
    if (status == StatusNotSubmitted) {
        ShowMessageBox(this,
                       "Pad file was not submitted to the selected site!, there are no results",
                       "No results", QMessageBox::Warning);
        return;
    }
    const auto file = paths_.Results / (std::to_string(row) + ".html");
    Formresults->ShowingSite(row, Latin1(sites_.Cell(row, ColSite)));
    // An answer whose address is known shows as the site's page; an error page, or an answer
    // kept before addresses were, as the local file it is.
    const QUrl address = AnswerAddress(row);
    if (address.isValid()) {
        Formresults->ShowAnswer(row, file, address);
    } else {
        Formresults->Navigate(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    }
    Formresults->ShowModal();
}

QUrl TFormBrevlon::AnswerAddress(int row) const {
    std::ifstream in(AddressFileOf((paths_.Results / (std::to_string(row) + ".html")).string()));
    std::string line;
    if (!std::getline(in, line)) {
        return {};
    }
    const QUrl address(QString::fromStdString(line), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    return (scheme == "http" || scheme == "https") && !address.host().isEmpty() ? address : QUrl();
}

void TFormBrevlon::butvisitsiteClick() {
    MakeBrowsers();
    if (Formresults == nullptr) {
        return;
    }
    const auto loading = paths_.Shared / "loading.html";
    // The window opens at once on the local page, which shows while the site loads.
    const QString site = Latin1(sites_.Cell(SelectedRow(), ColSite));
    Formresults->ShowingSite(SelectedRow(), site);
    Formresults->NavigateAfter(QUrl::fromLocalFile(QString::fromStdString(loading.string())),
                               QUrl(site));
    Formresults->ShowModal();
}

void TFormBrevlon::FormDestroy() {
    Settings settings;
    settings.ConnectMethod = ConnectMethodIndex();
    settings.Proxy = Latin1(txtProxyServer->text());
    settings.Port = Latin1(TxtPort->text());
    settings.WindowLeft = x();
    settings.WindowTop = y();
    settings.WindowWidth = width();
    settings.WindowHeight = height();
    // The settings' folder of an installed program may not be there yet.
    std::error_code ignored;
    std::filesystem::create_directories(paths_.Settings.parent_path(), ignored);
    settings.Write(paths_.Settings);
}

int TFormBrevlon::ConnectMethodIndex() const {
    return connectGroup_->checkedId();
}

void TFormBrevlon::SetConnectMethodIndex(int index) {
    ConnectmethodItems[index == 1 ? 1 : 0]->setChecked(true);
}

void TFormBrevlon::ApplyProxyFieldRule() {
    const bool proxy = ConnectMethodIndex() == 1;
    for (QWidget* w : std::initializer_list<QWidget*>{txtProxyServer, lblproxyserver, TxtPort,
                                                      lblport, ButTestProxy}) {
        w->setEnabled(proxy);
    }
}

void TFormBrevlon::ConnectmethodClick() {
    ApplyProxyFieldRule();
}

void TFormBrevlon::LoadSites() {
    sites_ = SiteList::Load(paths_.Sites);
    const int siteCount = sites_.SiteCount();
    model_->Reload();
    for (int column = 3; column < SiteList::ColumnCount; ++column) {
        StringGrid->setColumnHidden(column, true);
    }
    const QString n = QString::number(siteCount);
    lblNumSites->setText("Sites loaded: " + n);
    lblFailedsubmissions->setText("Submits Failed: 0/" + n);
    lblsuccessubmissions->setText("Submits Succesfull: 0/" + n);
    // Kept within the table, also for a single site: outside it a run would never end.
    SpinEditstartsite->setRange(1, std::max(siteCount, 1));
    SpinEditstartsite->setValue(1);
    if (siteCount > 0) {
        StringGrid->selectRow(0);
    }
    ButSubmit->setEnabled(siteCount > 0);
    if (siteCount == 0 && sites_.DeclaredEmpty()) {
        // A list with no sites yet: the user adds the first one from here.
        butvisitsite->setEnabled(false);
        StatusBar->showMessage("The site list is empty: add a site with Add site... (Ctrl+Shift+A, "
                               "also on the list's menu).");
    } else if (siteCount == 0) {
        butvisitsite->setEnabled(false);
        // What the loader knows goes on a second line, and on standard error for a terminal.
        const std::string why =
            "no sites loaded from " + paths_.Sites.string() + ": " + sites_.LoadProblem();
        std::fprintf(stderr, "brevlon: %s\n", why.c_str());
        ShowMessageBox(this,
                       "There are no sites loaded, sites.ini is most probably not found! Brevlon "
                       "will close down!\n" +
                           QString::fromStdString("N" + why.substr(1)),
                       "Warning", QMessageBox::Warning);
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    } else if (!sites_.LoadWarning().empty()) {
        ShowMessageBox(this, QString::fromStdString(sites_.LoadWarning()), "Warning",
                       QMessageBox::Warning);
    }
}

int TFormBrevlon::SelectedRow() const {
    // The current row when it is selected; otherwise the first selected one.
    const QItemSelectionModel* selection = StringGrid->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), {})) {
        return current.row() + 1;
    }
    const QModelIndexList selected = selection->selectedRows();
    if (selected.isEmpty()) {
        return 1;
    }
    int first = selected.first().row();
    for (const QModelIndex& index : selected) {
        first = std::min(first, index.row());
    }
    return first + 1;
}

void TFormBrevlon::BeginChecks(const QString& note) {
    checking_ = true;
    cancelChecks_ = false;
    ButSubmit->setEnabled(false);
    ButTestProxy->setEnabled(false);
    lblChecking->setText(note + " (Esc cancels)");
    lblChecking->show();
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

void TFormBrevlon::EndChecks() {
    QApplication::restoreOverrideCursor();
    lblChecking->hide();
    ButSubmit->setEnabled(sites_.SiteCount() > 0);
    ButTestProxy->setEnabled(ConnectMethodIndex() == 1);
    checking_ = false;
}

void TFormBrevlon::ButTestProxyClick() {
    if (checking_) {
        return;
    }
    preparation_->TrustCaFile();
    BeginChecks("Testing the proxy...");
    {
        const auto end = qScopeGuard([this] { EndChecks(); });
        preparation_->Proxy().TestProxy(Latin1(txtProxyServer->text()), Latin1(TxtPort->text()),
                                        &cancelChecks_);
    }
    if (cancelChecks_) {
        return; // the user cancelled: no box
    }
    if (preparation_->Proxy().ProxyWorking) {
        ShowMessageBox(this, "Proxy sever seems to be working!", "Working",
                       QMessageBox::Information);
    } else {
        ShowMessageBox(this, "Proxy server doesn't seem to working or is incorect!", "Not Working",
                       QMessageBox::Warning);
    }
}

void TFormBrevlon::ButSubmitClick() {
    SubmitRows({});
}

void TFormBrevlon::SubmitFailedClick() {
    if (run_->Running() || checking_) {
        return;
    }
    std::vector<int> rows;
    for (int row = 1; row <= sites_.SiteCount(); ++row) {
        const std::string& status = sites_.Cell(row, ColSubmission);
        if (status == StatusFailed || status == StatusNotSubmitted || status == StatusNeedsYou) {
            rows.push_back(row);
        }
    }
    if (rows.empty()) {
        ShowMessageBox(this, "No site failed or was left out in the last run.", "Nothing to submit",
                       QMessageBox::Information);
        return;
    }
    SubmitRows(std::move(rows));
}

void TFormBrevlon::SubmitSelectedClick() {
    if (run_->Running() || checking_) {
        return;
    }
    std::vector<int> rows;
    for (const QModelIndex& index : StringGrid->selectionModel()->selectedRows()) {
        rows.push_back(index.row() + 1);
    }
    std::sort(rows.begin(), rows.end());
    if (rows.empty()) {
        QApplication::beep();
        return;
    }
    SubmitRows(std::move(rows));
}

bool TFormBrevlon::CheckedInputs(RunInputs& inputs, const std::string& alsoParameters) {
    inputs.PadUrl = txtPadurl->text().toUtf8().toStdString();
    inputs.UseProxy = ConnectMethodIndex() == 1;
    inputs.ProxyServer = Latin1(txtProxyServer->text());
    const std::string port = Latin1(TxtPort->text());
    inputs.ProxyPort = StrToIntDef(port, 0);
    const ChecksProgress progress{[this](const QString& note) { BeginChecks(note); },
                                  [this] { EndChecks(); }, &cancelChecks_};
    return preparation_->CheckBeforeRun(inputs, port, progress, alsoParameters);
}

void TFormBrevlon::SubmitRows(std::vector<int> rows) {
    if (run_->Running() || checking_) {
        return;
    }
    RunInputs inputs;
    inputs.Rows = std::move(rows);
    if (!CheckedInputs(inputs, "")) {
        return;
    }
    for (QSpinBox* spin : {SpinEditThreads, SpinEditTimeout, SpinEditstartsite}) {
        spin->interpretText();
    }
    inputs.Threads = SpinEditThreads->value();
    inputs.TimeoutSeconds = SpinEditTimeout->value();
    inputs.StartSite = SpinEditstartsite->value();
    inputs.ResultsDir = paths_.Results;
    inputs.RunsDir = paths_.Runs;
    // Sites that took this same PAD address lately: one question for all of them.
    if (!preparation_->AskAboutRecentAcceptances(inputs)) {
        return;
    }
    run_->Start(inputs);
}

void TFormBrevlon::AddSiteClick() {
    if (run_->Running() || checking_) {
        return;
    }
    AddSiteDialog dialog(this);
    dialog.TryIt = [this](const SiteEntry& entry) { return TryEntry(entry); };
    if (dialog.exec() != QDialog::Accepted || !dialog.Entry()) {
        return;
    }
    int number = 0;
    try {
        const std::filesystem::path list = WritableSiteList(paths_, paths_.Sites);
        number = AppendSite(list, *dialog.Entry());
        paths_.Sites = list;
    } catch (const std::exception& e) {
        ShowMessageBox(this, QString("The site was not added: %1").arg(e.what()), "Add site",
                       QMessageBox::Warning);
        return;
    }
    // The rows already there keep their statuses: only one was added after them.
    std::vector<std::string> statuses;
    for (int row = 1; row <= sites_.SiteCount(); ++row) {
        statuses.push_back(sites_.Cell(row, ColSubmission));
    }
    LoadSites();
    for (int row = 1; row <= static_cast<int>(statuses.size()) && row <= sites_.SiteCount();
         ++row) {
        sites_.SetCell(row, ColSubmission, statuses[static_cast<std::size_t>(row - 1)]);
    }
    model_->Reload();
    StringGrid->selectRow(number - 1);
    StatusBar->showMessage(QString("Site %1 added to %2")
                               .arg(number)
                               .arg(QString::fromStdString(paths_.Sites.string())));
}

QString TFormBrevlon::TryEntry(const SiteEntry& entry) {
    MakeBrowsers();
    RunInputs inputs;
    if (!CheckedInputs(inputs, entry.Parameters)) {
        return {};
    }
    // One submission, as a run would make it, kept apart from the rows' answers.
    const std::filesystem::path file = paths_.Results / "try.html";
    bool reported = false;
    std::string address;
    // The entry is sent once, also one marked for completing by hand.
    TPostThread* worker = MakeSiteWorker(mainThread_, inputs, 0, file.string(),
                                         {entry.Submit, entry.Parameters,
                                          entry.Success.empty() ? "\x01" : entry.Success,
                                          SiteForm{entry.Form, entry.Confirm, false}});
    worker->OnTerminate = [&](TThread& sender) {
        address = static_cast<TPostThread&>(sender).FinalAddress;
        reported = true;
    };
    BeginChecks("Trying the site...");
    worker->Resume();
    mainThread_.WaitUntil([&] { return reported; });
    EndChecks();
    if (Formresults == nullptr) {
        return {};
    }
    Formresults->ShowingSite(0, "Try of " + QString::fromStdString(entry.Url));
    if (address.empty()) {
        Formresults->Navigate(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    } else {
        Formresults->ShowAnswer(0, file, QUrl(QString::fromStdString(address)));
    }
    Formresults->ShowModal();
    return Formresults->SelectedText();
}

void TFormBrevlon::RemoveSiteClick() {
    if (run_->Running() || checking_ || sites_.SiteCount() == 0) {
        return;
    }
    std::vector<int> rows;
    for (const QModelIndex& index : StringGrid->selectionModel()->selectedRows()) {
        rows.push_back(index.row() + 1);
    }
    std::sort(rows.begin(), rows.end());
    if (const auto list = RemoveSitesAsked(this, paths_, paths_.Sites, rows)) {
        paths_.Sites = *list;
        run_->ForgetOutcomes();
        LoadSites();
    }
}

std::vector<ReportRow> TFormBrevlon::ReportRows() const {
    return ReportRowsOf(sites_, *run_, paths_);
}

void TFormBrevlon::ExportClick() {
    if (run_->Running()) {
        return;
    }
    ExportReport(this, paths_, txtPadurl->text().toStdString(), ReportRows());
}

void TFormBrevlon::butstopsubmitClick() {
    run_->Submitting = false;
    if (FormWaitThreads != nullptr) {
        FormWaitThreads->ShowModal();
    }
}

void TFormBrevlon::txtPadurlClick() {
    if (txtPadurl->text() == SamplePadUrl) {
        txtPadurl->clear();
    }
}

void TFormBrevlon::closeEvent(QCloseEvent* event) {
    completion_->KeepCookies();
    if (run_->ActiveThreads > 0) {
        run_->Submitting = false;
        if (FormWaitThreads != nullptr) {
            FormWaitThreads->ShowModal();
        }
    }
    event->accept();
}

bool TFormBrevlon::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtPadurl && event->type() == QEvent::MouseButtonRelease) {
        txtPadurlClick();
    }
    return QWidget::eventFilter(watched, event);
}

std::vector<QWidget*> TFormBrevlon::RunInputsInOrder() const {
    return {txtPadurl,      Connectmethod, lblproxyserver,    lblport,         TxtPort,
            txtProxyServer, ButTestProxy,  SpinEditstartsite, SpinEditThreads, SpinEditTimeout};
}

void TFormBrevlon::StatusChanged(int row) {
    display_->RowChanged(row);
}

void TFormBrevlon::SetCounters(const std::string& succeeded, const std::string& failed) {
    display_->Counters(succeeded, failed);
}

void TFormBrevlon::ScrollToTop() {
    display_->ScrollBy(0);
}

void TFormBrevlon::PageDown() {
    display_->ScrollBy(16);
}

void TFormBrevlon::LineDown() {
    display_->ScrollBy(1);
}

void TFormBrevlon::SelectRow(int row) {
    display_->Select(row);
}

void TFormBrevlon::SetResultButtonsEnabled(bool enabled) {
    butviewresult->setEnabled(enabled);
    butvisitsite->setEnabled(enabled);
}

void TFormBrevlon::SetRunning(bool running) {
    if (running) {
        display_->RunStarts();
        progress_->Start();
    }
    display_->ShowNow(); // what the run's start or end changed shows at once
    progress_->Show();
    if (!running) {
        progress_->Stop();
        // A desktop notification of how the run went, when the window is not the active one.
        if (!isActiveWindow()) {
            NotifyRunEnd(*run_);
        }
    }
    for (QAction* action : {ActSubmitFailed, ActSubmitSelected, ActExport}) {
        action->setEnabled(!running);
    }
    butstopsubmit->setVisible(running);
    // After a run the proxy fields come back whatever the connect method.
    for (QWidget* w : RunInputsInOrder()) {
        w->setEnabled(!running);
    }
}

void TFormBrevlon::PlayEndSound() {
    const auto file = paths_.Shared / "end.wav";
    if (!std::filesystem::exists(file)) {
        QApplication::beep();
        return;
    }
    DesktopKit* kit = LoadDesktopKit();
    if (kit == nullptr) {
        QApplication::beep();
        return;
    }
    if (endSound_ == nullptr) {
        endSound_ = kit->MakeSound(this, QString::fromStdString(file.string()));
    }
    kit->Play(endSound_);
}

} // namespace brevlon
