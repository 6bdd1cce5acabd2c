// The cockpit server on a loopback port, with a sink that stands for the
// world: what a hostile peer sends must not end or starve it, and its end
// must not lose what is in flight.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <boost/beast/websocket.hpp>
#include <thread>

#include "ServeTestSupport.h"
#include "serve/Connections.h"
#include "serve/Server.h"

namespace vantor::serve {
namespace {

using tcp = boost::asio::ip::tcp;

using testing::Client;
using ::testing::HasSubstr;
using testing::RecordingSink;
namespace websocket = boost::beast::websocket;

class ServerOnLoopback : public ::testing::Test {
protected:
    void start(ServerOptions options = {}) {
        options.listen = "127.0.0.1";
        options.port = 0;
        options.onMessage = [this](const std::string& line) {
            std::lock_guard lock(logMutex_);
            log_.push_back(line);
        };
        server_ = std::make_unique<Server>(sink_, options);
        endpoint_ = server_->endpoint();
        thread_ = std::thread([this] { server_->run(false); });
    }

    void TearDown() override { stopServer(); }

    void stopServer() {
        if (!server_) return;
        server_->stop();
        if (thread_.joinable()) thread_.join();
        server_.reset();
    }

    Request get(const std::string& target) { return testing::pageRequest(http::verb::get, target, endpoint_.port()); }
    Request post(const std::string& body) {
        return testing::pageRequest(http::verb::post, "/api/command", endpoint_.port(), body);
    }

    // A state request on a fresh connection is answered.
    bool serves() {
        Client c(endpoint_);
        return c.exchange(get("/api/state")).result() == http::status::ok;
    }

    std::string log() {
        std::lock_guard lock(logMutex_);
        std::string all;
        for (const auto& l : log_) all += l + "\n";
        return all;
    }

    // The upgrade request of a page, with Sec-WebSocket-Key.
    std::string upgradeRequest(const std::string& host) {
        return "GET /ws HTTP/1.1\r\nHost: " + host +
               "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    }
    std::string host() { return "127.0.0.1:" + std::to_string(endpoint_.port()); }

    // Opens a page's WebSocket and reads its first state.
    void openPage(websocket::stream<tcp::socket>& ws) {
        ws.next_layer().connect(endpoint_);
        ws.handshake(host(), "/ws");
        beast::flat_buffer first;
        ws.read(first);
    }

    RecordingSink sink_;
    std::unique_ptr<Server> server_;
    std::thread thread_;
    tcp::endpoint endpoint_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

// A masked client text frame (as a browser sends one).
std::string clientFrame(const std::string& text) {
    std::string f;
    f += static_cast<char>(0x81);
    f += static_cast<char>(0x80 | text.size());  // short messages only
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    f.append(mask, 4);
    for (std::size_t i = 0; i < text.size(); ++i) f += static_cast<char>(text[i] ^ mask[i % 4]);
    return f;
}

TEST_F(ServerOnLoopback, AnOversizedTrailerIsAnsweredAndServingGoesOn) {
    start();
    Client attacker(endpoint_);
    // No Host and no Origin: parsing comes first, so this reaches the parser as is.
    attacker.sendRaw("POST /api/command HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\nX-Pad: " +
                     std::string(70000, 'a') + "\r\n\r\n");
    EXPECT_EQ(attacker.receive().result(), http::status::request_header_fields_too_large);
    EXPECT_TRUE(serves());
    EXPECT_TRUE(sink_.received().empty());
}

TEST_F(ServerOnLoopback, AnExceptionInOneConnectionIsLoggedAndServingGoesOn) {
    sink_.snap->stateJson = R"({"type":"state"})";
    start();
    net::io_context ioc;
    websocket::stream<tcp::socket> ws(ioc);
    openPage(ws);
    sink_.throwOnSnapshot = true;
    server_->snapshotPublished();  // the broadcast throws inside the server's I/O loop
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (log().find("internal error") == std::string::npos && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_THAT(log(), HasSubstr("internal error, serving goes on: snapshot failed"));
    sink_.throwOnSnapshot = false;
    EXPECT_TRUE(serves());
}

TEST_F(ServerOnLoopback, BytesSentWithTheUpgradeAreKept) {
    start();
    Client c(endpoint_);
    // The upgrade and the first command in one write, as a quick client may send them.
    c.sendRaw(upgradeRequest(host()) + clientFrame(R"({"cmd":"pause","paused":true,"id":7})"));
    const Response upgraded = c.receive();
    ASSERT_EQ(upgraded.result(), http::status::switching_protocols);
    // The frames that follow (state and reply) arrive in the buffer the HTTP read left.
    std::string reply;
    for (int i = 0; i < 4 && reply.find("\"reply\"") == std::string::npos; ++i) {
        // A raw read: beast's client stream cannot take over a buffer, so frames are split by hand.
        char header[2];
        auto take = [&](char* to, std::size_t n) {
            std::size_t got = std::min(n, c.buffer().size());
            net::buffer_copy(net::buffer(to, got), c.buffer().data());
            c.buffer().consume(got);
            if (got < n) net::read(c.socket(), net::buffer(to + got, n - got));
        };
        take(header, 2);
        std::size_t length = static_cast<unsigned char>(header[1]) & 0x7F;
        if (length == 126) {
            unsigned char ext[2];
            take(reinterpret_cast<char*>(ext), 2);
            length = (std::size_t{ext[0]} << 8) | ext[1];
        } else if (length == 127) {
            unsigned char ext[8];
            take(reinterpret_cast<char*>(ext), 8);
            length = 0;
            for (unsigned char b : ext) length = (length << 8) | b;
        }
        std::string payload(length, '\0');
        take(payload.data(), length);
        reply = payload;
    }
    EXPECT_THAT(reply, HasSubstr("\"id\":7"));
    EXPECT_THAT(reply, HasSubstr("\"ok\":true"));
    ASSERT_EQ(sink_.received().size(), 1u);
    EXPECT_EQ(sink_.received()[0].kind, PilotAction::Kind::Pause);
}

TEST_F(ServerOnLoopback, EndsWithCloseFramesAndDropsAnswersThatComeLater) {
    sink_.snap->stateJson = R"({"type":"state"})";
    sink_.holdAnswers = true;  // the world answers after the server is gone
    start();
    net::io_context ioc;
    websocket::stream<tcp::socket> ws(ioc);
    openPage(ws);
    ws.write(net::buffer(std::string(R"({"cmd":"warp","warp":10,"id":1})")));
    Client http(endpoint_);
    http.send(post(R"({"cmd":"warp","warp":100})"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sink_.waiting() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(sink_.waiting(), 2u);

    // The page reads on while the server ends: it gets the close frame and answers it.
    std::thread stopping([this] { stopServer(); });  // run() returns, then the Server is destroyed
    beast::error_code ec;
    beast::flat_buffer in;
    for (int i = 0; i < 10 && !ec; ++i) {
        in.consume(in.size());
        ws.read(in, ec);
    }
    stopping.join();
    EXPECT_EQ(ec, websocket::error::closed) << ec.message();
    EXPECT_EQ(ws.reason().code, websocket::close_code::going_away);
    sink_.answerLater();  // nothing left to reach: the answers are dropped
}

TEST_F(ServerOnLoopback, IdleConnectionsBeyondTheCapAreClosed) {
    start();
    std::vector<std::unique_ptr<Client>> idle;
    for (std::size_t i = 0; i < kMaxConnections + 20; ++i)
        idle.push_back(std::make_unique<Client>(endpoint_, std::chrono::seconds(2)));
    EXPECT_TRUE(serves());  // a page still gets in
    // The oldest idle connections made room: the server closed them.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::size_t closed = 0;
    for (auto& c : idle) {
        char byte;
        beast::error_code ec;
        c->socket().non_blocking(true);
        c->socket().read_some(net::buffer(&byte, 1), ec);
        if (ec == net::error::eof || ec == net::error::connection_reset) ++closed;
    }
    EXPECT_GE(closed, 21u);
}

// The CPU time the thread has used, s.
double threadCpuS(std::thread& thread) {
    clockid_t clock;
    pthread_getcpuclockid(thread.native_handle(), &clock);
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// With no file descriptor left, a connection waits in the backlog; the
// server waits too instead of trying again at once.
TEST_F(ServerOnLoopback, OutOfFileDescriptorsTheServerBacksOff) {
    start();
    net::io_context ioc;
    std::vector<std::unique_ptr<tcp::socket>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<tcp::socket>(ioc));
        clients.back()->open(tcp::v4());
    }
    // No descriptor free from here: the server cannot accept.
    rlimit old{};
    getrlimit(RLIMIT_NOFILE, &old);
    std::vector<int> fillers;
    for (int fd = dup(0); fd >= 0 && fillers.size() < 65536; fd = dup(0)) fillers.push_back(fd);
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(fillers.empty() ? 0 : fillers.back()) + 1;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    for (auto& c : clients) c->connect(endpoint_);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the back-off begins
    const double cpu0 = threadCpuS(thread_);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const double cpuS = threadCpuS(thread_) - cpu0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
    for (int fd : fillers) close(fd);
    // Spinning takes what CPU the thread gets (a third of the second on a
    // busy machine); backing off, the few accepts of the second take well
    // under a millisecond. 50 ms leaves room for sanitizers either way.
    RecordProperty("server_cpu_ms", static_cast<int>(cpuS * 1000));
    EXPECT_LT(cpuS, 0.05);
    EXPECT_THAT(log(), HasSubstr("cannot accept a connection"));
    clients.clear();
    EXPECT_TRUE(serves());  // served again once descriptors are free
}

TEST_F(ServerOnLoopback, WithATokenRequestsAndWebSocketsWithoutItAreRefused) {
    ServerOptions options;
    options.token = "0123456789abcdef0123456789abcdef";
    start(options);
    Client c(endpoint_);
    EXPECT_EQ(c.exchange(get("/api/state")).result(), http::status::unauthorized);
    Client ws(endpoint_);
    ws.sendRaw(upgradeRequest(host()));
    EXPECT_EQ(ws.receive().result(), http::status::unauthorized);
    Client withCookie(endpoint_);
    withCookie.sendRaw("GET /ws HTTP/1.1\r\nHost: " + host() + "\r\nCookie: vantor-token-" +
                       std::to_string(endpoint_.port()) + "=0123456789abcdef0123456789abcdef" +
                       upgradeRequest(host()).substr(upgradeRequest(host()).find("\r\nUpgrade")));
    EXPECT_EQ(withCookie.receive().result(), http::status::switching_protocols);
    // A renamed page is refused its WebSocket even with the token.
    Client rebound(endpoint_);
    rebound.sendRaw("GET /ws?token=0123456789abcdef0123456789abcdef HTTP/1.1\r\nHost: 127.attacker.example:" +
                    std::to_string(endpoint_.port()) +
                    upgradeRequest(host()).substr(upgradeRequest(host()).find("\r\nUpgrade")));
    EXPECT_EQ(rebound.receive().result(), http::status::forbidden);
    EXPECT_TRUE(sink_.received().empty());
}

}  // namespace
}  // namespace vantor::serve
