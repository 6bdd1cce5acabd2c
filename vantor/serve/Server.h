// The cockpit's HTTP and WebSocket server. It runs on the thread that calls
// run(); it never waits for the world: commands are handed to the sink, and
// WebSocket clients get the newest state whenever the world publishes one
// (a slow client skips states instead of queuing them).
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <string>

#include "serve/Cockpit.h"
#include "serve/Http.h"

namespace vantor::serve {

struct ServerOptions {
    std::string listen = "127.0.0.1";
    unsigned short port = 8080;  // 0: any free port
};

class Server {
public:
    // Binds the address; throws std::runtime_error with a plain message when it cannot.
    Server(CommandSink& sink, const ServerOptions& options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    boost::asio::ip::tcp::endpoint endpoint() const;
    // Serves until stop() or SIGINT / SIGTERM (when handleSignals).
    void run(bool handleSignals);
    // From any thread.
    void stop();
    // From any thread: the sink has a new snapshot.
    void snapshotPublished();

    struct Impl;  // the sessions in Server.cpp reach it

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantor::serve
