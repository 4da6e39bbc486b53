// Program entry. The windows are not built yet: until they are, this reads the site list the
// way the main window will and says plainly that there is nothing more to show.
#include "ExecutableDirectory.h"
#include "SiteList.h"

#include <iostream>

int main() {
    const auto file = brevlon::ExecutableDirectory() / "sites.ini";
    const auto sites = brevlon::SiteList::Load(file);
    std::cout << "Brevlon 1.0\n"
              << "Sites loaded: " << sites.SiteCount() << " (from " << file.string() << ")\n"
              << "The main window is not built yet, so there is nothing to submit with: this "
                 "build only reads the site list.\n";
    return sites.SiteCount() > 0 ? 0 : 1;
}
