// The map inside a host world: the bodies it finds by name, the autozoom's
// nearest body, what it draws into a display surface, and the drawing
// objects it creates and deletes.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "KXMFD.h"
#include "World.h"
#include "display/Gdi.h"

namespace {

using vantor::World;

constexpr int SIZE = 400;
constexpr WPARAM SIZE_400 = 400u | (400u << 16);

class KorvexHost : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<World>();
        World::setCurrent(world.get());
        world->setStart(51544.5, 0.1);
        InitModule(nullptr);
    }
    void TearDown() override {
        displays.clear();
        ExitModule(nullptr);
        World::setCurrent(nullptr);
    }

    OBJHANDLE AddInOrbit(const std::string& body, double a) {
        vantor::VesselSpec spec;
        spec.name = "Probe" + std::to_string(world->vessels().size());
        spec.className = "station";
        spec.placement = vantor::OrbitPlacement{body, a, 0, 0, 0, 0, 30};
        return world->addVessel(spec);
    }

    KorvexMFD* Open(OBJHANDLE vessel) {
        const LPARAM lparam = reinterpret_cast<LPARAM>(vapiGetVesselInterface(vessel));
        auto* display = static_cast<KorvexMFD*>(reinterpret_cast<MFD*>(KorvexMsgProc(MFD_OPENED, 0, SIZE_400, lparam)));
        if (display != nullptr) {
            displays.emplace_back(display);
        }
        return display;
    }

    static VECTOR3 Position(const char* name, const char* reference) {
        VECTOR3 r{};
        vapiGetRelativePos(vapiGetObjectByName(name), vapiGetObjectByName(reference), &r);
        return r;
    }

    std::unique_ptr<World> world;
    std::vector<std::unique_ptr<MFD>> displays;
};

// A display surface the module draws into, with pixel access.
class Surface {
public:
    Surface() : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, SIZE, SIZE)), dc_(surface_, SIZE, SIZE) {}
    ~Surface() { cairo_surface_destroy(surface_); }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    HDC hdc() { return dc_.handle(); }
    const vantor::display::DeviceContext& dc() const { return dc_; }

    // Whether the pixel is the colour c at some intensity: lines are drawn
    // with smoothing, so a pixel holds a fraction of the pen's colour.
    bool Shows(int x, int y, COLORREF c) {
        if (x < 0 || y < 0 || x >= SIZE || y >= SIZE) return false;
        cairo_surface_flush(surface_);
        const unsigned char* data = cairo_image_surface_get_data(surface_);
        const auto pixel =
            *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface_) + 4 * x);
        const double p[3] = {double((pixel >> 16) & 0xFF), double((pixel >> 8) & 0xFF), double(pixel & 0xFF)};
        const double q[3] = {double(GetRValue(c)), double(GetGValue(c)), double(GetBValue(c))};
        const double qq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
        const double share = (p[0] * q[0] + p[1] * q[1] + p[2] * q[2]) / qq;
        if (share < 0.25) return false;
        double residual = 0;
        for (int k = 0; k < 3; ++k) residual += (p[k] - share * q[k]) * (p[k] - share * q[k]);
        // 24 levels: the rounding of a smoothed pixel plus a neighbour's bleed.
        return std::sqrt(residual) < 24.0;
    }

    // Whether the colour shows within one pixel of (x, y).
    bool ShowsNear(double x, double y, COLORREF c) {
        const int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (Shows(px + dx, py + dy, c)) return true;
        return false;
    }

private:
    cairo_surface_t* surface_;
    vantor::display::DeviceContext dc_;
};

TEST_F(KorvexHost, FindsEveryBodyOfItsTableByName) {
    KorvexMFD* display = Open(AddInOrbit("Jupiter", 2.5e8));
    ASSERT_NE(display, nullptr);
    for (int body = 0; body < BODY_COUNT; ++body) {
        EXPECT_NE(display->handle[body], nullptr) << bodyTable[body].name;
        EXPECT_GT(display->radius[body], 0.0) << bodyTable[body].name;
    }
    EXPECT_EQ(display->radius[SHIP], 10.0);
}

// Where the vessel flies and which body the autozoom key must centre.
struct NearestCase {
    const char* name;
    const char* body;
    double a;  // orbit radius, m
    int nearest;
};

class Autozoom : public KorvexHost, public ::testing::WithParamInterface<NearestCase> {};

TEST_P(Autozoom, CentresTheNearestBodyAtZoomOne) {
    const NearestCase& c = GetParam();
    const OBJHANDLE vessel = AddInOrbit(c.body, c.a);
    // The nearest body worked out here from the host alone.
    int expected = SUN;
    VECTOR3 r{};
    vapiGetRelativePos(vessel, vapiGetObjectByName("Sun"), &r);
    double best = Length(r);
    for (int body = MERCURY; body < BODY_COUNT; ++body) {
        vapiGetRelativePos(vapiGetObjectByName(bodyTable[body].name), vessel, &r);
        if (Length(r) < best) {
            best = Length(r);
            expected = body;
        }
    }
    ASSERT_EQ(expected, c.nearest) << "the case no longer puts the vessel nearest to " << bodyTable[c.nearest].name;

    KorvexMFD* display = Open(vessel);
    ASSERT_NE(display, nullptr);
    vpcPreStep(0.0, 0.1, 51544.5);
    display->zoom = 16.0;
    EXPECT_TRUE(display->ConsumeKeyBuffered(KEY_AUTOZOOM));
    EXPECT_EQ(display->selected, c.nearest);
    EXPECT_EQ(display->nearest, c.nearest);
    EXPECT_EQ(display->zoom, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Vessels, Autozoom,
                         ::testing::Values(NearestCase{"WideJupiterOrbit", "Jupiter", 2.5e8, JUPITER},
                                           NearestCase{"LowIoOrbit", "Io", 2.0e6, IO},
                                           NearestCase{"LowCallistoOrbit", "Callisto", 2.6e6, CALLISTO},
                                           NearestCase{"LowEarthOrbit", "Earth", 6.8e6, EARTH},
                                           NearestCase{"CloseToTheSun", "Sun", 1.0e9, SUN}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KorvexHost, AutozoomPassesOverABodyTheHostDoesNotKnow) {
    const OBJHANDLE vessel = AddInOrbit("Io", 2.0e6);
    KorvexMFD* display = Open(vessel);
    ASSERT_NE(display, nullptr);
    display->handle[IO] = nullptr;  // as if the host had no body of that name
    vpcPreStep(0.0, 0.1, 51544.5);
    display->ConsumeKeyBuffered(KEY_AUTOZOOM);
    // The nearest of Jupiter and its other moons.
    int expected = JUPITER;
    double best = INFINITY;
    for (int body : {JUPITER, IO + 1, IO + 2, CALLISTO}) {
        VECTOR3 r{};
        vapiGetRelativePos(vapiGetObjectByName(bodyTable[body].name), vessel, &r);
        if (Length(r) < best) {
            best = Length(r);
            expected = body;
        }
    }
    EXPECT_EQ(display->selected, expected);

    // Centred on the unknown body: the text says so and nothing else is drawn.
    display->selected = IO;
    Surface surface;
    display->Update(surface.hdc());
    ASSERT_EQ(surface.dc().texts().size(), 3u);
    EXPECT_EQ(surface.dc().texts()[1].text, "Io");
    EXPECT_EQ(surface.dc().texts()[2].text, "no data");
}

TEST_F(KorvexHost, TextBlockNamesTheCentredBodyAndTheVesselsDistance) {
    const OBJHANDLE vessel = AddInOrbit("Jupiter", 2.5e8);
    KorvexMFD* display = Open(vessel);
    ASSERT_NE(display, nullptr);
    vpcPreStep(0.0, 0.1, 51544.5);
    VECTOR3 fromSun{};
    vapiGetRelativePos(vessel, vapiGetObjectByName("Sun"), &fromSun);
    char distance[32];
    std::snprintf(distance, sizeof distance, "%.2fG", Length(fromSun) * 1e-9);

    Surface surface;
    display->Update(surface.hdc());
    const auto& texts = surface.dc().texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "Korvex 1.0");
    EXPECT_EQ(texts[0].x, 5);
    EXPECT_EQ(texts[0].y, 0);
    EXPECT_EQ(texts[1].text, "Sun");
    EXPECT_EQ(texts[1].y, 16);
    EXPECT_EQ(texts[2].text, distance);
    EXPECT_EQ(texts[2].x, 90);

    // With the vessel centred there is no text block.
    display->ConsumeKeyBuffered(KEY_SHIP);
    Surface vesselCentred;
    display->Update(vesselCentred.hdc());
    EXPECT_TRUE(vesselCentred.dc().texts().empty());
}

TEST_F(KorvexHost, ALineToAPlanetFarOffTheDisplayIsDrawnUpToTheBorder) {
    KorvexMFD* display = Open(AddInOrbit("Jupiter", 2.5e8));
    ASSERT_NE(display, nullptr);
    vpcPreStep(0.0, 0.1, 51544.5);
    Surface surface;
    display->Update(surface.hdc());  // the Sun centred, the vessel 100 px out

    // Neptune lies about six times the vessel's distance out: far off the display.
    const VECTOR3 neptune = Position("Neptune", "Sun");
    const double dx = neptune.x, dy = -neptune.z;
    const double length = std::hypot(dx, dy);
    const double ux = dx / length, uy = dy / length;
    // Distance along the ray from the centre to the rectangle 1 ... 398.
    const double c = SIZE / 2;
    double reach = INFINITY;
    if (ux != 0) reach = std::fmin(reach, ((ux > 0 ? SIZE - 2 : 1) - c) / ux);
    if (uy != 0) reach = std::fmin(reach, ((uy > 0 ? SIZE - 2 : 1) - c) / uy);
    const COLORREF colour = bodyTable[NEPTUNE].colour;
    EXPECT_TRUE(surface.ShowsNear(c + ux * (reach - 2), c + uy * (reach - 2), colour)) << "short of the border";
    EXPECT_TRUE(surface.ShowsNear(c + ux * reach * 0.5, c + uy * reach * 0.5, colour)) << "halfway out";
    // Nothing on the display's outermost pixel.
    EXPECT_FALSE(surface.Shows(static_cast<int>(c + ux * (reach + 1)), static_cast<int>(c + uy * (reach + 1)), colour));
}

// A disc is handed to the display only where it reaches it. Zoomed in on
// Phobos from an orbit about Mars, Phobos' rim shows on the display while the
// Sun lies billions of pixels out, beyond the whole numbers a disc is drawn
// with (where its pixel box would overflow them).
TEST_F(KorvexHost, DiscsFarOffTheDisplayAreLeftOutAndNearOnesDrawn) {
    constexpr int PHOBOS = 7;
    KorvexMFD* display = Open(AddInOrbit("Mars", 2.0e7));
    ASSERT_NE(display, nullptr);
    vpcPreStep(0.0, 0.1, 51544.5);
    display->selected = PHOBOS;
    double rimPx = 0;
    for (int press = 0; press < 30 && rimPx < 100; ++press) {
        display->ConsumeKeyBuffered(KEY_ZOOM_IN);
        const double scale =
            MapScale(PHOBOS, display->positions[SHIP], display->positions[PHOBOS], SIZE, display->zoom);
        rimPx = display->radius[PHOBOS] * scale;
        const ScreenPoint sun = ProjectToScreen(display->positions[SUN], display->positions[PHOBOS], scale, SIZE, SIZE);
        if (rimPx >= 100) {
            EXPECT_GT(std::fabs(sun.x) + std::fabs(sun.y), 0x1p31) << "the Sun in reach of int";
        }
    }
    ASSERT_GE(rimPx, 100);
    ASSERT_LT(rimPx, 190);
    Surface surface;
    display->Update(surface.hdc());
    const double c = SIZE / 2;
    const COLORREF colour = bodyTable[PHOBOS].colour;
    EXPECT_TRUE(surface.ShowsNear(c + rimPx, c, colour)) << "Phobos' rim";
    EXPECT_TRUE(surface.ShowsNear(c, c - rimPx, colour)) << "Phobos' rim";
}

TEST_F(KorvexHost, VesselCentredAfterAutozoomOnJupiterIsJoinedToItsFourMoons) {
    const OBJHANDLE vessel = AddInOrbit("Jupiter", 2.5e8);
    KorvexMFD* display = Open(vessel);
    ASSERT_NE(display, nullptr);
    vpcPreStep(0.0, 0.1, 51544.5);
    display->ConsumeKeyBuffered(KEY_AUTOZOOM);
    ASSERT_EQ(display->nearest, JUPITER);
    display->ConsumeKeyBuffered(KEY_SHIP);
    Surface surface;
    display->Update(surface.hdc());

    const double c = SIZE / 2;
    EXPECT_TRUE(surface.Shows(static_cast<int>(c) + 3, static_cast<int>(c), RGB(255, 255, 255))) << "vessel's cross";
    for (int moon = IO; moon <= CALLISTO; ++moon) {
        VECTOR3 r{};
        vapiGetRelativePos(vapiGetObjectByName(bodyTable[moon].name), vessel, &r);
        const double length = std::hypot(r.x, r.z);
        const double ux = r.x / length, uy = -r.z / length;
        int hits = 0, samples = 0;
        for (double along = 20; along <= 150; along += 10, ++samples) {
            hits += surface.ShowsNear(c + ux * along, c + uy * along, bodyTable[moon].colour) ? 1 : 0;
        }
        // Another line may cross this one at a sample or two.
        EXPECT_GE(hits, samples - 2) << bodyTable[moon].name;
    }
}

TEST_F(KorvexHost, OpeningAndClosingAThousandTimesFreesSlotsAndPens) {
    const OBJHANDLE vessel = AddInOrbit("Jupiter", 2.5e8);
    const std::size_t before = vantor::display::liveObjectCount();
    for (int round = 0; round < 1000; ++round) {
        KorvexMFD* display = Open(vessel);
        ASSERT_NE(display, nullptr) << "round " << round;
        if (round == 0) {
            // A solid and a dotted pen for each of the 33 entries.
            EXPECT_EQ(vantor::display::liveObjectCount(), before + 2 * BODY_COUNT);
            Surface surface;
            vpcPreStep(0.0, 0.1, 51544.5);
            display->Update(surface.hdc());
        }
        displays.clear();
        ASSERT_EQ(displaySlots[0], nullptr);
    }
    EXPECT_EQ(vantor::display::liveObjectCount(), before);

    // The module's own pen goes at unload.
    ExitModule(nullptr);
    EXPECT_EQ(vantor::display::liveObjectCount(), before - 1);
    InitModule(nullptr);
}

TEST_F(KorvexHost, UnloadingWithADisplayOpenDeletesItsPensOnce) {
    const std::size_t before = vantor::display::liveObjectCount();
    KorvexMFD* display = Open(AddInOrbit("Jupiter", 2.5e8));
    ASSERT_NE(display, nullptr);
    ExitModule(nullptr);
    EXPECT_EQ(vantor::display::liveObjectCount(), before - 1);
    displays.clear();  // the host deletes the display afterwards
    EXPECT_EQ(vantor::display::liveObjectCount(), before - 1);
    InitModule(nullptr);
}

TEST_F(KorvexHost, WithoutBodiesOrVesselOnlyTheTextIsDrawn) {
    World::setCurrent(nullptr);  // the host knows no body by name
    auto* display = static_cast<KorvexMFD*>(reinterpret_cast<MFD*>(KorvexMsgProc(MFD_OPENED, 0, SIZE_400, 0)));
    ASSERT_NE(display, nullptr);
    displays.emplace_back(display);
    vpcPreStep(0.0, 0.1, 51544.5);
    for (uint32_t key : {KEY_AUTOZOOM, KEY_PLANET_NEXT, KEY_SHIP, KEY_SUN}) {
        display->ConsumeKeyBuffered(key);
        Surface surface;
        display->Update(surface.hdc());
    }
    Surface surface;
    display->Update(surface.hdc());
    ASSERT_EQ(surface.dc().texts().size(), 3u);
    EXPECT_EQ(surface.dc().texts()[2].text, "no data");
    World::setCurrent(world.get());
}

}  // namespace
