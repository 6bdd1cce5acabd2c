#include "serve/Serve.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <cctype>
#include <csignal>
#include <iostream>

#include "InputError.h"
#include "Printable.h"
#include "scenario/Runner.h"
#include "serve/AccessToken.h"
#include "serve/Cockpit.h"

namespace vantor::serve {

namespace {

// The checked server options: host names in lower case, and a token when
// the server listens off loopback.
ServerOptions checked(const ServerOptions& given, bool& loopback) {
    ServerOptions options = given;
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(options.listen, ec);
    if (ec) throw InputError("--listen", 0, "", "\"" + printable(options.listen) + "\" is not an IP address");
    loopback = isLoopback(address);
    for (auto& name : options.allowedHosts) {
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (!isValidHostName(name))
            throw InputError("--allow-host", 0, "", "\"" + printable(name) + "\" is not a host name or address");
    }
    if (!options.token.empty() && !isValidAccessToken(options.token))
        throw InputError("--token", 0, "",
                         "a token has at least 16 characters, each a letter, digit, '-', '.', '_' or '~'");
    if (!loopback && options.token.empty()) options.token = newAccessToken();
    return options;
}

}  // namespace

int serve(const scenario::Scenario& scenario, const ServeOptions& options) {
    bool loopback = true;
    ServerOptions serverOptions = checked(options.server, loopback);
    serverOptions.onMessage = [](const std::string& line) { std::cerr << printable(line) << std::endl; };
    // Before the world runs: a flight is not to be lost at its end.
    if (!options.savePath.empty()) scenario::checkSaveTarget(options.savePath);

    // Ctrl-C is taken by the server's signal handling; block the signals in
    // the world thread so that they reach the server's thread.
    sigset_t signals, previous;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, &previous);

    CockpitOptions cockpitOptions;
    cockpitOptions.savePath = options.savePath;
    cockpitOptions.runScript = options.runScript;
    cockpitOptions.onMessage = [](const std::string& line) { std::cerr << line << "\n"; };
    Cockpit cockpit(scenario, cockpitOptions);
    cockpit.start();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    Server server(cockpit, serverOptions);
    // Whatever ends this function, the world stops before the server goes:
    // it no longer publishes, and its last answers are dropped.
    struct StopWorldFirst {
        Cockpit& c;
        ~StopWorldFirst() {
            c.setOnPublish(nullptr);
            try {
                c.stop();
            } catch (...) {  // NOLINT(bugprone-empty-catch): a save error was reported on the normal path
            }
        }
    } stopWorldFirst{cockpit};
    cockpit.setOnPublish([&server] { server.snapshotPublished(); });

    const auto endpoint = server.endpoint();
    const std::string host =
        endpoint.address().is_v6() ? "[" + endpoint.address().to_string() + "]" : endpoint.address().to_string();
    if (!loopback)
        std::cerr << "vantor: warning: the cockpit listens on " << host
                  << ", off this machine's loopback: whoever reaches that address with the access token flies this "
                     "world, and the connection is plain HTTP, not encrypted. Use it only on a network you trust.\n";
    // The token goes to the terminal only; it is never written to a log.
    const std::string query = serverOptions.token.empty() ? "" : "?token=" + serverOptions.token;
    std::cout << "vantor: " << printable(scenario.title) << "\n"
              << "cockpit at http://" << host << ":" << endpoint.port() << "/" << query << "  (Ctrl-C ends)"
              << std::endl;
    server.run(true);
    // The connections are closed; now the world stops and saves.
    cockpit.setOnPublish(nullptr);
    cockpit.stop();
    if (!options.savePath.empty()) std::cout << "state saved to " << options.savePath.string() << "\n";
    std::cout << "vantor: stopped" << std::endl;
    return 0;
}

}  // namespace vantor::serve
