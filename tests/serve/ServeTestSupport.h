// Helpers of the cockpit server's tests: a sink that stands for the world,
// and a plain client on a loopback socket.
#pragma once

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "serve/Cockpit.h"
#include "serve/Http.h"

namespace vantor::serve::testing {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;

// Records the actions that reach it; answers at once with `answer`, or
// keeps the callbacks for answerLater().
class RecordingSink : public CommandSink {
public:
    CommandReply answer;
    bool holdAnswers = false;
    std::atomic<bool> throwOnSnapshot{false};
    std::shared_ptr<Snapshot> snap = std::make_shared<Snapshot>();

    void submit(PilotAction action, std::function<void(CommandReply)> done) override {
        std::function<void(CommandReply)> now;
        {
            std::lock_guard lock(mutex_);
            received_.push_back(std::move(action));
            if (holdAnswers)
                held_.push_back(std::move(done));
            else
                now = std::move(done);
        }
        if (now) now(answer);
    }
    std::shared_ptr<const Snapshot> snapshot() const override {
        if (throwOnSnapshot) throw std::runtime_error("snapshot failed");
        return snap;
    }
    std::string historyJson() const override { return "[]"; }

    std::vector<PilotAction> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    std::size_t waiting() const {
        std::lock_guard lock(mutex_);
        return held_.size();
    }
    // Answers every command kept so far.
    void answerLater() {
        std::vector<std::function<void(CommandReply)>> held;
        {
            std::lock_guard lock(mutex_);
            held.swap(held_);
        }
        for (auto& done : held) done(answer);
    }

private:
    mutable std::mutex mutex_;
    std::vector<PilotAction> received_;
    std::vector<std::function<void(CommandReply)>> held_;
};

// A request as the page sends it to a server on 127.0.0.1:port.
inline Request pageRequest(http::verb verb, const std::string& target, unsigned short port,
                           const std::string& body = {}) {
    Request r{verb, target, 11};
    r.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    r.body() = body;
    r.prepare_payload();
    return r;
}

// A client connection whose sends and receives give up after a timeout.
class Client {
public:
    explicit Client(const tcp::endpoint& endpoint, std::chrono::milliseconds timeout = std::chrono::seconds(10))
        : socket_(ioc_), timeout_(timeout) {
        socket_.connect(endpoint);
    }

    // False when the bytes could not all be sent in time.
    bool sendRaw(const std::string& bytes) {
        beast::error_code ec = net::error::timed_out;
        net::async_write(socket_, net::buffer(bytes), [&](beast::error_code e, std::size_t) { ec = e; });
        runInTime();
        return !ec;
    }
    void send(const Request& request) {
        beast::error_code ec = net::error::timed_out;
        http::async_write(socket_, request, [&](beast::error_code e, std::size_t) { ec = e; });
        runInTime();
    }
    // The next response; an empty one with status 0 when none came in time.
    Response receive() {
        Response response;
        beast::error_code ec = net::error::timed_out;
        http::async_read(socket_, buffer_, response, [&](beast::error_code e, std::size_t) { ec = e; });
        runInTime();
        if (ec) response.result(0);
        return response;
    }
    Response exchange(const Request& request) {
        send(request);
        return receive();
    }
    tcp::socket& socket() { return socket_; }
    beast::flat_buffer& buffer() { return buffer_; }

private:
    // Runs the operation started; cancels it when the timeout passes first.
    void runInTime() {
        ioc_.restart();
        ioc_.run_for(timeout_);
        if (!ioc_.stopped()) {
            beast::error_code ignored;
            socket_.cancel(ignored);
            ioc_.restart();
            ioc_.run();
        }
    }

    net::io_context ioc_;
    tcp::socket socket_;
    std::chrono::milliseconds timeout_;
    beast::flat_buffer buffer_;
};

}  // namespace vantor::serve::testing
