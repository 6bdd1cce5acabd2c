// The script is ordered by time, and each action keeps the YAML node it was
// read from: a saved scenario writes the actions back from those nodes.
#include <gtest/gtest.h>

#include <string>

#include "scenario_test_support.h"

namespace vantor {
namespace {

TEST(ScenarioScriptOrder, EachActionKeepsItsOwnNodeWhenTheScriptIsSorted) {
    // Out of time order, and equal times in file order.
    const scenario::Scenario s = scenario::parseScenario(R"(title: order
vessels:
  - {name: Eagle, class: hover-lander, orbit: {body: Moon, a: 1837400}}
script:
  - {at: 4, mfd: left, button: 4}
  - {at: 2, mfd: left, button: 1}
  - {at: 2, mfd: left, button: 2}
  - {at: 3, mfd: left, button: 3}
  - {at: 1, mfd: left, button: 0}
)",
                                                         "order.yaml");
    ASSERT_EQ(s.script.size(), 5u);
    for (std::size_t i = 0; i < s.script.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.script[i].action.button, static_cast<int>(i));
        EXPECT_EQ(s.script[i].node["button"].as<int>(), s.script[i].action.button);
        EXPECT_EQ(s.script[i].node["at"].as<double>(), s.script[i].atS);
    }
}

}  // namespace
}  // namespace vantor
