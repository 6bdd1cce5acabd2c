// The closest passes of vessels over bases during a run, for the `pass_over`
// expectations: a ground track is judged by how near it came, which the
// state at the end of the run no longer shows.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "scenario/Scenario.h"
#include "world/World.h"

namespace vantor::scenario {

class PassWatch {
public:
    // Watches every vessel and base pair the scenario's pass_over checks name.
    explicit PassWatch(const Scenario& scenario);

    // Takes the vessels' places after a step (and once before the first).
    void sample(const World& world);

    // Closest ground distance, m, of the vessel's track to the base so far;
    // NaN when the pair is not watched or the vessel never flew over the
    // base's body.
    double closestM(const std::string& vessel, const std::string& base) const;

private:
    struct Watch {
        std::string vessel, base;
        double closestM = std::numeric_limits<double>::quiet_NaN();
        bool resolved = false;  // the base's place, looked up once
        std::string body;
        double radiusM = 0, latRad = 0, lngRad = 0;
        bool havePrevious = false;
        double previousEastM = 0, previousNorthM = 0, previousDistanceM = 0;
    };
    std::vector<Watch> watches_;
};

}  // namespace vantor::scenario
