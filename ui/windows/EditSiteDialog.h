// The Edit site dialog: a site entry's addresses, the fields it sends (added, changed or taken
// out: a box ticked or an option chosen is its field with that value), its success text, its
// confirm button and its listing page, changed in the window.
#pragma once

#include "ini/SiteListFile.h"

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class EditSiteDialog;
}

namespace brevlon {

class EditSiteDialog : public QDialog {
    Q_OBJECT

public:
    explicit EditSiteDialog(const SiteEntry& entry, QWidget* parent = nullptr);
    ~EditSiteDialog() override;

    // Shows the dialog over `parent` with `entry`; the entry as the user saved it, or nothing
    // when they cancelled.
    static std::optional<SiteEntry> Ask(QWidget* parent, const SiteEntry& entry);

    Ui::EditSiteDialog* Controls() const { return ui_.get(); }

private:
    void AddField();
    void Save();
    // The entry as the dialog shows it now; empty, with the reason shown, when it cannot be.
    std::optional<SiteEntry> Edited();

    std::unique_ptr<Ui::EditSiteDialog> ui_;
    SiteEntry entry_;
    std::optional<SiteEntry> saved_;
};

} // namespace brevlon
