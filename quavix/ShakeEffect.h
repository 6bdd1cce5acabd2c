// The camera vibration: noise, the strength of each effect, and the host
// callbacks that move the focused vessel's cockpit camera.
#pragma once

#include <cstdint>

#include "ShakeSettings.h"
#include "VantorAPI.h"

// The focused vessel, whose camera is moved, and the top of its attachment
// chain, whose thrust, airspeed and ground contact drive the effects.
extern VESSEL* cameraVessel;
extern VESSEL* rootVessel;
extern OBJHANDLE cameraHandle;  // handle of cameraVessel
// Camera offset of cameraVessel without vibration, and the one last set (m).
extern VECTOR3 baseOffset;
extern VECTOR3 shakenOffset;
// Total maximum thrust of rootVessel when its settings were loaded (N).
extern double maxThrust;

// The top of v's attachment chain (v itself when it has no parent).
VESSEL* RootVessel(VESSEL* v);
// Sum of the vacuum maximum thrusts of all thrusters of v (N).
double MaxThrust(VESSEL* v);
// Sum of level times vacuum maximum thrust over all thrusters of v (N).
double CurrentThrust(VESSEL* v);

// Hash noise of an integer, in (-1, 1].
double Noise(int32_t n);
double SmoothNoise(int32_t n);
// Smooth noise between the integers, cosine interpolated.
double InterpolatedNoise(double x);
// Sum over the components of InterpolatedNoise(t * frequency) * amplitude.
double ShakeSum(double t, const ShakeComponent* components, int count);

// Strengths of the effects, each in [0, 1].
double ThrustStrength(double currentThrustN, double maxThrustN);
double AtmosStrength(double dynPressurePa, double airspeedMps);
double GroundStrength(double airspeedMps, double groundMaxSpeedMps);

struct ShakeStrengths {
    double thrust = 0;
    double atmos = 0;
    double ground = 0;
};

// Strengths for the root vessel's state; an effect that is switched off, or
// the ground effect in the air, has strength 0.
ShakeStrengths EffectStrengths(VESSEL* root, const ShakeSettings& s, double maxThrustN);
// Displacement of the camera from its base at time simt (m, vessel frame).
VECTOR3 ShakeDisplacement(double simt, const ShakeSettings& s, const ShakeStrengths& f);
// Displacement of a "Test" button: one effect's components at full strength.
VECTOR3 TestDisplacement(double simt, const ShakeComponent* components);

VANTOR_CALLBACK void vpcFocusChanged(OBJHANDLE newFocus, OBJHANDLE oldFocus);
VANTOR_CALLBACK void vpcTimestep(double simt, double simdt, double mjd);
