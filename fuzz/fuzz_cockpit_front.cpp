// The cockpit server's front end without sockets: the input is what one
// peer sends on one connection (HTTP requests, and WebSocket frames once a
// request upgrades it), run through the server's own connection code
// (serve/Connections.h) over an in-memory stream. A sink that answers every
// command stands for the world.
//
// Input: a first byte of options (bit 0: the server asks for an access
// token; bit 1: it allows the host name cockpit.lan; bit 2: the world
// answers no command until the connection is done), then the bytes of the
// connection. Properties: no crash, no sanitizer report, no hang; whatever
// the server wrote back begins with an HTTP status line.
#include <boost/beast/_experimental/test/stream.hpp>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "FuzzSupport.h"
#include "serve/Connections.h"

namespace {

using namespace vantor::serve;
namespace test = boost::beast::test;

class Sink : public CommandSink {
public:
    bool hold = false;
    std::vector<std::function<void(CommandReply)>> held;

    Sink() {
        auto s = std::make_shared<Snapshot>();
        s->stateJson = R"({"type":"state","t":1.5,"displays":[]})";
        s->pngs["left"] = std::make_shared<const std::string>("\x89PNG\r\n\x1a\n");
        snap_ = s;
    }
    void submit(PilotAction action, std::function<void(CommandReply)> done) override {
        const bool refuse = action.kind == PilotAction::Kind::Focus;  // a refusal now and then
        if (hold) return held.push_back(std::move(done));
        done({!refuse, refuse ? "no vessel" : ""});
    }
    std::shared_ptr<const Snapshot> snapshot() const override { return snap_; }
    std::string historyJson() const override { return "[[0,1,2,3,4,5]]"; }

private:
    std::shared_ptr<const Snapshot> snap_;
};

// Runs what is ready, and what that makes ready, but waits for no timer.
void settle(net::io_context& ioc) {
    for (int rounds = 0; rounds < 100000 && ioc.poll() > 0; ++rounds) ioc.restart();
    ioc.restart();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 256 * 1024) return 0;
    const uint8_t options = data[0];
    net::io_context ioc;
    Sink sink;
    sink.hold = (options & 4) != 0;
    HttpPolicy policy;
    if (options & 1) policy.token = "0123456789abcdef0123456789abcdef";
    if (options & 2) policy.allowedHosts = {"cockpit.lan"};
    {
        Hub hub(ioc, sink, policy, [](const std::string&) {});
        test::stream server(ioc), peer(ioc);
        server.connect(peer);
        server.append(boost::beast::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
        server.close_remote();  // the peer sent all it had: the server reads the end after the bytes
        auto session = std::make_shared<HttpSession<test::stream>>(std::move(server), hub, std::nullopt);
        hub.add(session);
        session->start();
        settle(ioc);
        for (auto& done : sink.held) done({true, ""});
        sink.held.clear();
        settle(ioc);
        const std::string written(peer.str());
        FUZZ_CHECK(written.empty() || written.rfind("HTTP/1.1 ", 0) == 0 || written.rfind("HTTP/1.0 ", 0) == 0,
                   "the server wrote something else than a response first: " + written.substr(0, 40));
        hub.goingAway();
        settle(ioc);
    }
    // Whatever is left (timers) goes with the I/O context.
    return 0;
}
