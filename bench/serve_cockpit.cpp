// The cockpit server as a page sees it: the time from a display button (a
// key command over the WebSocket) to the redrawn display's picture fetched,
// and the CPU the whole server takes at x1 with one page connected.
//
// Both run the built-in demo scenario without its script (VeyraMFD on the
// left display, the orbit menu up) in this process: the world thread, the
// server thread and a client that does what the page does.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "scenario/Scenario.h"
#include "serve/Cockpit.h"
#include "serve/Server.h"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using nlohmann::json;
using namespace vantor;

// World, server and a connected page.
class Served {
public:
    Served() : cockpit_(scenario(), options()), ws_(ioc_), http_(ioc_) {
        cockpit_.start();
        server_ = std::make_unique<serve::Server>(cockpit_, serve::ServerOptions{"127.0.0.1", 0});
        cockpit_.setOnPublish([this] { server_->snapshotPublished(); });
        serverThread_ = std::thread([this] { server_->run(false); });
        const auto endpoint = server_->endpoint();
        host_ = "127.0.0.1:" + std::to_string(endpoint.port());
        ws_.next_layer().connect(endpoint);
        ws_.set_option(
            websocket::stream_base::decorator([this](websocket::request_type& r) { r.set(http::field::host, host_); }));
        ws_.handshake(host_, "/ws");
        http_.connect(endpoint);
    }

    ~Served() {
        beast::error_code ignored;
        ws_.close(websocket::close_code::normal, ignored);
        cockpit_.setOnPublish(nullptr);
        server_->stop();
        serverThread_.join();
        cockpit_.stop();
    }

    // Reads pushed messages until a state satisfies pred; false after timeoutS.
    template <class Pred>
    bool waitState(Pred pred, json& state, double timeoutS = 5) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutS);
        while (std::chrono::steady_clock::now() < until) {
            beast::flat_buffer buffer;
            ws_.read(buffer);
            json message = json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
            if (message.is_object() && message.value("type", "") == "state" && pred(message)) {
                state = std::move(message);
                return true;
            }
        }
        return false;
    }

    void send(const json& command) { ws_.write(net::buffer(command.dump())); }

    std::size_t fetch(const std::string& target) {
        http::request<http::empty_body> request{http::verb::get, target, 11};
        request.set(http::field::host, host_);
        http::write(http_, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(http_, buffer, response);
        return response.body().size();
    }

private:
    static scenario::Scenario scenario() { return scenario::parseScenario(scenario::demoScenarioText(), "<demo>"); }
    static serve::CockpitOptions options() {
        serve::CockpitOptions o;
        o.runScript = false;
        return o;
    }

    serve::Cockpit cockpit_;
    std::unique_ptr<serve::Server> server_;
    std::thread serverThread_;
    net::io_context ioc_;
    websocket::stream<tcp::socket> ws_;
    tcp::socket http_;
    std::string host_;
};

uint64_t leftVersion(const json& state) {
    for (const auto& d : state["displays"])
        if (d["slot"] == "left") return d["version"].get<uint64_t>();
    return 0;
}

std::string leftText(const json& state) {
    for (const auto& d : state["displays"])
        if (d["slot"] == "left") return d["text"].dump();
    return {};
}

// Key press to the new picture in hand, at x1 (the demo's warp).
void BM_ClickToRedrawnDisplay(benchmark::State& st) {
    Served served;
    json state;
    if (!served.waitState([](const json& s) { return leftText(s).find("Land at Base") != std::string::npos; }, state,
                          20)) {
        st.SkipWithError("the orbit menu did not come up");
        return;
    }
    uint64_t version = leftVersion(state);
    bool down = true;
    std::size_t bytes = 0;
    for (auto _ : st) {
        served.send({{"cmd", "keys"}, {"display", "left"}, {"keys", {down ? "DOWN" : "UP"}}});
        down = !down;
        if (!served.waitState([&](const json& s) { return leftVersion(s) > version; }, state)) {
            st.SkipWithError("no redrawn display within 5 s");
            return;
        }
        version = leftVersion(state);
        for (const auto& d : state["displays"])
            if (d["slot"] == "left") bytes += served.fetch(d["image"].get<std::string>());
    }
    st.counters["png_bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ClickToRedrawnDisplay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// World at x1, one page connected that takes every state and fetches each
// new picture, nobody flying: CPU of the whole process (world, server and
// this client) over 10 s of wall time, as a percentage of one core.
void BM_IdleCpuWithOnePage(benchmark::State& st) {
    Served served;
    json state;
    served.waitState([](const json&) { return true; }, state, 20);
    for (auto _ : st) {
        const double cpu0 = cpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        uint64_t version = leftVersion(state);
        while (std::chrono::steady_clock::now() - wall0 < std::chrono::seconds(10)) {
            if (!served.waitState([](const json&) { return true; }, state, 2)) break;
            if (leftVersion(state) != version) {
                version = leftVersion(state);
                for (const auto& d : state["displays"])
                    if (d["slot"] == "left") served.fetch(d["image"].get<std::string>());
            }
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        st.counters["cpu_percent_of_one_core"] = 100 * (cpuSeconds() - cpu0) / wall;
        st.counters["sim_seconds"] = state["t"].get<double>();
    }
}
BENCHMARK(BM_IdleCpuWithOnePage)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
