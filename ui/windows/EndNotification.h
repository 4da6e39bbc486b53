// The end of a run on the desktop: the end sound and the notification.
#pragma once

#include <filesystem>

class QObject;

namespace brevlon {

class SubmissionRun;

// Says how `run` went through the desktop's notification service. Without one, or without a
// session bus, nothing is said: the end sound is all.
void NotifyRunEnd(const SubmissionRun& run);

// Plays the WAV file `file` through the desktop module; `sound` is made (owned by `owner`) the
// first time and kept for the next run. Without the file or the module, the bell rings.
void PlayEndSound(QObject* owner, QObject*& sound, const std::filesystem::path& file);

} // namespace brevlon
