/*
 * Runs the accept loop, the handover to sessions and the orderly end, all on the one io_context
 * that run() drives. The constructor binds and listens, but connections are only taken once run()
 * starts accept(). Each accepted socket becomes an HttpSession registered with the hub, whose size
 * then decides both whether newcomers are admitted and when the shutdown is finished. Calls from
 * other threads post their work to the hub's mailbox instead of touching the acceptor or the
 * timers directly.
 */
#include "serve/Server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <stdexcept>

#include "serve/Connections.h"

namespace vantor::serve {

namespace {

using tcp = net::ip::tcp;

constexpr auto kFirstBackoff = std::chrono::milliseconds(10);
constexpr auto kLongestBackoff = std::chrono::seconds(1);
constexpr auto kCloseCheck = std::chrono::milliseconds(20);
constexpr int kCloseChecks = 100;  // at most two seconds for the close frames at the end

}  // namespace

// The context is declared first and so destroyed last, after the hub, acceptor and timers built on
// it. Handlers capture a plain this, so Impl must outlive every run of the context.
struct Server::Impl {
    net::io_context ioc{1};
    Hub hub;
    tcp::acceptor acceptor{ioc};
    net::signal_set signals{ioc};
    net::steady_timer retry{ioc};  // the back-off after an accept error
    net::steady_timer closing{ioc};
    std::chrono::milliseconds backoff{0};
    bool atCap = false;
    bool stopped = false;

    Impl(CommandSink& sink, HttpPolicy policy, std::function<void(const std::string&)> log)
        : hub(ioc, sink, std::move(policy), std::move(log)) {}

    // One accept is pending at a time, and each success starts the next. An error hands the chain
    // to backOff(), whose timer resumes it. The stopped flag is tested as well as
    // operation_aborted, because a completed accept may already be queued when shutdown() closes
    // the acceptor.
    void accept() {
        acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (stopped || ec == net::error::operation_aborted) return;
            if (ec) return backOff(ec);
            backoff = std::chrono::milliseconds(0);
            welcome(std::move(socket));
            accept();
        });
    }

    // Out of file descriptors (or another passing error): the connection
    // waits in the backlog while accepting pauses, longer each time.
    void backOff(const beast::error_code& ec) {
        // A zero pause marks the first failure in a row, so a long shortage is logged once.
        if (backoff.count() == 0) hub.log("cockpit server: cannot accept a connection (" + ec.message() + "); waiting");
        // The pause runs 10, 20, 40 ms and so on to 640, then 1000 instead of 1280, and stays
        // there until an accept succeeds.
        backoff = backoff.count() == 0 ? std::chrono::milliseconds(kFirstBackoff)
                                       : std::min<std::chrono::milliseconds>(backoff * 2, kLongestBackoff);
        retry.expires_after(backoff);
        retry.async_wait([this](beast::error_code e) {
            if (!e && !stopped) accept();
        });
    }

    void welcome(tcp::socket socket) {
        if (hub.size() >= kMaxConnections && !hub.makeRoom()) {
            // One note covers a whole run of refusals; the next admitted connection clears the
            // flag.
            if (!atCap)
                hub.log("cockpit server: " + std::to_string(kMaxConnections) + " connections are busy; refusing more");
            atCap = true;
            beast::error_code ignored;
            socket.close(ignored);
            return;
        }
        atCap = false;
        beast::error_code ec;
        // Read before the socket is moved into the stream. On an error the session gets no address
        // instead of a wrong one.
        const auto local = socket.local_endpoint(ec);
        auto session = std::make_shared<HttpSession<beast::tcp_stream>>(
            beast::tcp_stream(std::move(socket)), hub,
            ec ? std::nullopt : std::optional<net::ip::address>(local.address()));
        hub.add(session);
        session->start();
    }

    // Later calls do nothing. The flag is set before anything is cancelled, so handlers already
    // queued see it and start no new accept.
    void shutdown() {
        if (stopped) return;
        stopped = true;
        beast::error_code ignored;
        acceptor.close(ignored);
        signals.cancel(ignored);
        retry.cancel();
        hub.goingAway();
        waitForClose(kCloseChecks);
    }

    // Checks the hub every 20 ms. Once it is empty or the checks are used up, stopping the context
    // is what lets run() return, even with sessions left.
    void waitForClose(int checksLeft) {
        if (hub.size() == 0 || checksLeft == 0) return ioc.stop();
        closing.expires_after(kCloseCheck);
        closing.async_wait([this, checksLeft](beast::error_code ec) {
            if (!ec) waitForClose(checksLeft - 1);
        });
    }
};

Server::Server(CommandSink& sink, const ServerOptions& options) {
    beast::error_code ec;
    const auto address = net::ip::make_address(options.listen, ec);
    if (ec) throw std::runtime_error("--listen " + options.listen + ": not an IP address");
    HttpPolicy policy;
    policy.allowedHosts = options.allowedHosts;
    policy.token = options.token;
    impl_ = std::make_unique<Impl>(sink, std::move(policy), options.onMessage);
    const tcp::endpoint endpoint{address, options.port};
    auto& acceptor = impl_->acceptor;
    // Each step runs only if those before it succeeded, so ec still holds the first failure when
    // it is reported.
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("cannot listen on " + options.listen + ":" + std::to_string(options.port) + ": " +
                                 ec.message());
    // Cookies do not tell ports apart: each server's token has its own name.
    impl_->hub.policy().tokenCookie = "vantor-token-" + std::to_string(acceptor.local_endpoint().port());
}

// Defined here because unique_ptr needs the complete Impl to delete it.
Server::~Server() = default;

// Asks the socket, so port 0 reads back as the port the system chose. The acceptor must still be
// open, otherwise local_endpoint() throws.
tcp::endpoint Server::endpoint() const { return impl_->acceptor.local_endpoint(); }

void Server::run(bool handleSignals) {
    if (handleSignals) {
        impl_->signals.add(SIGINT);
        impl_->signals.add(SIGTERM);
        impl_->signals.async_wait([this](beast::error_code ec, int) {
            if (!ec) impl_->shutdown();
        });
    }
    impl_->accept();
    // The last resort: whatever one connection's work throws is logged, and
    // the others are served on (the connection it came from is dropped).
    for (;;) {
        // An exception leaves the context unstopped, so run() can be entered again without a
        // restart and continues with the remaining handlers.
        try {
            impl_->ioc.run();
            return;
        } catch (const std::exception& error) {
            impl_->hub.log(std::string("cockpit server: internal error, serving goes on: ") + error.what());
        } catch (...) {
            impl_->hub.log("cockpit server: internal error, serving goes on");
        }
    }
}

void Server::stop() {
    impl_->hub.mailbox()->post([impl = impl_.get()] { impl->shutdown(); });
}

void Server::snapshotPublished() {
    impl_->hub.mailbox()->post([impl = impl_.get()] { impl->hub.broadcast(); });
}

}  // namespace vantor::serve
