// The host interface: the operations a module calls in the host, the VESSEL
// and MFD classes; VantorCallbacks.h declares the callbacks the host looks up
// in a module by name.
//
// Units: m, s, kg, N, radians. Vectors are in the global frame: x and z span
// the ecliptic plane, y points to ecliptic north; positions and velocities
// are relative to the object the call names.
#pragma once

#include <cstddef>

#include "VantorCallbacks.h"
#include "VantorDialog.h"
#include "VantorDraw.h"
#include "VantorTypes.h"

class VESSEL;

// ---------------------------------------------------------------------------
// Time
VANTOR_API double vapiGetSimTime();
VANTOR_API double vapiGetSimMJD();
VANTOR_API double vapiGetTimeAcceleration();
VANTOR_API void vapiSetTimeAcceleration(double warp);

// ---------------------------------------------------------------------------
// Objects: vessels, bodies, bases
VANTOR_API int vapiGetVesselCount();
VANTOR_API OBJHANDLE vapiGetVesselByIndex(int index);  // null when out of range
VANTOR_API OBJHANDLE vapiGetVesselByName(const char* name);
VANTOR_API VESSEL* vapiGetVesselInterface(OBJHANDLE vessel);  // null when not a vessel
VANTOR_API OBJHANDLE vapiGetFocusObject();
VANTOR_API VESSEL* vapiGetFocusInterface();
VANTOR_API OBJHANDLE vapiGetObjectByName(const char* name);  // vessel or body
VANTOR_API OBJHANDLE vapiGetGbodyByName(const char* name);   // bodies only
VANTOR_API int vapiGetGbodyCount();
VANTOR_API OBJHANDLE vapiGetGbodyByIndex(int index);
// Copies the name (at most length - 1 characters and a zero) into name.
VANTOR_API void vapiGetObjectName(OBJHANDLE object, char* name, int length);
VANTOR_API double vapiGetMass(OBJHANDLE object);  // kg
VANTOR_API double vapiGetSize(OBJHANDLE object);  // mean radius, m
VANTOR_API void vapiGetGlobalPos(OBJHANDLE object, VECTOR3* position);
VANTOR_API void vapiGetGlobalVel(OBJHANDLE object, VECTOR3* velocity);
// Position / velocity of object relative to reference.
VANTOR_API void vapiGetRelativePos(OBJHANDLE object, OBJHANDLE reference, VECTOR3* position);
VANTOR_API void vapiGetRelativeVel(OBJHANDLE object, OBJHANDLE reference, VECTOR3* velocity);
// Heading of a vessel, 0 ... 2 pi from north towards east. False for no vessel.
VANTOR_API bool vapiGetHeading(OBJHANDLE vessel, double* heading);

// Bodies: rotation and atmosphere.
VANTOR_API bool vapiPlanetHasAtmosphere(OBJHANDLE body);
VANTOR_API double vapiGetPlanetPeriod(OBJHANDLE body);           // rotation period, s
VANTOR_API double vapiGetPlanetObliquity(OBJHANDLE body);        // rad
VANTOR_API double vapiGetPlanetTheta(OBJHANDLE body);            // longitude of the axis, rad
VANTOR_API double vapiGetPlanetCurrentRotation(OBJHANDLE body);  // rotation angle now, 0 ... 2 pi
// Surface point to global orientation, and the body's rotation matrix (P*Q).
VANTOR_API void vapiEquToGlobal(OBJHANDLE body, double lng, double lat, double radius, VECTOR3* position);
VANTOR_API void vapiGetRotationMatrix(OBJHANDLE body, MATRIX3* rotation);

// Bases and their pads (pads count from 0 here).
VANTOR_API int vapiGetBaseCount(OBJHANDLE body);
VANTOR_API OBJHANDLE vapiGetBaseByIndex(OBJHANDLE body, int index);
VANTOR_API OBJHANDLE vapiGetBaseByName(OBJHANDLE body, const char* name);
VANTOR_API OBJHANDLE vapiGetBasePlanet(OBJHANDLE base);
VANTOR_API void vapiGetBaseEquPos(OBJHANDLE base, double* lng, double* lat, double* radius = nullptr);
VANTOR_API int vapiGetBasePadCount(OBJHANDLE base);
VANTOR_API bool vapiGetBasePadEquPos(OBJHANDLE base, int pad, double* lng, double* lat, double* radius = nullptr);
// status 0: free, 1: occupied.
VANTOR_API bool vapiGetBasePadStatus(OBJHANDLE base, int pad, int* status);

// ---------------------------------------------------------------------------
// Display modes
struct MFDBUTTONMENU {
    const char* line1;  // first menu line
    const char* line2;  // second line, or null
    char selchar;       // selection character
};

// Message procedure of a display mode: (message, display number, wparam, lparam).
typedef intptr_t (*MFDMessageProc)(UINT message, UINT display, WPARAM wparam, LPARAM lparam);
// Message 1: a display was opened. wparam: width in the low 16 bits, height in
// the high 16 bits; lparam: the VESSEL*. Answer: a new MFD object, or 0.
enum { MFD_OPENED = 1 };
// Button events of ConsumeButton.
enum { PANEL_MOUSE_LBDOWN = 0x01, PANEL_MOUSE_RBDOWN = 0x02, PANEL_MOUSE_LBPRESSED = 0x10 };

struct MFDMODESPEC {
    const char* name;
    uint32_t key;
    MFDMessageProc msgproc;
};

VANTOR_API int vapiRegisterMFDMode(const MFDMODESPEC& spec);
VANTOR_API bool vapiUnregisterMFDMode(int modeId);

// Base of every display object. The host owns the object once the message
// procedure has returned it and deletes it through the virtual destructor.
class VANTOR_API MFD {
public:
    MFD(uint32_t width, uint32_t height, VESSEL* vessel);
    virtual ~MFD();
    virtual void Update(HDC hdc);
    virtual bool ConsumeKeyBuffered(uint32_t key);
    virtual bool ConsumeKeyImmediate(char* keyState);
    virtual bool ConsumeButton(int button, int event);
    virtual char* ButtonLabel(int button);
    virtual int ButtonMenu(const MFDBUTTONMENU** menu) const;
    virtual void WriteStatus(FILEHANDLE scenario) const;
    virtual void ReadStatus(FILEHANDLE scenario);
    virtual void StoreStatus() const;
    virtual void RecallStatus();

    // Draws the title at the top left in the display's title colour.
    void Title(HDC hdc, const char* title) const;
    // Asks the host to refresh the display at the next opportunity.
    void InvalidateDisplay();

protected:
    uint32_t mfdWidth, mfdHeight;    // pixels
    uint32_t cellWidth, cellHeight;  // character cell of the display font, pixels
    VESSEL* mfdVessel;               // the vessel the display was opened for
};

// ---------------------------------------------------------------------------
// Scenario blocks of displays
// Writes "key value" as one line of the display's block.
VANTOR_API void vapiWriteScenario_string(FILEHANDLE scenario, const char* key, const char* value);
// Gives the next line of the display's block; false at its end.
VANTOR_API bool vapiReadScenario_nextline(FILEHANDLE scenario, char*& line);

// ---------------------------------------------------------------------------
// Custom commands, input box, view, debug string
typedef void (*CustomCommandFn)(void* context);
VANTOR_API int vapiRegisterCustomCmd(const char* label, const char* description, CustomCommandFn fn, void* context);
VANTOR_API bool vapiUnregisterCustomCmd(int id);

// Answer of the input box: return false to keep the box open for another answer.
typedef bool (*InputBoxCallback)(void* id, char* text, void* userData);
VANTOR_API void vapiOpenInputBox(const char* title, InputBoxCallback callback, const char* preset = nullptr,
                                 int visibleLength = 20, void* userData = nullptr);

// True while the camera is in the cockpit view.
VANTOR_API bool vapiCameraInternal();
// The host's debug line (shown in frames and the report); at most 255 characters.
VANTOR_API char* vapiDebugString();

// ---------------------------------------------------------------------------
// An item of the host's launchpad settings list; the modules may derive from it.
class VANTOR_API LaunchpadItem {
public:
    LaunchpadItem();
    virtual ~LaunchpadItem();
    virtual char* Name();
    virtual char* Description();
};

// ---------------------------------------------------------------------------
// A vessel as the modules see it. Obtained from vapiGetVesselInterface; the
// host owns it.
class VANTOR_API VESSEL {
public:
    explicit VESSEL(OBJHANDLE vessel);
    VESSEL(const VESSEL&) = delete;
    VESSEL& operator=(const VESSEL&) = delete;
    virtual ~VESSEL();

    // Identity
    const char* GetName() const;
    const char* GetClassNameA() const;
    OBJHANDLE GetHandle() const;

    // References and state
    OBJHANDLE GetGravityRef() const;  // body whose gravity dominates
    OBJHANDLE GetSurfaceRef() const;  // nearest body (for surface relative data)
    void GetStatus(VESSELSTATUS& status) const;
    // Fills a VESSELSTATUS2 (status->version must be 2).
    void GetStatusEx(void* status) const;
    void GetGlobalPos(VECTOR3& position) const;
    void GetGlobalVel(VECTOR3& velocity) const;
    void GetRelativePos(OBJHANDLE reference, VECTOR3& position) const;
    void GetRelativeVel(OBJHANDLE reference, VECTOR3& velocity) const;
    // Surface position relative to the gravity reference: lng, lat (rad), distance from its centre (m).
    OBJHANDLE GetEquPos(double& lng, double& lat, double& radius) const;
    double GetAltitude() const;  // above the mean radius of the surface reference, m
    double GetPitch() const;     // rad
    double GetBank() const;      // rad
    double GetYaw() const;       // heading, rad
    // Velocity relative to the rotating body in the local horizon: (east, up, north).
    bool GetHorizonAirspeedVector(VECTOR3& v) const;
    double GetAirspeed() const;
    double GetDynPressure() const;  // Pa
    bool GroundContact() const;
    void GetAngularVel(VECTOR3& omega) const;         // vessel frame, rad/s
    void GetRotationMatrix(MATRIX3& rotation) const;  // vessel frame to global orientation
    void Local2Global(const VECTOR3& local, VECTOR3& global) const;
    void Global2Local(const VECTOR3& global, VECTOR3& local) const;

    // Mass and shape
    double GetMass() const;  // total, kg
    double GetEmptyMass() const;
    double GetPropellantMass() const;  // now in the tank, kg
    double GetPropellantMaxMass() const;
    void GetPMI(VECTOR3& pmi) const;  // principal moments of inertia per unit mass, m^2
    double GetSize() const;           // mean radius, m
    double GetCOG_elev() const;       // height of the centre of gravity above the ground when landed, m
    double GetISP() const;            // default exhaust velocity, m/s

    // Engines and thrusters
    double GetMaxThrust(ENGINETYPE kind) const;
    void SetEngineLevel(ENGINETYPE kind, double level);
    double GetEngineLevel(ENGINETYPE kind) const;
    int GetThrusterCount() const;
    THRUSTER_HANDLE GetThrusterHandleByIndex(int index) const;
    double GetThrusterMax(THRUSTER_HANDLE thruster) const;   // at the present ambient pressure
    double GetThrusterMax0(THRUSTER_HANDLE thruster) const;  // vacuum
    double GetThrusterLevel(THRUSTER_HANDLE thruster) const;
    void SetThrusterLevel(THRUSTER_HANDLE thruster, double level);
    double GetThrusterIsp(THRUSTER_HANDLE thruster) const;
    void GetThrusterRef(THRUSTER_HANDLE thruster, VECTOR3& position) const;   // vessel frame
    void GetThrusterDir(THRUSTER_HANDLE thruster, VECTOR3& direction) const;  // thrust direction, vessel frame
    THGROUP_HANDLE GetThrusterGroupHandle(THGROUP_TYPE group) const;          // null when the group is empty
    int GetGroupThrusterCount(THGROUP_TYPE group) const;
    int GetGroupThrusterCount(THGROUP_HANDLE group) const;
    THRUSTER_HANDLE GetGroupThruster(THGROUP_TYPE group, int index) const;
    THRUSTER_HANDLE GetGroupThruster(THGROUP_HANDLE group, int index) const;
    double GetThrusterGroupLevel(THGROUP_TYPE group) const;  // mean level of its thrusters
    void SetThrusterGroupLevel(THGROUP_TYPE group, double level);
    // Rotation levels -1 ... 1 about x, y, z (groups ROT_P* / ROT_N*).
    void SetAttitudeRotLevel(const VECTOR3& level);
    // Translation levels -1 ... 1 along x, y, z (groups LIN_P* / LIN_N*).
    void SetAttitudeLinLevel(const VECTOR3& level);
    bool ActivateNavmode(int mode);
    bool DeactivateNavmode(int mode);
    bool GetNavmodeState(int mode) const;

    // Docking and attachments
    uint32_t DockCount() const;
    DOCKHANDLE GetDockHandle(uint32_t port) const;
    // 1 when something is docked at the port, else 0.
    int DockingStatus(uint32_t port) const;
    OBJHANDLE GetDockStatus(DOCKHANDLE dock) const;  // the docked vessel, or null
    uint32_t AttachmentCount(bool toParent) const;
    ATTACHMENTHANDLE GetAttachmentHandle(bool toParent, uint32_t index) const;
    OBJHANDLE GetAttachmentStatus(ATTACHMENTHANDLE attachment) const;  // the attached vessel, or null

    // Cockpit camera offset, vessel frame, m
    void GetCameraOffset(VECTOR3& offset) const;
    void SetCameraOffset(const VECTOR3& offset);

private:
    OBJHANDLE handle_;
};
