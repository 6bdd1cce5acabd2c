/*
 * Treats docked and attached vessels as one rigid body moved through its root. Ports give the pose
 * of one vessel in another's frame; from such poses the mass, drag area, inertia and thrust of the
 * members are summed in the root's frame for one step of flight. Once the root has moved,
 * updateMembers carries its state over to the members. In the member lists index 0 is the root,
 * and its own pose counts as the identity.
 */
#include "Assembly.h"

namespace vantor {

void jointPose(const PortSpec& a, const PortSpec& b, VECTOR3& offsetA, Quat& attA) {
    const VECTOR3 da = a.dirVessel * -1.0;
    const MATRIX3 ma = fromColumns(da, a.rotVessel, Cross(da, a.rotVessel));
    const MATRIX3 mb = fromColumns(b.dirVessel, b.rotVessel, Cross(b.dirVessel, b.rotVessel));
    // Both port frames must be orthonormal, since the transpose stands in for the inverse.
    const MATRIX3 r = Mul(ma, Transpose(mb));
    attA = fromMatrix(r);
    // Brings the ports together: with a at z = 5, b at z = 4, both pointing along +z with equal
    // rot vectors, B's centre lies at 5 + 4 = 9.
    offsetA = a.posVessel - Mul(r, b.posVessel);
}

std::vector<Vessel*> assemblyMembers(const WorldState& w, Vessel& root) {
    std::vector<Vessel*> out{&root};
    for (const auto& v : w.vessels) {
        if (v->root == &root) out.push_back(v.get());
    }
    return out;
}

void computeThrust(AssemblyLoads& l) {
    l.forceRootN = {0, 0, 0};
    l.torqueRootNm = {0, 0, 0};
    l.mdotTotalKgps = 0;
    // Sums start from zero, so a repeated call does not add up; mass and inertia stay as they are.
    l.mdotKgps.assign(l.members.size(), 0.0);
    l.forceRoot.assign(l.members.size(), VECTOR3{0, 0, 0});
    for (size_t k = 0; k < l.members.size(); ++k) {
        const Vessel& m = *l.members[k];
        if (m.propellantKg <= 0) continue;  // a dry tank gives nothing
        const MATRIX3 rm = toMatrix(k == 0 ? Quat{} : m.attRoot);
        const VECTOR3 offset = k == 0 ? VECTOR3{0, 0, 0} : m.offsetRoot;
        VECTOR3 f{0, 0, 0};
        for (const auto& t : m.thrusters) {
            if (t.level <= 0) continue;
            const double thrust = t.spec.maxN * t.level;
            const VECTOR3 fRoot = Mul(rm, t.spec.dirVessel) * thrust;
            const VECTOR3 posRoot = offset + Mul(rm, t.spec.posVessel);
            f += fRoot;
            // F x r, in this order, has the sign that angularAcceleration expects.
            l.torqueRootNm += Cross(fRoot, posRoot);
            // Impulse is in m/s: 1000 N at 4000 m/s burns 0.25 kg/s.
            l.mdotKgps[k] += thrust / t.spec.ispMps;
        }
        l.forceRoot[k] = f;
        l.forceRootN += f;
        l.mdotTotalKgps += l.mdotKgps[k];
    }
}

AssemblyLoads assemblyLoads(const WorldState& w, Vessel& root) {
    AssemblyLoads l;
    l.members = root.isRoot() ? assemblyMembers(w, root) : std::vector<Vessel*>{&root};
    l.inertiaRoot = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (size_t k = 0; k < l.members.size(); ++k) {
        const Vessel& m = *l.members[k];
        const double mass = m.massKg();
        l.massKg += mass;
        l.dragAreaM2 += m.cls.dragAreaM2;
        const MATRIX3 rm = toMatrix(k == 0 ? Quat{} : m.attRoot);
        MATRIX3 own = Mul(Mul(rm, diagonal(m.cls.pmiM2 * mass)), Transpose(rm));
        if (k > 0) {
            // Parallel axes: m (|p|^2 I - p p^T).
            const VECTOR3 p = m.offsetRoot;
            const double p2 = Dot(p, p);
            // For 1000 kg at p = (0, 0, 10) this adds 100000 to the x and y moments and nothing to
            // z.
            own = own + MATRIX3{mass * (p2 - p.x * p.x), -mass * p.x * p.y,       -mass * p.x * p.z,
                                -mass * p.y * p.x,       mass * (p2 - p.y * p.y), -mass * p.y * p.z,
                                -mass * p.z * p.x,       -mass * p.z * p.y,       mass * (p2 - p.z * p.z)};
        }
        l.inertiaRoot = l.inertiaRoot + own;
    }
    computeThrust(l);
    return l;
}

void WorldState::updateMembers(Vessel& root) {
    const MATRIX3 r = toMatrix(root.att);
    // Right-handed angular velocity in global axes (the host's omega is its negative).
    const VECTOR3 spin = Mul(r, root.omegaVessel * -1.0);
    for (const auto& vp : vessels) {
        Vessel& m = *vp;
        if (m.root != &root) continue;
        const VECTOR3 offsetGlobal = Mul(r, m.offsetRoot);
        m.ref = root.ref;
        m.att = normalized(root.att * m.attRoot);
        m.rM = root.rM + offsetGlobal;
        m.vMps = root.vMps + Cross(spin, offsetGlobal);
        // A rigid body has one angular velocity; only its axes change, from the root's to the
        // member's.
        m.omegaVessel = TMul(toMatrix(m.attRoot), root.omegaVessel);
    }
}

}  // namespace vantor
