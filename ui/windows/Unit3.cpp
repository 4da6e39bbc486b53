// The wait window (drawn in Unit3.ui): a borderless green panel that counts the remaining
// workers.
#include "Unit3.h"

#include "Unit1.h"
#include "ui_Unit3.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QTimer>

namespace brevlon {

TFormWaitThreads* FormWaitThreads = nullptr;

TFormWaitThreads* WaitWindow() {
    if (FormWaitThreads == nullptr && FormBrevlon != nullptr) {
        FormWaitThreads = new TFormWaitThreads(FormBrevlon);
    }
    return FormWaitThreads;
}

TFormWaitThreads::TFormWaitThreads(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , ui_(std::make_unique<Ui::FormWaitThreads>()) {
    // The desktop's font; the message in bold, half as large again.
    const QFont font = QApplication::font();
    setFont(font);
    ui_->setupUi(this);
    Label1 = ui_->Label1;
    lblthreadsrunning = ui_->lblthreadsrunning;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(192, 220, 192));
    setPalette(palette);
    setAutoFillBackground(true);
    QFont big = font;
    big.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 1.5 : 12);
    big.setBold(true);
    Label1->setFont(big);
    // As large as drawn, or as the message needs; laid out now, before it is first shown.
    ensurePolished();
    setFixedSize(sizeHint().expandedTo(QSize(365, 92)));
    layout()->activate();

    Timer = new QTimer(this);
    Timer->setObjectName("Timer");
    Timer->setInterval(500);
    connect(Timer, &QTimer::timeout, this, &TFormWaitThreads::TimerTimer);
    Timer->start();
}

TFormWaitThreads::~TFormWaitThreads() = default;

void TFormWaitThreads::ShowModal() {
    FormShow();
    modalLoop_ = true;
    exec();
    modalLoop_ = false;
}

void TFormWaitThreads::FormShow() {
    if (FormBrevlon != nullptr) {
        const QRect main = FormBrevlon->frameGeometry();
        move(main.left() + main.width() / 2 - frameGeometry().width() / 2,
             main.top() + main.height() / 2 - frameGeometry().height() / 2);
    }
    show();
    raise();
    // The workers report inside this loop; it ends when the last one has.
    if (FormBrevlon != nullptr) {
        FormBrevlon->MainThread().WaitUntil([this] {
            const int remaining = FormBrevlon->Run().ActiveThreads;
            if (remaining > 0) {
                lblthreadsrunning->setText(QString::number(remaining) + " Remaining!");
            }
            return remaining == 0;
        });
    }
}

void TFormWaitThreads::TimerTimer() {
    // A tick while the counting loop runs is lost: only the modal display can be closed.
    if (modalLoop_ && (FormBrevlon == nullptr || FormBrevlon->Run().ActiveThreads == 0)) {
        accept();
    }
}

} // namespace brevlon
