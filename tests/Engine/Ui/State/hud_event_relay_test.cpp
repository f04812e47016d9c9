// The HUD's event relay in a drawn game of the sample: the messages it posts and the events it
// passes on to the listeners behind it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>


#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Host/LocalPlayerControls.h"
#include "Engine/Scripting/Api/CameraApi.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Effects/EffectWorldServices.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "Engine/Ui/State/HudEventRelay.h"
#include "Engine/Ui/State/UiStateSystem.h"
#include "platform/ecs/EntityManager.h"
#include "platform/ecs/World.h"
#include "tests/Engine/Host/HostTesting.h"
#include "tests/Engine/Ui/State/UiStateTesting.h"

namespace VORN::Engine::Ui {
namespace {

using namespace StateTesting;

// A listener behind the relay that records what reaches it.
struct Recorder final : Simulation::EffectEvents, Simulation::DirectStateEvents, Simulation::ResourceEffectEvents {
  // The position is dropped here; the test checks it on the posted message instead.
  void UnitDeathMessage(Entity unit, FVector, FP bounty) override { deaths.emplace_back(unit, bounty); }
  void CallWaveMessage(std::int32_t gold, std::int32_t mana) override { calls.emplace_back(gold, mana); }
  void ShowAbilitiesUi(Entity unit, bool show) override { panels.emplace_back(unit, show); }
  void AddGoldEffectMessage(Entity unit, const Simulation::Components::PositionComponent&, FP amount) override {
    golds.emplace_back(unit, amount);
  }
  // Kept apart from `deaths`, because the two death hooks are separate calls and each must be
  // passed on by itself.
  void OnUnitDied(Entity unit, Entity) override { died.push_back(unit); }
  std::vector<std::pair<Entity, FP>> deaths, golds;
  std::vector<std::pair<std::int32_t, std::int32_t>> calls;
  std::vector<std::pair<Entity, bool>> panels;
  std::vector<Entity> died;
};

TEST(HudEventRelay, PostsMessagesAndPassesEveryEventOnUnchangedAndRestoresTheChain) {
  UiPlay p;
  Simulation::EffectWorldServices& services = *p.Game().Services();
  Recorder next;
  // The relay the host installed, in front of a recording listener.
  HudEventRelay relay(p.Ui());
  // The recorder has to sit in all three slots before Install, which takes the listeners it finds
  // there as the ones behind it. It also displaces the host's listeners, so only the relay under
  // test posts and the counts below are exact.
  services.SetEffectEventsListener(&next);
  services.SetDirectEventsListener(&next);
  services.Resources().SetEvents(&next);
  relay.Install(services, nullptr);
  EXPECT_EQ(services.EffectEventsListener(), &relay);
  // Drops whatever the start-up ticks posted, so the sizes below count only the calls made here.
  p.Ui().ClearUiMessages();
  // A made-up handle is enough, since the hooks are called by hand and no frame runs afterwards.
  const Entity unit{12, 1};
  relay.UnitDeathMessage(unit, FVector(FP(1), FP(0), FP(2)), FP(0));
  // Zero and negative bounties are both sent, so a relay that posted only positive ones would fail
  // the count of two.
  relay.UnitDeathMessage(unit, FVector(), FP(-3));
  // The two amounts differ, so swapped arguments would show: 25 must arrive as mana and 0 as gold.
  relay.CallWaveMessage(0, 25);
  relay.AddGoldEffectMessage(unit, Simulation::Components::PositionComponent(FVector(FP(4), FP(0), FP(5))), FP(7));
  relay.OnUnitDied(unit, Entity());
  relay.ShowAbilitiesUi(unit, true);
  const auto* deaths = p.Ui().GetMessages<UnitDeathMessage>();
  // The list pointer is null for a message type that has not been posted yet, so it is checked
  // before use.
  ASSERT_NE(deaths, nullptr);
  ASSERT_EQ(deaths->size(), 2u);
  EXPECT_EQ((*deaths)[0].Bounty, FP(0)) << "a zero bounty is still a message";
  EXPECT_EQ((*deaths)[0].Position.Value, FVector(FP(1), FP(0), FP(2)));
  EXPECT_EQ((*deaths)[1].Bounty, FP(-3));
  ASSERT_EQ(p.Ui().GetMessages<CallWaveMessage>()->size(), 1u);
  EXPECT_EQ(p.Ui().GetMessages<CallWaveMessage>()->front().AddedMane, 25);
  ASSERT_EQ(p.Ui().GetMessages<AddGoldEffectMessage>()->size(), 1u);
  EXPECT_EQ(p.Ui().GetMessages<AddGoldEffectMessage>()->front().GoldAmount, FP(7));
  // Showing a panel becomes a queued UI command, not a message. The count of one also shows that
  // the other hooks queue nothing.
  EXPECT_EQ(p.Ui().QueuedCommandCount(), 1u);
  // Everything went on to the listener behind.
  EXPECT_EQ(next.deaths.size(), 2u);
  EXPECT_EQ(next.calls, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 25}}));
  EXPECT_EQ(next.golds.size(), 1u);
  EXPECT_EQ(next.died, std::vector<Entity>{unit});
  ASSERT_EQ(next.panels.size(), 1u);
  // Uninstall must put the earlier listener back in each of the three slots, or the simulation
  // would go on calling a relay that ends with this test.
  relay.Uninstall();
  EXPECT_EQ(services.EffectEventsListener(), &next);
  EXPECT_EQ(services.DirectEventsListener(), &next);
  EXPECT_EQ(services.Resources().Events(), &next);
}

}  // namespace
}  // namespace VORN::Engine::Ui
