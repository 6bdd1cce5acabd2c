#include "Gravity.h"

#include <cmath>

namespace vantor {

namespace {

// Samples kept: an integrator step asks for times in at most a few
// neighbouring sample intervals, and vessels of one world share the clock.
constexpr std::size_t kSamplesKept = 6;

}  // namespace

std::string_view gravityModelName(GravityModel model) { return model == GravityModel::NBody ? "n-body" : "two-body"; }

std::optional<GravityModel> gravityModelFromName(std::string_view name) {
    if (name == "two-body") return GravityModel::TwoBody;
    if (name == "n-body") return GravityModel::NBody;
    return std::nullopt;
}

VECTOR3 j2Acceleration(const Body& ref, const VECTOR3& rM) {
    if (ref.j2 == 0) return {0, 0, 0};
    const double r2 = Dot(rM, rM);
    if (!(r2 > 0)) return {0, 0, 0};
    const double r = std::sqrt(r2);
    const VECTOR3 rHat = rM / r;
    const VECTOR3 pole = column(ref.precession(), 1);
    const double s = Dot(rHat, pole);
    const double k = -1.5 * ref.j2 * ref.gm * ref.j2RadiusM * ref.j2RadiusM / (r2 * r2);
    return (rHat * (1 - 5 * s * s) + pole * (2 * s)) * k;
}

GravityField::GravityField(const std::vector<std::unique_ptr<Body>>& bodies) : bodies_(bodies) {}

const GravityField::Sample& GravityField::sample(int64_t index) const {
    if (samples_.empty()) samples_.resize(kSamplesKept);
    ++useClock_;
    Sample* slot = &samples_.front();
    for (Sample& s : samples_) {
        if (s.valid && s.index == index) {
            s.lastUse = useClock_;
            return s;
        }
        if (s.lastUse < slot->lastUse) slot = &s;
    }
    // The least recently used slot: never the one asked for just before.
    Sample& s = *slot;
    s.valid = true;
    s.index = index;
    s.lastUse = useClock_;
    s.posM.assign(bodies_.size(), VECTOR3{0, 0, 0});
    s.velMps.assign(bodies_.size(), VECTOR3{0, 0, 0});
    const double t = static_cast<double>(index) * kSampleSpacingS;
    // Parents come before their children: each body's global state is its
    // parent's plus its own about the parent.
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
        const Body& b = *bodies_[i];
        if (!b.parent) continue;
        const StateVector about = b.stateAboutParent(t);
        const auto p = static_cast<std::size_t>(b.parent->index);
        s.posM[i] = s.posM[p] + about.rM;
        s.velMps[i] = s.velMps[p] + about.vMps;
    }
    return s;
}

const std::vector<VECTOR3>& GravityField::relativePositions(const Body& ref, double secondsSinceJ2000) const {
    if (lastRef_ == &ref && lastTime_ == secondsSinceJ2000 && !lastRelative_.empty()) return lastRelative_;
    const double u = secondsSinceJ2000 / kSampleSpacingS;
    const auto index = static_cast<int64_t>(std::floor(u));
    const Sample& a = sample(index);
    const Sample& b = sample(index + 1);  // slots stay in place: `a` remains valid
    // Cubic Hermite basis on s in [0, 1], velocities scaled by the spacing.
    const double s = u - static_cast<double>(index);
    const double s2 = s * s, s3 = s2 * s;
    const double h00 = 2 * s3 - 3 * s2 + 1, h10 = (s3 - 2 * s2 + s) * kSampleSpacingS;
    const double h01 = -2 * s3 + 3 * s2, h11 = (s3 - s2) * kSampleSpacingS;
    const std::size_t n = bodies_.size();
    lastRelative_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        lastRelative_[i] = a.posM[i] * h00 + a.velMps[i] * h10 + b.posM[i] * h01 + b.velMps[i] * h11;
    }
    const VECTOR3 refPos = lastRelative_[static_cast<std::size_t>(ref.index)];
    for (std::size_t i = 0; i < n; ++i) lastRelative_[i] -= refPos;
    lastRef_ = &ref;
    lastTime_ = secondsSinceJ2000;
    return lastRelative_;
}

VECTOR3 GravityField::perturbation(const Body& ref, const VECTOR3& rM, double secondsSinceJ2000) const {
    VECTOR3 a = j2Acceleration(ref, rM);
    const std::vector<VECTOR3>& d = relativePositions(ref, secondsSinceJ2000);
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
        const Body& b = *bodies_[i];
        if (&b == &ref) continue;
        const VECTOR3 toBody = d[i] - rM;
        const double dv = Length(toBody), db = Length(d[i]);
        a += toBody * (b.gm / (dv * dv * dv)) - d[i] * (b.gm / (db * db * db));
    }
    return a;
}

}  // namespace vantor
