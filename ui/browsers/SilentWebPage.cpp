// The silent page used by the embedded browsers.
#include "SilentWebPage.h"

#include <QWebEngineCertificateError>
#include <QWebEngineSettings>

namespace brevlon {

SilentWebPage::SilentWebPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
}

SilentWebPage::SilentWebPage(QObject* parent)
    : QWebEnginePage(parent) {
    // A result page is written by a remote site and opened from a local path: its script must
    // not read the user's settings or other results through file URLs.
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // A bad certificate is refused without asking.
    connect(this, &QWebEnginePage::certificateError,
            [](QWebEngineCertificateError error) { error.rejectCertificate(); });
}

void SilentWebPage::javaScriptAlert(const QUrl&, const QString&) {}

bool SilentWebPage::javaScriptConfirm(const QUrl&, const QString&) {
    return false;
}

bool SilentWebPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) {
    return false;
}

void SilentWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                             const QString&) {}

QWebEnginePage* SilentWebPage::createWindow(WebWindowType) {
    return nullptr;
}

QStringList SilentWebPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) {
    return {};
}

} // namespace brevlon
