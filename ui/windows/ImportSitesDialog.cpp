// The Import sites dialog fills its table from the plan and reads back the ticks.
#include "ImportSitesDialog.h"

#include "ui_ImportSitesDialog.h"

#include <QHeaderView>
#include <QPushButton>

namespace brevlon {

ImportSitesDialog::ImportSitesDialog(QWidget* parent, const QString& file, const ImportPlan& plan)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::ImportSitesDialog>())
    , plan_(plan) {
    ui_->setupUi(this);
    ui_->lblSummary->setText(
        QString("%1: %2 new sites (ticked), %3 that you list otherwise (not ticked: tick "
                "those whose entry should replace yours), %4 that you list the same way (not "
                "shown).")
            .arg(file)
            .arg(plan.New.size())
            .arg(plan.Changed.size())
            .arg(plan.Same));
    for (const SiteEntry& entry : plan.New) {
        AddRow(entry, "New", {}, true);
    }
    for (const ImportPlan::Change& change : plan.Changed) {
        QStringList lines;
        for (const std::string& difference : change.Differences) {
            lines << QString::fromStdString(difference);
        }
        AddRow(change.Theirs, QString("Changed (your site %1)").arg(change.Row), lines.join("\n"),
               false);
    }
    ui_->tblSites->resizeColumnsToContents();
    ui_->tblSites->resizeRowsToContents();
    ui_->tblSites->horizontalHeader()->setStretchLastSection(true);
    ui_->tblSites->setCurrentCell(0, 0);
    connect(ui_->butImport, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->butCancel, &QPushButton::clicked, this, &QDialog::reject);
    ui_->tblSites->setFocus();
}

ImportSitesDialog::~ImportSitesDialog() = default;

std::optional<ImportSitesDialog::Choice>
ImportSitesDialog::Ask(QWidget* parent, const QString& file, const ImportPlan& plan) {
    ImportSitesDialog dialog(parent, file, plan);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    Choice choice = dialog.Ticked();
    if (choice.Appended.empty() && choice.Replaced.empty()) {
        return std::nullopt;
    }
    return choice;
}

void ImportSitesDialog::AddRow(const SiteEntry& entry, const QString& state, const QString& what,
                               bool ticked) {
    const int row = ui_->tblSites->rowCount();
    ui_->tblSites->insertRow(row);
    auto* site = new QTableWidgetItem(QString::fromStdString(entry.Url));
    site->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    site->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    ui_->tblSites->setItem(row, 0, site);
    ui_->tblSites->setItem(row, 1, new QTableWidgetItem(state));
    auto* differs = new QTableWidgetItem(what);
    differs->setToolTip(what.toHtmlEscaped());
    ui_->tblSites->setItem(row, 2, differs);
}

ImportSitesDialog::Choice ImportSitesDialog::Ticked() const {
    Choice choice;
    // The new sites come first in the table, then the changed ones.
    const int newCount = static_cast<int>(plan_.New.size());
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
