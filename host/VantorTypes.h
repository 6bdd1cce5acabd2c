// Basic value types shared by the host and the modules: vectors, matrices,
// opaque handles and the plain-data status records.
#pragma once

#include <cmath>
#include <cstdint>

// Symbols of the host library are visible to the modules; a module exports
// only its callbacks, everything else stays hidden. A module built for
// Windows imports the host's symbols from the host program.
#if defined(_WIN32)
#define VANTOR_API __declspec(dllimport)
#define VANTOR_CALLBACK extern "C" __declspec(dllexport)
#else
#define VANTOR_API __attribute__((visibility("default")))
#define VANTOR_CALLBACK extern "C" __attribute__((visibility("default")))
#endif

// ---------------------------------------------------------------------------
// Three-component vector in metres, m/s, radians ... as the caller says.
struct VECTOR3 {
    double x, y, z;
};

inline VECTOR3 operator+(const VECTOR3& a, const VECTOR3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline VECTOR3 operator-(const VECTOR3& a, const VECTOR3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline VECTOR3 operator-(const VECTOR3& a) { return {-a.x, -a.y, -a.z}; }
inline VECTOR3 operator*(const VECTOR3& a, double f) { return {a.x * f, a.y * f, a.z * f}; }
inline VECTOR3 operator*(double f, const VECTOR3& a) { return {a.x * f, a.y * f, a.z * f}; }
inline VECTOR3 operator/(const VECTOR3& a, double f) { return {a.x / f, a.y / f, a.z / f}; }
inline VECTOR3& operator+=(VECTOR3& a, const VECTOR3& b) {
    a.x += b.x;
    a.y += b.y;
    a.z += b.z;
    return a;
}
inline VECTOR3& operator-=(VECTOR3& a, const VECTOR3& b) {
    a.x -= b.x;
    a.y -= b.y;
    a.z -= b.z;
    return a;
}
inline VECTOR3& operator*=(VECTOR3& a, double f) {
    a.x *= f;
    a.y *= f;
    a.z *= f;
    return a;
}
inline VECTOR3& operator/=(VECTOR3& a, double f) {
    a.x /= f;
    a.y /= f;
    a.z /= f;
    return a;
}
inline bool operator==(const VECTOR3& a, const VECTOR3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(const VECTOR3& a, const VECTOR3& b) { return !(a == b); }

inline double Dot(const VECTOR3& a, const VECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Ordinary component formula.
inline VECTOR3 Cross(const VECTOR3& a, const VECTOR3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(const VECTOR3& a) { return std::sqrt(Dot(a, a)); }
// a / |a|; no guard against a zero vector.
inline VECTOR3 Unit(const VECTOR3& a) { return a / Length(a); }

// ---------------------------------------------------------------------------
// 3x3 matrix, row major: m11 m12 m13 is the first row.
struct MATRIX3 {
    double m11, m12, m13;
    double m21, m22, m23;
    double m31, m32, m33;
};

inline MATRIX3 IdentityMatrix() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }
// M * v
inline VECTOR3 Mul(const MATRIX3& m, const VECTOR3& v) {
    return {m.m11 * v.x + m.m12 * v.y + m.m13 * v.z, m.m21 * v.x + m.m22 * v.y + m.m23 * v.z,
            m.m31 * v.x + m.m32 * v.y + m.m33 * v.z};
}
// transpose(M) * v
inline VECTOR3 TMul(const MATRIX3& m, const VECTOR3& v) {
    return {m.m11 * v.x + m.m21 * v.y + m.m31 * v.z, m.m12 * v.x + m.m22 * v.y + m.m32 * v.z,
            m.m13 * v.x + m.m23 * v.y + m.m33 * v.z};
}
inline MATRIX3 Mul(const MATRIX3& a, const MATRIX3& b) {
    return {a.m11 * b.m11 + a.m12 * b.m21 + a.m13 * b.m31, a.m11 * b.m12 + a.m12 * b.m22 + a.m13 * b.m32,
            a.m11 * b.m13 + a.m12 * b.m23 + a.m13 * b.m33, a.m21 * b.m11 + a.m22 * b.m21 + a.m23 * b.m31,
            a.m21 * b.m12 + a.m22 * b.m22 + a.m23 * b.m32, a.m21 * b.m13 + a.m22 * b.m23 + a.m23 * b.m33,
            a.m31 * b.m11 + a.m32 * b.m21 + a.m33 * b.m31, a.m31 * b.m12 + a.m32 * b.m22 + a.m33 * b.m32,
            a.m31 * b.m13 + a.m32 * b.m23 + a.m33 * b.m33};
}
inline MATRIX3 Transpose(const MATRIX3& m) { return {m.m11, m.m21, m.m31, m.m12, m.m22, m.m32, m.m13, m.m23, m.m33}; }

// ---------------------------------------------------------------------------
// Opaque handles. The host owns what they refer to; they stay valid for the
// whole run (objects are never removed while a scenario runs).
typedef struct VantorObject* OBJHANDLE;  // body, base or vessel
typedef struct VantorThruster* THRUSTER_HANDLE;
typedef struct VantorThrusterGroup* THGROUP_HANDLE;
typedef struct VantorDock* DOCKHANDLE;
typedef struct VantorAttachment* ATTACHMENTHANDLE;
typedef struct VantorScenarioFile* FILEHANDLE;  // scenario block being read or written
// A loaded module, and a dialog or dialog control. Built for Windows they are
// the platform's own handle types, declared as its headers and Boost's
// declare them, so that a module may include those headers as well.
#if defined(_WIN32)
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
struct HWND__;
typedef HWND__* HWND;
#else
typedef struct VantorModule* HINSTANCE;
typedef struct VantorWindow* HWND;
#endif

// Engine kinds (GetMaxThrust, SetEngineLevel).
enum ENGINETYPE { ENGINE_MAIN = 0, ENGINE_RETRO = 1, ENGINE_HOVER = 2, ENGINE_ATTITUDE = 3 };

// Thruster groups. ROT groups turn the vessel about one of its axes, LIN
// groups push it along one; P is the positive sense, N the negative.
enum THGROUP_TYPE {
    THGROUP_MAIN = 0,
    THGROUP_RETRO = 1,
    THGROUP_HOVER = 2,
    THGROUP_ROT_PX = 3,
    THGROUP_ROT_NX = 4,
    THGROUP_ROT_PY = 5,
    THGROUP_ROT_NY = 6,
    THGROUP_ROT_PZ = 7,
    THGROUP_ROT_NZ = 8,
    THGROUP_LIN_PX = 9,
    THGROUP_LIN_NX = 10,
    THGROUP_LIN_PY = 11,
    THGROUP_LIN_NY = 12,
    THGROUP_LIN_PZ = 13,
    THGROUP_LIN_NZ = 14,
    THGROUP_COUNT = 15
};

// Navigation (attitude hold) modes that DeactivateNavmode releases.
enum NAVMODE {
    NAVMODE_KILLROT = 1,
    NAVMODE_HLEVEL = 2,
    NAVMODE_PROGRADE = 3,
    NAVMODE_RETROGRADE = 4,
    NAVMODE_NORMAL = 5,
    NAVMODE_ANTINORMAL = 6,
    NAVMODE_HOLDALT = 7
};

// Vessel status, version 1.
struct VESSELSTATUS {
    OBJHANDLE rbody;  // reference body
    OBJHANDLE base;   // base the vessel stands at, or null
    int port;         // landing pad (from 0), or -1
    int status;       // 0 in flight, 1 landed
    VECTOR3 rpos;     // position relative to rbody, global orientation, m
    VECTOR3 rvel;     // velocity relative to rbody, m/s
    VECTOR3 vrot;     // angular velocity, vessel frame, rad/s
    VECTOR3 arot;     // orientation as Euler angles (x, y, z), rad
};

// Vessel status, version 2 (GetStatusEx). Set `version` to 2 before the call.
struct VESSELSTATUS2 {
    uint32_t version;  // 2
    uint32_t flag;     // request flags; 0 for the basic record
    OBJHANDLE rbody;
    OBJHANDLE base;  // base within 3 km of a landed vessel, else null
    int port;        // pad (from 0) the landed vessel stands on, -1 none
    int status;      // 0 in flight, 1 landed
    VECTOR3 rpos;
    VECTOR3 rvel;
    VECTOR3 vrot;
    VECTOR3 arot;
    double surf_lng;  // surface longitude, rad, east positive
    double surf_lat;  // surface latitude, rad, north positive
    double surf_hdg;  // heading, rad, from north towards east
};
