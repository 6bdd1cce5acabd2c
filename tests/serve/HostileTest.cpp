// A loop of hostile requests against a running cockpit (a world and its
// server on a loopback port) while a page keeps asking for the state and
// sending commands: the page is served throughout, the world keeps real
// time and the process does not grow.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <boost/beast/websocket.hpp>
#include <fstream>
#include <thread>

#include "ServeTestSupport.h"
#include "scenario/Scenario.h"
#include "serve/Connections.h"
#include "serve/Server.h"

namespace vantor::serve {
namespace {

using tcp = boost::asio::ip::tcp;

using nlohmann::json;
using testing::Client;
using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// One hostile peer's move; each keeps its connections short-lived unless
// holding them is the attack.
class Attacker {
public:
    explicit Attacker(tcp::endpoint endpoint) : endpoint_(endpoint) {}

    void move(int n) {
        try {
            moves_[static_cast<std::size_t>(n) % moves_.size()](*this);
        } catch (const std::exception&) {
            // A connection the server refused or cut: as it should be.
        }
    }

private:
    using Move = void (*)(Attacker&);

    std::string host() const { return "127.0.0.1:" + std::to_string(endpoint_.port()); }
    std::unique_ptr<Client> connect() { return std::make_unique<Client>(endpoint_, std::chrono::milliseconds(500)); }
    void sendAndRead(const std::string& bytes) {
        auto c = connect();
        c->sendRaw(bytes);
        c->receive();
    }
    void command(const std::string& body, const std::string& extraHeaders = {}) {
        sendAndRead("POST /api/command HTTP/1.1\r\nHost: " + host() + "\r\n" + extraHeaders +
                    "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    std::string upgrade(const std::string& hostValue) const {
        return "GET /ws HTTP/1.1\r\nHost: " + hostValue +
               "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    }

    tcp::endpoint endpoint_;
    std::vector<std::unique_ptr<Client>> held_;  // slow and idle connections kept open

    const std::vector<Move> moves_ = {
        // The trailer that once ended the server.
        [](Attacker& a) {
            a.sendAndRead("POST /api/command HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\nX: " +
                          std::string(70000, 'a') + "\r\n\r\n");
        },
        [](Attacker& a) {
            a.sendAndRead("GET / HTTP/1.1\r\nHost: " + a.host() + "\r\nX: " + std::string(20000, 'b') + "\r\n\r\n");
        },
        [](Attacker& a) {
            a.sendAndRead("POST /api/command HTTP/1.1\r\nHost: " + a.host() + "\r\nContent-Length: 10000000\r\n\r\n" +
                          std::string(100000, '{'));
        },
        [](Attacker& a) { a.sendAndRead(std::string(3000, '\x01') + "\r\n\r\n"); },
        // A renamed page, another site's page, nonsense commands, deep JSON.
        [](Attacker& a) {
            const std::string body = R"({"cmd":"warp","warp":100})";
            a.sendAndRead("POST /api/command HTTP/1.1\r\nHost: 127.attacker.example\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body);
        },
        [](Attacker& a) { a.command(R"({"cmd":"warp","warp":100})", "Origin: http://evil.example\r\n"); },
        [](Attacker& a) {
            for (const char* body : {R"({"cmd":"button","display":"left","button":-1})", R"({"cmd":"warp","warp":"x"})",
                                     R"({"cmd":"keys","display":"left","keys":[999]})", "[[[[", "null"})
                a.command(body);
        },
        [](Attacker& a) { a.command(std::string(30000, '[') + std::string(30000, ']')); },
        // A hundred requests in one write.
        [](Attacker& a) {
            std::string many;
            for (int i = 0; i < 100; ++i) many += "GET /api/state HTTP/1.1\r\nHost: " + a.host() + "\r\n\r\n";
            auto c = a.connect();
            c->sendRaw(many);
            c->receive();
        },
        // Slow and idle connections, held.
        [](Attacker& a) {
            for (int i = 0; i < 10; ++i) {
                a.held_.push_back(a.connect());
                a.held_.back()->sendRaw("GET / HTTP/1.1\r\nHo");
            }
            for (int i = 0; i < 20; ++i) a.held_.push_back(a.connect());
            if (a.held_.size() > 150) a.held_.erase(a.held_.begin(), a.held_.begin() + 50);
        },
        // Bad WebSocket frames: unmasked, too long, not JSON.
        [](Attacker& a) {
            auto c = a.connect();
            c->sendRaw(a.upgrade(a.host()) + "\x81\x05hello" + "\x81\xff" + std::string(8, '\x7f') +
                       std::string(64, 'x'));
            c->receive();
        },
        // A WebSocket that sends commands and reads nothing.
        [](Attacker& a) {
            auto c = a.connect();
            std::string flood = a.upgrade(a.host());
            const std::string text = R"({"cmd":"warp","warp":1,"id":1})";
            for (int i = 0; i < 400; ++i) {
                flood += static_cast<char>(0x81);
                flood += static_cast<char>(0x80 | text.size());
                flood += std::string(4, '\0');  // a zero mask leaves the text as it is
                flood += text;
            }
            c->sendRaw(flood);
            a.held_.push_back(std::move(c));
        },
    };
};

TEST(HostileLoop, APageIsServedThroughoutAndTheWorldKeepsRealTime) {
    setenv("VANTOR_MODULES", VANTOR_TEST_MODULE_DIR, 1);
    CockpitOptions cockpitOptions;
    Cockpit cockpit(scenario::parseScenario(R"(vessels:
  - {name: Hopper, class: hover-lander, landed: {base: Hadley, pad: 1, heading: 0}}
modules: []
run: {max_time: 100000}
)",
                                            "<hostile>"),
                    cockpitOptions);
    cockpit.start();
    Server server(cockpit, ServerOptions{"127.0.0.1", 0});
    cockpit.setOnPublish([&server] { server.snapshotPublished(); });
    std::thread serving([&server] { server.run(false); });
    const tcp::endpoint endpoint = server.endpoint();
    auto simTime = [&cockpit] { return json::parse(cockpit.snapshot()->stateJson)["t"].get<double>(); };

    // Three rounds of the whole list from two attackers; the page asks
    // between their moves.
    constexpr int kRounds = 3;
    std::atomic<bool> done{false};
    std::vector<std::thread> attackers;
    std::atomic<int> moves{0};
    for (int t = 0; t < 2; ++t)
        attackers.emplace_back([&, t] {
            Attacker attacker(endpoint);
            for (int n = t; !done; n += 2) {
                attacker.move(n);
                ++moves;
            }
        });

    struct Asked {
        int requests = 0, answered = 0;
        double slowestS = 0;
    } page;
    const double sim0 = simTime();
    const auto wall0 = Clock::now();
    std::vector<double> residentAfterRound;
    std::vector<std::string> failures;
    for (int round = 0; round < kRounds; ++round) {
        const auto roundEnd = Clock::now() + std::chrono::milliseconds(1500);
        while (Clock::now() < roundEnd) {
            const auto t0 = Clock::now();
            Client c(endpoint, std::chrono::seconds(5));
            const auto stateAnswer = c.exchange(testing::pageRequest(http::verb::get, "/api/state", endpoint.port()));
            const auto commandAnswer = c.exchange(
                testing::pageRequest(http::verb::post, "/api/command", endpoint.port(), R"({"cmd":"warp","warp":1})"));
            const bool state = stateAnswer.result() == http::status::ok;
            const bool command = commandAnswer.result() == http::status::ok;
            if (!state || !command)
                failures.push_back(std::to_string(stateAnswer.result_int()) + " " +
                                   std::to_string(commandAnswer.result_int()) + " " + commandAnswer.body() + " after " +
                                   std::to_string(std::chrono::duration<double>(Clock::now() - t0).count()) + " s");
            page.requests += 2;
            page.answered += state + command;
            page.slowestS = std::max(page.slowestS, std::chrono::duration<double>(Clock::now() - t0).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        residentAfterRound.push_back(residentMiB());
    }
    const double wallS = std::chrono::duration<double>(Clock::now() - wall0).count();
    const double simS = simTime() - sim0;
    done = true;
    for (auto& a : attackers) a.join();
    cockpit.setOnPublish(nullptr);
    server.stop();
    serving.join();
    cockpit.stop();

    RecordProperty("hostile_moves", moves.load());
    RecordProperty("page_slowest_ms", static_cast<int>(page.slowestS * 1000));
    EXPECT_GT(moves.load(), 2 * 12) << "the attackers did not get through their list";
    EXPECT_EQ(page.answered, page.requests) << "the page went unanswered: " << ::testing::PrintToString(failures);
    // Five seconds: the page's own timeout; answers normally take milliseconds.
    EXPECT_LT(page.slowestS, 5.0);
    // At warp 1 sim time runs with wall time; half is a loose bound for a
    // machine shared with the attackers and other builds.
    EXPECT_GT(simS, (kSanitized ? 0.25 : 0.5) * wallS) << "sim " << simS << " s in " << wallS << " s";
    // After the first round every buffer has reached its bound: later rounds
    // must not grow the process (the sanitizer's quarantine grows by design).
    if (!kSanitized) {
        EXPECT_LT(residentAfterRound.back() - residentAfterRound.front(), 32.0)
            << "resident " << residentAfterRound.front() << " MiB -> " << residentAfterRound.back() << " MiB";
    }
}

}  // namespace
}  // namespace vantor::serve
