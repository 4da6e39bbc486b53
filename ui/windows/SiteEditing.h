// Adding a site to the list from the window (through the Add site dialog) and taking sites
// out of it.
#pragma once

#include "AddSiteDialog.h"
#include "ini/SiteListFile.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace brevlon {

// A site appended to the list: the list written, and the site's number in it.
struct SiteAdded {
    std::filesystem::path List;
    int Number = 0;
    bool Replaced = false; // the entry took the place of the list's entry for the same site
};

// What the status line says of a site added or replaced.
QString WhatWasAdded(const SiteAdded& added);

// Shows the Add site dialog, with `tryIt` as its Try it, and appends the entry the user adds to
// the list in use (the user's own copy in the installed layout). A site already in the list is
// replaced when the user says so. Nothing when the user cancelled or it failed (the reason
// shown).
std::optional<SiteAdded> AddSiteAsked(QWidget* window, const DataPaths& paths,
                                      const std::filesystem::path& inUse,
                                      AddSiteDialog::TryItWindow tryIt,
                                      AddSiteDialog::LogInWindow logIn);

// Asks, and takes the sites `rows` out of the list in use (the user's own copy in the
// installed layout). Returns the list written, or nothing when the user said no or it failed
// (the reason shown).
std::optional<std::filesystem::path> RemoveSitesAsked(QWidget* window, const DataPaths& paths,
                                                      const std::filesystem::path& inUse,
                                                      const std::vector<int>& rows);

} // namespace brevlon
