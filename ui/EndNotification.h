// The desktop notification at the end of a run.
#pragma once

namespace brevlon {

class SubmissionRun;

// Says how `run` went through the desktop's notification service. Without one, or without a
// session bus, nothing is said: the end sound is all.
void NotifyRunEnd(const SubmissionRun& run);

} // namespace brevlon
