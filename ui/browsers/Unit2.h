// The result viewer window.
#pragma once

#include "Browsers.h"

#include <QUrl>

#include <memory>

class QWebEngineView;

namespace Ui {
class Formresults;
}

namespace brevlon {

class AnswerPages;

class TFormresults : public ResultViewer {
    Q_OBJECT

public:
    // The scheme of the addresses under which kept answers are shown:
    // "brevlon-answer://site<row>/".
    static constexpr const char* AnswerScheme = "brevlon-answer";
    // Registers the answer scheme with the web engine: before any of its pages is made.
    static void RegisterAnswerScheme();

    explicit TFormresults(QWidget* parent = nullptr);
    ~TFormresults() override;

    QWebEngineView* WebBrowser;

    void Navigate(const QUrl& url) override;
    void NavigateAfter(const QUrl& first, const QUrl& then) override;
    void ShowAnswer(int row, const std::filesystem::path& file, const QUrl& address) override;
    bool Ready() const override { return ready_; }
    void ShowModal() override;
    void ShowingSite(int row, const QString& site) override;
    QString SelectedText() const override;

private:
    std::unique_ptr<Ui::Formresults> ui_;
    bool ready_ = false;
    QUrl next_; // where NavigateAfter goes once the page has loaded
    AnswerPages* answers_;
};

} // namespace brevlon
