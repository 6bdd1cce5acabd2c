// The cockpit's HTTP and WebSocket server. It runs on the thread that calls
// run(); it never waits for the world: commands are handed to the sink, and
// WebSocket clients get the newest state whenever the world publishes one
// (a slow client skips states instead of queuing them).
//
// Order at the end: stop() (or a signal) closes the listening socket, sends
// each WebSocket a close frame and closes the HTTP connections; run()
// returns once they are closed (at most a moment later). The sink may
// still answer commands after that: the answers are dropped, also once the
// Server is gone.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serve/Cockpit.h"
#include "serve/Http.h"

namespace vantor::serve {

struct ServerOptions {
    std::string listen = "127.0.0.1";
    unsigned short port = 8080;  // 0: any free port
    // Host names the page may be reached by, beside the loopback ones.
    std::vector<std::string> allowedHosts{};
    // The access token every request must bring; empty: none. (Serve.cpp
    // makes one up when listening off loopback and none is given.)
    std::string token{};
    // Notes of the server (an error it went on after), one line each.
    std::function<void(const std::string&)> onMessage{};
};

class Server {
public:
    // Binds the address; throws std::runtime_error with a plain message when it cannot.
    Server(CommandSink& sink, const ServerOptions& options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    boost::asio::ip::tcp::endpoint endpoint() const;
    // Serves until stop() or SIGINT / SIGTERM (when handleSignals). An
    // exception from one connection's work is logged and serving goes on.
    void run(bool handleSignals);
    // From any thread.
    void stop();
    // From any thread: the sink has a new snapshot.
    void snapshotPublished();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantor::serve
