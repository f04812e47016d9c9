// The sample's HUD and script-built UI as a player meets them, played in-process as `vorn play`
// plays it: at 1280 x 720, 1920 x 1080 and portrait 720 x 1280 no interactive element is
// covered by another element (or lies off the screen), at rest and (landscape) with the tower
// menu open on each slot; and a click on each slot selects that slot, never the flagship or a
// tower near it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/apps/SampleViewTesting.h"

namespace VORN::Testing {
namespace {

// The sample's tower slots: their ground points and their entities (the level's entity list
// places them after the flagship and the three towers it starts with).
struct Slot {
  float x, z;
  int entity;
};
const std::vector<Slot> Slots = {{9, 15.5f, 4}, {14, 16, 5}, {21, 4, 6}, {31, 12.5f, 7}, {38, 8, 8}};

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(SampleHud, NoInteractiveElementIsCoveredAtRestOrWithATowerMenuOpen) {
  // On the portrait screen the map's edge slots lie near the screen's sides and under the
  // script's panels, so only its resting layout is checked there.
  struct Screen {
    Platform::Host::ScreenSize size;
    bool menus;
  };
  for (const Screen& screen : {Screen{{1280, 720}, true}, Screen{{1920, 1080}, true}, Screen{{720, 1280}, false}}) {
    SCOPED_TRACE(std::to_string(screen.size.Width) + " x " + std::to_string(screen.size.Height));
    SampleView play(screen.size);
    play.UntilAtRest();
    if (HasFatalFailure()) return;
    const float width = static_cast<float>(screen.size.Width), height = static_cast<float>(screen.size.Height);
    EXPECT_EQ(Lines(CoveredElements(play.Canvas(), width, height)), "");
    if (!screen.menus) continue;
    for (const Slot& slot : Slots) {
      SCOPED_TRACE("the menu of the slot at " + std::to_string(slot.x) + ", " + std::to_string(slot.z));
      const Platform::Vector2 at = play.ScreenOf(slot.x, slot.z);
      play.Click(at.x, at.y, 40);
      EXPECT_EQ(Lines(CoveredElements(play.Canvas(), width, height)), "");
      play.Click(at.x, at.y, 40);  // the same slot again closes its menu
    }
  }
}

TEST(SampleHud, AClickOnEachSlotSelectsThatSlot) {
  SampleView play({1280, 720});
  play.UntilAtRest();
  if (HasFatalFailure()) return;
  // Each slot clicked twice: the first click selects it and opens its menu, the second closes it.
  for (const Slot& slot : Slots) {
    const Platform::Vector2 at = play.ScreenOf(slot.x, slot.z);
    play.Click(at.x, at.y, 40);
    play.Click(at.x, at.y, 40);
  }
  std::vector<int> selected;
  const std::vector<std::string> commands = play.Commands();
  for (const std::string& command : commands) {
    const auto at = command.find("select_unit { Entity: ");
    if (at != std::string::npos && command.find("deselect") == std::string::npos)
      selected.push_back(std::stoi(command.substr(at + std::string("select_unit { Entity: ").size())));
  }
  std::vector<int> expected;
  for (const Slot& slot : Slots) expected.push_back(slot.entity);
  EXPECT_EQ(selected, expected) << Lines(commands);
}

}  // namespace
}  // namespace VORN::Testing
