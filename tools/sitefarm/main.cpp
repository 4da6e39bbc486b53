// sitefarm: serves the simulated download sites on loopback until SIGINT or SIGTERM.
//   sitefarm [--port N] [--latency MS] [--sites N --write-sites FILE]
// With --write-sites it first writes a site list of N sites that all accept, pointing at this
// server, for demonstrations and benchmarks.
#include "SiteFarm.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

int Usage() {
    std::cerr << "usage: sitefarm [--port N] [--latency MS] [--sites N --write-sites FILE]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    brevlon::SiteFarm::Options options;
    int sites = 0;
    std::string sitesFile;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (i + 1 >= argc) {
                return Usage();
            }
            const std::string value = argv[++i];
            if (arg == "--port") {
                options.Port = static_cast<unsigned short>(std::stoi(value));
            } else if (arg == "--latency") {
                options.Latency = std::chrono::milliseconds(std::stoi(value));
            } else if (arg == "--sites") {
                sites = std::stoi(value);
            } else if (arg == "--write-sites") {
                sitesFile = value;
            } else {
                return Usage();
            }
        }
    } catch (const std::exception&) {
        return Usage();
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    brevlon::SiteFarm farm(options);
    if (!sitesFile.empty()) {
        std::ofstream out(sitesFile, std::ios::binary);
        out << "[brevlon]\nsites=" << sites << "\n";
        for (int i = 1; i <= sites; ++i) {
            const std::string s = "site" + std::to_string(i);
            const std::string base = farm.Url("/site/" + std::to_string(i));
            out << s << "url=" << base << "/\n"
                << s << "submit=" << base << "/accept\n"
                << s << "parameters=padurl=<%padurl%>&submit=Submit\n"
                << s << "succes=" << brevlon::SiteFarm::Marker << "\n";
        }
        if (!out) {
            std::cerr << "sitefarm: cannot write " << sitesFile << "\n";
            return 1;
        }
    }
    std::cout << "sitefarm listening on 127.0.0.1:" << farm.Port() << std::endl;
    farm.Start();
    int received = 0;
    sigwait(&signals, &received);
    farm.Stop();
    std::cout << "sitefarm stopped" << std::endl;
    return 0;
}
