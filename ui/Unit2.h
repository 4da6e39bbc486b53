// The result viewer: a site's answer page, or the site itself, in an embedded browser.
#pragma once

#include <QDialog>
#include <QUrl>

class QWebEngineView;

namespace brevlon {

class TFormresults : public QDialog {
    Q_OBJECT

public:
    explicit TFormresults(QWidget* parent = nullptr);

    QWebEngineView* WebBrowser;

    // Starts loading `url`; returns at once.
    void Navigate(const QUrl& url);

    // True once the last page asked for has loaded far enough to be shown (or failed).
    bool Ready() const { return ready_; }

    // Shows the window modally until the user closes it (Escape and Ctrl+W close it too).
    void ShowModal();

    // Names the site whose answer or page is shown: "Brevlon 1.1 - <site> (site <row>)".
    void ShowingSite(int row, const QString& site);

private:
    bool ready_ = false;
};

// The program's result viewer.
extern TFormresults* Formresults;

} // namespace brevlon
