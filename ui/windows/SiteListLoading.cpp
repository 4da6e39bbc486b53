// What the window says about the site list it has just loaded.
#include "SiteListLoading.h"

#include "Application.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QStatusBar>

#include <cstdio>
#include <string>
#include <vector>

namespace brevlon {

void SayHowSitesLoaded(QWidget* window, QStatusBar* statusBar, const SiteList& sites,
                       const std::filesystem::path& file, bool emptyAllowed) {
    if (sites.SiteCount() == 0 && sites.DeclaredEmpty() && emptyAllowed) {
        // A list with no sites yet: the user adds the first one from the window.
        statusBar->showMessage("The site list is empty: add a site with Add site... "
                               "(Ctrl+Shift+A, also on the list's menu).");
    } else if (sites.SiteCount() == 0) {
        // What the loader knows goes beside the box's words, and on standard error for a
        // terminal.
        const std::string why =
            "no sites loaded from " + file.string() + ": " + sites.LoadProblem();
        std::fprintf(stderr, "brevlon: %s\n", why.c_str());
        ShowMessageBox(window,
                       "There are no sites loaded, sites.ini is most probably not found! Brevlon "
                       "will close down!",
                       "Warning", QMessageBox::Warning,
                       QString::fromStdString("N" + why.substr(1)));
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    } else if (!sites.LoadWarning().empty()) {
        ShowMessageBox(window, QString::fromStdString(sites.LoadWarning()), "Warning",
                       QMessageBox::Warning);
    }
}

void ReloadKeepingStatuses(SiteList& sites, const std::function<void()>& reload) {
    std::vector<std::string> statuses;
    for (int row = 1; row <= sites.SiteCount(); ++row) {
        statuses.push_back(sites.Cell(row, ColSubmission));
    }
    reload();
    for (int row = 1; row <= static_cast<int>(statuses.size()) && row <= sites.SiteCount(); ++row) {
        sites.SetCell(row, ColSubmission, statuses[static_cast<std::size_t>(row - 1)]);
    }
}

} // namespace brevlon
