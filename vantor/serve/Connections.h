// The cockpit's connections over any byte stream: HTTP requests in turn on
// one connection (RequestReader, answerRequest), and a WebSocket once a
// request to /ws upgrades it. Server.cpp runs them over TCP; the fuzz target
// runs the same code over an in-memory stream.
//
// Bounds, so that no peer can hold more than its share:
// - a request must come whole within kRequestTimeout of its connection
//   opening or of the last answer (slow senders are cut off);
// - the Hub holds at most kMaxConnections; at the cap a new connection
//   takes the place of one that waits for a request: first of those that
//   never sent a whole request, then of those that did, the one that has
//   waited longest (a page that was just answered comes last). When every
//   connection is being answered or is a WebSocket, the new one is closed;
// - at most kMaxWebSockets WebSockets; a WebSocket message is at most
//   kMaxWsMessage, and a client that does not read its replies (more than
//   kMaxRepliesQueued waiting) loses its connection; a WebSocket whose peer
//   answers no ping for kWsIdleTimeout is closed;
// - a WebSocket has at most kMaxCommandsInFlight commands waiting for the
//   world (more are refused at once), so no page fills the world's queue.
#pragma once

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "serve/ActionJson.h"
#include "serve/Cockpit.h"
#include "serve/Http.h"
#include "serve/RequestReader.h"

namespace vantor::serve {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

inline constexpr auto kRequestTimeout = std::chrono::seconds(20);
inline constexpr auto kLingerTimeout = std::chrono::seconds(2);  // reading what a refused peer still sends
inline constexpr auto kWsIdleTimeout = std::chrono::seconds(30);
inline constexpr auto kWsHandshakeTimeout = std::chrono::seconds(10);
inline constexpr std::size_t kMaxWsMessage = kMaxRequestBody;
inline constexpr std::size_t kMaxRepliesQueued = 256;
inline constexpr std::size_t kMaxCommandsInFlight = 16;
inline constexpr std::size_t kMaxConnections = 64;
inline constexpr std::size_t kMaxWebSockets = 32;

class Connection {
public:
    virtual ~Connection() = default;
    // Closes at once.
    virtual void close() = 0;
    // The server ends: a WebSocket says so with a close frame first.
    virtual void goingAway() { close(); }
    // The world published a new state.
    virtual void stateChanged() {}
    // An HTTP connection waiting for (the rest of) a request: since when,
    // and whether it was answered before. None while it is answered, and
    // for a WebSocket.
    struct Waiting {
        bool answeredBefore = false;
        std::chrono::steady_clock::time_point since{};
        bool before(const Waiting& o) const {
            return answeredBefore != o.answeredBefore ? !answeredBefore : since < o.since;
        }
    };
    virtual std::optional<Waiting> waiting() const { return std::nullopt; }
    virtual bool isWebSocket() const { return false; }
};

// Hands work to the I/O thread from any thread. Once the hub that made it
// is gone, what is posted is dropped: a world that answers late never
// reaches an I/O context that no longer exists.
class Mailbox {
public:
    explicit Mailbox(net::io_context& ioc) : ioc_(&ioc) {}
    void post(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        if (ioc_) net::post(*ioc_, std::move(work));
    }
    void close() {
        std::lock_guard lock(mutex_);
        ioc_ = nullptr;
    }

private:
    std::mutex mutex_;
    net::io_context* ioc_;
};

// What the connections of one server share: the world (through the sink),
// the policy, the I/O context and the list of live connections.
class Hub {
public:
    Hub(net::io_context& ioc, CommandSink& sink, HttpPolicy policy, std::function<void(const std::string&)> log)
        : ioc_(ioc),
          sink_(sink),
          policy_(std::move(policy)),
          log_(std::move(log)),
          mailbox_(std::make_shared<Mailbox>(ioc)) {}
    ~Hub() { mailbox_->close(); }
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    net::io_context& ioc() { return ioc_; }
    CommandSink& sink() { return sink_; }
    const HttpPolicy& policy() const { return policy_; }
    HttpPolicy& policy() { return policy_; }
    const std::shared_ptr<Mailbox>& mailbox() const { return mailbox_; }
    void log(const std::string& line) const {
        if (log_) log_(line);
    }

    void add(const std::shared_ptr<Connection>& c) { live_.emplace(nextId_++, c); }
    void remove(const Connection* c) {
        for (auto it = live_.begin(); it != live_.end(); ++it)
            if (it->second.lock().get() == c) {
                live_.erase(it);
                return;
            }
    }
    std::size_t size() {
        prune();
        return live_.size();
    }
    std::size_t webSockets() {
        prune();
        std::size_t n = 0;
        for (const auto& [id, weak] : live_)
            if (auto c = weak.lock(); c && c->isWebSocket()) ++n;
        return n;
    }
    // At the cap: closes the connection that goes first (above). False when
    // none waits for a request.
    bool makeRoom() {
        prune();
        std::shared_ptr<Connection> first;
        Connection::Waiting firstWaiting;
        for (const auto& [id, weak] : live_) {
            auto c = weak.lock();
            const auto waiting = c ? c->waiting() : std::nullopt;
            if (waiting && (!first || waiting->before(firstWaiting))) {
                first = c;
                firstWaiting = *waiting;
            }
        }
        if (!first) return false;
        first->close();
        remove(first.get());
        return true;
    }
    void broadcast() {
        for (const auto& c : liveConnections())
            if (c->isWebSocket()) c->stateChanged();
    }
    void goingAway() {
        for (const auto& c : liveConnections()) c->goingAway();
    }

private:
    void prune() {
        for (auto it = live_.begin(); it != live_.end();) it = it->second.expired() ? live_.erase(it) : std::next(it);
    }
    std::vector<std::shared_ptr<Connection>> liveConnections() {
        std::vector<std::shared_ptr<Connection>> out;
        for (const auto& [id, weak] : live_)
            if (auto c = weak.lock()) out.push_back(std::move(c));
        return out;
    }

    net::io_context& ioc_;
    CommandSink& sink_;
    HttpPolicy policy_;
    std::function<void(const std::string&)> log_;
    std::shared_ptr<Mailbox> mailbox_;
    std::map<uint64_t, std::weak_ptr<Connection>> live_;  // by age
    uint64_t nextId_ = 0;
};

// The bytes that came in the same read as a WebSocket upgrade: the
// WebSocket reads them first. Its own type, so that the teardown below is
// found for the stream that holds it.
struct Leftover : beast::flat_buffer {};

template <class Stream>
using UpgradedStream = beast::buffered_read_stream<Stream, Leftover>;

// A WebSocket closes its stream through these; they close the stream below.
template <class Stream>
void teardown(beast::role_type role, UpgradedStream<Stream>& stream, beast::error_code& ec) {
    using websocket::teardown;
    teardown(role, stream.next_layer(), ec);
}

template <class Stream, class Handler>
void async_teardown(beast::role_type role, UpgradedStream<Stream>& stream, Handler&& handler) {
    using websocket::async_teardown;
    async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

template <class Stream>
void closeStream(Stream& stream) {
    beast::error_code ignored;
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
        stream.socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
        stream.socket().close(ignored);
    } else {
        stream.close();
    }
}

// One WebSocket client: the newest state whenever there is one, replies to
// its commands in order.
template <class Stream>
class WsSession : public Connection, public std::enable_shared_from_this<WsSession<Stream>> {
public:
    WsSession(Stream stream, const beast::flat_buffer& leftover, Hub& hub) : ws_(std::move(stream)), hub_(hub) {
        auto& pending = ws_.next_layer().buffer();
        pending.commit(net::buffer_copy(pending.prepare(leftover.size()), leftover.data()));
    }

    void start(const Request& request) {
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = kWsHandshakeTimeout;
        timeout.idle_timeout = kWsIdleTimeout;
        timeout.keep_alive_pings = true;
        ws_.set_option(timeout);
        ws_.read_message_max(kMaxWsMessage);
        ws_.async_accept(request, [self = this->shared_from_this()](beast::error_code ec) {
            if (ec) return self->close();
            self->open_ = true;
            self->stateDue_ = true;
            self->flush();
            self->read();
        });
    }

    void stateChanged() override {
        stateDue_ = true;
        flush();
    }

    void close() override {
        if (closing_) return;
        closing_ = true;
        closeStream(beast::get_lowest_layer(ws_));
    }

    void goingAway() override {
        if (closing_) return;
        if (!open_) return close();
        closing_ = true;
        ws_.async_close(
            websocket::close_reason(websocket::close_code::going_away, "the cockpit server ends"),
            [self = this->shared_from_this()](beast::error_code) { closeStream(beast::get_lowest_layer(self->ws_)); });
    }

    bool isWebSocket() const override { return true; }

private:
    websocket::stream<UpgradedStream<Stream>> ws_;
    Hub& hub_;
    beast::flat_buffer in_{kMaxWsMessage + 1024};
    std::deque<std::string> replies_;
    std::string out_;
    std::size_t inFlight_ = 0;  // commands the world has not answered yet
    bool open_ = false, writing_ = false, stateDue_ = false, closing_ = false;

    void read() {
        ws_.async_read(in_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->close();
            std::string message = beast::buffers_to_string(self->in_.data());
            self->in_.consume(self->in_.size());
            self->handle(message);
            if (!self->closing_) self->read();
        });
    }

    void handle(const std::string& message) {
        const nlohmann::json command = nlohmann::json::parse(message, nullptr, false);
        const nlohmann::json id =
            command.is_object() && command.contains("id") ? command["id"] : nlohmann::json(nullptr);
        if (command.is_discarded()) return queueReply(replyJson({false, "the message is not JSON"}, id));
        ParsedAction parsed = readAction(command);
        if (!parsed.action) return queueReply(replyJson({false, parsed.error}, id));
        if (inFlight_ >= kMaxCommandsInFlight)
            return queueReply(replyJson({false, "too many commands are waiting for the world"}, id));
        ++inFlight_;
        std::weak_ptr<WsSession> weak = this->shared_from_this();
        hub_.sink().submit(std::move(*parsed.action), [weak, id, mailbox = hub_.mailbox()](const CommandReply& reply) {
            mailbox->post([weak, text = replyJson(reply, id)]() mutable {
                if (auto self = weak.lock()) {
                    --self->inFlight_;
                    self->queueReply(std::move(text));
                }
            });
        });
    }

    void queueReply(std::string text) {
        if (closing_) return;
        if (replies_.size() >= kMaxRepliesQueued) return close();
        replies_.push_back(std::move(text));
        flush();
    }

    void flush() {
        if (writing_ || closing_ || !open_) return;
        if (!replies_.empty()) {
            out_ = std::move(replies_.front());
            replies_.pop_front();
        } else if (stateDue_) {
            stateDue_ = false;
            out_ = hub_.sink().snapshot()->stateJson;
            if (out_.empty()) return;
        } else {
            return;
        }
        writing_ = true;
        ws_.text(true);
        ws_.async_write(net::buffer(out_), [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            self->writing_ = false;
            if (ec) return self->close();
            self->flush();
        });
    }
};

// One HTTP connection: requests in turn; an upgrade to /ws hands the stream
// and what was read past the request to a WsSession.
template <class Stream>
class HttpSession : public Connection, public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    HttpSession(Stream stream, Hub& hub, std::optional<net::ip::address> localAddress)
        : stream_(std::move(stream)), hub_(hub), local_(std::move(localAddress)), timer_(stream_.get_executor()) {}

    void start() {
        waitForRequest();
        read();
    }

    void close() override {
        if (closed_) return;
        closed_ = true;
        const auto keep = this->shared_from_this();
        timer_.cancel();
        closeStream(stream_);
        pending_.reset();
    }

    std::optional<Waiting> waiting() const override {
        if (closed_ || busy_) return std::nullopt;
        return Waiting{answered_, waitingSince_};
    }

private:
    using Status = RequestReader::Status;

    Stream stream_;
    Hub& hub_;
    std::optional<net::ip::address> local_;
    net::steady_timer timer_;
    RequestReader reader_;
    std::shared_ptr<Response> out_;
    std::shared_ptr<HttpSession> pending_;  // kept alive while the world answers
    std::chrono::steady_clock::time_point waitingSince_{};
    bool answered_ = false;  // a whole request came and was answered
    bool busy_ = false, closed_ = false;
    std::array<char, 1024> drain_{};

    // The next request must come whole within the timeout.
    void waitForRequest() {
        waitingSince_ = std::chrono::steady_clock::now();
        timer_.expires_after(kRequestTimeout);
        timer_.async_wait([weak = this->weak_from_this()](beast::error_code ec) {
            if (ec) return;
            if (auto self = weak.lock()) self->close();
        });
    }

    void read() {
        stream_.async_read_some(reader_.space(),
                                [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                                    if (self->closed_) return;
                                    if (ec == net::error::eof) return self->next(self->reader_.ended());
                                    if (ec) return self->close();
                                    self->next(self->reader_.received(n));
                                });
    }

    void next(Status status) {
        switch (status) {
            case Status::NeedMore:
                return read();
            case Status::Closed:
                return close();
            case Status::Refused:
                return write(errorResponse(reader_.refusalStatus(), reader_.refusal(), 11, false));
            case Status::Ready:
                return onRequest(reader_.take());
        }
    }

    void onRequest(Request request) {
        busy_ = true;
        timer_.cancel();
        if (websocket::is_upgrade(request)) return upgrade(request);
        std::weak_ptr<HttpSession> weak = this->shared_from_this();
        pending_ = this->shared_from_this();
        try {
            answerRequest(request, hub_.sink(), hub_.policy(), local_,
                          [weak, mailbox = hub_.mailbox()](Response response) {
                              mailbox->post([weak, response = std::move(response)]() mutable {
                                  if (auto self = weak.lock()) self->write(std::move(response));
                              });
                          });
        } catch (const std::exception& error) {
            hub_.log(std::string("cockpit server: a request failed: ") + error.what());
            write(errorResponse(http::status::internal_server_error, "the server could not answer", 11, false));
        }
    }

    void upgrade(const Request& request) {
        const std::string target(request.target());
        if (target.substr(0, target.find('?')) != "/ws")
            return write(errorResponse(http::status::not_found, "no WebSocket here", request.version(), false));
        const Verdict verdict = checkRequest(request, hub_.policy(), local_);
        if (!verdict.allowed) return write(errorResponse(verdict.status, verdict.why, request.version(), false));
        if (hub_.webSockets() >= kMaxWebSockets)
            return write(errorResponse(http::status::service_unavailable, "too many pages are connected",
                                       request.version(), false));
        closed_ = true;  // the stream is the WebSocket's from here
        auto ws = std::make_shared<WsSession<Stream>>(std::move(stream_), reader_.leftover(), hub_);
        hub_.remove(this);
        hub_.add(ws);
        ws->start(request);
    }

    void write(Response response) {
        if (closed_) return;
        pending_.reset();
        out_ = std::make_shared<Response>(std::move(response));
        http::async_write(stream_, *out_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (self->closed_) return;
            self->busy_ = false;
            if (ec) return self->close();
            if (!self->out_->keep_alive()) return self->linger();
            self->answered_ = true;
            self->waitForRequest();
            self->next(self->reader_.parse());
        });
    }

    // After a last answer: the sending side is shut, and what the peer
    // still sends is read and dropped for a moment, so that the answer is
    // not lost to a reset.
    void linger() {
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            beast::error_code ignored;
            stream_.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
            timer_.expires_after(kLingerTimeout);
            timer_.async_wait([weak = this->weak_from_this()](beast::error_code ec) {
                if (ec) return;
                if (auto self = weak.lock()) self->close();
            });
            drain();
        } else {
            close();
        }
    }

    void drain() {
        stream_.async_read_some(net::buffer(drain_),
                                [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                    if (self->closed_) return;
                                    if (ec) return self->close();
                                    self->drain();
                                });
    }
};

}  // namespace vantor::serve
