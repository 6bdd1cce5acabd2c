#include "campaign/StopSignals.h"

namespace vantor::campaign {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What a signal handler may write: the one piece of process-wide state
// here, set by the handler and read by the runner's loop.
volatile std::sig_atomic_t caught = 0;

extern "C" void onStopSignal(int signal) {
    if (caught == 0) caught = signal;
}

}  // namespace

StopSignals::StopSignals() {
    caught = 0;
    for (int i = 0; i < 3; ++i) {
        struct sigaction action = {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;  // a second signal ends the process
        sigaction(kSignals[i], &action, &previous_[i]);
    }
}

StopSignals::~StopSignals() {
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
}

int StopSignals::requested() { return caught; }

}  // namespace vantor::campaign
