// What the window says about the site list it has just loaded.
#pragma once

#include "ini/SiteList.h"

#include <filesystem>
#include <functional>

class QStatusBar;
class QWidget;

namespace brevlon {

// Says how loading `sites` from `file` went: a list that declares no sites yet is one to add
// sites to (said in `statusBar`) when `emptyAllowed`; a list with no sites for another reason,
// or a declared empty one that is not allowed, is reported in a box and on standard error, and
// the program is asked to end; a list loaded with a warning shows it in a box.
void SayHowSitesLoaded(QWidget* window, QStatusBar* statusBar, const SiteList& sites,
                       const std::filesystem::path& file, bool emptyAllowed);

// Reloads the list by `reload`, the rows that were there before keeping their statuses.
void ReloadKeepingStatuses(SiteList& sites, const std::function<void()>& reload);

} // namespace brevlon
