// A real server from the system's packages (tinyproxy, nginx, PHP's), run on a loopback port for
// one test and stopped with it.
#pragma once

#include "Sandbox.h"
#include "Spawn.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace brevlon::test {

// Ties one server process to the test's lifetime. Ready() must be checked before the port is used,
// because a failed start still builds the object.
class Peer {
public:
    // Writes `configTemplate` (from tests/peers) with @PORT@, @DIR@ and the `extra` names
    // filled in, then runs `program` with `args`, where "@CONF@" stands for the written
    // config's path.
    Peer(const std::string& program, const std::string& configTemplate,
         std::vector<std::string> args,
         const std::vector<std::pair<std::string, std::string>>& extra = {}) {
        // The port is chosen first because both the config text and the arguments need it.
        port_ = FreePort();
        // Templates are read from the folder named by BREVLON_PEERS_DIR, not from the current
        // directory.
        std::ifstream in(std::string(BREVLON_PEERS_DIR) + "/" + configTemplate);
        std::stringstream text;
        text << in.rdbuf();
        std::string config = text.str();
        // @PORT@ and @DIR@ are replaced before the extra names. So an extra value that contains
        // either placeholder is written out literally.
        Replace(config, "@PORT@", std::to_string(port_));
        Replace(config, "@DIR@", box_.Dir().string());
        for (const auto& [name, value] : extra) {
            Replace(config, name, value);
        }
        const auto conf = box_.Write("peer.conf", config);
        for (auto& a : args) {
            Replace(a, "@PORT@", std::to_string(port_));
            // @CONF@ is replaced only in the arguments; the config cannot refer to its own path.
            Replace(a, "@CONF@", conf.string());
            Replace(a, "@DIR@", box_.Dir().string());
        }
        // The program name becomes the first argument, as a process expects.
        args.insert(args.begin(), program);
        SpawnOptions options;
        // The server's standard output goes to peer.out, which Output() reads back for failure
        // messages.
        options.Stdout = (box_.Dir() / "peer.out").string();
        pid_ = Spawn(args, options);
        // Ready is true only if the spawn gave a positive pid and the port accepted a connection
        // within the wait. A server that never listens stays running until the destructor stops
        // it.
        ready_ = pid_ > 0 && WaitUntilListening();
    }
    // Sends SIGTERM and waits for the process, so it is reaped before the test ends. box_ is
    // destroyed only after this body runs, so the server stops while its folder still exists.
    ~Peer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    // Copying is refused, because two copies would signal and wait on the same pid.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool Ready() const { return ready_; }
    unsigned short Port() const { return port_; }
    std::string Output() const { return box_.Read("peer.out"); }
    // A file the server wrote in the test's folder.
    std::string Read(const std::string& name) const { return box_.Read(name); }

private:
    static void Replace(std::string& s, const std::string& from, const std::string& to) {
        // The search resumes after the inserted text, so a replacement that contains `from` is not
        // replaced again.
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at)) {
            s.replace(at, from.size(), to);
            at += to.size();
        }
    }

    // Binding port 0 on loopback makes the system choose an unused port. The probe socket is
    // closed on return, so the server can bind that port.
    static unsigned short FreePort() {
        boost::asio::io_context context;
        boost::asio::ip::tcp::acceptor probe(context,
                                             {boost::asio::ip::make_address("127.0.0.1"), 0});
        return probe.local_endpoint().port();
    }

    // Tries to connect every 50 ms for up to 10 s. Each try uses a fresh socket, and the first
    // successful connect ends the wait.
    bool WaitUntilListening() const {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            boost::asio::io_context context;
            boost::asio::ip::tcp::socket socket(context);
            boost::system::error_code ec;
            socket.connect({boost::asio::ip::make_address("127.0.0.1"), port_}, ec);
            if (!ec) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    Sandbox box_;
    unsigned short port_ = 0;
    // A pid of -1 means nothing was started, so the destructor sends no signal.
    pid_t pid_ = -1;
    bool ready_ = false;
};

} // namespace brevlon::test
