#include "serve/Server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <csignal>
#include <deque>
#include <set>
#include <stdexcept>

namespace vantor::serve {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using nlohmann::json;

constexpr auto kIdleTimeout = std::chrono::seconds(60);  // an HTTP connection with no request
constexpr std::size_t kMaxWsMessage = kMaxRequestBody;
constexpr std::size_t kMaxRepliesQueued = 256;  // a client that does not read loses its connection

}  // namespace

class WsSession;

struct Server::Impl {
    CommandSink& sink;
    HttpPolicy policy;
    net::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    net::signal_set signals{ioc};
    std::set<std::shared_ptr<WsSession>> sockets;
    bool stopped = false;

    explicit Impl(CommandSink& s) : sink(s) {}
    void accept();
    void broadcast();
    void shutdown();
};

// One WebSocket client: the newest state whenever there is one, replies to
// its commands in order.
class WsSession : public std::enable_shared_from_this<WsSession> {
public:
    WsSession(tcp::socket socket, Server::Impl& server) : ws_(std::move(socket)), server_(server) {}

    void start(const Request& request) {
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_.read_message_max(kMaxWsMessage);
        ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return self->close();
            self->server_.sockets.insert(self);
            self->stateDue_ = true;
            self->flush();
            self->read();
        });
    }

    void stateChanged() {
        stateDue_ = true;
        flush();
    }

    void close() {
        if (closing_) return;
        closing_ = true;
        server_.sockets.erase(shared_from_this());
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

private:
    websocket::stream<beast::tcp_stream> ws_;
    Server::Impl& server_;
    beast::flat_buffer in_;
    std::deque<std::string> replies_;
    std::string out_;
    bool writing_ = false, stateDue_ = false, closing_ = false;

    void read() {
        ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->close();
            std::string message = beast::buffers_to_string(self->in_.data());
            self->in_.consume(self->in_.size());
            self->handle(message);
            self->read();
        });
    }

    void handle(const std::string& message) {
        const json request = json::parse(message, nullptr, false);
        const json id = request.is_object() && request.contains("id") ? request["id"] : json(nullptr);
        ParsedCommand parsed = parseCommand(request.is_discarded() ? json("not JSON") : request);
        if (request.is_discarded()) parsed.error = "the message is not JSON";
        if (!parsed.command) return queueReply(replyJson({false, parsed.error}, id));
        std::weak_ptr<WsSession> weak = shared_from_this();
        net::io_context& ioc = server_.ioc;
        server_.sink.submit(std::move(*parsed.command), [weak, id, &ioc](const CommandReply& reply) {
            net::post(ioc, [weak, text = replyJson(reply, id)]() mutable {
                if (auto self = weak.lock()) self->queueReply(std::move(text));
            });
        });
    }

    void queueReply(std::string text) {
        if (replies_.size() >= kMaxRepliesQueued) return close();
        replies_.push_back(std::move(text));
        flush();
    }

    void flush() {
        if (writing_ || closing_) return;
        if (!replies_.empty()) {
            out_ = std::move(replies_.front());
            replies_.pop_front();
        } else if (stateDue_) {
            stateDue_ = false;
            out_ = server_.sink.snapshot()->stateJson;
            if (out_.empty()) return;
        } else {
            return;
        }
        writing_ = true;
        ws_.text(true);
        ws_.async_write(net::buffer(out_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->writing_ = false;
            if (ec) return self->close();
            self->flush();
        });
    }
};

// One HTTP connection: requests in turn; an upgrade to /ws hands the socket to a WsSession.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, Server::Impl& server) : stream_(std::move(socket)), server_(server) {}

    void start() { read(); }

private:
    beast::tcp_stream stream_;
    Server::Impl& server_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<Response> out_;

    void read() {
        parser_.emplace();
        parser_->body_limit(kMaxRequestBody);
        parser_->header_limit(16 * 1024);
        stream_.expires_after(kIdleTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        if (ec == http::error::end_of_stream) return shutdown();
        if (ec == http::error::body_limit) {
            Request shape;
            shape.keep_alive(false);
            return write(
                errorResponse(shape, http::status::payload_too_large,
                              "the request body is larger than " + std::to_string(kMaxRequestBody) + " bytes"));
        }
        if (ec == http::error::header_limit) {
            Request shape;
            shape.keep_alive(false);
            return write(
                errorResponse(shape, http::status::request_header_fields_too_large, "the header is too large"));
        }
        if (ec) {
            if (ec == beast::error::timeout || ec == net::error::operation_aborted || ec == net::error::eof)
                return shutdown();
            Request shape;
            shape.keep_alive(false);
            return write(errorResponse(shape, http::status::bad_request, "the request is not understood"));
        }
        Request request = parser_->release();
        if (websocket::is_upgrade(request)) {
            std::string why;
            const std::string target(request.target());
            if (target.substr(0, target.find('?')) != "/ws")
                return write(errorResponse(request, http::status::not_found, "no WebSocket here"));
            if (!requestAllowed(request, server_.policy, why))
                return write(errorResponse(request, http::status::forbidden, why));
            stream_.expires_never();
            auto ws = std::make_shared<WsSession>(stream_.release_socket(), server_);
            ws->start(request);
            return;
        }
        std::weak_ptr<HttpSession> weak = shared_from_this();
        net::io_context& ioc = server_.ioc;
        stream_.expires_never();  // a command's answer may take a step or two
        handleRequest(request, server_.sink, server_.policy, [weak, &ioc](Response response) {
            net::post(ioc, [weak, response = std::move(response)]() mutable {
                if (auto self = weak.lock()) self->write(std::move(response));
            });
        });
        pending_ = shared_from_this();  // kept alive until the answer is written
    }

    std::shared_ptr<HttpSession> pending_;

    void write(Response response) {
        pending_.reset();
        out_ = std::make_shared<Response>(std::move(response));
        stream_.expires_after(kIdleTimeout);
        http::async_write(stream_, *out_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->shutdown();
            if (!self->out_->keep_alive()) return self->shutdown();
            self->read();
        });
    }

    void shutdown() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }
};

void Server::Impl::accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (stopped) return;
        if (!ec) std::make_shared<HttpSession>(std::move(socket), *this)->start();
        accept();
    });
}

void Server::Impl::broadcast() {
    const auto copy = sockets;  // a failed write removes its session
    for (const auto& s : copy) s->stateChanged();
}

void Server::Impl::shutdown() {
    if (stopped) return;
    stopped = true;
    beast::error_code ignored;
    acceptor.close(ignored);
    signals.cancel(ignored);
    const auto copy = sockets;
    for (const auto& s : copy) s->close();
    ioc.stop();
}

Server::Server(CommandSink& sink, const ServerOptions& options) : impl_(std::make_unique<Impl>(sink)) {
    beast::error_code ec;
    const auto address = net::ip::make_address(options.listen, ec);
    if (ec) throw std::runtime_error("--listen " + options.listen + ": not an IP address");
    impl_->policy.loopbackOnly = address.is_loopback();
    const tcp::endpoint endpoint{address, options.port};
    impl_->acceptor.open(endpoint.protocol(), ec);
    if (!ec) impl_->acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) impl_->acceptor.bind(endpoint, ec);
    if (!ec) impl_->acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("cannot listen on " + options.listen + ":" + std::to_string(options.port) + ": " +
                                 ec.message());
}

Server::~Server() = default;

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
    impl_->ioc.run();
}

void Server::stop() {
    net::post(impl_->ioc, [this] { impl_->shutdown(); });
}

void Server::snapshotPublished() {
    net::post(impl_->ioc, [this] { impl_->broadcast(); });
}

}  // namespace vantor::serve
