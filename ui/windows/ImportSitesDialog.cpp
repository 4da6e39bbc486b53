// The Import sites dialog fills its table from the plan and reads back the ticks.
#include "ImportSitesDialog.h"

#include "http/HostKind.h"
#include "sites/EntryReview.h"
#include "ui_ImportSitesDialog.h"

#include <QHeaderView>
#include <QPushButton>

namespace brevlon {

// Both the table and the buttons come from the generated form, so setupUi must run before anything
// below touches `ui_`.
ImportSitesDialog::ImportSitesDialog(QWidget* parent, const QString& file, const ImportPlan& plan,
                                     const std::vector<StoredCookie>& cookies)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::ImportSitesDialog>())
    , plan_(plan) {
    ui_->setupUi(this);
    // Counts the rows AddRow flagged, so that the summary adds its warning sentence only when
    // there is at least one.
    int flagged = 0;
    // New sites go in first and changed ones after them; Ticked() relies on this order to map a
    // table row back to the plan.
    for (const SiteEntry& entry : plan.New) {
        flagged += AddRow(entry, "New", {}, true, cookies) ? 1 : 0;
    }
    // Each difference goes on a line of its own in the third column, and the state names our
    // site's number, e.g. "Changed (your site 12)". Changed sites are passed unticked.
    for (const ImportPlan::Change& change : plan.Changed) {
        QStringList lines;
        for (const std::string& difference : change.Differences) {
            lines << QString::fromStdString(ShownAddress(difference));
        }
        flagged += AddRow(change.Theirs, QString("Changed (your site %1)").arg(change.Row),
                          lines.join("\n"), false, cookies)
                       ? 1
                       : 0;
    }
    ui_->lblSummary->setText(
        QString("%1: %2 new sites (ticked), %3 that you list otherwise (not ticked: tick "
                "those whose entry should replace yours), %4 that you list the same way (not "
                "shown).")
            .arg(file)
            .arg(plan.New.size())
            .arg(plan.Changed.size())
            .arg(plan.Same) +
        (flagged == 0 ? QString()
                      : QString(" %1 flagged (not ticked): they contact this machine, a private "
                                "network, an IP address, another site than their own or a site "
                                "you have cookies for; tick one only when you trust it.")
                            .arg(flagged)));
    ui_->tblSites->resizeColumnsToContents();
    ui_->tblSites->resizeRowsToContents();
    ui_->tblSites->horizontalHeader()->setStretchLastSection(true);
    // The first row is made current and the table gets focus, so the keyboard works on the list
    // from the start.
    ui_->tblSites->setCurrentCell(0, 0);
    connect(ui_->butImport, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->butCancel, &QPushButton::clicked, this, &QDialog::reject);
    ui_->tblSites->setFocus();
}

ImportSitesDialog::~ImportSitesDialog() = default;

// The dialog lives only for this call, so `plan`, which it holds by reference, outlives it.
// Pressing Import with nothing ticked gives the same empty result as Cancel.
std::optional<ImportSitesDialog::Choice>
ImportSitesDialog::Ask(QWidget* parent, const QString& file, const ImportPlan& plan,
                       const std::vector<StoredCookie>& cookies) {
    ImportSitesDialog dialog(parent, file, plan, cookies);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    Choice choice = dialog.Ticked();
    if (choice.Appended.empty() && choice.Replaced.empty()) {
        return std::nullopt;
    }
    return choice;
}

bool ImportSitesDialog::AddRow(const SiteEntry& entry, const QString& state, const QString& what,
                               bool ticked, const std::vector<StoredCookie>& cookies) {
    // The review against the cookies file's cookies decides both the flag and the hosts column.
    const EntryReview review = ReviewEntry(entry, cookies);
    const int row = ui_->tblSites->rowCount();
    ui_->tblSites->insertRow(row);
    // Column 0 holds the address and its tick box, and Ticked() reads only this column.
    auto* site = new QTableWidgetItem(QString::fromStdString(ShownAddress(entry.Url)));
    site->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // A flagged entry is taken only when the person ticks it, having read its flags.
    site->setCheckState(ticked && !review.Flagged() ? Qt::Checked : Qt::Unchecked);
    ui_->tblSites->setItem(row, 0, site);
    auto* stateItem = new QTableWidgetItem(
        review.Flagged() ? state + ", flagged: " + QString::fromStdString(review.FlagsText())
                         : state);
    // Tooltips show the whole text, escaped so that characters like < in an address appear as
    // written.
    stateItem->setToolTip(stateItem->text().toHtmlEscaped());
    ui_->tblSites->setItem(row, 1, stateItem);
    auto* differs = new QTableWidgetItem(what);
    differs->setToolTip(what.toHtmlEscaped());
    ui_->tblSites->setItem(row, 2, differs);
    QStringList hosts;
    for (const std::string& line : review.Lines()) {
        hosts << QString::fromStdString(line);
    }
    auto* hostsItem = new QTableWidgetItem(hosts.join("\n"));
    hostsItem->setToolTip(hostsItem->text().toHtmlEscaped());
    ui_->tblSites->setItem(row, 3, hostsItem);
    return review.Flagged();
}

ImportSitesDialog::Choice ImportSitesDialog::Ticked() const {
    Choice choice;
    // The new sites come first in the table, then the changed ones.
    const int newCount = static_cast<int>(plan_.New.size());
    // Example: with 3 new and 2 changed sites, a ticked row 1 appends New[1], and a ticked row 4
    // replaces site Changed[1].Row with Changed[1].Theirs.
    for (int row = 0; row < ui_->tblSites->rowCount(); ++row) {
        if (ui_->tblSites->item(row, 0)->checkState() != Qt::Checked) {
            continue;
        }
        if (row < newCount) {
            choice.Appended.push_back(plan_.New[static_cast<std::size_t>(row)]);
        } else {
            const ImportPlan::Change& change =
                plan_.Changed[static_cast<std::size_t>(row - newCount)];
            choice.Replaced.emplace_back(change.Row, change.Theirs);
        }
    }
    return choice;
}

} // namespace brevlon
