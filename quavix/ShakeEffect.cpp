#include "ShakeEffect.h"

#include <cmath>
#include <vector>

#include "SettingsDialog.h"

VESSEL* cameraVessel = nullptr;
VESSEL* rootVessel = nullptr;
OBJHANDLE cameraHandle = nullptr;
VECTOR3 baseOffset = {0, 0, 0};
VECTOR3 shakenOffset = {0, 0, 0};
double maxThrust = 0;

namespace {

// x limited to [0, 1]; not-a-number counts as 0.
double Limit01(double x) {
    if (!(x > 0)) return 0;
    return x > 1 ? 1 : x;
}

// Integer part of x wrapped into 32 bits, as a 32-bit integer conversion does
// for values in range; 0 for values no integer type holds.
int32_t WrapToInt32(double whole) {
    if (!(std::fabs(whole) < 9.0e18)) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(whole)));
}

int32_t Neighbour(int32_t n, int32_t step) {
    return static_cast<int32_t>(static_cast<uint32_t>(n) + static_cast<uint32_t>(step));
}

}  // namespace

// ---------------------------------------------------------------------------
// Vessels

VESSEL* RootVessel(VESSEL* v) {
    // Climb to the first attached parent until there is none; a chain that
    // loops back stops at the vessel where it closes.
    std::vector<VESSEL*> visited;
    while (v) {
        visited.push_back(v);
        VESSEL* parent = nullptr;
        const uint32_t count = v->AttachmentCount(true);
        for (uint32_t i = 0; i < count && !parent; ++i) {
            const OBJHANDLE object = v->GetAttachmentStatus(v->GetAttachmentHandle(true, i));
            if (object) parent = vapiGetVesselInterface(object);
        }
        if (!parent) break;
        for (VESSEL* seen : visited)
            if (seen == parent) return v;
        v = parent;
    }
    return v;
}

double MaxThrust(VESSEL* v) {
    double total = 0;
    const int count = v->GetThrusterCount();
    for (int i = 0; i < count; ++i) total += v->GetThrusterMax0(v->GetThrusterHandleByIndex(i));
    return total;
}

double CurrentThrust(VESSEL* v) {
    double total = 0;
    const int count = v->GetThrusterCount();
    for (int i = 0; i < count; ++i) {
        const THRUSTER_HANDLE thruster = v->GetThrusterHandleByIndex(i);
        total += v->GetThrusterLevel(thruster) * v->GetThrusterMax0(thruster);
    }
    return total;
}

// ---------------------------------------------------------------------------
// Noise

double Noise(int32_t n) {
    // Integer hash in 32-bit wrapping arithmetic, kept to its low 31 bits.
    uint32_t x = static_cast<uint32_t>(n);
    x ^= x << 13;
    const uint32_t h = (x * (x * x * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
    return 1.0 - static_cast<double>(h) / 1073741824.0;
}

double SmoothNoise(int32_t n) { return Noise(n) / 2 + (Noise(Neighbour(n, -1)) + Noise(Neighbour(n, 1))) / 4; }

double InterpolatedNoise(double x) {
    if (!std::isfinite(x)) return 0;
    const double whole = std::trunc(x);
    const int32_t n = WrapToInt32(whole);
    const double a = SmoothNoise(n);
    const double b = SmoothNoise(Neighbour(n, 1));
    const double t = x - whole;
    const double f = (1 - std::cos(t * 3.1415927)) / 2;
    return a * (1 - f) + b * f;
}

double ShakeSum(double t, const ShakeComponent* components, int count) {
    double sum = 0;
    for (int k = 0; k < count; ++k) sum += InterpolatedNoise(t * components[k].frequency) * components[k].amplitude;
    return sum;
}

// ---------------------------------------------------------------------------
// Strengths

double ThrustStrength(double currentThrustN, double maxThrustN) {
    if (maxThrustN == 0) return 0;
    return Limit01(currentThrustN / maxThrustN);
}

double AtmosStrength(double dynPressurePa, double airspeedMps) {
    // From 0 at q*v = 4e7 Pa*m/s to full strength at 1.4e8 Pa*m/s.
    return Limit01((dynPressurePa * airspeedMps - 40000000.0) * 1e-8);
}

double GroundStrength(double airspeedMps, double groundMaxSpeedMps) {
    if (groundMaxSpeedMps == 0) return airspeedMps > 0 ? 1 : 0;
    return Limit01(airspeedMps / groundMaxSpeedMps);
}

ShakeStrengths EffectStrengths(VESSEL* root, const ShakeSettings& s, double maxThrustN) {
    ShakeStrengths f;
    if (s.thrustEnabled) f.thrust = ThrustStrength(CurrentThrust(root), maxThrustN);
    if (s.atmosEnabled) f.atmos = AtmosStrength(root->GetDynPressure(), root->GetAirspeed());
    if (s.groundEnabled && root->GroundContact()) f.ground = GroundStrength(root->GetAirspeed(), s.groundMaxSpeed);
    return f;
}

// ---------------------------------------------------------------------------
// Displacement

VECTOR3 ShakeDisplacement(double simt, const ShakeSettings& s, const ShakeStrengths& f) {
    // Time offsets decorrelate the axes and the effects; the ground noise runs
    // on a time scaled by its strength, so it quickens with speed.
    const double groundTime = f.ground * simt;
    return {ShakeSum(simt, s.thrust, 2) * f.thrust + ShakeSum(simt + 3000, s.atmos, 2) * f.atmos +
                ShakeSum(groundTime + 6000, s.ground, 2) * f.ground,
            ShakeSum(simt + 1000, s.thrust, 2) * f.thrust + ShakeSum(simt + 4000, s.atmos, 2) * f.atmos +
                ShakeSum(groundTime + 7000, s.ground, 2) * f.ground,
            ShakeSum(simt + 2000, s.thrust, 2) * f.thrust + ShakeSum(simt + 5000, s.atmos, 2) * f.atmos +
                ShakeSum(groundTime + 8000, s.ground, 2) * f.ground};
}

VECTOR3 TestDisplacement(double simt, const ShakeComponent* components) {
    return {ShakeSum(simt, components, 2), ShakeSum(simt + 1000, components, 2), ShakeSum(simt + 2000, components, 2)};
}

// ---------------------------------------------------------------------------
// Host callbacks

namespace {

// The settings section changed (new root or staging): put the camera back,
// load the new section and keep the dialog from saving into the wrong one.
void SwitchSection() {
    cameraVessel->SetCameraOffset(baseOffset);
    maxThrust = MaxThrust(rootVessel);
    LoadSettings();
    DisableDialogOk();
}

void FollowAttachmentChange() {
    VESSEL* root = RootVessel(cameraVessel);
    if (root == rootVessel) return;
    rootVessel = root;
    SwitchSection();
}

void FollowStaging() {
    if (settings.noStaging != 0) return;
    if (MaxThrust(rootVessel) == maxThrust) return;
    SwitchSection();
}

// The vessel or the user moved the camera: vibrate around the new position.
void FollowCameraMove() {
    VECTOR3 current;
    cameraVessel->GetCameraOffset(current);
    if (current != shakenOffset) cameraVessel->GetCameraOffset(baseOffset);
}

void MoveCamera(const VECTOR3& displacement) {
    shakenOffset = baseOffset + displacement;
    cameraVessel->SetCameraOffset(shakenOffset);
}

bool AnyEffectEnabled() { return settings.thrustEnabled || settings.atmosEnabled || settings.groundEnabled; }

void FocusChanged(OBJHANDLE newFocus, OBJHANDLE oldFocus) {
    // Give the previous vessel its own camera back (only the one whose
    // camera this module captured).
    if (oldFocus && oldFocus == cameraHandle) {
        if (VESSEL* old = vapiGetVesselInterface(oldFocus)) old->SetCameraOffset(baseOffset);
    }
    cameraVessel = newFocus ? vapiGetVesselInterface(newFocus) : nullptr;
    cameraHandle = cameraVessel ? newFocus : nullptr;
    rootVessel = cameraVessel ? RootVessel(cameraVessel) : nullptr;
    LoadSettings();
    if (cameraVessel) {
        cameraVessel->GetCameraOffset(baseOffset);
        shakenOffset = baseOffset;
    }
    maxThrust = rootVessel ? MaxThrust(rootVessel) : 0;
    DisableDialogOk();
}

void Timestep(double simt) {
    if (!cameraVessel || !rootVessel) return;
    FollowAttachmentChange();
    FollowStaging();
    RefreshDialogInfo();
    if (!vapiCameraInternal()) return;
    FollowCameraMove();

    ShakeComponent test[2];
    if (HeldTestComponents(test)) {
        MoveCamera(TestDisplacement(simt, test));
        return;
    }
    if (!AnyEffectEnabled()) return;
    MoveCamera(ShakeDisplacement(simt, settings, EffectStrengths(rootVessel, settings, maxThrust)));
}

}  // namespace

VANTOR_CALLBACK void vpcFocusChanged(OBJHANDLE newFocus, OBJHANDLE oldFocus) {
    try {
        FocusChanged(newFocus, oldFocus);
    } catch (...) {
        // Nothing may leave the module; the camera keeps its last offset.
    }
}

VANTOR_CALLBACK void vpcTimestep(double simt, double /*simdt*/, double /*mjd*/) {
    try {
        Timestep(simt);
    } catch (...) {
        // Nothing may leave the module; the camera keeps its last offset.
    }
}
