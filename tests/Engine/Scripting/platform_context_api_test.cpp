// The level's data context read from real Lua over the sample level: numbers, texts and the
// player's deck cards as the host's JSON values give them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Engine/Data/Shared/SharedData.h"
#include "tests/Engine/Scripting/PlatformGameTesting.h"

namespace {

using namespace PlatformGameTesting;

TEST_F(PlatformGame, TheLevelsContextIsReadThroughTheLog) {
  Start([](Sim::SharedData& level) {
    level.TriggerContext.emplace();
    (*level.TriggerContext)["Chapter"] = 3;
    (*level.TriggerContext)["Hero"] = "Knight";
    (*level.TriggerContext)["PlayerDeckCards"] = nlohmann::ordered_json::array({"Archer", "Mage"});
  });
  EXPECT_EQ(Eval("VORN.GetDataContextValue('Chapter')"), "3.0");  // host numbers are doubles
  EXPECT_EQ(Eval("VORN.GetDataContextValue('Hero')"), "Knight");
  EXPECT_EQ(Eval("VORN.GetDataContextValue('Missing')"), "nil");
  EXPECT_EQ(Eval("table.concat(VORN.GetPlayerDeckCards(), ',')"), "Archer,Mage");
}

}  // namespace
