// Coasting under the n-body gravity by Encke's method: the vessel follows
// the conic that osculated at an epoch, exact at any step length, and an
// adaptive, error-controlled Dormand-Prince 5(4) integrator with dense
// output carries only the deviation from it, driven by the perturbing
// accelerations of GravityField. The conic is renewed (rectified) at the
// current state when the deviation grows past kRectifyFraction of the
// distance, so the deviation and its integration error stay small.
#pragma once

#include <memory>

#include "Gravity.h"
#include "Kepler.h"

namespace vantor {

class PerturbedCoast {
public:
    // Tolerance of one integrator step: position deviation and velocity
    // deviation times the orbit's time scale (sqrt(r^3 / gm), so both are
    // metres), absolute, per step.
    static constexpr double kAbsoluteToleranceM = 1e-4;
    static constexpr double kRelativeTolerance = 1e-10;
    static constexpr double kRectifyFraction = 1e-3;

    // A coast of a vessel at sM relative to ref at sim time tS; j2000AtZeroS
    // turns sim time into the field's seconds since MJD 51544.5. The first
    // integrator step tries firstStepS.
    PerturbedCoast(const GravityField& field, const Body& ref, double j2000AtZeroS, double tS, const StateVector& sM,
                   double firstStepS);
    ~PerturbedCoast();
    PerturbedCoast(const PerturbedCoast&) = delete;
    PerturbedCoast& operator=(const PerturbedCoast&) = delete;

    // Whether a vessel with this reference and state at tS is where this
    // coast last left it (so the integration carries on).
    bool continues(const Body* ref, double tS, const StateVector& sM) const;
    void leave(double tS, const StateVector& sM);

    // The integrator's last step spans [previousTime, currentTime]; states
    // inside it come from the dense output.
    double previousTime() const;
    double currentTime() const;
    StateVector stateAt(double tS) const;
    // Takes the next step, renewing the conic first when the deviation has
    // grown. Throws std::runtime_error when the step-size control fails.
    void step();

    // Period of the conic at the start of the coast (+inf when open).
    double startPeriodS() const { return startPeriodS_; }
    // Integrator steps and conic renewals so far (for tests and benchmarks).
    long steps() const { return steps_; }
    long rectifications() const { return rectifications_; }

private:
    struct Integrator;
    std::unique_ptr<Integrator> integrator_;
    const Body* ref_;
    double startPeriodS_;
    double leftTimeS_;
    StateVector leftStateM_;
    long steps_ = 0;
    long rectifications_ = 0;
};

}  // namespace vantor
