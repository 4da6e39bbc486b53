// Choosing the layout of the program's files.
#include "files/DataPaths.h"

#include <pwd.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace brevlon {

namespace {

// An XDG base folder: the variable when it names an absolute path, otherwise HOME/`fallback`.
std::filesystem::path BaseFolder(const std::function<const char*(const char*)>& env,
                                 const char* variable, const char* fallback) {
    // Only an absolute value is used; a relative one such as "cfg" is ignored and HOME is used
    // instead.
    if (const char* value = env(variable); value != nullptr && value[0] == '/') {
        return value;
    }
    std::filesystem::path home;
    if (const char* value = env("HOME"); value != nullptr && value[0] != '\0') {
        home = value;
    } else if (const passwd* user = getpwuid(getuid()); user != nullptr) {
        home = user->pw_dir;
    }
    // When neither gives a home, home stays empty and the result is the bare relative fallback,
    // such as ".config", taken against the current folder.
    return home / fallback;
}

} // namespace

DataPaths DataPaths::Portable(const std::filesystem::path& folder) {
    DataPaths paths;
    paths.Kind = Layout::Portable;
    paths.Settings = folder / "settings.ini";
    paths.Sites = folder / "sites.ini";
    // In this layout Sites and UserSites are one file, so a user's own list replaces the one
    // beside the program.
    paths.UserSites = folder / "sites.ini";
    paths.Results = folder / "results";
    paths.Runs = folder / "runs";
    paths.Cookies = folder / "cookies.txt";
    paths.Shared = folder;
    return paths;
}

bool DataPaths::CanWrite(const std::filesystem::path& folder) {
    // Also false on a read-only file system, whoever asks.
    return ::access(folder.c_str(), W_OK) == 0;
}

DataPaths DataPaths::Choose(const std::filesystem::path& programDir,
                            const std::function<const char*(const char*)>& env,
                            const std::function<bool(const std::filesystem::path&)>& canWrite) {
    std::error_code ec;
    // Portable only when sites.ini is a regular file there and the folder can be written; the
    // error_code form makes a missing or unreadable folder answer false instead of throwing.
    if (std::filesystem::is_regular_file(programDir / "sites.ini", ec) && canWrite(programDir)) {
        return Portable(programDir);
    }
    DataPaths paths;
    paths.Kind = Layout::Installed;
    const auto config = BaseFolder(env, "XDG_CONFIG_HOME", ".config") / "brevlon";
    const auto data = BaseFolder(env, "XDG_DATA_HOME", ".local/share") / "brevlon";
    // The files that ship with the program: the data folder of an installed program (bin/ and
    // share/brevlon/ side by side), or the program's own read-only folder.
    paths.Shared = programDir.parent_path() / "share" / "brevlon";
    if (!std::filesystem::is_directory(paths.Shared, ec)) {
        paths.Shared = programDir;
    }
    paths.Settings = config / "settings.ini";
    paths.UserSites = config / "sites.ini";
    // A user's own list in the config folder wins over the shipped one; this is decided once, when
    // Choose runs.
    paths.Sites = std::filesystem::is_regular_file(paths.UserSites, ec)
                      ? paths.UserSites
                      : paths.Shared / "sites.ini";
    paths.Results = data / "results";
    paths.Runs = data / "runs";
    paths.Cookies = data / "cookies.txt";
    return paths;
}

void DataPaths::MakeFolders() const {
    // In the installed layout Settings' parent is the config folder and Results and Runs lie in
    // the data folder; create_directories makes missing parents too and does not fail on a folder
    // that already exists.
    for (const auto& folder : {Settings.parent_path(), Results, Runs}) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            throw std::runtime_error("The folder \"" + folder.string() +
                                     "\" cannot be made: " + ec.message());
        }
    }
}

std::string DataPaths::Describe() const {
    std::string text = Kind == Layout::Portable
                           ? "Files (portable layout: the program's folder holds sites.ini and can "
                             "be written):\n"
                           : "Files (installed layout):\n";
    text += "  settings: " + Settings.string() + "\n";
    text += "  sites:    " + Sites.string() + "\n";
    // Only the installed layout has a separate UserSites; in the portable one it is the same file
    // as Sites.
    if (Kind == Layout::Installed) {
        text += "            (your own list, when you make one: " + UserSites.string() + ")\n";
    }
    text += "  results:  " + Results.string() + "\n";
    text += "  runs:     " + Runs.string() + "\n";
    text += "  cookies:  " + Cookies.string() + "\n";
    return text;
}

} // namespace brevlon
