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

// Sets up the world, listens, prints the address and serves until SIGINT or
// SIGTERM; then saves (when asked) and tears down. Returns the exit status:
// 0 after a clean end. Throws InputError for a bad scenario and
// std::runtime_error when the address cannot be bound.
int serve(const scenario::Scenario& scenario, const ServeOptions& options);

}  // namespace vantor::serve
