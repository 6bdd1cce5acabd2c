// The perturbing accelerations of the n-body gravity model: every body of
// the solar system but the vessel's reference (restricted: the bodies keep
// to their ephemeris paths) in the third-body form, since a vessel's state is
// relative to its reference body, and the reference body's J2.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Body.h"
#include "GravityModel.h"

namespace vantor {

class GravityField {
public:
    // The bodies in catalogue order (parents before their children); they
    // must outlive the field.
    explicit GravityField(const std::vector<std::unique_ptr<Body>>& bodies);

    // Acceleration of a vessel at rM from the reference body's centre
    // (global orientation), at secondsSinceJ2000, beyond the reference's
    // point-mass pull: the J2 of the reference and, for every other body B
    // at dB from the reference, gm_B ((dB - r)/|dB - r|^3 - dB/|dB|^3).
    VECTOR3 perturbation(const Body& ref, const VECTOR3& rM, double secondsSinceJ2000) const;

    // Spacing of the ephemeris samples the bodies' positions are
    // interpolated between (cubic Hermite on positions and velocities).
    // Over 60 s the largest interpolation error of the solar-system table is
    // under a millimetre (Phobos about Mars: h^4 r w^4 / 384 = 1e-3 m), a
    // relative error below 1e-10 in any pull.
    static constexpr double kSampleSpacingS = 60;

private:
    struct Sample {
        bool valid = false;
        int64_t index = 0;  // time = index * kSampleSpacingS
        uint64_t lastUse = 0;
        std::vector<VECTOR3> posM, velMps;  // per body, global (from the root)
    };
    const Sample& sample(int64_t index) const;
    // Each body's position relative to ref at t (the last answer is kept:
    // the stages of one step often ask at the same time).
    const std::vector<VECTOR3>& relativePositions(const Body& ref, double secondsSinceJ2000) const;

    const std::vector<std::unique_ptr<Body>>& bodies_;
    mutable std::vector<Sample> samples_;  // a few slots, the least recently used refilled
    mutable uint64_t useClock_ = 0;
    mutable const Body* lastRef_ = nullptr;
    mutable double lastTime_ = 0;
    mutable std::vector<VECTOR3> lastRelative_;
};

// Acceleration of the reference body's J2 at rM (from its centre, global
// orientation): -(3/2) J2 gm R^2 / r^4 ((1 - 5 s^2) r_hat + 2 s pole) with
// s = r_hat . pole. Zero for a body without J2.
VECTOR3 j2Acceleration(const Body& ref, const VECTOR3& rM);

}  // namespace vantor
