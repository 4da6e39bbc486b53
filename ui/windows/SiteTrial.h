// "Try it" of the Add site dialog: one submission of an entry not yet in the list, its answer
// shown in the result viewer.
#pragma once

#include "RunPreparation.h"
#include "ini/SiteListFile.h"

#include <QString>

#include <filesystem>

class QWidget;

namespace brevlon {

class MainThreadQueue;
class ResultViewer;

// Whether `padUrl` (the window's Pad Url) is one to try with; says to type one when not.
bool PadUrlToTry(QWidget* window, const QString& padUrl);

// Asks whether to send the PAD address of `inputs` (named with its program and version) to
// `entry`'s site; true when the user says send.
bool AskToTry(QWidget* window, const RunInputs& inputs, const SiteEntry& entry);

// Submits `entry` once as a run of `inputs` (already checked) would, keeping the answer in
// `resultsDir`/try.html apart from the rows' answers; `progress` shows the wait, which the user's
// clicks do not interrupt. Then shows the answer in `viewer`, modally, and answers the text the
// user selected in it (empty: none; always without a viewer). An entry marked for completing by
// hand is sent too.
QString TrySite(MainThreadQueue& mainThread, const RunInputs& inputs, const SiteEntry& entry,
                const std::filesystem::path& resultsDir, const ChecksProgress& progress,
                ResultViewer* viewer);

} // namespace brevlon
