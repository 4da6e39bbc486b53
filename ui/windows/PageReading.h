// The client with which the window's dialogs read sites' pages (never posting): 30 s for each
// wait, 60 s for a whole page, and the cookies a run sends, so that a page behind a login reads
// as it does for the run.
#pragma once

#include "http/CookiesFile.h"
#include "http/HttpClient.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace brevlon {

std::unique_ptr<HttpClient> PageReader(const std::vector<StoredCookie>& cookies);

// With the cookies of the cookies file `cookies`; raises std::runtime_error when it exists and
// cannot be read.
std::unique_ptr<HttpClient> PageReader(const std::filesystem::path& cookies);

} // namespace brevlon
