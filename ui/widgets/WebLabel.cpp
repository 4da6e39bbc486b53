// The hyperlink label.
#include "WebLabel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>

namespace brevlon {

// The address is shown as the label's text too.
TWEBLabel::TWEBLabel(const QString& address, QWidget* parent)
    : TWEBLabel(address, QUrl(address), parent) {}

TWEBLabel::TWEBLabel(const QString& text, const QUrl& address, QWidget* parent)
    : QLabel(text, parent)
    , address_(address) {
    // Plain text, so an address is never read as markup.
    setTextFormat(Qt::PlainText);
    QPalette palette = this->palette();
    // WindowText is the colour a label draws its text in.
    palette.setColor(QPalette::WindowText, Qt::blue);
    setPalette(palette);
    QFont font = this->font();
    font.setUnderline(true);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void TWEBLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Only a release inside the label opens it, so pressing and dragging off cancels, as on a
    // button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // Starting the browser can take a moment: show that something is happening.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QDesktopServices::openUrl(address_);
        QApplication::restoreOverrideCursor();
    }
    QLabel::mouseReleaseEvent(event);
}

} // namespace brevlon
