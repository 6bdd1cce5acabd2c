#include "PerturbedCoast.h"

#include <algorithm>
#include <array>
#include <bit>
#include <boost/numeric/odeint.hpp>
#include <cmath>
#include <cstdint>

namespace vantor {

namespace {

namespace odeint = boost::numeric::odeint;

// Deviation from the conic: position (m) and velocity times the time scale (m).
using Deviation = std::array<double, 6>;
using Stepper = odeint::result_of::make_dense_output<odeint::runge_kutta_dopri5<Deviation>>::type;

VECTOR3 head(const Deviation& x) { return {x[0], x[1], x[2]}; }
VECTOR3 tail(const Deviation& x) { return {x[3], x[4], x[5]}; }

bool sameBits(const VECTOR3& a, const VECTOR3& b) {
    return std::bit_cast<uint64_t>(a.x) == std::bit_cast<uint64_t>(b.x) &&
           std::bit_cast<uint64_t>(a.y) == std::bit_cast<uint64_t>(b.y) &&
           std::bit_cast<uint64_t>(a.z) == std::bit_cast<uint64_t>(b.z);
}

// Successive host steps meet at times that agree to rounding, not bit for bit.
constexpr double kSameTimeS = 1e-6;

}  // namespace

struct PerturbedCoast::Integrator {
    const GravityField& field;
    const Body& ref;
    double j2000AtZeroS;
    double mu;
    // The osculating conic: its state at its epoch, and the time scale the
    // velocity deviation is multiplied by.
    StateVector conicM;
    double epochS = 0;
    double timeScaleS = 1;
    Stepper stepper;

    Integrator(const GravityField& f, const Body& b, double j2000)
        : field(f),
          ref(b),
          j2000AtZeroS(j2000),
          mu(b.gm),
          stepper(odeint::make_dense_output(kAbsoluteToleranceM, kRelativeTolerance,
                                            odeint::runge_kutta_dopri5<Deviation>())) {}

    StateVector conicAt(double tS) const { return propagateKepler(conicM, mu, tS - epochS); }

    void osculate(double tS, const StateVector& sM, double firstStepS) {
        conicM = sM;
        epochS = tS;
        const double r = Length(sM.rM);
        timeScaleS = std::sqrt(r * r * r / mu);
        stepper.initialize(Deviation{}, tS, firstStepS);
    }

    // d/dt of the deviation: Encke's equation in Battin's form, which keeps
    // the difference of the two central pulls free of cancellation:
    // delta'' = -mu / rho^3 (delta + f(q) r) + perturbation(r, t), with rho
    // the conic's position, r = rho + delta, q = delta.(delta - 2 r) / r^2 and
    // f(q) = ((1 + q)^(3/2) - 1) = q (3 + 3q + q^2) / (1 + (1 + q)^(3/2)).
    void rate(const Deviation& x, Deviation& dxdt, double tS) const {
        const VECTOR3 rho = conicAt(tS).rM;
        const VECTOR3 delta = head(x);
        const VECTOR3 r = rho + delta;
        const double rhoLength = Length(rho);
        const double q = Dot(delta, delta - r * 2) / Dot(r, r);
        const double onePlusQ32 = std::pow(1 + q, 1.5);
        const double f = q * (3 + 3 * q + q * q) / (1 + onePlusQ32);
        const VECTOR3 accel = (delta + r * f) * (-mu / (rhoLength * rhoLength * rhoLength)) +
                              field.perturbation(ref, r, j2000AtZeroS + tS);
        const VECTOR3 velocity = tail(x) / timeScaleS;
        const VECTOR3 scaledAccel = accel * timeScaleS;
        dxdt = {velocity.x, velocity.y, velocity.z, scaledAccel.x, scaledAccel.y, scaledAccel.z};
    }

    StateVector stateAt(double tS) const {
        Deviation x{};
        if (tS == stepper.current_time())
            x = stepper.current_state();
        else
            stepper.calc_state(tS, x);
        const StateVector conic = conicAt(tS);
        return {conic.rM + head(x), conic.vMps + tail(x) / timeScaleS};
    }
};

PerturbedCoast::PerturbedCoast(const GravityField& field, const Body& ref, double j2000AtZeroS, double tS,
                               const StateVector& sM, double firstStepS)
    : integrator_(std::make_unique<Integrator>(field, ref, j2000AtZeroS)),
      ref_(&ref),
      startPeriodS_(orbitFigures(sM, ref.gm).periodS),
      leftTimeS_(tS),
      leftStateM_(sM) {
    integrator_->osculate(tS, sM, std::max(firstStepS, 1e-3));
}

PerturbedCoast::~PerturbedCoast() = default;

bool PerturbedCoast::continues(const Body* ref, double tS, const StateVector& sM) const {
    return ref == ref_ && std::fabs(tS - leftTimeS_) <= kSameTimeS && sameBits(sM.rM, leftStateM_.rM) &&
           sameBits(sM.vMps, leftStateM_.vMps);
}

void PerturbedCoast::leave(double tS, const StateVector& sM) {
    leftTimeS_ = tS;
    leftStateM_ = sM;
}

double PerturbedCoast::previousTime() const { return integrator_->stepper.previous_time(); }
double PerturbedCoast::currentTime() const { return integrator_->stepper.current_time(); }
StateVector PerturbedCoast::stateAt(double tS) const { return integrator_->stateAt(tS); }

void PerturbedCoast::step() {
    Integrator& in = *integrator_;
    const double t = in.stepper.current_time();
    const Deviation& x = in.stepper.current_state();
    const double distance = Length(in.conicAt(t).rM);
    if (std::max(Length(head(x)), Length(tail(x))) > kRectifyFraction * distance) {
        in.osculate(t, in.stateAt(t), in.stepper.current_time_step());
        ++rectifications_;
    }
    in.stepper.do_step([&in](const Deviation& s, Deviation& d, double tS) { in.rate(s, d, tS); });
    ++steps_;
}

}  // namespace vantor
