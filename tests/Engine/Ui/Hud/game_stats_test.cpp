// The statistics record of a game's result: every statistic written as one JSON object.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Ui/Hud/GameController.h"

namespace VORN::Engine::QVBridge {
namespace {

using StatValue = Simulation::EndGameSystem::StatValue;

// Builds one record from a map of six kinds of value and reads its ExtraEventAttributes back
// through the JSON parser, so the checks compare values and not key order or spacing. The gold
// figures 120 and 30 differ, which makes swapped arguments show.
TEST(GameStats, WritesEveryStatisticAsOneJsonObject) {
  using UnitHp = Simulation::EndGameSystem::UnitHp;
  const std::map<std::string, StatValue> stats = {
      {"Kills", std::int32_t{12}},
      {"Share", 0.25},
      {"Perfect", true},
      {"Hero", std::string("Ayla \xff")},  // not UTF-8: written with a replacement character
      {"Ratio", Common::FixedPointMath::FP(1.5)},
      {"Towers", std::vector<UnitHp>{{"ArrowTower", 40, 80, "(1.0, 2.0)"}}},
  };
  const GameStats record(87.0f, 61234, 7, 120, 30, stats, nullptr);
  EXPECT_EQ(record.ShipHp, 87.0f);
  EXPECT_EQ(record.GameTime, 61234);
  EXPECT_EQ(record.Wave, 7);
  EXPECT_EQ(record.GoldUsed, 120);
  EXPECT_EQ(record.GoldLeft, 30);
  const nlohmann::json json = nlohmann::json::parse(record.ExtraEventAttributes);
  ASSERT_TRUE(json.is_object());
  EXPECT_EQ(json.size(), stats.size());
  EXPECT_EQ(json["Kills"], 12);
  EXPECT_EQ(json["Share"], 0.25);
  EXPECT_EQ(json["Perfect"], true);
  // The lone byte 0xff comes back as the three UTF-8 bytes of U+FFFD. The library's default dump
  // throws on invalid UTF-8, so a strict writer would fail here.
  EXPECT_EQ(json["Hero"], "Ayla \xef\xbf\xbd");
  EXPECT_EQ(json["Ratio"], 1.5);
  EXPECT_EQ(json["Towers"], nlohmann::json::parse(R"j([{"Name":"ArrowTower","CurHealth":40.0,"MaxHealth":80.0,"Location":"(1.0, 2.0)"}])j"));
  // An empty map must give an empty object: a default-constructed nlohmann value would be written
  // as null.
  EXPECT_EQ(GameStats(0, 0, 0, 0, 0, {}, nullptr).ExtraEventAttributes, "{}");
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
