// The VESSEL interface. (placeholder bodies)
#include "VantorAPI.h"

VESSEL::VESSEL(OBJHANDLE vessel) : handle_(vessel) {}
VESSEL::~VESSEL() = default;
const char* VESSEL::GetName() const { return nullptr; }
const char* VESSEL::GetClassNameA() const { return nullptr; }
OBJHANDLE VESSEL::GetHandle() const { return nullptr; }
OBJHANDLE VESSEL::GetGravityRef() const { return nullptr; }
OBJHANDLE VESSEL::GetSurfaceRef() const { return nullptr; }
void VESSEL::GetStatus(VESSELSTATUS& /*status*/) const {}
void VESSEL::GetStatusEx(void* /*status*/) const {}
void VESSEL::GetGlobalPos(VECTOR3& /*position*/) const {}
void VESSEL::GetGlobalVel(VECTOR3& /*velocity*/) const {}
void VESSEL::GetRelativePos(OBJHANDLE /*reference*/, VECTOR3& /*position*/) const {}
void VESSEL::GetRelativeVel(OBJHANDLE /*reference*/, VECTOR3& /*velocity*/) const {}
OBJHANDLE VESSEL::GetEquPos(double& /*lng*/, double& /*lat*/, double& /*radius*/) const { return nullptr; }
double VESSEL::GetAltitude() const { return 0; }
double VESSEL::GetPitch() const { return 0; }
double VESSEL::GetBank() const { return 0; }
double VESSEL::GetYaw() const { return 0; }
bool VESSEL::GetHorizonAirspeedVector(VECTOR3& /*v*/) const { return 0; }
double VESSEL::GetAirspeed() const { return 0; }
double VESSEL::GetDynPressure() const { return 0; }
bool VESSEL::GroundContact() const { return 0; }
void VESSEL::GetAngularVel(VECTOR3& /*omega*/) const {}
void VESSEL::GetRotationMatrix(MATRIX3& /*rotation*/) const {}
void VESSEL::Local2Global(const VECTOR3& /*local*/, VECTOR3& /*global*/) const {}
void VESSEL::Global2Local(const VECTOR3& /*global*/, VECTOR3& /*local*/) const {}
double VESSEL::GetMass() const { return 0; }
double VESSEL::GetEmptyMass() const { return 0; }
double VESSEL::GetPropellantMass() const { return 0; }
double VESSEL::GetPropellantMaxMass() const { return 0; }
void VESSEL::GetPMI(VECTOR3& /*pmi*/) const {}
double VESSEL::GetSize() const { return 0; }
double VESSEL::GetCOG_elev() const { return 0; }
double VESSEL::GetISP() const { return 0; }
double VESSEL::GetMaxThrust(ENGINETYPE /*kind*/) const { return 0; }
void VESSEL::SetEngineLevel(ENGINETYPE /*kind*/, double /*level*/) {}
double VESSEL::GetEngineLevel(ENGINETYPE /*kind*/) const { return 0; }
int VESSEL::GetThrusterCount() const { return 0; }
THRUSTER_HANDLE VESSEL::GetThrusterHandleByIndex(int /*index*/) const { return nullptr; }
double VESSEL::GetThrusterMax(THRUSTER_HANDLE /*thruster*/) const { return 0; }
double VESSEL::GetThrusterMax0(THRUSTER_HANDLE /*thruster*/) const { return 0; }
double VESSEL::GetThrusterLevel(THRUSTER_HANDLE /*thruster*/) const { return 0; }
void VESSEL::SetThrusterLevel(THRUSTER_HANDLE /*thruster*/, double /*level*/) {}
double VESSEL::GetThrusterIsp(THRUSTER_HANDLE /*thruster*/) const { return 0; }
void VESSEL::GetThrusterRef(THRUSTER_HANDLE /*thruster*/, VECTOR3& /*position*/) const {}
void VESSEL::GetThrusterDir(THRUSTER_HANDLE /*thruster*/, VECTOR3& /*direction*/) const {}
THGROUP_HANDLE VESSEL::GetThrusterGroupHandle(THGROUP_TYPE /*group*/) const { return nullptr; }
int VESSEL::GetGroupThrusterCount(THGROUP_TYPE /*group*/) const { return 0; }
int VESSEL::GetGroupThrusterCount(THGROUP_HANDLE /*group*/) const { return 0; }
THRUSTER_HANDLE VESSEL::GetGroupThruster(THGROUP_TYPE /*group*/, int /*index*/) const { return nullptr; }
THRUSTER_HANDLE VESSEL::GetGroupThruster(THGROUP_HANDLE /*group*/, int /*index*/) const { return nullptr; }
double VESSEL::GetThrusterGroupLevel(THGROUP_TYPE /*group*/) const { return 0; }
void VESSEL::SetThrusterGroupLevel(THGROUP_TYPE /*group*/, double /*level*/) {}
void VESSEL::SetAttitudeRotLevel(const VECTOR3& /*level*/) {}
void VESSEL::SetAttitudeLinLevel(const VECTOR3& /*level*/) {}
bool VESSEL::ActivateNavmode(int /*mode*/) { return 0; }
bool VESSEL::DeactivateNavmode(int /*mode*/) { return 0; }
bool VESSEL::GetNavmodeState(int /*mode*/) const { return 0; }
uint32_t VESSEL::DockCount() const { return 0; }
DOCKHANDLE VESSEL::GetDockHandle(uint32_t /*port*/) const { return nullptr; }
int VESSEL::DockingStatus(uint32_t /*port*/) const { return 0; }
OBJHANDLE VESSEL::GetDockStatus(DOCKHANDLE /*dock*/) const { return nullptr; }
uint32_t VESSEL::AttachmentCount(bool /*toParent*/) const { return 0; }
ATTACHMENTHANDLE VESSEL::GetAttachmentHandle(bool /*toParent*/, uint32_t /*index*/) const { return nullptr; }
OBJHANDLE VESSEL::GetAttachmentStatus(ATTACHMENTHANDLE /*attachment*/) const { return nullptr; }
void VESSEL::GetCameraOffset(VECTOR3& /*offset*/) const {}
void VESSEL::SetCameraOffset(const VECTOR3& /*offset*/) {}
