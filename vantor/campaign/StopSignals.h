// Ctrl-C and a cluster's stop request, turned from the end of the process
// into a request the campaign runner answers: it stops its runs, keeps what
// is recorded and writes the summary. A second signal of the same kind ends
// the process at once (what is recorded is kept all the same).
#pragma once

#include <csignal>

namespace vantor::campaign {

class StopSignals {
public:
    // Catches SIGINT, SIGTERM and SIGHUP while the object lives.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first signal caught, or 0.
    static int requested();

private:
    struct sigaction previous_[3] = {};
};

}  // namespace vantor::campaign
