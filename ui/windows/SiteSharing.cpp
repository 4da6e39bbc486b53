// Export writes the chosen sites; import reads the other list, plans the merge and lets the
// Import sites dialog choose.
#include "SiteSharing.h"

#include "Application.h"
#include "ImportSitesDialog.h"
#include "files/WriteFile.h"
#include "http/CookiesFile.h"
#include "http/HttpClient.h"
#include "ini/SiteList.h"
#include "ini/SiteListFile.h"
#include "sites/CheckRecord.h"
#include "sites/ListSharing.h"

#include <QFileDialog>
#include <QMessageBox>

#include <ctime>

namespace brevlon {

// The suggested file is shared-sites.ini beside the results folder. Entries follow the order of
// rows, and the first line of the written list records the date and the count.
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
        // An empty rows still writes a list, one saying 0 sites.
        entries.push_back(EntryOf(sites, row));
    }
    try {
        const std::string date = LocalDate(std::time(nullptr));
        WriteWholeFile(file.toStdString(),
                       SiteListText(entries, {"Brevlon site list exported on " + date + ": " +
                                              std::to_string(entries.size()) + " sites"}));
    } catch (const std::exception& e) {
        // Failures from building or writing the text end here, and the reason is shown in the box.
        ShowMessageBox(window, QString("The sites were not exported: %1").arg(e.what()),
                       "Export sites", QMessageBox::Warning);
        return std::nullopt;
    }
    // Gives, for example, "Exported 3 sites to /home/a/shared-sites.ini".
    return QString("Exported %1 sites to %2").arg(entries.size()).arg(file);
}

std::optional<std::filesystem::path> ImportSitesAsked(QWidget* window, const DataPaths& paths,
                                                      const std::filesystem::path& inUse) {
    // The open dialog starts with no folder suggested.
    const QString file = QFileDialog::getOpenFileName(window, "Import sites", QString(),
                                                      "Site lists (*.ini);;All files (*)");
    if (file.isEmpty()) {
        return std::nullopt;
    }
    try {
        // Resolved before reading the other list, because ReadOtherList is given this path.
        const std::filesystem::path list = WritableSiteList(paths, inUse);
        HttpClient client{HttpOptions{}};
        const SiteList theirs = ReadOtherList(file.toStdString(), client, list);
        // The plan compares the list on disk with the other list.
        const ImportPlan plan = PlanImport(SiteList::Load(list), theirs);
        // When every site of the other list is already there unchanged, an information box shows
        // how many, and nothing is written.
        if (plan.New.empty() && plan.Changed.empty()) {
            ShowMessageBox(window,
                           QString("Nothing to import: the %1 sites of %2 are in your list "
                                   "already, as they are there.")
                               .arg(plan.Same)
                               .arg(file),
                           "Import sites", QMessageBox::Information);
            return std::nullopt;
        }

        const auto choice = ImportSitesDialog::Ask(
            window, file, plan, ReadCookiesFile(paths.Cookies, std::time(nullptr)));
        if (!choice) {
            return std::nullopt;
        }
        // The ticked sites are replaced and appended in a single MergeSites call.
        MergeSites(list, choice->Replaced, choice->Appended);
        return list;
    } catch (const std::exception& e) {
        ShowMessageBox(window, QString("Nothing was imported: %1").arg(e.what()), "Import sites",
                       QMessageBox::Warning);
        return std::nullopt;
    }
}

} // namespace brevlon
