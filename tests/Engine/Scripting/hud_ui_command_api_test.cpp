// The HUD's unit-bound widget functions and the ship spell menu calls: each function builds the
// UI command its table names (a unit that is gone builds none), the click helper whitelists its
// unit and the hero slot follows its status frame; and in a drawn game of the sample, the real
// hub turns the scripts' commands into frames of the HUD model and shows the ship spell menu.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "HudScriptGame.h"
#include "SampleGame.h"
#include "tests/Engine/Ui/Hud/HubTesting.h"

namespace {
using namespace VORN::Engine::Scripting;
namespace Sim = VORN::Engine::Simulation;
namespace Ui = VORN::Engine::Ui;
using LuaEngine = VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;
using VORN::Platform::Ecs::Entity;
using Command = ScriptHud::UiCommand;
using Type = Command::Type;
using Attachment = Command::Attachment;

// Keeps what the scripts asked of the HUD.
class RecordingHud final : public ScriptHud {
 public:
  // The command arrives by reference, so a copy is stored for the test to read after the script
  // call has returned.
  void EnqueueUiCommand(const Command& command) override { Commands.push_back(command); }
  // The unit is noted whatever the answer is. The result comes from HasLocalInput, so a test can
  // play a HUD that refuses.
  bool WhitelistUnit(Entity unit) override {
    Whitelisted.push_back(unit);
    return HasLocalInput;
  }
  // The flag becomes part of the text, which keeps the plain and the animated call apart in one
  // list.
  void ShowShipSpellMenu(bool animated) override { ShipMenu.push_back(animated ? "show animated" : "show"); }
  void HideShipSpellMenu(bool animated) override { ShipMenu.push_back(animated ? "hide animated" : "hide"); }
  void SetHeroStatusVisible(std::int32_t slotKey, bool visible) override { HeroSlots.emplace_back(slotKey, visible); }
  // The unit is ignored: the test decides the answer through HeroSlot, and an empty value means
  // that no hero status frame is shown.
  std::optional<std::int32_t> HeroStatusSlotOf(Entity /*unit*/) override { return HeroSlot; }

  std::vector<Command> Commands;
  std::vector<Entity> Whitelisted;
  std::vector<std::string> ShipMenu;
  std::vector<std::pair<std::int32_t, bool>> HeroSlots;
  std::optional<std::int32_t> HeroSlot;
  bool HasLocalInput = true;
};

struct HudGame : Testing::HudScriptGame<RecordingHud> {
  // Finds the entity behind the Lua global Tower by sending a command for it and reading the unit
  // the command is bound to. The call must queue a command, since back() needs a list that is not
  // empty. The list is cleared afterwards, so a test starts with no commands.
  Entity Tower() {
    Eval("VORN.ShowAbilitiesUi(0, Tower)");
    // Copied, because the clear on the next line destroys the command it is read from.
    const Entity e = hud.Commands.back().BindingEntity;
    hud.Commands.clear();
    return e;
  }
};

TEST_F(HudGame, EachFunctionQueuesTheCommandOfItsTable) {
  const Entity tower = Tower();
  // With a null entity the checks below could pass by comparing null with null.
  ASSERT_FALSE(tower == Entity::Null());
  // One row is a call and the fields its command must carry, in the order of the members. Fields
  // that a call does not set are expected as zero or empty text.
  struct Case {
    const char* call;
    Type type;
    std::int32_t typeId, playerId, slotKey, property;
    const char* title;
    const char* text;
    float right, up, front;
    Attachment attachment;
  };
  // Keeps the rows short: all but two of them expect the centre, the exceptions being the labels
  // that ask for the top or the origin.
  const auto C = Attachment::Center;
  // Speech bubbles use type 6 and labels type 10, whatever the caller passes. A bubble's arguments
  // change places: 'Hello', 'Captain' becomes the title "Captain" and the text "Hello", and its
  // number 300 goes into the property. The status calls here avoid types 3 and 4, which also touch
  // the hero slots and the whitelist. The abilities calls with type 4 do neither.
  const Case cases[] = {
      {"VORN.ShowAbilitiesUi(1, Tower)", Type::ShowAbilitiesUi, 1, 0, 0, 0, "", "", 0, 0, 0, C},
      {"VORN.ShowAbilitiesUiInSlot(2, Tower, 3)", Type::ShowAbilitiesUi, 2, 0, 3, 0, "", "", 0, 0, 0, C},
      {"VORN.HideAbilitiesUi(1, Tower)", Type::HideAbilitiesUi, 1, 0, 0, 0, "", "", 0, 0, 0, C},
      {"VORN.ShowAbilitiesUiForPlayer(4, Tower, 2)", Type::ShowAbilitiesUi, 4, 2, 0, 0, "", "", 0, 0, 0, C},
      {"VORN.ShowAbilitiesUiForPlayer(4, Tower, 0)", Type::ShowAbilitiesUi, 4, 0, 0, 0, "", "", 0, 0, 0, C},
      {"VORN.HideAbilitiesUiForPlayer(4, Tower, 1)", Type::HideAbilitiesUi, 4, 1, 0, 0, "", "", 0, 0, 0, C},
      {"VORN.ShowUnitStatusUi(5, Tower)", Type::ShowUnitStatusUi, 5, 0, 0, 0, "", "", 0, 0, 0, C},
      {"VORN.ShowUnitStatusUiForPlayer(7, Tower, 2)", Type::ShowUnitStatusUi, 7, 2, 0, 0, "", "", 0, 0, 0, C},
      {"VORN.ShowUnitStatusUiInSlot(2, Tower, 6)", Type::ShowUnitStatusUi, 2, 0, 6, 0, "", "", 0, 0, 0, C},
      {"VORN.HideUnitStatusUi(0, Tower)", Type::HideUnitStatusUi, 0, 0, 0, 0, "", "", 0, 0, 0, C},
      {"VORN.HideUnitStatusUiForPlayer(11, Tower, 2)", Type::HideUnitStatusUi, 11, 2, 0, 0, "", "", 0, 0, 0, C},
      {"VORN.ShowSpeechBubble(Tower, 300, 'Hello', 'Captain', {offset = {right = 1.5, up = 2, front = -0.25}})",
       Type::ShowUnitStatusUi, 6, 0, 0, 300, "Captain", "Hello", 1.5f, 2.0f, -0.25f, C},
      {"VORN.ShowSpeechBubble(Tower, 120, 'No options', '')", Type::ShowUnitStatusUi, 6, 0, 0, 120, "", "No options", 0, 0, 0, C},
      {"VORN.HideSpeechBubble(Tower)", Type::HideUnitStatusUi, 6, 0, 0, 0, "", "", 0, 0, 0, C},
      {"VORN.ShowUnitLabel(Tower, 'Gate', {offset = {up = 3}, center_at_unit_top = true})", Type::ShowUnitStatusUi, 10, 0, 0,
       0, "", "Gate", 0, 3.0f, 0, Attachment::Top},
      // The origin wins over the top when both are set.
      {"VORN.ShowUnitLabel(Tower, 'Base', {center_at_unit_origin = true, center_at_unit_top = true})", Type::ShowUnitStatusUi,
       10, 0, 0, 0, "", "Base", 0, 0, 0, Attachment::Origin},
      {"VORN.ShowUnitLabel(Tower, 'Plain')", Type::ShowUnitStatusUi, 10, 0, 0, 0, "", "Plain", 0, 0, 0, C},
      {"VORN.HideUnitLabel(Tower)", Type::HideUnitStatusUi, 10, 0, 0, 0, "", "", 0, 0, 0, C},
      {"VORN.ShowDotManaBar(Tower)", Type::ShowUnitStatusUi, 0, 0, 0, 8, "", "", 0, 0, 0, C},
      {"VORN.ShowDotHealthBar(Tower)", Type::ShowUnitStatusUi, 0, 0, 0, 9, "", "", 0, 0, 0, C},
      {"VORN.ShowShipHealthBar(Tower)", Type::ShowUnitStatusUi, 0, 0, 0, 2, "", "", 0, 0, 0, C},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.call);
    // Cleared for each row, so that a size of 1 and front() speak of this call alone.
    hud.Commands.clear();
    // The text "nil" means that the call raised no error and gave nothing back.
    EXPECT_EQ(Eval(k.call), "nil");
    // An assertion, not an expectation, because front() on an empty list is undefined.
    ASSERT_EQ(hud.Commands.size(), 1u);
    const Command& c = hud.Commands.front();
    EXPECT_EQ(c.CommandType, k.type);
    EXPECT_EQ(c.TypeId, k.typeId);
    EXPECT_TRUE(c.BindingEntity == tower);
    EXPECT_EQ(c.PlayerId, k.playerId);
    EXPECT_EQ(c.UiSlotKey, k.slotKey);
    EXPECT_EQ(c.Property, k.property);
    EXPECT_EQ(c.Title, k.title);
    EXPECT_EQ(c.Text, k.text);
    // The offsets in the table (1.5, 2, 3 and -0.25) are exact in binary, so they can be compared
    // without a tolerance.
    EXPECT_EQ(c.OffsetRight, k.right);
    EXPECT_EQ(c.OffsetUp, k.up);
    EXPECT_EQ(c.OffsetFront, k.front);
    EXPECT_EQ(c.AttachmentPosition, k.attachment);
  }
  // None of them touched the whitelist, the hero slots or the ship menu.
  EXPECT_TRUE(hud.Whitelisted.empty());
  // Checked once after the loop: these lists are not cleared between rows, so a side effect of one
  // row would still show.
  EXPECT_TRUE(hud.HeroSlots.empty());
  EXPECT_TRUE(hud.ShipMenu.empty());
}

// Type 4 is the one that whitelists its unit and type 3 the one tied to a hero slot. The command
// counts run on through the test, because the list is never cleared after the tower is found.
TEST_F(HudGame, TheClickHelperWhitelistsItsUnitAndTheHeroSlotFollowsItsFrame) {
  const Entity tower = Tower();
  Eval("VORN.ShowUnitStatusUi(4, Tower)");
  Eval("VORN.ShowUnitStatusUiForPlayer(4, Tower, 2)");  // another device's player: still whitelisted here
  ASSERT_EQ(hud.Whitelisted.size(), 2u);
  EXPECT_TRUE(hud.Whitelisted[0] == tower && hud.Whitelisted[1] == tower);
  EXPECT_EQ(hud.Commands.size(), 2u);
  // Without local input the command still goes; the unit simply is not whitelisted.
  hud.HasLocalInput = false;
  // The HUD now answers false, and the script must see neither an error nor a different result.
  // Whitelisted is not checked again, since the recorder notes a request even when it refuses it.
  EXPECT_EQ(Eval("VORN.ShowUnitStatusUi(4, Tower)"), "nil");
  EXPECT_EQ(hud.Commands.size(), 3u);

  // Showing takes the slot from the call's own argument, which gives the entry {2, true}.
  Eval("VORN.ShowUnitStatusUiInSlot(3, Tower, 2)");
  Eval("VORN.ShowUnitStatusUiInSlot(1, Tower, 2)");  // no hero status: no slot effect
  // Differs from the slot 2 used above on purpose: the hide must use the slot that the HUD reports
  // for the unit, not the one from the earlier show.
  hud.HeroSlot = 5;
  Eval("VORN.HideUnitStatusUiForPlayer(3, Tower, 0)");  // only the plain form hides the slot
  Eval("VORN.HideUnitStatusUi(3, Tower)");
  hud.HeroSlot.reset();
  Eval("VORN.HideUnitStatusUi(3, Tower)");  // no hero status frame: no slot to hide
  // Five calls leave just two entries: the type 3 show in slot 2, and the plain type 3 hide while
  // the HUD reported slot 5.
  const std::vector<std::pair<std::int32_t, bool>> slots{{2, true}, {5, false}};
  EXPECT_EQ(hud.HeroSlots, slots);
  // Three commands from the first part, two shows in a slot and three hides make 8. A command is
  // queued even when the hero slot is left alone.
  EXPECT_EQ(hud.Commands.size(), 8u);

  Eval("VORN.ShowShipSpellMenu()");
  Eval("VORN.ShowShipSpellMenuAnimated()");
  Eval("VORN.HideShipSpellMenu()");
  Eval("VORN.HideShipSpellMenuAnimated()");
  const std::vector<std::string> menu{"show", "show animated", "hide", "hide animated"};
  EXPECT_EQ(hud.ShipMenu, menu);
}

TEST_F(HudGame, AUnitThatIsGoneQueuesNothingAndBadArgumentsAreRefused) {
  // Eval takes an expression, so the assignment is wrapped in a function that is called at once.
  // The global Gone keeps the handle after the unit has been removed.
  Eval("(function() Gone = VORN.CreateUnit(VORN.GetPlayerTeamId(1), 1, 'ArrowTower', 9, 18, 0, 1) end)()");
  Eval("VORN.RemoveUnit(Gone)");
  // The game is stepped once after the removal, before the handle is tried.
  if (game->Step()) scripts->AfterTick();
  // With a slot to report, HideUnitStatusUi(3, Gone) would leave an entry in HeroSlots if the
  // missing unit did not stop it first.
  hud.HeroSlot = 1;
  // Types 3 and 4 are among these so that their side effects are tested too. A unit that is gone
  // is not an error: the calls return nil and do nothing.
  for (const char* call : {"VORN.ShowAbilitiesUi(1, Gone)", "VORN.ShowUnitStatusUi(4, Gone)",
                           "VORN.ShowUnitStatusUiInSlot(3, Gone, 1)", "VORN.HideUnitStatusUi(3, Gone)",
                           "VORN.ShowSpeechBubble(Gone, 1, 'a', 'b')", "VORN.ShowUnitLabel(Gone, 'a')",
                           "VORN.ShowDotManaBar(Gone)"}) {
    SCOPED_TRACE(call);
    EXPECT_EQ(Eval(call), "nil");
  }
  // Nothing is cleared inside the loop, so this one check covers all seven calls.
  EXPECT_TRUE(hud.Commands.empty());
  EXPECT_TRUE(hud.Whitelisted.empty());
  EXPECT_TRUE(hud.HeroSlots.empty());
  // An offset that is not a number has no place in a HUD command.
  EXPECT_NE(Eval("VORN.ShowUnitLabel(Tower, 'x', {offset = {up = 0/0}})"), "nil");
  // A type id must be a whole number. The tower is alive here, so the refusal can come only from
  // the 1.5.
  EXPECT_NE(Eval("VORN.ShowAbilitiesUi(1.5, Tower)"), "nil");
  EXPECT_TRUE(hud.Commands.empty());
}

// Builds its game by hand instead of using the fixture, which attaches the recorder. With no HUD
// set, the calls must still be accepted and return nil, so one script can run in both kinds of
// game.
TEST(HudGameWithoutHud, TheFunctionsChangeNothing) {
  auto level = Testing::SampleLevel();
  // Replaces the sample's own scripts with a single line that creates the tower, and the generated
  // ones are emptied below, so other scripts cannot interfere.
  level->ScriptData = {{"Level", "Tower = VORN.CreateUnit(VORN.GetPlayerTeamId(1), 1, 'ArrowTower', 6, 18, 0, 1)"}};
  level->GeneratedScriptData.clear();
  // Setup holds only a pointer to the proxy. It is declared before the game, so it is destroyed
  // after it.
  Sim::LocalInputProxy proxy{false};
  Sim::HeadlessGame::Setup setup;
  setup.Proxy = &proxy;
  Sim::HeadlessGame game(level, 7, std::move(setup));
  LevelScriptHost scripts(game);
  if (game.Step()) scripts.AfterTick();
  // Evaluating needs the concrete Lua engine. The cast gives null for another engine, so the game
  // must be running on this one.
  auto& engine = *dynamic_cast<LuaEngine*>(scripts.Runtime().GetScriptingEngine());
  for (const char* call : {"VORN.ShowUnitStatusUi(4, Tower)", "VORN.HideUnitStatusUi(3, Tower)", "VORN.ShowShipSpellMenu()",
                           // and the direct calls
                           "VORN.ShowSystemUi(1)", "VORN.ShowJoystick(3)", "VORN.BlockGameWorld()", "VORN.WhitelistUnit(Tower)",
                           "VORN.ShowFloatingTextAtUnit(Tower, 'x')", "VORN.ShowScreenMask(1)"}) {
    SCOPED_TRACE(call);
    EXPECT_EQ(Testing::EvaluateAsText(engine, game.EndGame(), call), "nil");
  }
}

// ---- Through the real hub of a drawn game of the sample
using VORN::Engine::QVBridge::HubTesting::HubPlay;

// Evaluates an expression in the running drawn game and returns the result as text. The engine is
// looked up anew for each call, so no reference to it is kept while frames pass.
std::string HubEval(HubPlay& p, const std::string& expression) {
  auto& engine = *dynamic_cast<LuaEngine*>(p.play.host->Scripts()->Runtime().GetScriptingEngine());
  return Testing::EvaluateAsText(engine, p.play.host->Game()->EndGame(), expression);
}

// Follows a command all the way: a script call queues it, a frame update lets the hub turn it into
// a frame, and the test then finds that frame in the HUD model.
TEST(HudUiCommandsInADrawnGame, TheHubTurnsTheScriptsCommandsIntoFramesAndShowsTheShipSpellMenu) {
  HubPlay p;
  ASSERT_TRUE(p.play.host->IsRunning());
  // The sample's ship waits in its dock once the first ticks have run.
  const std::string findShip =
      "(function() for _, u in ipairs(VORN.GetUnitsInRegion(VORN.FindRegion('ShipDock')) or {}) do "
      "if VORN.UnitName(u) == 'PlayerShip' then Ship = u end end return Ship ~= nil end)()";
  // Waits for at most 20 rounds of 30 frames, 600 in all, and stops as soon as the ship is there.
  // The search also stores the unit in the Lua global Ship, which the calls below use.
  for (int i = 0; i < 20 && HubEval(p, findShip) != "true"; ++i) p.Frames(30);
  // Searches once more, so a ship that appeared in the last round still counts. Without one, the
  // rest of the test would have no unit to work on.
  ASSERT_EQ(HubEval(p, findShip), "true");
  EXPECT_EQ(HubEval(p, "VORN.ShowAbilitiesUi(1, Ship)"), "nil");
  // Three different offsets are used so that mixed-up axes would show.
  EXPECT_EQ(HubEval(p, "VORN.ShowUnitLabel(Ship, 'Flagship', {offset = {right = 1, up = 2, front = 3}, center_at_unit_top = true})"),
            "nil");
  // The commands are only queued so far, and the frames appear when the hub updates.
  p.Frames(2);
  // These only look at frames that the model owns. They must not be used after the update that
  // follows the hide, which removes the abilities frame.
  const Ui::AbilitiesFrame* spells = nullptr;
  const Ui::UnitStatusFrame* label = nullptr;
  for (const auto& [id, frame] : p.Ui().UiFrames()) {
    // The type tag is checked before the static cast, which does no check of its own. The type id
    // then picks the frame asked for above.
    if (frame->Type == Ui::UiFrameType::AbilitiesFrame && frame->TypeId == 1)
      spells = static_cast<const Ui::AbilitiesFrame*>(frame.get());
    // 10 is the type id that ShowUnitLabel puts into its command.
    if (frame->Type == Ui::UiFrameType::UnitStatusFrame && frame->TypeId == 10)
      label = static_cast<const Ui::UnitStatusFrame*>(frame.get());
  }
  ASSERT_NE(spells, nullptr);
  ASSERT_NE(label, nullptr);
  // Both frames must be bound to the same unit, and the next line confirms that the script's
  // handle still names the ship.
  EXPECT_TRUE(spells->BindingEntity == label->BoundEntity);
  EXPECT_EQ(HubEval(p, "VORN.UnitName(Ship)"), "PlayerShip");
  // Right, up and front become x, y and z, in that order.
  EXPECT_EQ(label->Offset.x, 1.0f);
  EXPECT_EQ(label->Offset.y, 2.0f);
  EXPECT_EQ(label->Offset.z, 3.0f);
  EXPECT_EQ(label->AttachmentPosition, Ui::UnitAttachmentPosition::Top);
  // Asserted first, because the text is read through the optional on the next line.
  ASSERT_TRUE(label->TextAttributes.has_value());
  EXPECT_EQ(label->TextAttributes->Text, "Flagship");

  // Hiding removes the frame at the next update.
  EXPECT_EQ(HubEval(p, "VORN.HideAbilitiesUi(1, Ship)"), "nil");
  p.Frames(1);
  // The whole model is searched again, as no abilities frame with this type id may be left.
  for (const auto& [id, frame] : p.Ui().UiFrames())
    EXPECT_FALSE(frame->Type == Ui::UiFrameType::AbilitiesFrame && frame->TypeId == 1);

  // The ship spell menu: the sample's script shows it at the start; hidden and shown again.
  auto& mana = p.hud.At("InGamePage/Bottom/ShipMana");
  // Both nodes are looked up once and kept, since hiding and showing only change whether they are
  // active.
  auto& menu = p.hud.At("InGamePage/Bottom/ShipSpellMenu");
  // The menu starts out shown, so it is hidden first to make the later show change something. No
  // frames are run between a call and its checks: unlike the queued commands, the menu calls act
  // at once.
  EXPECT_EQ(HubEval(p, "VORN.HideShipSpellMenu()"), "nil");
  EXPECT_FALSE(menu.ActiveSelf());
  EXPECT_EQ(HubEval(p, "VORN.ShowShipSpellMenu()"), "nil");
  EXPECT_TRUE(mana.ActiveSelf());
  EXPECT_TRUE(menu.ActiveSelf());
  // Hides again after both nodes were seen active, so the two checks below prove that the mana
  // display goes away together with the menu.
  EXPECT_EQ(HubEval(p, "VORN.HideShipSpellMenu()"), "nil");
  EXPECT_FALSE(mana.ActiveSelf());
  EXPECT_FALSE(menu.ActiveSelf());
}

}  // namespace
