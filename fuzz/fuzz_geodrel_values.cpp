// GeodrelMFD's typed values: the input is a box number and the text typed
// into it. Parsing never fails badly; a plain decimal number, with or without
// one of the unit letters, reads as that number; a box that accepts the text
// leaves finite values in the record.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "GeodrelMFD.h"
#include "World.h"

using namespace vantor::fuzz;

namespace {

// Whether text is [+-]digits[.digits][e[+-]digits] (a digit on one side of
// the point at least), followed by `unitLetters` letters and nothing else.
bool isDecimal(const std::string& text, std::size_t unitLetters) {
    if (text.size() <= unitLetters) return false;
    const std::size_t end = text.size() - unitLetters;
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < end && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        return i - from;
    };
    if (text[i] == '+' || text[i] == '-') ++i;
    std::size_t mantissa = digits();
    if (i < end && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == end;
}

// Unit letters and their factors as the display documents them.
double unitFactor(char letter) {
    switch (letter) {
        case 'd':
        case 'D':
            return 86400;
        case 'h':
        case 'H':
            return 3600;
        case 'k':
        case 'K':
            return 1000;
        case 'M':
            return 1e6;
        case 'g':
        case 'G':
            return 1e9;
        case 'a':
        case 'A':
            return 149597870691.0;
        case 'b':
        case 'B':
            return 100000;
        case 'u':
        case 'U':
            return 1e-6;
        case 'm':
            return 0.001;
        default:
            return 0;
    }
}

// However long, a number reads as strtod reads all of it.
void checkNumber(const std::string& text) {
    if (text.empty()) return;
    double expected = 0;
    if (isDecimal(text, 0)) {
        expected = std::strtod(text.c_str(), nullptr);
    } else if (const double factor = unitFactor(text.back()); factor != 0 && isDecimal(text, 1)) {
        expected = std::strtod(text.substr(0, text.size() - 1).c_str(), nullptr) * factor;
    } else {
        return;
    }
    const double read = ParseValue(text.c_str());
    FUZZ_CHECK(read == expected || (std::isnan(read) && std::isnan(expected)),
               "\"" + text + "\" read as " + std::to_string(read) + ", not " + std::to_string(expected));
}

std::unique_ptr<vantor::World> world;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    world = std::make_unique<vantor::World>(VANTOR_FUZZ_DATA_DIR);
    vantor::World::setCurrent(world.get());
    world->setStart(51544.5, 0.02);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fields in(data, size);
    const int box = 2 + in.byte() % 8;
    const std::string text = cString(in.rest());

    checkNumber(text);
    ParseDate(text.c_str());
    FormatValue(ParseValue(text.c_str()));

    SyncState state;
    CopyName(state.refShown, "Earth");
    std::string typed = text;  // the box hands over a buffer it owns
    if (ApplyInput(state, box, typed.data())) {
        for (double v : {state.targetLng, state.targetLat, state.reentryAngle, state.anticipation, state.refAltitude})
            FUZZ_CHECK(std::isfinite(v),
                       "box " + std::to_string(box) + " accepted \"" + text + "\" as a non-finite value");
        FUZZ_CHECK(std::fabs(state.targetLat) <= M_PI / 2 + 1e-12, "a latitude beyond the poles");
    }
    FUZZ_CHECK(std::memchr(state.baseName, 0, NAME_LENGTH) && std::memchr(state.refName, 0, NAME_LENGTH),
               "a name field without its end");
    return 0;
}
