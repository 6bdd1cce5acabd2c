// `vantor serve`: the scenario's world in real time with the cockpit page.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "scenario/Scenario.h"
#include "serve/Server.h"

namespace vantor::serve {

struct ServeOptions {
    ServerOptions server;
    std::filesystem::path savePath;  // empty: nothing saved on exit
    bool runScript = true;
};

// Checks the options (the save folder can be written, the host names and
// the token are well formed), sets up the world, listens, prints the address
// and serves until SIGINT or SIGTERM; then closes the connections, stops the
// world, saves (when asked) and tears down. Off loopback it asks for an
// access token (made up unless given) and warns. Returns the exit status: 0
// after a clean end. Throws InputError for a bad scenario or option and
// std::runtime_error when the address cannot be bound.
int serve(const scenario::Scenario& scenario, const ServeOptions& options);

}  // namespace vantor::serve
