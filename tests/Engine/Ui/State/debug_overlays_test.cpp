// The UI state system's debug overlays: the coloured values of the debug HUD, the weapon range
// circles and the behaviour count tables.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Ui/State/DebugOverlays.h"

namespace VORN::Engine::Ui {
namespace {

using Common::FixedPointMath::FP;

TEST(DebugOverlays, RedGreenColoredValue) {
  struct Case {
    double x, lo, hi;
    const char* text;
  };
  for (const Case& c : {
           Case{60, 60, 16, "<color=#00ff00>60</color>"},
           Case{16, 60, 16, "<color=#ff0000>16</color>"},
           Case{2.5, 0, 3000, "<color=#00ff00>2.5</color>"},
           Case{38, 60, 16, "<color=#ffff00>38</color>"},        // the middle: yellow
           Case{49, 60, 16, "<color=#7fff00>49</color>"},        // a quarter: red 127.5 → 7f
           Case{250, 20, 100, "<color=#ff0000>250</color>"},     // clamped colour, value as is
           Case{-7.125, 0, 10, "<color=#00ff00>-7.13</color>"},  // two decimals at most
           Case{0.333333, 0, 1, "<color=#a9ff00>0.33</color>"},
           Case{5, 5, 5, "<color=#00ff00>5</color>"},            // an empty range
       })
    EXPECT_EQ(RedGreenColoredValue(c.x, c.lo, c.hi), c.text) << c.x << " in " << c.lo << ".." << c.hi;
}

TEST(DebugOverlays, WeaponRangeCircles) {
  const Platform::Host::Color magenta{1.0f, 0.0f, 1.0f, 1.0f};
  // Range 5 on a unit of radius 0: one solid circle.
  std::vector<DebugCircle> circles = WeaponRangeCircles(FP(5), FP::Zero, magenta);
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_FLOAT_EQ(circles[0].Radius, 5.0f);
  EXPECT_FALSE(circles[0].Dotted);
  // On a unit of radius 1: a solid circle of 6 and a dotted one of 5.
  circles = WeaponRangeCircles(FP(5), FP(1), magenta);
  ASSERT_EQ(circles.size(), 2u);
  EXPECT_FLOAT_EQ(circles[0].Radius, 6.0f);
  EXPECT_FALSE(circles[0].Dotted);
  EXPECT_FLOAT_EQ(circles[1].Radius, 5.0f);
  EXPECT_TRUE(circles[1].Dotted);
  // A range of 0 draws nothing, whatever the radius.
  EXPECT_TRUE(WeaponRangeCircles(FP::Zero, FP(1), magenta).empty());
}

TEST(DebugOverlays, BehaviourTablesCountFromOneInOrderOfFirstAppearance) {
  DebugOverlays::CountTable table;
  for (const char* name : {"Slow", "Burn", "Slow", "Slow", "Shield"}) DebugOverlays::Count(table, name);
  const DebugOverlays::CountTable expected{{"Slow", 3}, {"Burn", 1}, {"Shield", 1}};
  EXPECT_EQ(table, expected);
  // A name given 10,000 times stays one line.
  DebugOverlays::CountTable many;
  for (int i = 0; i < 10000; ++i) DebugOverlays::Count(many, "Aura");
  ASSERT_EQ(many.size(), 1u);
  EXPECT_EQ(many[0].second, 10000);
}

}  // namespace
}  // namespace VORN::Engine::Ui
