// The program's windows, made and destroyed in one place.
#pragma once

#include "Unit1.h"

#include <filesystem>

namespace brevlon {

// Makes the windows in the program's order and sets their globals: the main window
// (FormBrevlon), the result viewer (Formresults; only with the embedded browsers) and the wait
// window (FormWaitThreads). Nothing is shown yet.
void CreateForms(const DataPaths& paths, FormBrevlonOptions options = {});
// The same with every file in `folder` (the portable layout).
void CreateForms(const std::filesystem::path& folder, FormBrevlonOptions options = {});

// Destroys them (the main window writes the settings on its way) and clears the globals.
void DestroyForms();

} // namespace brevlon
