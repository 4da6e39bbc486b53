// A hyperlink label: blue, underlined, a hand cursor; releasing the left button over it opens
// its address in the system's web browser.
#pragma once

#include <QLabel>
#include <QUrl>

namespace brevlon {

class TWEBLabel : public QLabel {
    Q_OBJECT

public:
    TWEBLabel(const QString& address, QWidget* parent = nullptr);
    // Shows `text` and opens `address`.
    TWEBLabel(const QString& text, const QUrl& address, QWidget* parent = nullptr);

    const QUrl& Address() const { return address_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QUrl address_;
};

} // namespace brevlon
