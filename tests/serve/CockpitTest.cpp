// The cockpit's world thread and server together, on a loopback port: the
// demo scenario without its script, VeyraMFD on the left display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <filesystem>
#include <thread>

#include "../host/scenario_test_support.h"
#include "InputError.h"
#include "scenario/Scenario.h"
#include "serve/Cockpit.h"
#include "serve/Serve.h"
#include "serve/Server.h"

namespace vantor::serve {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;
using nlohmann::json;
using ::testing::HasSubstr;

class CockpitServer : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VANTOR_MODULES", VANTOR_TEST_MODULE_DIR, 1);
        CockpitOptions options;
        options.runScript = false;
        cockpit_ = std::make_unique<Cockpit>(scenario::parseScenario(scenario::demoScenarioText(), "<demo>"), options);
        cockpit_->start();
        server_ = std::make_unique<Server>(*cockpit_, ServerOptions{"127.0.0.1", 0});
        thread_ = std::thread([this] { server_->run(false); });
        endpoint_ = server_->endpoint();
    }

    void TearDown() override {
        server_->stop();
        thread_.join();
        cockpit_->stop();
    }

    // One request on a fresh connection; body given as it goes on the wire.
    http::response<http::string_body> exchange(http::verb verb, const std::string& target, const std::string& body) {
        net::io_context ioc;
        tcp::socket socket(ioc);
        socket.connect(endpoint_);
        Request request{verb, target, 11};
        request.set(http::field::host, "127.0.0.1:" + std::to_string(endpoint_.port()));
        request.body() = body;
        request.prepare_payload();
        beast::error_code ec;
        http::write(socket, request, ec);  // a refused body may be cut short
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(socket, buffer, response, ec);
        return response;
    }

    json state() { return json::parse(cockpit_->snapshot()->stateJson); }

    // Waits (up to 10 s of wall time) until the state satisfies pred.
    template <class Pred>
    json waitFor(Pred pred) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        json s;
        while (std::chrono::steady_clock::now() < until) {
            s = state();
            if (pred(s)) return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "timed out; last state t = " << s.value("t", -1.0);
        return s;
    }

    static std::string leftText(const json& s) { return s["displays"][0]["text"].dump(); }

    std::unique_ptr<Cockpit> cockpit_;
    std::unique_ptr<Server> server_;
    std::thread thread_;
    tcp::endpoint endpoint_;
};

TEST_F(CockpitServer, BadRequestsGetAnErrorAndLeaveTheWorldAsItWas) {
    waitFor([](const json& s) { return leftText(s).find("Land at Base") != std::string::npos; });
    ASSERT_EQ(exchange(http::verb::post, "/api/command", R"({"cmd":"pause","paused":true})").result(),
              http::status::ok);
    const json before = waitFor([](const json& s) { return s["paused"].get<bool>(); });

    struct Case {
        std::string name, target, body;
        http::status status;
    };
    const Case cases[] = {
        {"unknown display", "/api/command", R"({"cmd":"button","display":"middle","button":2})",
         http::status::bad_request},
        {"display not open", "/api/command", R"({"cmd":"button","display":"right","button":2})",
         http::status::unprocessable_entity},
        {"button 99", "/api/command", R"({"cmd":"button","display":"left","button":99})", http::status::bad_request},
        {"throttle not a number", "/api/command", R"({"cmd":"throttle","group":"main","level":"max"})",
         http::status::bad_request},
        {"unknown mode", "/api/command", R"({"cmd":"mode","display":"left","mode":"NoSuchMFD"})",
         http::status::unprocessable_entity},
        {"unknown vessel", "/api/command", R"({"cmd":"focus","vessel":"Nobody"})", http::status::unprocessable_entity},
        {"no input box", "/api/command", R"({"cmd":"input","text":"Serenity"})", http::status::unprocessable_entity},
        {"huge body", "/api/command", std::string(kMaxRequestBody + 1, ' '), http::status::payload_too_large},
        {"dot dot", "/../../etc/passwd", "", http::status::bad_request},
    };
    for (const Case& c : cases) {
        const auto response = exchange(c.body.empty() ? http::verb::get : http::verb::post, c.target, c.body);
        EXPECT_EQ(response.result(), c.status) << c.name << ": " << response.body();
        EXPECT_THAT(response.body(), HasSubstr("\"ok\":false")) << c.name;
    }
    const json after = state();
    EXPECT_EQ(after["t"], before["t"]);
    EXPECT_EQ(after["displays"][0]["mode"], "VeyraMFD");
    EXPECT_EQ(leftText(after), leftText(before));
    EXPECT_EQ(after["vessels"], before["vessels"]);
}

TEST_F(CockpitServer, CommandsApplyInOrderAndRedrawTheDisplay) {
    waitFor([](const json& s) { return leftText(s).find("Land at Base") != std::string::npos; });
    // Many commands from two "pages" at once: each is answered, the last warp wins.
    std::vector<CommandReply> replies(40);
    std::atomic<int> answered{0};
    for (int i = 0; i < 40; ++i) {
        PilotAction c;
        c.kind = PilotAction::Kind::Warp;
        c.warp = i + 1;
        cockpit_->submit(c, [&, i](CommandReply r) {
            replies[i] = r;
            ++answered;
        });
    }
    waitFor([&](const json&) { return answered == 40; });
    for (const auto& r : replies) EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(waitFor([](const json& s) { return s["warp"] == 40; })["warp"], 40);

    // Proceed on the orbit menu: the display redraws at once with the base list.
    const auto version = state()["displays"][0]["version"].get<uint64_t>();
    const auto response =
        exchange(http::verb::post, "/api/command", R"({"cmd":"keys","display":"left","keys":["RIGHT"]})");
    EXPECT_EQ(response.result(), http::status::ok) << response.body();
    // At x40 the display also redraws on its own, so a newer picture may still
    // show the menu: wait for the one with the base list.
    const json s = waitFor([&](const json& s) { return leftText(s).find("Serenity") != std::string::npos; });
    EXPECT_GT(s["displays"][0]["version"].get<uint64_t>(), version);
    const auto png = exchange(http::verb::get, s["displays"][0]["image"].get<std::string>(), "");
    EXPECT_EQ(png.result(), http::status::ok);
    EXPECT_EQ(png.body().substr(1, 3), "PNG");
}

TEST(CockpitLog, ListsTheScenariosDockedJointsOnceEach) {
    setenv("VANTOR_MODULES", VANTOR_TEST_MODULE_DIR, 1);
    const std::string text = R"(vessels:
  - {name: Leader, class: station, orbit: {body: Moon, a: 1837400, e: 0, i: 10, ta: 0.1}}
  - {name: Visitor, class: hover-lander, docked: {to: Leader, port: 0, their_port: 0}}
  - {name: Loner, class: hover-lander, orbit: {body: Moon, a: 1837400, e: 0, i: 10, ta: 0}}
modules: []
)";
    Cockpit cockpit(scenario::parseScenario(text, "<docked>"), CockpitOptions{});
    cockpit.start();
    const json log = json::parse(cockpit.snapshot()->stateJson)["log"];
    cockpit.stop();
    std::vector<std::string> dockings;
    for (const auto& line : log)
        if (line["kind"] == "docking") dockings.push_back(line["text"]);
    EXPECT_THAT(dockings, ::testing::ElementsAre("Leader port 0 docked to Visitor port 0"));
}

std::string hopperScenario(double maxTimeS) {
    return R"(vessels:
  - {name: Hopper, class: hover-lander, landed: {base: Hadley, pad: 1, heading: 0}}
modules: []
script:
  - {at: 30, warp: 2}
run: {max_time: )" +
           std::to_string(maxTimeS) + "}\n";
}

// Runs a cockpit until its sim time passes tS, then stops it; the saved scenario.
scenario::Scenario flyAndSave(const std::string& text, bool runScript, double tS, const std::filesystem::path& file) {
    setenv("VANTOR_MODULES", VANTOR_TEST_MODULE_DIR, 1);
    CockpitOptions options;
    options.runScript = runScript;
    options.savePath = file;
    Cockpit cockpit(scenario::parseScenario(text, "<hopper>"), options);
    cockpit.start();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (json::parse(cockpit.snapshot()->stateJson)["t"].get<double>() < tS &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cockpit.stop();
    return scenario::loadScenario(file);
}

// The saved state goes on from where the world stood: without the script
// it did not run, and with the run time that is left (a whole span again
// once the limit has passed, as the served world flies on past it).
TEST(CockpitSave, KeepsTheScriptOnlyWhenItRanAndTheTimeThatIsLeft) {
    testing::ScratchDir folder;
    const auto noScript = flyAndSave(hopperScenario(0.3), false, 0.5, folder.path() / "a.yaml");
    EXPECT_TRUE(noScript.script.empty());
    EXPECT_DOUBLE_EQ(noScript.maxTimeS, 0.3);

    const auto scripted = flyAndSave(hopperScenario(100), true, 0.2, folder.path() / "b.yaml");
    const double savedAtS = (scripted.startMjd - 51544.5) * 86400;
    ASSERT_EQ(scripted.script.size(), 1u);
    // The start MJD is written with 17 digits: its seconds are good to a microsecond.
    EXPECT_NEAR(scripted.script[0].atS, 30 - savedAtS, 1e-5);
    EXPECT_NEAR(scripted.maxTimeS, 100 - savedAtS, 1e-5);
}

// A save that cannot be written is refused before the world runs, not
// after an hour of flight.
TEST(CockpitSave, AnUnwritableSaveFolderIsRefusedAtTheStart) {
    ServeOptions options;
    options.server.port = 0;
    options.savePath = "/nonexistent-dir/flight.yaml";
    EXPECT_THROW(serve(scenario::parseScenario(hopperScenario(10), "<hopper>"), options), InputError);
    testing::ScratchDir folder;
    options.savePath = folder.path();  // a folder, not a file
    EXPECT_THROW(serve(scenario::parseScenario(hopperScenario(10), "<hopper>"), options), InputError);
}

}  // namespace
}  // namespace vantor::serve
