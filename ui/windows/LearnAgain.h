// Learning a changed or moved site again from the window: the entry as it is and as learned
// again, side by side; the entry is replaced only when the person says so.
#pragma once

#include "files/DataPaths.h"

#include <QString>

#include <filesystem>
#include <optional>

class QWidget;

namespace brevlon {

class SiteList;

// Reads site `row`'s page again (where its last check found it moved, else its form page, else
// its own address), shows the entry now and as learned, and on Replace puts the new entry, with
// the old success text, in its place in the list in use. Returns the list written; nothing when
// the person cancelled or it failed (the reason shown).
std::optional<std::filesystem::path> LearnAgainAsked(QWidget* window, const DataPaths& paths,
                                                     const std::filesystem::path& inUse,
                                                     const SiteList& sites, int row,
                                                     const QString& lastCheck);

} // namespace brevlon
