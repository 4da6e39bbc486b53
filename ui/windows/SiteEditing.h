// Adding a site to the list from the window (a dialog that reads the site's form page) and
// taking sites out of it.
#pragma once

#include "ini/SiteListFile.h"

#include <QDialog>
#include <QUrl>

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
    // in it (empty: none). Set by the window.
    std::function<QString(const SiteEntry& entry)> TryIt;
    // The cookies file a run sends from: reading the form page sends them too, so that a page
    // behind a login reads as it does for the run.
    std::filesystem::path CookiesFile;
    // "Log in...": opens `page` in a browser window over `dialog` for the person to log in to
    // the site, and runs `closed` once they closed it and the login's cookies are in the
    // cookies file. False when no browser window can be opened. Set by the window; without it
    // there is no Log in.
    std::function<bool(QWidget* dialog, const QUrl& page, std::function<void()> closed)> LogIn;

    // The entry to add, once the user pressed Add.
    const std::optional<SiteEntry>& Entry() const { return entry_; }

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
    std::optional<SiteEntry> entry_;
    std::optional<SiteEntry> learned_; // what the page gave, before the user's edits
    QString loginPage_;                // the page that asked for a login, for Log in...
    int reading_ = 0;                  // the number of the read whose answer counts
};

// A site appended to the list: the list written, and the site's number in it.
struct SiteAdded {
    std::filesystem::path List;
    int Number = 0;
    bool Replaced = false; // the entry took the place of the list's entry for the same site
};

// What the status line says of a site added or replaced.
QString WhatWasAdded(const SiteAdded& added);

// Shows the Add site dialog, with `tryIt` as its Try it, and appends the entry the user adds to
// the list in use (the user's own copy in the installed layout). A site already in the list is
// replaced when the user says so. Nothing when the user cancelled or it failed (the reason
// shown).
std::optional<SiteAdded> AddSiteAsked(QWidget* window, const DataPaths& paths,
                                      const std::filesystem::path& inUse,
                                      std::function<QString(const SiteEntry& entry)> tryIt,
                                      decltype(AddSiteDialog::LogIn) logIn);

// Asks, and takes the sites `rows` out of the list in use (the user's own copy in the
// installed layout). Returns the list written, or nothing when the user said no or it failed
// (the reason shown).
std::optional<std::filesystem::path> RemoveSitesAsked(QWidget* window, const DataPaths& paths,
                                                      const std::filesystem::path& inUse,
                                                      const std::vector<int>& rows);

} // namespace brevlon
