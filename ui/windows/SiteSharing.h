// Sharing the site list from the window: the list (or the selected sites) exported for others,
// and another author's list merged into one's own after the person chose what to take.
#pragma once

#include "files/DataPaths.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <vector>

class QWidget;

namespace brevlon {

class SiteList;

// Asks where, and writes sites `rows` of `sites` as a list of their own. Returns what the status
// line says of it; nothing when the person cancelled or it failed (the reason shown).
std::optional<QString> ExportSitesAsked(QWidget* window, const DataPaths& paths,
                                        const SiteList& sites, const std::vector<int>& rows);

// Asks for the other list, shows its sites against ours (new ones ticked, changed ones not,
// the same ones left out) and merges the ticked ones into the list in use in one save, the list
// as it was kept as ".bak". Returns the list written; nothing when the person cancelled, there
// was nothing to take, or it failed (the reason shown).
std::optional<std::filesystem::path> ImportSitesAsked(QWidget* window, const DataPaths& paths,
                                                      const std::filesystem::path& inUse);

} // namespace brevlon
