// The built-in demo: VeyraMFD lands a hover-lander from a 100 km circular
// lunar orbit on pad 2 of a three-pad base, chosen from its menus by keys
// as a pilot would. Time runs ten times faster until the program ignites.
#include "scenario/Scenario.h"

namespace vantor::scenario {

const std::string& demoScenarioText() {
    static const std::string text = R"(title: Demo - VeyraMFD lands from low lunar orbit on a pad
start: {mjd: 51544.5}
step: 0.02
bases:
  - name: Serenity
    body: Moon
    lng: 175.0
    lat: 0.0
    pads:
      - {lng: 175.0, lat: 0.0017}
      - {lng: 175.0017, lat: 0.0}
      - {lng: 175.0, lat: -0.0017}
vessels:
  - {name: Eagle, class: hover-lander, orbit: {body: Moon, a: 1837400, e: 0, i: 0, lan: 50.212808, aop: 0, ta: 0}}
focus: Eagle
modules: [VeyraMFD]
displays: {left: VeyraMFD}
script:
  - {at: 2, mfd: left, keys: [RIGHT]}                # Land at Base
  - {at: 3, mfd: left, keys: [DOWN, DOWN, DOWN]}     # Serenity, after the built-in bases
  - {at: 4, mfd: left, keys: [RIGHT]}
  - {at: 5, mfd: left, keys: [DOWN]}                 # Pad 2
  - {at: 6, mfd: left, keys: [RIGHT]}
  - {at: 7, mfd: left, keys: [RIGHT]}                # Engage
  - {at: 8, warp: 10}
run: {until: {vessel: Eagle, landed: true}, max_time: 3000}
expect:
  - {vessel: Eagle, landed: true, pad: {base: Serenity, pad: 2}, within: 10}
  - {vessel: Eagle, max_touchdown_speed: 1.5}
  - {no_crash: true}
)";
    return text;
}

}  // namespace vantor::scenario
