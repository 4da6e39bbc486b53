// Where the program's files live. Two layouts, chosen at start:
// - portable: the program's folder can be written and holds sites.ini; everything stays beside
//   the program;
// - installed: otherwise. settings.ini (and a user's own sites.ini) in
//   $XDG_CONFIG_HOME/brevlon, results/ and runs/ in $XDG_DATA_HOME/brevlon, and the files that
//   ship with the program (sites.ini, loading.html, about.html, end.wav) read from the installed
//   data folder, which the program never writes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace brevlon {

struct DataPaths {
    enum class Layout { Portable, Installed };

    Layout Kind = Layout::Portable;
    std::filesystem::path Settings;  // settings.ini, read and written
    std::filesystem::path Sites;     // the sites.ini that is read
    std::filesystem::path UserSites; // where a user's own sites.ini goes (the config folder)
    std::filesystem::path Results;   // the answer pages; runs/ is beside it
    std::filesystem::path Runs;      // the runs' records
    std::filesystem::path Cookies;   // a logged-in user's cookies (cookies.txt), read by runs
    std::filesystem::path Shared;    // loading.html, about.html and end.wav

    // Everything in `folder`.
    static DataPaths Portable(const std::filesystem::path& folder);

    // The layout for a program in `programDir`. `env` reads an environment variable (null when
    // unset) and `canWrite` says whether a folder can be written; tests pass their own.
    static DataPaths Choose(
        const std::filesystem::path& programDir,
        const std::function<const char*(const char*)>& env =
            [](const char* name) { return static_cast<const char*>(std::getenv(name)); },
        const std::function<bool(const std::filesystem::path&)>& canWrite = CanWrite);

    // True when this process may create files in `folder`.
    static bool CanWrite(const std::filesystem::path& folder);

    // Makes the folders the program writes to (settings', results', runs'). Raises
    // std::runtime_error naming the folder and the reason when one cannot be made.
    void MakeFolders() const;

    // The layout and its files, a line each, for --help and the README.
    std::string Describe() const;
};

} // namespace brevlon
