// The program's windows, made and destroyed in one place.
#pragma once

#include "Unit1.h"

#include <filesystem>
#include <functional>

namespace brevlon {

// Makes the main window and sets its global (FormBrevlon); the result viewer (Formresults;
// only with the embedded browsers) follows its first paint, the wait window (FormWaitThreads)
// its first use (WaitWindow). Nothing is shown yet.
void CreateForms(const DataPaths& paths, FormBrevlonOptions options = {});
// The same with every file in `folder` (the portable layout).
void CreateForms(const std::filesystem::path& folder, FormBrevlonOptions options = {});

// Starts reading the site list `file` on a thread of its own, for the main window's first load
// (FormBrevlonOptions::FirstSiteList): started before the application, a long list is read
// while the application connects to the display. What reading the file raises, the window's
// load raises.
std::function<SiteList()> ReadSiteListAside(const std::filesystem::path& file);

// Destroys them (the main window writes the settings on its way) and clears the globals.
void DestroyForms();

} // namespace brevlon
