// The Add site dialog: the address of a site's form page read as a run reads it, its fields
// shown for editing, Try it and Log in... offered, and the entry the user adds.
#pragma once

#include "ini/SiteListFile.h"

#include <QDialog>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class AddSiteDialog;
}

namespace brevlon {

class AddSiteDialog : public QDialog {
    Q_OBJECT

public:
    explicit AddSiteDialog(QWidget* parent = nullptr);
    ~AddSiteDialog() override;

    // "Try it": submits `entry` once and shows the answer; answers the text the user selected
    // in it (empty: none).
    using TryItWindow = std::function<QString(const SiteEntry& entry)>;
    // "Log in...": opens `page` in a browser window over `dialog` for the person to log in to
    // the site, and runs `closed` once they closed it and the login's cookies are in the
    // cookies file. False when no browser window can be opened.
    using LogInWindow =
        std::function<bool(QWidget* dialog, const QUrl& page, std::function<void()> closed)>;

    // Shows the dialog over `parent` with `tryIt` as its Try it and `logIn` as its Log in...
    // (without it there is no Log in), reading pages with the cookies of `cookies`; the entry
    // the user adds, or nothing when they cancelled.
    static std::optional<SiteEntry> Ask(QWidget* parent, TryItWindow tryIt, LogInWindow logIn,
                                        std::filesystem::path cookies);

    Ui::AddSiteDialog* Controls() const { return ui_.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Fetches the form page on a thread of its own; the dialog stays answerable meanwhile.
    void Read();
    void UpdateAdd();
    void Accept();
    // The entry as the dialog shows it now (the table's values).
    SiteEntry Edited() const;

    std::unique_ptr<Ui::AddSiteDialog> ui_;
    TryItWindow tryIt_;
    LogInWindow logIn_; // without it there is no Log in
    // The cookies file a run sends from: reading the form page sends them too, so that a page
    // behind a login reads as it does for the run.
    std::filesystem::path cookies_;
    std::optional<SiteEntry> entry_;   // the entry to add, once the user pressed Add
    std::optional<SiteEntry> learned_; // what the page gave, before the user's edits
    QString loginPage_;                // the page that asked for a login, for Log in...
    int reading_ = 0;                  // the number of the read whose answer counts
};

} // namespace brevlon
