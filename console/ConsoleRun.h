// brevlon-submit's run: the checks before it, the sites to leave out, the run itself, signals
// and the report.
#pragma once

#include "Options.h"
#include "http/HttpClient.h"
#include "ini/Settings.h"

#include <cstddef>
#include <functional>

namespace brevlon::console {

// Submits to the sites; the program's exit status.
int Run(const Options& options);

// Trusts the extra certificates of --cafile, else of settings.ini's cafile; false (said on
// standard error) when they cannot be used.
bool TrustCertificates(const Options& options, const Settings& settings);

// The connection settings of the modes that read sites' pages: --timeout for each wait, four
// times that for a whole answer, and --proxy.
HttpOptions ConnectionOptions(const Options& options);

// Calls `each(i)` for i from 0 to count - 1, on `threads` threads at the most (this one
// included), each taking the next i as it is free; returns when all are done.
void OnThreads(std::size_t count, int threads, const std::function<void(std::size_t)>& each);

} // namespace brevlon::console
