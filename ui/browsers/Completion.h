// The window in which a person completes the sites that need one: the site's form page on a
// persistent web profile, filled in, with a bar that says what to do.
#pragma once

#include "Browsers.h"

#include <memory>

class QWebEngineProfile;
class QWebEngineView;

namespace Ui {
class FormCompletion;
}

namespace brevlon {

class CompletionPage;

class TFormCompletion : public CompletionWindow {
    Q_OBJECT

public:
    // `storage`: the folder that keeps the profile's cookies and storage.
    TFormCompletion(QWidget* parent, const QString& storage);
    ~TFormCompletion() override;

    void Open(const CompletionTask& task) override;
    void NothingLeft() override;
    std::vector<BrowserCookie> Cookies() const override;
    std::vector<StoredCookie> RemovedCookies() const override;
    void Tell(const QString& text) override { Say(text); }
    int ShownRow() const override { return isVisible() ? task_.Row : 0; }

protected:
    void done(int result) override;

private:
    // Fills the task's fields in the loaded page and gives the focus to the first field the
    // person must fill.
    void FillIn();
    // After the person's submission: the page either shows the form again or is the answer.
    void JudgeSubmission();
    void Say(const QString& text);

    std::unique_ptr<Ui::FormCompletion> ui_;
    QWebEngineView* view_;
    CompletionPage* page_;
    CompletionTask task_;
    // Counts the tasks opened: what a page of an earlier task answers late is not said over
    // the task shown now.
    int opened_ = 0;
};

} // namespace brevlon
