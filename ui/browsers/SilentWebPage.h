// A web page that raises no dialogs of its own and cannot reach local files.
#pragma once

#include <QWebEnginePage>

namespace brevlon {

// For pages written by remote sites: script alerts, confirms and prompts are answered
// silently, new windows and file choosers are refused, console messages are dropped, and a
// page loaded from a local file may not read other local files.
class SilentWebPage : public QWebEnginePage {
public:
    explicit SilentWebPage(QObject* parent = nullptr);
    // On `profile` rather than the default one.
    SilentWebPage(QWebEngineProfile* profile, QObject* parent);

protected:
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
};

} // namespace brevlon
