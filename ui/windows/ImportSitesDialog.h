// The Import sites dialog: another author's sites shown against ours (new ones ticked, changed
// ones not, flagged ones not), each with the hosts it contacts, for the person to choose what to
// take.
#pragma once

#include "http/CookieJar.h"
#include "sites/ListSharing.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Ui {
class ImportSitesDialog;
}

namespace brevlon {

class ImportSitesDialog : public QDialog {
    Q_OBJECT

public:
    // What the person ticked.
    struct Choice {
        std::vector<SiteEntry> Appended;
        std::vector<std::pair<int, SiteEntry>> Replaced; // our site's number, their entry
    };

    // `plan` sorts the sites of the list `file` against ours; `cookies` (the cookies file's)
    // tell which hosts the user is logged in to.
    ImportSitesDialog(QWidget* parent, const QString& file, const ImportPlan& plan,
                      const std::vector<StoredCookie>& cookies);
    ~ImportSitesDialog() override;

    // Shows the dialog over `parent`; what the person ticked when they pressed Import, nothing
    // when they cancelled or ticked nothing.
    static std::optional<Choice> Ask(QWidget* parent, const QString& file, const ImportPlan& plan,
                                     const std::vector<StoredCookie>& cookies);

private:
    // Adds the entry's row; whether it is flagged (and so left unticked).
    bool AddRow(const SiteEntry& entry, const QString& state, const QString& what, bool ticked,
                const std::vector<StoredCookie>& cookies);
    Choice Ticked() const;

    std::unique_ptr<Ui::ImportSitesDialog> ui_;
    const ImportPlan& plan_;
};

} // namespace brevlon
