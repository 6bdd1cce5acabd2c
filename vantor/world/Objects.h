// What an OBJHANDLE points at: every body, base and vessel starts with a
// kind tag, so the host interface can tell them apart (a body handle given
// to vapiGetVesselInterface answers null).
#pragma once

namespace vantor {
enum class ObjectKind { Body, Base, Vessel };
}

struct VantorObject {
    explicit VantorObject(vantor::ObjectKind k) : kind(k) {}
    virtual ~VantorObject() = default;
    VantorObject(const VantorObject&) = delete;
    VantorObject& operator=(const VantorObject&) = delete;
    vantor::ObjectKind kind;
};
