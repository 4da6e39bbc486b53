// The main window: its controls, the settings, the site table, and the run's window side.
#include "Unit1.h"

#include "Application.h"
#include "Browsers.h"
#include "BuildSettings.h"
#include "Latin1.h"
#include "NumberField.h"
#include "PadFindingsDialog.h"
#include "SiteTableModel.h"
#include "Unit3.h"
#include "WebLabel.h"
#include "http/TlsContext.h"
#include "ini/Settings.h"
#include "run/PostThread.h"
#include "text/Integer.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDesktopServices>
#include <QFileDialog>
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
#include <QSoundEffect>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <ranges>

namespace brevlon {

TFormBrevlon* FormBrevlon = nullptr;

namespace {

// The character a key press types; none for keys without one (arrows, Delete) and for
// shortcuts such as paste, which the fields handle themselves.
std::optional<QChar> TypedCharacter(const QKeyEvent& key) {
    const bool shortcut = key.modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (key.text().isEmpty() || shortcut || key.key() == Qt::Key_Delete) {
        return std::nullopt;
    }
    return key.text().front();
}

bool IsDigit(QChar c) {
    return c >= '0' && c <= '9';
}

// The maker's web site address as the windows show it.
QString MakerAddress() {
    return QString::fromUtf8(MakerWebSite.data(), qsizetype(MakerWebSite.size()));
}

// The window was drawn for an 8-point font 13 pixels high and 5 wide on average; with the
// desktop's font every position and size grows by as much as that font is larger.
double layoutScale = 1.0;

int S(int pixels) {
    return qRound(pixels * layoutScale);
}

template <typename Widget>
Widget* Make(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* widget = new Widget(parent);
    widget->setObjectName(name);
    widget->setGeometry(S(left), S(top), S(width), S(height));
    return widget;
}

// Widens `w` (keeping its place) so that it holds `width` pixels.
void AtLeastWide(QWidget* w, int width) {
    if (w->width() < width) {
        w->resize(width, w->height());
    }
}

// Moves `w` right so that it starts `gap` pixels after `left` at least.
void RightOf(QWidget* w, int left, int gap) {
    if (w->x() < left + gap) {
        w->move(left + gap, w->y());
    }
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top,
                  int width = 150, int height = 13) {
    auto* label = Make<QLabel>(parent, name, left, top, width, height);
    label->setText(text);
    return label;
}

QLabel* MakeFieldCaption(QWidget* parent, const char* name, const QString& text, int left, int top,
                         int width = 60) {
    QLabel* label = MakeLabel(parent, name, text, left, top, width);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int left,
                        int top, int width, int height) {
    auto* button = Make<QPushButton>(parent, name, left, top, width, height);
    button->setText(caption);
    return button;
}

QSpinBox* MakeSpin(QWidget* parent, const char* name, int left, int lowest, int highest, int step,
                   int value) {
    auto* spin = Make<NumberField>(parent, name, left, 136, 65, 22);
    spin->setRange(lowest, highest);
    spin->setSingleStep(step);
    spin->setValue(value);
    return spin;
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
    CreateControls();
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

void TFormBrevlon::CreateControls() {
    setObjectName("FormBrevlon");
    setWindowTitle("Brevlon 1.1");
    // The desktop's font, and the window's measures grown to it.
    QFont font = QApplication::font();
    setFont(font);
    const QFontMetricsF metrics(font);
    layoutScale = std::max({1.0, metrics.height() / 13.0, metrics.averageCharWidth() / 5.0});
    move(S(239), S(131));
    resize(S(775), S(534));

    Connectmethod = Make<QGroupBox>(this, "Connectmethod", 8, 8, 201, 105);
    Connectmethod->setTitle(" Connect method ");
    connectGroup_ = new QButtonGroup(this);
    const char* items[] = {"Direct Connection", "Using a proxy server"};
    for (int i = 0; i < 2; ++i) {
        ConnectmethodItems[i] =
            Make<QRadioButton>(Connectmethod, i == 0 ? "Item0" : "Item1", 8, 24 + 24 * i, 185, 17);
        ConnectmethodItems[i]->setText(items[i]);
        connectGroup_->addButton(ConnectmethodItems[i], i);
    }
    ConnectmethodItems[1]->setChecked(true);
    connect(connectGroup_, &QButtonGroup::idClicked, this, [this] { ConnectmethodClick(); });

    GroupProxyServer = Make<QGroupBox>(this, "GroupProxyServer", 216, 8, 201, 105);
    GroupProxyServer->setTitle(" Proxy Server ");
    lblproxyserver = MakeFieldCaption(GroupProxyServer, "lblproxyserver", "Server:", 8, 16, 34);
    txtProxyServer = Make<QLineEdit>(GroupProxyServer, "txtProxyServer", 8, 32, 185, 21);
    lblport = MakeFieldCaption(GroupProxyServer, "lblport", "Port:", 8, 56, 22);
    TxtPort = Make<QLineEdit>(GroupProxyServer, "TxtPort", 8, 72, 57, 21);
    // Five digits at most as typed (the key filter); a longer port from settings.ini is shown
    // and kept whole.
    TxtPort->installEventFilter(this);
    ButTestProxy = MakeButton(GroupProxyServer, "ButTestProxy", "Test", 88, 72, 75, 25);
    connect(ButTestProxy, &QPushButton::clicked, this, [this] { ButTestProxyClick(); });
    for (QWidget* w : std::initializer_list<QWidget*>{lblproxyserver, txtProxyServer, lblport,
                                                      TxtPort, ButTestProxy}) {
        w->setEnabled(false);
    }

    model_ = new SiteTableModel(sites_, this);
    StringGrid = Make<QTableView>(this, "StringGrid", 8, 160, 753, 337);
    StringGrid->setModel(model_);
    QFont bold = font;
    bold.setBold(true);
    StringGrid->setFont(bold);
    StringGrid->verticalHeader()->hide();
    StringGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    const int rowHeight = std::max(S(17), QFontMetrics(bold).height() + 4);
    StringGrid->verticalHeader()->setMinimumSectionSize(rowHeight);
    StringGrid->verticalHeader()->setDefaultSectionSize(rowHeight);
    StringGrid->horizontalHeader()->setDefaultSectionSize(S(100));
    StringGrid->horizontalHeader()->setFixedHeight(rowHeight);
    StringGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be chosen for "Submit selected sites"; the current one drives View and
    // Visit.
    StringGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    StringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid->setShowGrid(true);
    // Tab leaves the grid for the next control; the arrows move within it.
    StringGrid->setTabKeyNavigation(false);
    // What the user does in the list during a run wins over the run's own moves.
    connect(StringGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!movingForRun_ && run_ != nullptr && run_->Running()) {
            userChoseRow_ = true;
        }
    });
    connect(StringGrid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!movingForRun_ && run_ != nullptr && run_->Running()) {
            userScrolled_ = true;
        }
    });
    StringGrid->setWordWrap(false);
    // The status column is a little wider than on the original platform (and the site column
    // narrower by as much): "Submit Succesfull" must fit in bold in the system's sans font.
    const int widths[] = {38, 556, 130, 8, 100, 100};
    for (int column = 0; column < SiteList::ColumnCount; ++column) {
        StringGrid->setColumnWidth(column, S(widths[column]));
    }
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
    StringGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Each outcome in short after its status, the whole of it as the tooltip.
    model_->SetDetails([this](int row) { return run_->DetailOf(row); },
                       [this](int row) {
                           const std::string& error = run_->ErrorOf(row);
                           return error.empty() ? run_->DetailOf(row) : error;
                       });
    StringGrid->horizontalHeader()->moveSection(SiteTableModel::DetailsColumn, ColSubmission + 1);
    StringGrid->setColumnWidth(SiteTableModel::DetailsColumn, S(220));
    // The site column takes the list's extra width; the others keep theirs.
    StringGrid->horizontalHeader()->setSectionResizeMode(ColSite, QHeaderView::Stretch);

    txtPadurl = Make<QLineEdit>(this, "txtPadurl", 8, 136, 537, 21);
    txtPadurl->setText(SamplePadUrl);
    txtPadurl->installEventFilter(this);
    // Enter in the address is the Submit button, when Submit can be clicked.
    connect(txtPadurl, &QLineEdit::returnPressed, this, [this] {
        if (ButSubmit->isVisible() && ButSubmit->isEnabled()) {
            ButSubmit->click();
        }
    });

    ButSubmit = MakeButton(this, "ButSubmit", "Submit", 8, 504, 75, 25);
    connect(ButSubmit, &QPushButton::clicked, this, [this] { ButSubmitClick(); });
    butstopsubmit = MakeButton(this, "butstopsubmit", "Stop Submit", 8, 504, 75, 25);
    butstopsubmit->hide();
    connect(butstopsubmit, &QPushButton::clicked, this, [this] { butstopsubmitClick(); });

    GroupBox1 = Make<QGroupBox>(this, "GroupBox1", 424, 8, 169, 105);
    GroupBox1->setTitle(" Statistics ");
    lblNumSites = MakeLabel(GroupBox1, "lblNumSites", "", 8, 24);
    lblFailedsubmissions = MakeLabel(GroupBox1, "lblFailedsubmissions", "", 8, 48);
    lblsuccessubmissions = MakeLabel(GroupBox1, "lblsuccessubmissions", "", 8, 72);

    GroupBox2 = Make<QGroupBox>(this, "GroupBox2", 600, 8, 169, 105);
    GroupBox2->setTitle(" Support ");
    // Two lines if the font needs them, centred on the line it was made for.
    Label1 = MakeLabel(GroupBox2, "Label1", "Failed loading donate button!", 16, 34, 137, 26);
    Label1->setWordWrap(true);
    // The browser comes after the window's first paint (MakeBrowsers); until then, and without
    // browsers, an empty stand-in has its place.
    WebBrowser1 = new QWidget(GroupBox2);
    WebBrowser1->hide();
    PlaceDonatePanel();
    WEBLabel1 = new TWEBLabel(MakerAddress(), GroupBox2);
    WEBLabel1->setObjectName("WEBLabel1");
    WEBLabel1->setGeometry(S(24), S(80), S(123), S(13));

    butviewresult = MakeButton(this, "butviewresult", "View Selected Result", 208, 504, 113, 25);
    butviewresult->setEnabled(false);
    connect(butviewresult, &QPushButton::clicked, this, [this] { butviewresultClick(); });
    butvisitsite = MakeButton(this, "butvisitsite", "Visit Selected site", 96, 504, 97, 25);
    lblChecking = MakeLabel(this, "lblChecking", "", 336, 508, 260, 17);
    lblChecking->hide();
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName("StatusBar");
    StatusBar->setSizeGripEnabled(false);
    StatusBar->setFixedHeight(std::max(S(20), QFontMetrics(font).height() + 6));
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(1000); // the elapsed time moves on between sites too
    connect(progressTimer_, &QTimer::timeout, this, [this] { ShowProgress(); });
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(cancel, &QShortcut::activated, this, [this] {
        if (checking_) {
            cancelChecks_ = true;
        }
    });
    connect(butvisitsite, &QPushButton::clicked, this, [this] { butvisitsiteClick(); });

    SpinEditThreads = MakeSpin(this, "SpinEditThreads", 624, 1, 10, 1, 3);
    SpinEditTimeout = MakeSpin(this, "SpinEditTimeout", 696, 10, 3600, 5, 30);
    SpinEditstartsite = MakeSpin(this, "SpinEditstartsite", 552, 1, 10, 1, 3);
    for (QSpinBox* spin : {SpinEditThreads, SpinEditTimeout, SpinEditstartsite}) {
        spin->installEventFilter(this);
    }

    LblPadurl = MakeFieldCaption(this, "LblPadurl", "Pad Url:", 8, 120);
    Label2 = MakeFieldCaption(this, "Label2", "Start Site Nr", 552, 120, 72);
    Label3 = MakeFieldCaption(this, "Label3", "Threads", 624, 120);
    lbltimeout = MakeFieldCaption(this, "lbltimeout", "Timeout:", 696, 120);

    // The tab order: the window's controls in their order, a group's own controls at the
    // group's place.
    QWidget* order[] = {ConnectmethodItems[0],
                        ConnectmethodItems[1],
                        txtProxyServer,
                        TxtPort,
                        ButTestProxy,
                        StringGrid,
                        txtPadurl,
                        ButSubmit,
                        butstopsubmit,
                        butviewresult,
                        butvisitsite,
                        SpinEditThreads,
                        SpinEditTimeout,
                        SpinEditstartsite};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
    AddAltKeys();
    FitControls();
}

double TFormBrevlon::LayoutScale() {
    return layoutScale;
}

void TFormBrevlon::FitControls() {
    // Every caption whole: labels and buttons as wide as their text needs.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (!label->wordWrap()) {
            AtLeastWide(label, label->fontMetrics().horizontalAdvance(label->text()) + 2);
        }
    }
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        AtLeastWide(button, button->sizeHint().width());
    }
    // The counters as long as a long list makes them.
    for (QLabel* counter : {lblNumSites, lblFailedsubmissions, lblsuccessubmissions}) {
        AtLeastWide(counter,
                    counter->fontMetrics().horizontalAdvance("Submits Succesfull: 00000/00000") +
                        2);
    }
    // Each group as wide as its controls need.
    for (QGroupBox* group : TopGroups()) {
        int inner = 0;
        for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            inner = std::max(inner, child->geometry().right() + 1);
        }
        AtLeastWide(group, inner + S(8));
    }
    // The run limits: a caption over its field; each column as wide as the wider of the two.
    for (const auto& [caption, spin] : Limits()) {
        const int w = std::max(caption->width(), spin->width());
        caption->resize(w, caption->height());
        spin->resize(w, spin->height());
    }
    // The bottom buttons, left to right.
    RightOf(butvisitsite,
            std::max(ButSubmit->geometry().right(), butstopsubmit->geometry().right()), S(13));
    RightOf(butviewresult, butvisitsite->geometry().right(), S(15));
    RightOf(lblChecking, butviewresult->geometry().right(), S(15));

    // The window is wide enough for its widest group, the address beside the limits and the
    // bottom row; narrower than its top row, the groups go on two rows.
    int limits = 0;
    int widestGroup = 0;
    int oneRow = S(8);
    for (const auto& [caption, spin] : Limits()) {
        limits += caption->width() + Gap();
    }
    for (QGroupBox* group : TopGroups()) {
        widestGroup = std::max(widestGroup, group->width());
        oneRow += group->width() + Gap();
    }
    const int minWidth = std::max({widestGroup + S(16), S(8) + S(150) + limits + S(14),
                                   butviewresult->geometry().right() + 1 + S(8)});
    // As the reference drawing, grown where the font needs: every group on one row and the
    // limits where they were drawn or further right.
    int leftToRight = S(552);
    for (const auto& [caption, spin] : Limits()) {
        leftToRight = std::max(leftToRight, caption->x()) + caption->width() + Gap();
    }
    const int preferred = std::max({S(775), oneRow - Gap() + S(6), leftToRight - Gap() + S(14)});
    const QRect screen = this->screen() != nullptr ? this->screen()->availableGeometry()
                                                   : QRect(0, 0, preferred, S(534));
    const int width = std::clamp(preferred, std::min(minWidth, screen.width()), screen.width());
    const int gridMin = S(37) + 4 * StringGrid->verticalHeader()->defaultSectionSize();
    const int minHeight =
        TopRowsBottom(std::min(minWidth, screen.width())) + S(47) + gridMin + StatusBar->height();
    setMinimumSize(std::min(minWidth, screen.width()), std::min(minHeight, screen.height()));
    const int height = TopRowsBottom(width) - (S(8) + S(105)) + S(534) + StatusBar->height();
    resize(width, std::clamp(height, minimumHeight(), screen.height()));
    move(std::clamp(x(), screen.left(), screen.right() + 1 - this->width()),
         std::clamp(y(), screen.top(), screen.bottom() + 1 - this->height()));
    Arrange();
}

std::vector<QGroupBox*> TFormBrevlon::TopGroups() const {
    return {Connectmethod, GroupProxyServer, GroupBox1, GroupBox2};
}

std::vector<std::pair<QLabel*, QSpinBox*>> TFormBrevlon::Limits() const {
    return {{Label2, SpinEditstartsite}, {Label3, SpinEditThreads}, {lbltimeout, SpinEditTimeout}};
}

int TFormBrevlon::Gap() {
    return S(7);
}

int TFormBrevlon::TopRowsBottom(int windowWidth, bool place) {
    // The groups follow each other; one that would cross the right edge starts a new row.
    int x = S(8);
    int y = S(8);
    int bottom = y;
    for (QGroupBox* group : TopGroups()) {
        if (x > S(8) && x + group->width() > windowWidth - S(6)) {
            x = S(8);
            y = bottom + S(8);
        }
        if (place) {
            group->move(x, y);
        }
        x += group->width() + Gap();
        bottom = std::max(bottom, y + group->height());
    }
    return bottom;
}

void TFormBrevlon::Arrange() {
    // Whatever the top rows take beyond the reference drawing moves the rest down.
    const int shift = TopRowsBottom(width(), true) - (S(8) + S(105));
    // The limits keep to the right edge, the address takes the room left of them.
    int right = width() - S(14);
    for (const auto& [caption, spin] : std::views::reverse(Limits())) {
        right -= caption->width();
        caption->move(right, S(120) + shift);
        spin->move(right, S(136) + shift);
        right -= Gap();
    }
    LblPadurl->move(LblPadurl->x(), S(120) + shift);
    txtPadurl->setGeometry(S(8), S(136) + shift, std::max(S(60), right - S(8)),
                           txtPadurl->height());
    // The status bar along the bottom edge; above it the buttons; the list fills the room
    // between the fields above and the buttons below.
    const int bar = StatusBar->height();
    StatusBar->setGeometry(0, height() - bar, width(), bar);
    const int bottom = height() - bar;
    const int top = S(160) + shift;
    StringGrid->setGeometry(S(8), top, std::max(S(100), width() - S(22)),
                            std::max(S(60), bottom - top - S(37)));
    for (QWidget* w : std::initializer_list<QWidget*>{ButSubmit, butstopsubmit, butvisitsite,
                                                      butviewresult, lblChecking}) {
        w->move(w->x(), bottom - S(30) + (w == lblChecking ? S(4) : 0));
    }
}

void TFormBrevlon::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (StringGrid != nullptr) {
        Arrange();
    }
}

void TFormBrevlon::FormCreate() {
    const Settings settings = Settings::Read(paths_.Settings);
    proxy_ = std::make_unique<ProxyTest>(mainThread_, settings.ProxyTestPage);
    caFile_ = settings.CaFile;
    padCheck_ = settings.PadCheck;
    skipDays_ = settings.SkipDays;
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
    WebBrowser1->setGeometry(S(8), S(16), S(153), S(57));
    WebBrowser1->setFocusPolicy(Qt::NoFocus);
    WebBrowser1->setContextMenuPolicy(Qt::NoContextMenu);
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
    Formresults->Navigate(QUrl::fromLocalFile(QString::fromStdString(loading.string())));
    // The local page first, so that the window shows something while the site loads; a page
    // that never finishes must not hold the program.
    mainThread_.WaitUntil([] { return Formresults->Ready(); }, std::chrono::seconds(10));
    Formresults->ShowingSite(SelectedRow(), Latin1(sites_.Cell(SelectedRow(), ColSite)));
    Formresults->Navigate(QUrl(Latin1(sites_.Cell(SelectedRow(), ColSite))));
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
    if (siteCount == 0) {
        ButSubmit->setEnabled(false);
        butvisitsite->setEnabled(false);
        ShowMessageBox(this,
                       "There are no sites loaded, sites.ini is most probably not found! Brevlon "
                       "will close down!",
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

void TFormBrevlon::TrustCaFile() {
    if (!caFileTrusted_ && !caFile_.empty()) {
        TrustExtraCertificates(paths_.Settings.parent_path() / caFile_);
    }
    caFileTrusted_ = true;
}

void TFormBrevlon::AddAltKeys() {
    // Alt and a letter of the caption: a button is clicked (when it can be), a field gets the
    // keyboard. The captions stay as they are written; the README lists the keys.
    struct AltKey {
        Qt::Key key;
        QWidget* target;
    };
    const AltKey keys[] = {
        {Qt::Key_P, txtPadurl},         {Qt::Key_E, txtProxyServer},  {Qt::Key_O, TxtPort},
        {Qt::Key_N, SpinEditstartsite}, {Qt::Key_H, SpinEditThreads}, {Qt::Key_M, SpinEditTimeout},
        {Qt::Key_L, StringGrid},        {Qt::Key_S, ButSubmit},       {Qt::Key_T, ButTestProxy},
        {Qt::Key_R, butviewresult},     {Qt::Key_I, butvisitsite},
    };
    for (const AltKey& alt : keys) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | alt.key), this);
        connect(shortcut, &QShortcut::activated, this, [this, key = alt.target] {
            // Alt+S stops a run as it starts one.
            QWidget* target = key == ButSubmit && butstopsubmit->isVisible() ? butstopsubmit : key;
            if (!target->isVisible() || !target->isEnabled()) {
                QApplication::beep();
            } else if (auto* button = qobject_cast<QPushButton*>(target)) {
                button->click();
            } else {
                target->setFocus(Qt::ShortcutFocusReason);
            }
        });
    }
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
    TrustCaFile();
    BeginChecks("Testing the proxy...");
    {
        const auto end = qScopeGuard([this] { EndChecks(); });
        proxy_->TestProxy(Latin1(txtProxyServer->text()), Latin1(TxtPort->text()), &cancelChecks_);
    }
    if (cancelChecks_) {
        return; // the user cancelled: no box
    }
    if (proxy_->ProxyWorking) {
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
        if (status == StatusFailed || status == StatusNotSubmitted) {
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

void TFormBrevlon::SubmitRows(std::vector<int> rows) {
    if (run_->Running()) {
        return;
    }
    const std::string padUrl = txtPadurl->text().toUtf8().toStdString();
    const std::string server = Latin1(txtProxyServer->text());
    const std::string port = Latin1(TxtPort->text());
    // The folders the run writes to; one that cannot be made stops it with the reason.
    SubmissionRun::PrepareResultsFolder(paths_.Results);
    paths_.MakeFolders();
    TrustCaFile();
    if (checking_) {
        return;
    }
    // The address check fetches the PAD file in the same request when it is to be checked.
    FetchedPad fetched;
    PadCheckOptions check;
    check.Cancel = &cancelChecks_;
    if (padCheck_) {
        fetched.FetchWith(check);
    }
    std::optional<CheckFailure> failure;
    {
        BeginChecks(ConnectMethodIndex() == 1 ? "Testing the proxy and the PAD address..."
                                              : "Checking the PAD address...");
        const auto end = qScopeGuard([this] { EndChecks(); });
        failure = CheckBeforeRun(*proxy_, padUrl, server, port, ConnectMethodIndex(), check);
    }
    if (failure && failure->Cancelled) {
        return; // the user cancelled: nothing starts, no box
    }
    if (failure) {
        ShowMessageBox(this, QString::fromStdString(failure->Text),
                       QString::fromStdString(failure->Caption), QMessageBox::Warning);
        return;
    }
    if (padCheck_ && !PadCheckAllowsRun(padUrl, fetched)) {
        return;
    }
    for (QSpinBox* spin : {SpinEditThreads, SpinEditTimeout, SpinEditstartsite}) {
        spin->interpretText();
    }
    RunInputs inputs;
    inputs.Rows = std::move(rows);
    // Sites that took this same PAD address lately: one question for all of them.
    const auto accepted = AcceptedWithin(paths_.Runs, padUrl, skipDays_);
    if (!accepted.empty()) {
        std::vector<int> inRun = inputs.Rows;
        if (inRun.empty()) {
            for (int row =
                     std::clamp(SpinEditstartsite->value(), 1, std::max(sites_.SiteCount(), 1));
                 row <= sites_.SiteCount(); ++row) {
                inRun.push_back(row);
            }
        }
        std::map<int, std::string> skip;
        for (int row : inRun) {
            if (const auto found = accepted.find(sites_.Cell(row, ColSite));
                found != accepted.end()) {
                skip[row] = "Accepted on " + found->second;
            }
        }
        if (!skip.empty()) {
            QMessageBox question(QMessageBox::Question, "Sites accepted it lately",
                                 QString("%1 of %2 sites accepted this PAD address in the last %3 "
                                         "days. Skip them?")
                                     .arg(skip.size())
                                     .arg(inRun.size())
                                     .arg(skipDays_),
                                 QMessageBox::NoButton, this);
            QPushButton* skipButton = question.addButton("Skip", QMessageBox::AcceptRole);
            QPushButton* allButton = question.addButton("Submit to all", QMessageBox::YesRole);
            question.addButton(QMessageBox::Cancel);
            question.setDefaultButton(skipButton);
            question.exec();
            if (question.clickedButton() == skipButton) {
                inputs.Skip = std::move(skip);
            } else if (question.clickedButton() != allButton) {
                return;
            }
        }
    }
    inputs.PadUrl = padUrl;
    inputs.UseProxy = ConnectMethodIndex() == 1;
    inputs.ProxyServer = server;
    inputs.ProxyPort = StrToIntDef(port, 0);
    inputs.Threads = SpinEditThreads->value();
    inputs.TimeoutSeconds = SpinEditTimeout->value();
    inputs.StartSite = SpinEditstartsite->value();
    inputs.ResultsDir = paths_.Results;
    inputs.RunsDir = paths_.Runs;
    run_->Start(inputs);
}

std::vector<ReportRow> TFormBrevlon::ReportRows() const {
    std::vector<ReportRow> rows;
    for (int row = 1; row <= sites_.SiteCount(); ++row) {
        ReportRow r{row, sites_.Cell(row, ColSite), sites_.Cell(row, ColSubmission), "",
                    run_->DetailOf(row)};
        if (r.Status == StatusSucceeded || r.Status == StatusFailed) {
            const std::string name = std::to_string(row) + ".html";
            std::error_code ec;
            if (run_->Record() != nullptr &&
                std::filesystem::exists(run_->Record()->Pages() / name, ec)) {
                r.ResultFile = (run_->Record()->Pages() / name).string();
            } else if (std::filesystem::exists(paths_.Results / name, ec)) {
                r.ResultFile = (paths_.Results / name).string();
            }
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

void TFormBrevlon::ExportClick() {
    if (run_->Running()) {
        return;
    }
    QString filter;
    const QString file = QFileDialog::getSaveFileName(
        this, "Export report",
        QString::fromStdString((paths_.Results.parent_path() / "report.csv").string()),
        "CSV files (*.csv);;Web pages (*.html)", &filter);
    if (file.isEmpty()) {
        return;
    }
    const std::filesystem::path path = file.toStdString();
    const bool html = path.extension() == ".html" || path.extension() == ".htm" ||
                      (path.extension().empty() && filter.startsWith("Web"));
    try {
        if (html) {
            WriteHtmlReport(path, txtPadurl->text().toStdString(), ReportRows());
        } else {
            WriteCsvReport(path, ReportRows());
        }
    } catch (const std::exception& error) {
        ShowMessageBox(this, QString::fromStdString(error.what()), "Export report",
                       QMessageBox::Warning);
        return;
    }
    if (QMessageBox::question(this, "Export report",
                              QString("The report was written to %1. Open it?").arg(file)) ==
        QMessageBox::Yes) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    }
}

void TFormBrevlon::ShowProgress() {
    if (StatusBar == nullptr) {
        return;
    }
    const int done = run_->SuccessCount + run_->FailedCount;
    const int total = std::max(run_->Total(), 1);
    const qint64 ms = runClock_.isValid() ? runClock_.elapsed() : 0;
    const auto clock = [](qint64 seconds) {
        return QString("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0'));
    };
    QString text = QString("%1 / %2 done, %3 succeeded, %4 failed, %5 elapsed")
                       .arg(done)
                       .arg(run_->Total())
                       .arg(run_->SuccessCount)
                       .arg(run_->FailedCount)
                       .arg(clock(ms / 1000));
    if (run_->Running()) {
        if (done > 0) {
            const qint64 left = ms * (total - done) / done / 1000;
            text += ", about " + clock(left) + " left";
        }
        setWindowTitle(QString("%1% - Brevlon 1.1").arg(100 * done / total));
    }
    // A run whose record could not be kept says so for as long as its progress shows.
    if (!run_->RecordError().empty()) {
        text += QString::fromStdString("; no record of this run is kept: " + run_->RecordError());
    }
    StatusBar->showMessage(text);
}

void TFormBrevlon::NotifyEnd() {
    if (isActiveWindow()) {
        return;
    }
    // Through the desktop's notification service; without one (or without a session bus)
    // the end sound is all.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                       "/org/freedesktop/Notifications",
                                                       "org.freedesktop.Notifications", "Notify");
    const QString body = QString("%1 succeeded, %2 failed of %3 sites")
                             .arg(run_->SuccessCount)
                             .arg(run_->FailedCount)
                             .arg(run_->Total());
    call << QString("Brevlon") << 0u << QString("brevlon") << QString("Submission finished") << body
         << QStringList() << QVariantMap() << -1;
    bus.asyncCall(call);
}

bool TFormBrevlon::PadCheckAllowsRun(const std::string& padUrl, const FetchedPad& fetched) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const PadCheck check = fetched.Check(padUrl);
    QApplication::restoreOverrideCursor();
    if (check.Findings.empty()) {
        return true;
    }
    PadFindingsDialog dialog(check, this);
    return dialog.exec() == QDialog::Accepted;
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
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const std::optional<QChar> c = TypedCharacter(key);
    if (watched == TxtPort) {
        // Digits and backspace only, five digits at most; Tab moves on as everywhere.
        if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) {
            return false;
        }
        const bool full = TxtPort->text().size() - TxtPort->selectedText().size() >= 5;
        return c && (!IsDigit(*c) || full) && *c != QChar(8);
    }
    if (watched == SpinEditThreads || watched == SpinEditTimeout || watched == SpinEditstartsite) {
        // Digits, signs, the decimal separator and control keys; any other typed key, Enter
        // included, is refused with a beep.
        const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
        const bool allowed =
            !enter && (!c || IsDigit(*c) || *c == '+' || *c == '-' ||
                       *c == locale().decimalPoint().front() || c->unicode() < 0x20);
        if (!allowed) {
            QApplication::beep();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

std::vector<QWidget*> TFormBrevlon::RunInputsInOrder() const {
    return {txtPadurl,      Connectmethod, lblproxyserver,    lblport,         TxtPort,
            txtProxyServer, ButTestProxy,  SpinEditstartsite, SpinEditThreads, SpinEditTimeout};
}

void TFormBrevlon::StatusChanged(int row) {
    // Shown with the rest of what changed, as one span of rows.
    pending_.FirstRow = pending_.FirstRow == 0 ? row : std::min(pending_.FirstRow, row);
    pending_.LastRow = std::max(pending_.LastRow, row);
    ShowSoon();
}

// During a run the counters, the scrolling and the selected row change with every site; they
// are gathered and shown at most every 50 ms (and at once when a run starts or ends), so that a
// fast run does not spend its time relaying out and repainting the window site by site.
void TFormBrevlon::ShowSoon() {
    if (pending_.Timer == nullptr) {
        pending_.Timer = new QTimer(this);
        pending_.Timer->setSingleShot(true);
        pending_.Timer->setInterval(50);
        connect(pending_.Timer, &QTimer::timeout, this, [this] { ShowPending(); });
    }
    if (!pending_.Timer->isActive()) {
        pending_.Timer->start();
    }
}

void TFormBrevlon::ShowPending() {
    if (pending_.Timer != nullptr) {
        pending_.Timer->stop();
    }
    if (pending_.FirstRow > 0) {
        model_->SitesChanged(pending_.FirstRow, pending_.LastRow, ColSubmission);
        pending_.FirstRow = 0;
        pending_.LastRow = 0;
    }
    if (pending_.Counters) {
        lblsuccessubmissions->setText(QString::fromStdString(pending_.Succeeded));
        lblFailedsubmissions->setText(QString::fromStdString(pending_.Failed));
        pending_.Counters = false;
        ShowProgress();
    }
    if (pending_.ToTop || pending_.Rows != 0) {
        // The user looks elsewhere in the list: the run no longer pulls it along.
        if (!userScrolled_) {
            QScrollBar* bar = StringGrid->verticalScrollBar();
            movingForRun_ = true;
            bar->setValue((pending_.ToTop ? 0 : bar->value()) + pending_.Rows);
            movingForRun_ = false;
        }
        pending_.ToTop = false;
        pending_.Rows = 0;
    }
    if (pending_.SelectedRow > 0) {
        if (!userChoseRow_) {
            movingForRun_ = true;
            StringGrid->selectionModel()->select(model_->index(pending_.SelectedRow - 1, 0),
                                                 QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
            movingForRun_ = false;
        }
        pending_.SelectedRow = 0;
    }
}

void TFormBrevlon::SetCounters(const std::string& succeeded, const std::string& failed) {
    pending_.Succeeded = succeeded;
    pending_.Failed = failed;
    pending_.Counters = true;
    ShowSoon();
}

void TFormBrevlon::ScrollBy(int rows) {
    if (rows == 0) {
        pending_.ToTop = true;
        pending_.Rows = 0;
    } else {
        pending_.Rows += rows;
    }
    if (!StringGrid->hasFocus()) {
        StringGrid->setFocus();
    }
    ShowSoon();
}

void TFormBrevlon::ScrollToTop() {
    ScrollBy(0);
}

void TFormBrevlon::PageDown() {
    ScrollBy(16);
}

void TFormBrevlon::LineDown() {
    ScrollBy(1);
}

void TFormBrevlon::SelectRow(int row) {
    // The whole row, visibly, without scrolling to it; a row the user chose during the run
    // stays chosen.
    pending_.SelectedRow = row;
    ShowSoon();
}

void TFormBrevlon::SetResultButtonsEnabled(bool enabled) {
    butviewresult->setEnabled(enabled);
    butvisitsite->setEnabled(enabled);
}

void TFormBrevlon::SetRunning(bool running) {
    if (running) {
        userChoseRow_ = false;
        userScrolled_ = false;
        runClock_.start();
        progressTimer_->start();
    }
    ShowPending(); // what the run's start or end changed shows at once
    ShowProgress();
    if (!running) {
        progressTimer_->stop();
        setWindowTitle("Brevlon 1.1");
        NotifyEnd();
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
    if (endSound_ == nullptr) {
        endSound_ = new QSoundEffect(this);
        endSound_->setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    }
    endSound_->play();
}

} // namespace brevlon
