// The Import sites dialog: another author's sites shown against ours (new ones ticked, changed
// ones not), for the person to choose what to take.
#pragma once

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

    // `plan` sorts the sites of the list `file` against ours.
    ImportSitesDialog(QWidget* parent, const QString& file, const ImportPlan& plan);
    ~ImportSitesDialog() override;

    // Shows the dialog over `parent`; what the person ticked when they pressed Import, nothing
    // when they cancelled or ticked nothing.
    static std::optional<Choice> Ask(QWidget* parent, const QString& file, const ImportPlan& plan);

private:
    void AddRow(const SiteEntry& entry, const QString& state, const QString& what, bool ticked);
    Choice Ticked() const;

    std::unique_ptr<Ui::ImportSitesDialog> ui_;
    const ImportPlan& plan_;
};

} // namespace brevlon
