// sitefarm: serves the simulated download sites on loopback until SIGINT or SIGTERM.
//   sitefarm [--port N] [--latency MS] [--sites N --write-sites FILE]
//            [--tls-port N [--cert FILE --key FILE] [--write-ca FILE]]
// With --write-sites it first writes a site list of N sites that all accept, pointing at this
// server, for demonstrations and benchmarks. With --tls-port the same sites are served over
// https too, with the certificate given or one signed by a CA made at start, whose certificate
// --write-ca writes for clients to trust.
#include "SiteFarm.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

namespace {

int Usage() {
    std::cerr << "usage: sitefarm [--port N] [--latency MS] [--sites N --write-sites FILE]\n"
                 "                [--tls-port N [--cert FILE --key FILE] [--write-ca FILE]]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    brevlon::SiteFarm::Options options;
    int sites = 0;
    std::string sitesFile;
    std::string caFile;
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
            } else if (arg == "--tls-port") {
                options.Tls = true;
                options.TlsPort = static_cast<unsigned short>(std::stoi(value));
            } else if (arg == "--cert") {
                options.CertFile = value;
            } else if (arg == "--key") {
                options.KeyFile = value;
            } else if (arg == "--write-ca") {
                caFile = value;
            } else {
                return Usage();
            }
        }
    } catch (const std::exception&) {
        return Usage();
    }
    if (options.CertFile.empty() != options.KeyFile.empty() ||
        (!caFile.empty() && (!options.Tls || !options.CertFile.empty()))) {
        return Usage();
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::optional<brevlon::SiteFarm> made;
    try {
        made.emplace(options);
    } catch (const std::exception& e) {
        std::cerr << "sitefarm: " << e.what() << "\n";
        return 1;
    }
    brevlon::SiteFarm& farm = *made;
    if (!caFile.empty()) {
        std::ofstream ca(caFile, std::ios::binary);
        ca << farm.CaCertificate();
        if (!ca) {
            std::cerr << "sitefarm: cannot write " << caFile << "\n";
            return 1;
        }
    }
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
    std::cout << "sitefarm listening on 127.0.0.1:" << farm.Port();
    if (options.Tls) {
        std::cout << ", https on 127.0.0.1:" << farm.TlsPort();
    }
    std::cout << std::endl;
    farm.Start();
    int received = 0;
    sigwait(&signals, &received);
    farm.Stop();
    std::cout << "sitefarm stopped" << std::endl;
    return 0;
}
