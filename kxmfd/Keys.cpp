// The selection keys: planet by planet, and through the centred body's family.
#include "KXMFD.h"

int NextPlanet(int selected) {
    // Step up until a planet turns up; past the last entry start again at Mercury.
    int body = selected + 1;
    while (true) {
        if (body >= BODY_COUNT || body < 0) {
            return MERCURY;
        }
        if (IsPlanet(body)) {
            return body;
        }
        ++body;
    }
}

int PreviousPlanet(int selected) {
    if (selected <= MERCURY || selected >= BODY_COUNT) {
        return NEPTUNE;
    }
    // Step down until a planet turns up; below Venus start again at Neptune.
    int body = selected - 1;
    while (!IsPlanet(body)) {
        --body;
        if (body < VENUS) {
            return NEPTUNE;
        }
    }
    return body;
}

namespace {

// The planet heading the family of body, or -1 for bodies without moons
// (the Sun, the vessel, Mercury, Venus).
int FamilyHead(int body) {
    if (body <= SHIP || body >= BODY_COUNT) {
        return -1;
    }
    const int head = IsPlanet(body) ? body : bodyTable[body].parent;
    const bool hasMoons = head + 1 < BODY_COUNT && bodyTable[head + 1].parent == head;
    return hasMoons ? head : -1;
}

// The last moon of the family headed by head; the moons follow their planet.
int LastMoon(int head) {
    int body = head + 1;
    while (body + 1 < BODY_COUNT && bodyTable[body + 1].parent == head) {
        ++body;
    }
    return body;
}

}  // namespace

int NextFamilyMember(int selected) {
    const int head = FamilyHead(selected);
    if (head < 0) {
        return selected;
    }
    return selected == LastMoon(head) ? head : selected + 1;
}

int PreviousFamilyMember(int selected) {
    const int head = FamilyHead(selected);
    if (head < 0) {
        return selected;
    }
    return selected == head ? LastMoon(head) : selected - 1;
}
