#include "serve/Serve.h"

#include <csignal>
#include <iostream>

#include "serve/Cockpit.h"

namespace vantor::serve {

int serve(const scenario::Scenario& scenario, const ServeOptions& options) {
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

    Server server(cockpit, options.server);
    cockpit.setOnPublish([&server] { server.snapshotPublished(); });
    // Whatever ends this function, the world stops calling the server first.
    struct Unhook {
        Cockpit& c;
        ~Unhook() { c.setOnPublish(nullptr); }
    } unhook{cockpit};
    const auto endpoint = server.endpoint();
    const std::string host =
        endpoint.address().is_v6() ? "[" + endpoint.address().to_string() + "]" : endpoint.address().to_string();
    std::cout << "vantor: " << scenario.title << "\n"
              << "cockpit at http://" << host << ":" << endpoint.port() << "/  (Ctrl-C ends)" << std::endl;
    server.run(true);
    cockpit.setOnPublish(nullptr);
    cockpit.stop();
    if (!options.savePath.empty()) std::cout << "state saved to " << options.savePath.string() << "\n";
    std::cout << "vantor: stopped" << std::endl;
    return 0;
}

}  // namespace vantor::serve
