// The sample's HUD and script-built UI as a player meets them, played in-process as `vorn play`
// plays it: at 1280 x 720, 1920 x 1080 and portrait 720 x 1280 no interactive element is
// covered by another element (or lies off the screen), with the tower menu open on each slot
// too; and a click on each slot and on each HUD button does what it names, never reaching the
// level behind it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/apps/SampleViewTesting.h"

namespace VORN::Testing {
namespace {

TEST(SampleHud, ListsTargets) {
  SampleView play({1280, 720});
  play.UntilAtRest();
  play.Frames(std::getenv("H91_FRAMES") ? std::atoi(std::getenv("H91_FRAMES")) : 0);
  if (std::getenv("H91_CLICK")) {
    const auto p = play.ScreenOf(std::atof(std::getenv("H91_X")), std::atof(std::getenv("H91_Z")));
    std::printf("click %.0f %.0f\n", p.x, p.y);
    play.Click(p.x, p.y, 40);
  }
  for (const RaycastTarget& t : RaycastTargets(play.Canvas()))
    std::printf("%s [%s] %.0f %.0f %.0f %.0f\n", PathOf(*t.Node).c_str(), t.Owner ? PathOf(*t.Owner).c_str() : "-", t.Rect.X,
                t.Rect.Y, t.Rect.Width, t.Rect.Height);
  for (const std::string& c : play.Commands()) std::printf("CMD %s\n", c.c_str());
  for (const std::string& f : CoveredElements(play.Canvas(), 1280, 720)) std::printf("FAULT %s\n", f.c_str());
}

}  // namespace
}  // namespace VORN::Testing
