// Host interface: time, objects, bodies and bases. (placeholder bodies)
#include "VantorAPI.h"

double vapiGetSimTime() { return 0; }
double vapiGetSimMJD() { return 0; }
double vapiGetTimeAcceleration() { return 0; }
void vapiSetTimeAcceleration(double /*warp*/) { }
int vapiGetVesselCount() { return 0; }
OBJHANDLE vapiGetVesselByIndex(int /*index*/) { return nullptr; }
OBJHANDLE vapiGetVesselByName(const char* /*name*/) { return nullptr; }
VESSEL* vapiGetVesselInterface(OBJHANDLE /*vessel*/) { return nullptr; }
OBJHANDLE vapiGetFocusObject() { return nullptr; }
VESSEL* vapiGetFocusInterface() { return nullptr; }
OBJHANDLE vapiGetObjectByName(const char* /*name*/) { return nullptr; }
OBJHANDLE vapiGetGbodyByName(const char* /*name*/) { return nullptr; }
int vapiGetGbodyCount() { return 0; }
OBJHANDLE vapiGetGbodyByIndex(int /*index*/) { return nullptr; }
void vapiGetObjectName(OBJHANDLE /*object*/, char* /*name*/, int /*length*/) { }
double vapiGetMass(OBJHANDLE /*object*/) { return 0; }
double vapiGetSize(OBJHANDLE /*object*/) { return 0; }
void vapiGetGlobalPos(OBJHANDLE /*object*/, VECTOR3* /*position*/) { }
void vapiGetGlobalVel(OBJHANDLE /*object*/, VECTOR3* /*velocity*/) { }
void vapiGetRelativePos(OBJHANDLE /*object*/, OBJHANDLE /*reference*/, VECTOR3* /*position*/) { }
void vapiGetRelativeVel(OBJHANDLE /*object*/, OBJHANDLE /*reference*/, VECTOR3* /*velocity*/) { }
bool vapiGetHeading(OBJHANDLE /*vessel*/, double* /*heading*/) { return 0; }
bool vapiPlanetHasAtmosphere(OBJHANDLE /*body*/) { return 0; }
double vapiGetPlanetPeriod(OBJHANDLE /*body*/) { return 0; }
double vapiGetPlanetObliquity(OBJHANDLE /*body*/) { return 0; }
double vapiGetPlanetTheta(OBJHANDLE /*body*/) { return 0; }
double vapiGetPlanetCurrentRotation(OBJHANDLE /*body*/) { return 0; }
void vapiEquToGlobal(OBJHANDLE /*body*/, double /*lng*/, double /*lat*/, double /*radius*/, VECTOR3* /*position*/) { }
void vapiGetRotationMatrix(OBJHANDLE /*body*/, MATRIX3* /*rotation*/) { }
int vapiGetBaseCount(OBJHANDLE /*body*/) { return 0; }
OBJHANDLE vapiGetBaseByIndex(OBJHANDLE /*body*/, int /*index*/) { return nullptr; }
OBJHANDLE vapiGetBaseByName(OBJHANDLE /*body*/, const char* /*name*/) { return nullptr; }
OBJHANDLE vapiGetBasePlanet(OBJHANDLE /*base*/) { return nullptr; }
void vapiGetBaseEquPos(OBJHANDLE /*base*/, double* /*lng*/, double* /*lat*/, double* /*radius*/) { }
int vapiGetBasePadCount(OBJHANDLE /*base*/) { return 0; }
bool vapiGetBasePadEquPos(OBJHANDLE /*base*/, int /*pad*/, double* /*lng*/, double* /*lat*/, double* /*radius*/) { return 0; }
bool vapiGetBasePadStatus(OBJHANDLE /*base*/, int /*pad*/, int* /*status*/) { return 0; }
