// The abilities frame in a drawn game: the ship's panel, and a copy of the sample whose towers
// upgrade and downgrade by morphing.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Host/LocalPlayerControls.h"
#include "Engine/Scripting/Api/CameraApi.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "Engine/Ui/State/UiStateSystem.h"
#include "platform/ecs/EntityManager.h"
#include "platform/ecs/World.h"
#include "tests/Engine/Host/HostTesting.h"
#include "tests/Engine/Ui/State/UiStateTesting.h"
#include "tests/LevelCopy.h"

namespace VORN::Engine::Ui {
namespace {

using namespace StateTesting;

TEST(AbilitiesFrame, TheShipsPanelFollowsTheRealSelectAction) {
  UiPlay p;
  UiStateSystem& ui = p.Ui();
  const Entity ship = p.OwnUnits("PlayerShip").at(0);
  // The action is only queued here and takes effect in a later tick, so the test polls for the
  // panel, for at most 600 frames or 10 seconds of play.
  p.Game().Input().EnqueueSelectUnitAction(ship);
  // A frame's key is the unit together with the TypeId, so one unit can hold abilities frames of
  // different TypeIds side by side.
  const UiStateSystem::EntityKey menu{UiStateSystem::KeyOf(ship), UiTypeIds::AbilityFrameTowerMenu};
  ASSERT_TRUE(p.FramesUntil([&] { return ui.AbilityFrameKeys.count(menu) == 1; }, 600));
  const auto frames = p.AbilityFramesOf(UiTypeIds::AbilityFrameTowerMenu);
  // The look-up names no unit, so a count of one also shows that no other unit has this panel
  // open.
  ASSERT_EQ(frames.size(), 1u);
  const AbilitiesFrame& frame = *frames[0];
  EXPECT_EQ(frame.TypeId, UiTypeIds::AbilityFrameTowerMenu);
  EXPECT_EQ(frame.BindingEntity, ship);
  ASSERT_EQ(frame.Abilities.size(), 1u);
  EXPECT_EQ(frame.Abilities[0]->Name, "RallyCry");
  EXPECT_EQ(frame.AbilityCosts.size(), 1u);
  EXPECT_EQ(frame.AbilityStates.size(), 1u);
  EXPECT_EQ(frame.UnitMana.MaxMana, FP(100));
  // The pointers in `frames` are borrowed from the UI state, so nothing reads them once the
  // deselect can have ended the frame.
  p.Game().Input().EnqueueDeselectUnitAction(ship);
  EXPECT_TRUE(p.FramesUntil([&] { return ui.AbilityFrameKeys.count(menu) == 0; }, 600));
}

// A copy of the sample whose arrow tower (cost 100) upgrades into the cannon tower (cost 250),
// which downgrades back, both by morphing with the cost difference, plus a plain priced ability.
struct MorphLevel : VORN::Testing::SampleLevelCopy {
  MorphLevel() : SampleLevelCopy("vorn-ui-morph") {
    // The three edits are tied together by name: a unit lists an ability, the ability names an
    // effect, and the effect names the target unit. Renaming one means renaming it in each place.
    Edit("Effect.json", [](nlohmann::json& j) {
      j["effects"]["MorphToCannon"] = {{"morph", {{"targetUnit", "CannonTower"}}}};
      j["effects"]["MorphToArrow"] = {{"morph", {{"targetUnit", "ArrowTower"}}}};
    });
    Edit("Ability.json", [](nlohmann::json& j) {
      auto& a = j["abilities"];
      // Neither morph ability states a cost of its own. The frame has to work it out from the gold
      // costs of the two units, target minus current.
      a["UpgradeToCannon"] = {{"abilityType", "INSTANT"}, {"castType", "MANUAL"}, {"effect", "MorphToCannon"}, {"useUnitCostDifference", true}};
      a["DowngradeToArrow"] = {{"abilityType", "INSTANT"}, {"castType", "MANUAL"}, {"effect", "MorphToArrow"}, {"useUnitCostDifference", true}};
      // The contrast case: a fixed cost and an effect that is not one of the morphs, so its entry
      // must show 30 and no card.
      a["PricedSpell"] = {{"abilityType", "INSTANT"}, {"castType", "MANUAL"}, {"effect", "RallyCrySearch"}, {"cost", {{"gold", 30}}}};
    });
    Edit("Unit.json", [](nlohmann::json& j) {
      auto& u = j["units"];
      u["ArrowTower"]["components"]["unitValue"]["goldCost"] = 100;
      u["CannonTower"]["components"]["unitValue"]["goldCost"] = 250;
      u["ArrowTower"]["references"]["abilityList"] = {"UpgradeToCannon", "PricedSpell"};
      u["CannonTower"]["references"]["abilityList"] = {"DowngradeToArrow"};
      // The value is not zero, so finding 3 on the upgrade's entry shows that it was read from the
      // target unit's type.
      u["CannonTower"]["affinityIndex"] = 3;
    });
  }
  // The source refers to this copy's folder. Declare the level before the UiPlay, so that the host
  // is torn down first.
  LevelSource Source() const { return QVBridge::StandAloneSource(folder, std::string(VORN_PACKAGES), QVBridge::LevelOrigin::Bundled); }
};

TEST(AbilitiesFrame, ShowsTheMorphCostDifferenceTheCardAndWhichAbilityIsAimed) {
  MorphLevel level;
  UiPlay p(level.Source());
  // UiPlay's look-ups dereference the game unchecked, so a level that failed to load has to stop
  // the test here.
  ASSERT_NE(p.play.host->Game(), nullptr);
  UiStateSystem& ui = p.Ui();
  const auto& units = *p.Game().Level().Catalogs().Units;
  const auto& abilities = *p.Game().Level().Catalogs().Abilities;
  const Entity tower = p.OwnUnits("ArrowTower").at(0);
  ui.ShowAbilitiesUi(tower, UiTypeIds::AbilityFrameUpgradable, 0);  // the built-in pass has shown it already
  auto frames = p.AbilityFramesOf(UiTypeIds::AbilityFrameUpgradable, tower);
  ASSERT_EQ(frames.size(), 1u);
  // This reference is kept across several updates. The frame object stays the same while its lists
  // are refilled, until the unit dies at the end.
  AbilitiesFrame& frame = *frames[0];
  // The tower keeps its base type's sell ability first; the entries are found by name.
  const auto index = [&](const std::string& name) {
    for (std::size_t i = 0; i < frame.Abilities.size(); ++i)
      if (frame.Abilities[i]->Name == name) return i;
    ADD_FAILURE() << "no " << name;
    // A failed look-up does not stop the test, and entry 0 exists because the list sizes are
    // asserted before the first call. The type is spelled out because both returns of the lambda
    // must agree.
    return std::size_t{0};
  };
  ASSERT_EQ(frame.Abilities.size(), 3u);
  // The cost and local state lists run parallel to Abilities, so one index serves all three.
  ASSERT_EQ(frame.AbilityCosts.size(), 3u);
  ASSERT_EQ(frame.AbilityLocalStates.size(), 3u);
  const std::size_t up = index("UpgradeToCannon"), priced = index("PricedSpell");
  EXPECT_EQ(frame.AbilityCosts[up], FP(150)) << "250 - 100";
  EXPECT_EQ(frame.AbilityCosts[priced], FP(30));
  // Card and affinity come from the unit the morph leads to, not from the tower that owns the
  // ability.
  EXPECT_EQ(frame.AbilityLocalStates[up].CardId, units.Find("CannonTower")->Proto->card_id());
  EXPECT_EQ(frame.AbilityLocalStates[up].AffinityIndex, 3);
  EXPECT_EQ(frame.AbilityLocalStates[priced].CardId, 0);
  EXPECT_EQ(frame.AbilityLocalStates[priced].BuildLimit, nullptr);

  // Aiming the upgrade from this tower marks exactly that entry; when aiming stops, none.
  auto* input = p.play.host->Controls()->LocalInput();
  ASSERT_NE(input, nullptr);
  p.Frames(1);
  EXPECT_FALSE(frame.AbilityLocalStates[up].IsActivated);
  const std::int32_t upgrade = abilities.GetAbilityId("UpgradeToCannon");
  // The whole status is saved, so that putting it back undoes all four fields written below at
  // once.
  const Simulation::SelectionStatus saved = input->Status;
  input->Status.Mode = Simulation::SelectionMode::TargetSelection;
  input->Status.TargetingSourceType = Simulation::TargetingSourceType::Unit;
  input->Status.TargetingEntity = tower;
  input->Status.TargetingAbility = upgrade;
  // Updating the UI directly, without running a frame, makes it read exactly the status written
  // above.
  ui.Update();
  for (std::size_t i = 0; i < frame.Abilities.size(); ++i) EXPECT_EQ(frame.AbilityLocalStates[i].IsActivated, i == up) << i;
  input->Status = saved;
  ui.Update();
  for (const AbilityLocalState& local : frame.AbilityLocalStates) EXPECT_FALSE(local.IsActivated);

  // The same frame after the tower has become a cannon tower: the lists are rebuilt.
  const Entity cannonTower = tower;
  // Component data is fetched as a copy, so the change counts only once it is written back. Only
  // the type id is swapped; no morph effect runs.
  auto unit = p.Entities().GetComponentData<UnitComponent>(cannonTower);
  unit.Info.TypeId = units.Find("CannonTower")->Id;
  p.Entities().SetComponentData(cannonTower, unit);
  ui.Update();
  ASSERT_EQ(frame.Abilities.size(), 2u);
  EXPECT_EQ(frame.UnitType, unit.TypeId());
  // Indices found before the rebuild no longer apply: `up` and `priced` belong to the old list of
  // three.
  const std::size_t down = index("DowngradeToArrow");
  // A downgrade keeps its negative sign and is not cut off at zero.
  EXPECT_EQ(frame.AbilityCosts[down], FP(-150)) << "100 - 250";
  EXPECT_EQ(frame.AbilityLocalStates[down].CardId, units.Find("ArrowTower")->Proto->card_id());

  // A dead unit's frame ends though its entity stays.
  auto stats = p.Entities().GetComponentData<UnitStatsComponent>(tower);
  stats.MarkDeath(true);
  p.Entities().SetComponentData(tower, stats);
  ui.Update();
  // The frame has ended, so `frame` is not touched any more; the checks go through the keys and a
  // fresh look-up.
  EXPECT_EQ(ui.AbilityFrameKeys.count({UiStateSystem::KeyOf(tower), UiTypeIds::AbilityFrameUpgradable}), 0u);
  EXPECT_TRUE(p.AbilityFramesOf(UiTypeIds::AbilityFrameUpgradable, tower).empty());
}

}  // namespace
}  // namespace VORN::Engine::Ui
