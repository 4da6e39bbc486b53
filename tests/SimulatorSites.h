// Site lists for tests: one site per simulator path, each with an address of its own.
#pragma once

#include "SiteFarm.h"

#include <algorithm>
#include <string>
#include <vector>

namespace brevlon::test {

// The text of a sites.ini whose site i is shown as "http://site<i>.example/" and posts
// "padurl=<%padurl%>&n=<i>" to the simulator's "/site/<i>" + paths[i - 1] on a host of its own
// ("site<i>.localhost"), expecting the simulator's success marker.
inline std::string SimulatorSites(const SiteFarm& farm, const std::vector<std::string>& paths) {
    std::string ini = "[brevlon]\nsites=" + std::to_string(paths.size()) + "\n";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        ini += "site" + n + "url=http://site" + n + ".example/\n";
        ini += "site" + n +
               "submit=" + farm.Url("/site/" + n + paths[i], "site" + n + ".localhost") + "\n";
        ini += "site" + n + "parameters=padurl=<%padurl%>&n=" + n + "\n";
        ini += "site" + n + "succes=" + SiteFarm::Marker + "\n";
    }
    return ini;
}

// The submissions `farm` received since the last call, as "POST <target>", sorted; forgets them.
inline std::vector<std::string> Posted(SiteFarm& farm) {
    std::vector<std::string> lines;
    for (const auto& request : farm.Requests()) {
        if (request.Raw.starts_with("POST ")) {
            lines.push_back(request.Raw.substr(0, request.Raw.find(' ', 5)));
        }
    }
    std::sort(lines.begin(), lines.end());
    farm.ClearRequests();
    return lines;
}

} // namespace brevlon::test
