// The built-in demo: a hover-lander let down from 150 m onto a lunar pad on
// scripted hover throttle, with a second vessel coasting in low lunar orbit overhead.
#include "scenario/Scenario.h"

namespace vantor::scenario {

const std::string& demoScenarioText() {
    static const std::string text = R"(title: Demo - powered descent onto a lunar pad
start: {mjd: 51544.5}
step: 0.02
bases:
  - {name: Demo Field, body: Moon, lng: 10.0, lat: 5.0,
     pads: [{lng: 10.0, lat: 5.0}, {lng: 10.002, lat: 5.0}]}
vessels:
  - {name: Lander, class: hover-lander, propellant: 1.0,
     surface: {body: Moon, lng: 10.0, lat: 5.0, alt: 150, heading: 90}}
  - {name: Orbiter, class: hover-lander, propellant: 1.0,
     orbit: {body: Moon, a: 1837400, e: 0, i: 5, lan: 0, aop: 0, ta: 0}}
focus: Lander
script:
  # Fall for 6 s, brake on the hover engines, then sink at about 1.5 m/s
  # with the hover engines just under the lander's weight.
  - {at: 6, vessel: Lander, throttle: {group: hover, level: 0.5}}
  - {at: 17, vessel: Lander, throttle: {group: hover, level: 0.324}}
run: {until: {vessel: Lander, landed: true}, max_time: 300}
expect:
  - {vessel: Lander, landed: true, pad: {base: Demo Field, pad: 1}, within: 20,
     max_touchdown_speed: 3}
  - {no_crash: true}
  - {vessel: Orbiter, orbit: {periapsis_alt: [95e3, 105e3]}}
)";
    return text;
}

}  // namespace vantor::scenario
