#include "SiteSharing.h"

#include "Application.h"
#include "files/WriteFile.h"
#include "http/HttpClient.h"
#include "ini/SiteList.h"
#include "ini/SiteListFile.h"
#include "sites/CheckRecord.h"
#include "sites/ListSharing.h"
#include "ui_ImportSitesDialog.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>

#include <ctime>

namespace brevlon {

std::optional<QString> ExportSitesAsked(QWidget* window, const DataPaths& paths,
                                        const SiteList& sites, const std::vector<int>& rows) {
    const QString file = QFileDialog::getSaveFileName(
        window, "Export sites",
        QString::fromStdString((paths.Results.parent_path() / "shared-sites.ini").string()),
        "Site lists (*.ini);;All files (*)");
    if (file.isEmpty()) {
        return std::nullopt;
    }
    std::vector<SiteEntry> entries;
    for (int row : rows) {
        entries.push_back(EntryOf(sites, row));
    }
    try {
        const std::string date = LocalDate(std::time(nullptr));
        WriteWholeFile(file.toStdString(),
                       SiteListText(entries, {"Brevlon site list exported on " + date + ": " +
                                              std::to_string(entries.size()) + " sites"}));
    } catch (const std::exception& e) {
        ShowMessageBox(window, QString("The sites were not exported: %1").arg(e.what()),
                       "Export sites", QMessageBox::Warning);
        return std::nullopt;
    }
    return QString("Exported %1 sites to %2").arg(entries.size()).arg(file);
}

std::optional<std::filesystem::path> ImportSitesAsked(QWidget* window, const DataPaths& paths,
                                                      const std::filesystem::path& inUse) {
    const QString file = QFileDialog::getOpenFileName(window, "Import sites", QString(),
                                                      "Site lists (*.ini);;All files (*)");
    if (file.isEmpty()) {
        return std::nullopt;
    }
    try {
        const std::filesystem::path list = WritableSiteList(paths, inUse);
        HttpClient client{HttpOptions{}};
        const SiteList theirs =
            ReadOtherList(file.toStdString(), client, list.string() + ".import");
        const ImportPlan plan = PlanImport(SiteList::Load(list), theirs);
        if (plan.New.empty() && plan.Changed.empty()) {
            ShowMessageBox(window,
                           QString("Nothing to import: the %1 sites of %2 are in your list "
                                   "already, as they are there.")
                               .arg(plan.Same)
                               .arg(file),
                           "Import sites", QMessageBox::Information);
            return std::nullopt;
        }

        QDialog dialog(window);
        Ui::ImportSitesDialog ui;
        ui.setupUi(&dialog);
        ui.lblSummary->setText(
            QString("%1: %2 new sites (ticked), %3 that you list otherwise (not ticked: tick "
                    "those whose entry should replace yours), %4 that you list the same way (not "
                    "shown).")
                .arg(file)
                .arg(plan.New.size())
                .arg(plan.Changed.size())
                .arg(plan.Same));
        const auto addRow = [&](const SiteEntry& entry, const QString& state, const QString& what,
                                bool ticked) {
            const int row = ui.tblSites->rowCount();
            ui.tblSites->insertRow(row);
            auto* site = new QTableWidgetItem(QString::fromStdString(entry.Url));
            site->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            site->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
            ui.tblSites->setItem(row, 0, site);
            ui.tblSites->setItem(row, 1, new QTableWidgetItem(state));
            auto* differs = new QTableWidgetItem(what);
            differs->setToolTip(what.toHtmlEscaped());
            ui.tblSites->setItem(row, 2, differs);
        };
        for (const SiteEntry& entry : plan.New) {
            addRow(entry, "New", {}, true);
        }
        for (const ImportPlan::Change& change : plan.Changed) {
            QStringList lines;
            for (const std::string& difference : change.Differences) {
                lines << QString::fromStdString(difference);
            }
            addRow(change.Theirs, QString("Changed (your site %1)").arg(change.Row),
                   lines.join("\n"), false);
        }
        ui.tblSites->resizeColumnsToContents();
        ui.tblSites->resizeRowsToContents();
        ui.tblSites->horizontalHeader()->setStretchLastSection(true);
        ui.tblSites->setCurrentCell(0, 0);
        QObject::connect(ui.butImport, &QPushButton::clicked, &dialog, &QDialog::accept);
        QObject::connect(ui.butCancel, &QPushButton::clicked, &dialog, &QDialog::reject);
        ui.tblSites->setFocus();
        if (dialog.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        std::vector<SiteEntry> appended;
        std::vector<std::pair<int, SiteEntry>> replaced;
        const int newCount = static_cast<int>(plan.New.size());
        for (int row = 0; row < ui.tblSites->rowCount(); ++row) {
            if (ui.tblSites->item(row, 0)->checkState() != Qt::Checked) {
                continue;
            }
            if (row < newCount) {
                appended.push_back(plan.New[static_cast<std::size_t>(row)]);
            } else {
                const ImportPlan::Change& change =
                    plan.Changed[static_cast<std::size_t>(row - newCount)];
                replaced.emplace_back(change.Row, change.Theirs);
            }
        }
        if (appended.empty() && replaced.empty()) {
            return std::nullopt;
        }
        MergeSites(list, replaced, appended);
        return list;
    } catch (const std::exception& e) {
        ShowMessageBox(window, QString("Nothing was imported: %1").arg(e.what()), "Import sites",
                       QMessageBox::Warning);
        return std::nullopt;
    }
}

} // namespace brevlon
