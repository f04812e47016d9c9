// The HUD calls scripts make at once: each function reaches the HUD operation of its table with
// its arguments (system UI, scales, floating texts, joysticks, tutorial helpers, ship spell
// blocks, the screen mask, the world block and its whitelists, translations) and refuses the ids
// and names its table refuses; and through the real hub of a
// drawn game of the sample, the calls show and hide the HUD's own pieces and block its input.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Scripting/Api/ApiSupport.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "Engine/Ui/Hud/HudTranslations.h"
#include "Engine/Ui/Hud/ShipSpellBar.h"
#include "platform/canvas/CanvasWalk.h"
#include "platform/canvas/Dropdown.h"
#include "platform/canvas/EventSystem.h"
#include "HudScriptGame.h"
#include "SampleGame.h"
#include "tests/Engine/Ui/Hud/HubTesting.h"

namespace {
using namespace VORN::Engine::Scripting;
namespace Sim = VORN::Engine::Simulation;
using LuaEngine = VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;
using VORN::Platform::Ecs::Entity;
using Float3 = ScriptingSystem::Float3;
using VORN::Platform::Canvas::Node;

std::string Num(double v) {
  std::string text = std::to_string(v);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

// Writes each HUD operation the scripts reach as one line.
class RecordingHud final : public ScriptHud {
 public:
  // No row below expects the line "command", so a function that queued a UI command besides its
  // own operation would fail the log comparison.
  void EnqueueUiCommand(const UiCommand&) override { Log.push_back("command"); }
  bool WhitelistUnit(Entity unit) override {
    Log.push_back("whitelist unit " + unit.ToString());
    return true;
  }
  // Any id is written down without a check. The range is the script function's to enforce, so an
  // id it let through by mistake would show up in the log.
  void SetSystemUiShown(std::int32_t typeId, bool show) override { Log.push_back(Shown("system " + Num(typeId), show)); }
  void SetHealthBarUiScale(float scale) override { Log.push_back("health bar scale " + Num(scale)); }
  void SetGoldRewardUiScale(float scale) override { Log.push_back("gold text scale " + Num(scale)); }
  void ShowScriptFloatingText(Float3 p, const std::string& content, const ScriptingSystem::Offset& o, float stay,
                              std::int32_t type, float duration) override {
    // Every argument goes into the line, so rows that leave some out also pin the defaults: the
    // short form of ShowFloatingText must arrive as offset 0,0,0, stay 0, type 0 and duration 1.
    Log.push_back("text '" + content + "' at " + Num(p.x) + "," + Num(p.y) + "," + Num(p.z) + " + " + Num(o.right) + "," +
                  Num(o.up) + "," + Num(o.front) + " stay " + Num(stay) + " type " + Num(type) + " for " + Num(duration));
  }
  void ShowScriptFloatingTextAtUnit(Entity, const std::string& content, const ScriptingSystem::UnitLabelOptions& o,
                                    float stay, std::int32_t type, float duration) override {
    // The attachment position is written as its enum number; the row with center_at_unit_top
    // expects 1. Of the offset just the upward part is written, and the unit itself is not.
    Log.push_back("unit text '" + content + "' + " + Num(o.offset.up) + " at " +
                  Num(static_cast<int>(o.GetUnitAttachmentPosition())) + " stay " + Num(stay) + " type " + Num(type) +
                  " for " + Num(duration));
  }
  // This HUD has a joystick with id 1 and no other. The call is logged before the answer is given,
  // so a refused id still leaves its line, and the false result is what makes the script function
  // report a joystick that does not exist.
  bool SetJoystickShown(std::int32_t id, bool show) override {
    Log.push_back(Shown("joystick " + Num(id), show));
    return id == 1;
  }
  void SetJoystickButtonShown(std::int32_t id, bool show) override { Log.push_back(Shown("joystick button " + Num(id), show)); }
  void SetWaveIndicatorHelperShown(bool show) override { Log.push_back(Shown("wave helper", show)); }
  void SetCallWaveIndicatorsShown(bool show) override { Log.push_back(Shown("call wave", show)); }
  void UseBossWaveIndicator() override { Log.push_back("boss wave"); }
  // The position is written when the hand is shown. On hiding it carries no meaning, so the line
  // stays "hand hidden" whatever was passed along.
  void SetPositionHelperShown(bool show, Float3 p) override {
    Log.push_back(Shown("hand", show) + (show ? " at " + Num(p.x) + "," + Num(p.y) + "," + Num(p.z) : ""));
  }
  // Like the spell helper below, this writes the ability id when showing and leaves the unit out;
  // hiding gives the bare state.
  void SetTowerMenuHelper(bool show, Entity, std::int32_t ability) override {
    Log.push_back(Shown("tower helper", show) + (show ? " " + Num(ability) : ""));
  }
  void SetShipSpellHelper(bool show, Entity, std::int32_t ability) override {
    Log.push_back(Shown("spell helper", show) + (show ? " " + Num(ability) : ""));
  }
  void SetHeroHelperShown(std::int32_t slot, bool show) override { Log.push_back(Shown("hero helper " + Num(slot), show)); }
  void SetHeroSkillHelperShown(std::int32_t slot, bool show) override { Log.push_back(Shown("skill helper " + Num(slot), show)); }
  void ShowEndGameHelper(bool victory) override { Log.push_back(victory ? "continue helper" : "replay helper"); }
  void UnblockShipSpellButton(std::int32_t ability) override { Log.push_back("unblock spell " + Num(ability)); }
  void SetAllShipSpellsBlocked(bool block) override { Log.push_back(block ? "block spells" : "unblock spells"); }
  // Colour and duration are written for a shown mask alone, in the order r, g, b, a. Hiding gives
  // "mask hidden" whatever the other arguments hold.
  void SetScreenMaskShown(bool show, ColorRGBA c, float duration) override {
    Log.push_back(Shown("mask", show) + (show ? " " + Num(c.r) + "," + Num(c.g) + "," + Num(c.b) + "," + Num(c.a) + " over " +
                                                   Num(duration)
                                             : ""));
  }
  void SetSlowMotionEffectShown(bool show) override { Log.push_back(Shown("slow motion", show)); }
  void SetGameWorldBlocked(bool block) override { Log.push_back(block ? "block world" : "unblock world"); }
  // The raw fixed-point integers are compared in place of rounded decimals, so a conversion that
  // is off by the smallest step fails. 1.5 must arrive as 6442450944, which is 1.5 x 2^32. The
  // height is left out of the line.
  void WhitelistPosition(VORN::Engine::Common::FixedPointMath::FVector p,
                         VORN::Engine::Common::FixedPointMath::FP radius) override {
    Log.push_back("whitelist " + std::to_string(p.x.RawValue()) + "," + std::to_string(p.z.RawValue()) + " r " +
                  std::to_string(radius.RawValue()));
  }
  // Options are joined with a bar, so an empty last option remains visible: 'Wave 1', 'Wave 2', ''
  // gives "Wave 1|Wave 2|". An empty list gives the bare prefix, which tells it apart from a
  // refused list that logs nothing.
  void UpdateDropDownOptions(const std::vector<std::string>& options) override {
    std::string joined;
    for (const std::string& option : options) joined += (joined.empty() ? "" : "|") + option;
    Log.push_back("drop-down " + joined);
  }
  void UpdateInputField(const std::string& text) override { Log.push_back("input field " + text); }
  // Knows the single key "Greeting" and answers nullopt for others, which drives the script
  // function into its invalid-key path. The parameters are logged in the order they arrive. A
  // placeholder without a parameter stays in the text, so a value that was dropped on the way can
  // be seen in the result.
  std::optional<std::string> GetTranslation(const std::string& key, const TranslationParameters& parameters) override {
    std::string named;
    for (const auto& [name, value] : parameters) named += " " + name + "=" + value;
    Log.push_back("translate " + key + named);
    if (key == "Greeting") {
      std::string text = "Hello {[name]}, {[rank]}!";
      for (const auto& [name, value] : parameters) {
        const std::string placeholder = "{[" + name + "]}";
        // The search starts again after each replacement until the placeholder is gone, so one
        // that occurs several times would be filled everywhere.
        for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder))
          text.replace(at, placeholder.size(), value);
      }
      return text;
    }
    return std::nullopt;
  }

  // Open to the tests, which clear it before a call and then compare it whole. Lines left from an
  // earlier call would otherwise count against the next one.
  std::vector<std::string> Log;

 private:
  static std::string Shown(const std::string& what, bool show) { return what + (show ? " shown" : " hidden"); }
};

// Runs script calls against a RecordingHud, reached as hud. With the flag set, a reported error is
// raised inside the script, where a pcall can catch it and hand its text to the test.
struct DirectHudGame : Testing::HudScriptGame<RecordingHud> {
  DirectHudGame() { ApiSupport::ThrowTriggerErrorAsException = true; }  // reported errors reach the script
  // The flag belongs to ApiSupport and would outlive the fixture. The hub tests below need it off,
  // because there an unknown translation key has to come back as text and not as a raised error.
  ~DirectHudGame() override { ApiSupport::ThrowTriggerErrorAsException = false; }
  // pcall returns false and the message when the call fails, and select(2, ...) keeps the message.
  // The call runs as a statement, so its own result is dropped: on success pcall returns just true
  // and there is no second value to pick.
  std::string ErrorOf(const std::string& call) { return Eval("select(2, pcall(function() " + call + " end))"); }
};

// Compares the whole log of each call, so a missing operation, an extra one or a changed order
// fails, not merely a wrong argument.
TEST_F(DirectHudGame, EachFunctionReachesItsHudOperation) {
  struct Case {
    const char* call;
    // The lines expected, in order. An empty list means that the call must not reach the HUD at
    // all.
    std::vector<std::string> log;
  };
  // 2^32 x 1.5 and 2^32 x -2, the local input's fixed point.
  const std::string x = std::to_string(6442450944LL), z = std::to_string(-8589934592LL), one = std::to_string(4294967296LL);
  // Some rows expect more than a plain hand-over. ShowPositionHelper first whitelists its point
  // with radius 1 and then shows the hand, at height 0 as it takes x and z alone.
  // HideFastForwardButton is the hiding of system UI 2. In the mask options a colour part or
  // duration that is not a finite number arrives as 0.
  const Case cases[] = {
      {"VORN.ShowSystemUi(0)", {"system 0 shown"}},
      {"VORN.HideSystemUi(2)", {"system 2 hidden"}},
      {"VORN.HideFastForwardButton()", {"system 2 hidden"}},
      {"VORN.SetUnitHealthBarUiScale(1.5)", {"health bar scale 1.5"}},
      {"VORN.SetGoldRewardTextScale(0.5)", {"gold text scale 0.5"}},
      {"VORN.ShowFloatingText(1, 2, 3, 'Hi')", {"text 'Hi' at 1,2,3 + 0,0,0 stay 0 type 0 for 1"}},
      {"VORN.ShowFloatingText({x = 1, y = 2, z = 3}, 'Up', 2, 1, 0.5, {offset = {right = 1, up = 2, front = 3}})",
       {"text 'Up' at 1,2,3 + 1,2,3 stay 2 type 1 for 0.5"}},
      {"VORN.ShowFloatingText({x = 4, y = 5, z = 6}, 'Short')", {"text 'Short' at 4,5,6 + 0,0,0 stay 0 type 0 for 1"}},
      {"VORN.ShowFloatingTextAtUnit(Tower, 'Gold', 1, 0, 2, {offset = {up = 3}, center_at_unit_top = true})",
       {"unit text 'Gold' + 3 at 1 stay 1 type 0 for 2"}},
      {"VORN.ShowJoystick(1)", {"joystick 1 shown"}},
      {"VORN.HideJoystick()", {"joystick 0 hidden"}},  // the id defaults to 0, which this HUD lacks
      {"VORN.ShowWaveIndicatorHelper()", {"wave helper shown"}},
      {"VORN.HideWaveIndicatorHelper()", {"wave helper hidden"}},
      {"VORN.ShowCallWaveIndicators()", {"call wave shown"}},
      {"VORN.HideCallWaveIndicators()", {"call wave hidden"}},
      {"VORN.UseBossWaveIndicator()", {"boss wave"}},
      {"VORN.ShowPositionHelper(1.5, -2)", {"whitelist " + x + "," + z + " r " + one, "hand shown at 1.5,0,-2"}},
      {"VORN.HidePositionHelper()", {"hand hidden"}},
      {"VORN.HideTowerMenuHelper()", {"tower helper hidden"}},
      {"VORN.HideShipSpellHelper()", {"spell helper hidden"}},
      {"VORN.ShowHeroHelper(1)", {"hero helper 1 shown"}},
      {"VORN.HideHeroHelper(1)", {"hero helper 1 hidden"}},
      {"VORN.ShowHeroSkillHelper(2)", {"skill helper 2 shown"}},
      {"VORN.HideHeroSkillHelper(2)", {"skill helper 2 hidden"}},
      {"VORN.ShowVictoryContinueHelper()", {"continue helper"}},
      {"VORN.ShowDefeatReplayHelper()", {"replay helper"}},
      {"VORN.BlockAllShipSpells()", {"block spells"}},
      {"VORN.UnblockAllShipSpells()", {"unblock spells"}},
      // The alpha is the call's, the colour the options'; both forms alike.
      {"VORN.ShowScreenMaskWithAlpha(0.25, {color = {r = 1, g = 0.5, b = 0, a = 1}, duration = 2})",
       {"mask shown 1,0.5,0,0.25 over 2"}},
      {"VORN.ShowScreenMask(0.75, {color = {r = 0, g = 0, b = 1}})", {"mask shown 0,0,1,0.75 over 0"}},
      {"VORN.ShowScreenMask()", {"mask shown 0,0,0,0 over 0"}},
      {"VORN.ShowScreenMask(0.5, {color = {r = 0/0}, duration = 1/0})", {"mask shown 0,0,0,0.5 over 0"}},
      {"VORN.HideScreenMask()", {"mask hidden"}},
      {"VORN.ShowSlowMotionEffect()", {"slow motion shown"}},
      {"VORN.HideSlowMotionEffect()", {"slow motion hidden"}},
      {"VORN.BlockGameWorld()", {"block world"}},
      {"VORN.UnblockGameWorld()", {"unblock world"}},
      {"VORN.WhitelistPosition(1.5, -2, 1)", {"whitelist " + x + "," + z + " r " + one}},
      {"VORN.UpdateDropDownOptions({'Wave 1', 'Wave 2', ''})", {"drop-down Wave 1|Wave 2|"}},
      {"VORN.UpdateDropDownOptions({})", {"drop-down "}},
      {"VORN.UpdateDropDownOptions({'a', 2})", {}},  // a list with no text in one place is refused
      {"VORN.UpdateInputField('gold 100')", {"input field gold 100"}},
  };
  for (const Case& k : cases) {
    // Names the script call in a failure message, since the rows share the same check.
    SCOPED_TRACE(k.call);
    hud.Log.clear();
    // The pcall is needed for rows whose function refuses its arguments, such as HideJoystick()
    // with id 0. The raised error ends there, and the row is judged by the log alone.
    Eval("pcall(function() " + std::string(k.call) + " end)");
    EXPECT_EQ(hud.Log, k.log);
  }
}

// Checks both halves of a refusal: the message that reaches the script, and that no HUD operation
// ran apart from the joystick question.
TEST_F(DirectHudGame, TheTablesErrorsAreReportedAndChangeNothing) {
  struct Case {
    const char* call;
    // Looked for as a part of the raised text, so whatever the engine puts before or after the
    // message does not matter.
    const char* error;
  };
  // The system ids 3 and -1 lie just outside 0 to 2, which the table above uses. The joystick ids
  // are refused by the HUD's answer, the buttons because no trigger has registered them yet, and
  // the abilities by a failed name lookup.
  const Case cases[] = {
      {"VORN.ShowSystemUi(3)", "ShowSystemUi error: unsupported type id <3>"},
      {"VORN.HideSystemUi(-1)", "HideSystemUi error: unsupported type id <-1>"},
      {"VORN.ShowJoystick(4)", "ShowJoystick called on non-exist joystick with id <4>"},
      {"VORN.HideJoystick(7)", "HideJoystick called on non-exist joystick with id <7>"},
      {"VORN.ShowJoystickButton(2)", "Joystick button 2 is not registered."},
      {"VORN.HideJoystickButton(0)", "Joystick button 0 is not registered."},
      {"VORN.ShowTowerMenuHelper(Tower, 'NoSuchAbility')", "Ability NoSuchAbility cannot be found."},
      {"VORN.ShowShipSpellHelper(Tower, '')", "Ability  cannot be found."},
      {"VORN.UnblockShipSpell('Nope')", "Ability Nope cannot be found."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.call);
    hud.Log.clear();
    // The ErrorOf streamed at the end is evaluated when the check fails and not before. It then
    // makes the call a second time to show the message actually raised.
    EXPECT_NE(ErrorOf(k.call).find(k.error), std::string::npos) << ErrorOf(k.call);
    // The joystick functions ask the HUD which joysticks it has; nothing else reaches it.
    for (const std::string& line : hud.Log) EXPECT_EQ(line.rfind("joystick ", 0), 0u) << line;
  }
  // A registered joystick button reaches the HUD.
  Eval("VORN.TriggerAddJoystickButtonEvent(2, function() end, {hide = true})");
  // The button was registered with hide = true, which may reach the HUD by itself. Clearing here
  // leaves just the two calls below to be compared.
  hud.Log.clear();
  // The same id was refused in the table above; registering a trigger for it is what makes it
  // valid.
  EXPECT_EQ(Eval("VORN.ShowJoystickButton(2)"), "nil");
  EXPECT_EQ(Eval("VORN.HideJoystickButton(2)"), "nil");
  EXPECT_EQ(hud.Log, (std::vector<std::string>{"joystick button 2 shown", "joystick button 2 hidden"}));
  // An offset that is no number has no place on the HUD.
  EXPECT_NE(ErrorOf("VORN.GetOffset({right = 0/0})"), "nil");
  // right, up and front come back as x, y and z. 1.5 and -2 pass unchanged in value, though -2
  // returns as the float -2.0, while 1e40 is cut down to the limit.
  EXPECT_EQ(Eval("(function() local o = VORN.GetOffset({right = 1.5, up = -2, front = 1e40}) "
                 "return o.x .. ' ' .. o.y .. ' ' .. o.z end)()"),
            "1.5 -2.0 9.2233720368548e+18");  // script numbers stop at 2^63
}

// Runs the lookup with errors raised at first and reported quietly later, since an unknown key
// gives a different result in each mode.
TEST_F(DirectHudGame, TranslationsTakeTheirParametersInOrderAndAnUnknownKeyIsNamed) {
  // Empty names and values are left out; every other value goes as its text.
  EXPECT_EQ(Eval("VORN.GetTranslationText('Greeting', {name = 'Knight', rank = 3})"), "Hello Knight, 3!");
  EXPECT_EQ(Eval("VORN.GetTranslationText('Greeting', {name = ''})"), "Hello {[name]}, {[rank]}!");
  EXPECT_EQ(Eval("VORN.GetTranslationText('Greeting')"), "Hello {[name]}, {[rank]}!");
  // With no parameters given, nothing follows the key in the log line.
  EXPECT_EQ(hud.Log.back(), "translate Greeting");
  // In the raising mode the message carries the prefix "Script: " and names the key, and the
  // script gets no text back.
  EXPECT_EQ(ErrorOf("VORN.GetTranslationText('Missing')"),
            "Script: GetTranslationText called with invalid translation key: Missing");
  // From here on a report no longer interrupts the script, so the function returns its replacement
  // text. Nothing needs to be restored afterwards, as the fixture's destructor sets the same
  // value.
  ApiSupport::ThrowTriggerErrorAsException = false;
  EXPECT_EQ(Eval("VORN.GetTranslationText('Missing')"), "Invalid translation key: Missing");
  EXPECT_EQ(Eval("VORN.GetTranslationText('')"), "");  // no key, no report
  // Text that is not UTF-8 passes as bytes; a table of too many parameters is refused.
  EXPECT_EQ(Eval("#VORN.GetTranslationText('\\xff\\xfe')"), std::to_string(std::string("Invalid translation key: ").size() + 2));
  // Raised although the flag is off, so this limit does not go through the reported errors: the
  // 10000 entries are refused outright even when the key is a known one.
  EXPECT_NE(ErrorOf("local t = {} for i = 1, 10000 do t['p' .. i] = i end VORN.GetTranslationText('Greeting', t)")
                .find("at most 256"),
            std::string::npos);
}

// ---- Through the real hub of a drawn game of the sample
using VORN::Engine::QVBridge::HubTesting::HubPlay;

// Evaluates the expression in the script engine of the running game, so that the calls go through
// the real hub and not a recorder. Globals set by one expression remain for the next, which the
// search for the ship below relies on. A call without a result reads as "nil".
std::string HubEval(HubPlay& p, const std::string& expression) {
  auto& engine = *dynamic_cast<LuaEngine*>(p.play.host->Scripts()->Runtime().GetScriptingEngine());
  return Testing::EvaluateAsText(engine, p.play.host->Game()->EndGame(), expression);
}

// All steps share one game and one hub. Each piece that is shown or hidden is put back before the
// next step, so a later check does not depend on what an earlier one left behind.
TEST(DirectHudInADrawnGame, TheHubShowsItsPiecesAndTheWorldBlockCoversItsFiveParts) {
  HubPlay p;
  ASSERT_TRUE(p.play.host->IsRunning());
  auto& hub = *p.hud.hub;
  // The system UI: the gold counter's parent goes and comes back.
  Node* gold = p.hud.asset->Reference("m_goldText");
  ASSERT_NE(gold, nullptr);
  EXPECT_EQ(HubEval(p, "VORN.HideSystemUi(1)"), "nil");
  // The state is read from the parent, because hiding just the text would leave the rest of the
  // gold counter on the screen.
  EXPECT_FALSE(gold->Parent()->ActiveSelf());
  EXPECT_EQ(HubEval(p, "VORN.ShowSystemUi(1)"), "nil");
  EXPECT_TRUE(gold->Parent()->ActiveSelf());
  EXPECT_EQ(HubEval(p, "VORN.SetUnitHealthBarUiScale(2)"), "nil");
  EXPECT_EQ(HubEval(p, "VORN.SetGoldRewardTextScale(0.5)"), "nil");
  // 2 and 0.5 are exact in binary floating point, so plain equality holds with no tolerance.
  EXPECT_EQ(hub.UnitHealthBarUiScale(), 2.0f);
  EXPECT_EQ(hub.GoldRewardTextScale(), 0.5f);

  // The slow-motion overlay and the mask. The overlay only tints: a press goes through it to
  // what lies under it (the top bar's buttons, the level).
  EXPECT_EQ(HubEval(p, "VORN.ShowSlowMotionEffect()"), "nil");
  Node& slowMotion = p.hud.At("InGamePage/SlowMotionEffect");
  EXPECT_TRUE(slowMotion.ActiveSelf());
  {
    VORN::Platform::Canvas::EventSystem events(p.hud.canvas);
    const VORN::Platform::Vector2 screen = p.hud.canvas.ScreenSize();
    // Two points are tried, the centre and a third of the way in on both axes. The check accepts
    // any other node and also no hit at all; it rules out just the overlay as the one that takes
    // the press.
    for (const VORN::Platform::Vector2 at : {VORN::Platform::Vector2{screen.x / 2, screen.y / 2}, VORN::Platform::Vector2{screen.x / 3, screen.y / 3}})
      EXPECT_NE(events.Raycast(at), &slowMotion) << at.x << ", " << at.y;
  }
  EXPECT_EQ(HubEval(p, "VORN.HideSlowMotionEffect()"), "nil");
  EXPECT_FALSE(p.hud.At("InGamePage/SlowMotionEffect").ActiveSelf());
  Node* mask = p.hud.asset->Reference("m_screenMask");
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(HubEval(p, "VORN.ShowScreenMaskWithAlpha(0.5, {color = {r = 1, g = 0, b = 0}})"), "nil");
  EXPECT_TRUE(mask->ActiveSelf());
  ASSERT_TRUE(mask->ImageComponent.has_value());
  // Red comes from the options and alpha from the call's first argument. No duration is given,
  // which the table above shows to mean 0, and no frame runs in between, so the colour must be in
  // place at once.
  EXPECT_EQ(mask->ImageComponent->Color.r, 1.0f);
  EXPECT_EQ(mask->ImageComponent->Color.a, 0.5f);
  EXPECT_EQ(HubEval(p, "VORN.HideScreenMask()"), "nil");
  EXPECT_FALSE(mask->ActiveSelf());

  // A floating text at a point, and one at the sample's ship once it waits in its dock.
  EXPECT_EQ(HubEval(p, "VORN.ShowFloatingText(1, 0, 1, 'Point')"), "nil");
  // A script expression with a purpose besides its result: it stores the unit named PlayerShip in
  // the global Ship and answers whether that was found. The "or {}" lets the loop run over nothing
  // when the region yields nil.
  const std::string findShip =
      "(function() for _, u in ipairs(VORN.GetUnitsInRegion(VORN.FindRegion('ShipDock')) or {}) do "
      "if VORN.UnitName(u) == 'PlayerShip' then Ship = u end end return Ship ~= nil end)()";
  // Waits at most 20 x 30 = 600 frames for the ship and looks before each batch, so a ship already
  // in the dock costs none.
  for (int i = 0; i < 20 && HubEval(p, findShip) != "true"; ++i) p.Frames(30);
  // Looks once more, because the loop does not check again after its last batch. Without a ship
  // the call below would be given nil for its unit.
  ASSERT_EQ(HubEval(p, findShip), "true");
  EXPECT_EQ(HubEval(p, "VORN.ShowFloatingTextAtUnit(Ship, 'AtUnit', 1, 1, 1, {offset = {up = 1}})"), "nil");
  // The texts are searched for by content over the whole canvas. Whether a node is active is not
  // asked, so the first text counts even though frames may have passed since it was shown.
  bool point = false, atUnit = false;
  p.hud.canvas.Root().ForEachInChildren(false, [&](Node& node) {
    if (node.TextComponent && node.TextComponent->Value == "Point") point = true;
    if (node.TextComponent && node.TextComponent->Value == "AtUnit") atUnit = true;
    return true;
  });
  EXPECT_TRUE(point);
  EXPECT_TRUE(atUnit);

  // The world block: the local input with its whitelists, the hero slots, the tower menu and
  // the ship spells; unblocking lifts all of them and empties the input's whitelists again.
  VORN::Engine::Host::LocalInputSystem* local = hub.LocalInput();
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(HubEval(p, "VORN.BlockGameWorld()"), "nil");
  EXPECT_TRUE(local->IsBlocked());
  EXPECT_TRUE(hub.ShipSpellBar().Blocked());
  // The two coordinates are x and z and the last number is the radius. The point asked for next,
  // (3, 0, 4), is the centre of that circle.
  EXPECT_EQ(HubEval(p, "VORN.WhitelistPosition(3, 4, 2)"), "nil");
  EXPECT_TRUE(local->IsPositionWhitelisted(VORN::Engine::Common::FixedPointMath::FVector(3, 0, 4)));
  EXPECT_EQ(HubEval(p, "VORN.UnblockGameWorld()"), "nil");
  EXPECT_FALSE(local->IsBlocked());
  EXPECT_FALSE(hub.ShipSpellBar().Blocked());
  // Blocks a second time to prove that the whitelist was emptied and not merely out of use while
  // unblocked: the position added during the first block must no longer be let through.
  EXPECT_EQ(HubEval(p, "VORN.BlockGameWorld()"), "nil");
  EXPECT_FALSE(local->IsPositionWhitelisted(VORN::Engine::Common::FixedPointMath::FVector(3, 0, 4)));
  EXPECT_EQ(HubEval(p, "VORN.UnblockGameWorld()"), "nil");

  // Translations through the HUD's own function.
  EXPECT_EQ(HubEval(p, "VORN.GetTranslationText('NoSuchKeyAnywhere')"), "Invalid translation key: NoSuchKeyAnywhere");
}

// A level script fills the developer drop-down and input field of a running game; a tap opens
// the list over the HUD and a tap on a row picks it, which options given later keep.
TEST(DirectHudInADrawnGame, TheDeveloperDropDownTakesTheScriptsOptionsAndATapPicksOne) {
  HubPlay p;
  ASSERT_TRUE(p.play.host->IsRunning());
  Node& menu = p.hud.At("InGamePage/DevDropDown");
  Node& field = p.hud.At("InGamePage/DevInputField");
  // The menu starts hidden, so its appearance further down is owed to the options the script
  // gives.
  EXPECT_FALSE(menu.ActiveSelf());
  // Options and text are given before the in-game page is up. They have to be kept until it shows,
  // which the checks after the wait confirm.
  EXPECT_EQ(HubEval(p, "VORN.UpdateDropDownOptions({'Wave 1', 'Wave 2', 'Wave 3'})"), "nil");
  EXPECT_EQ(HubEval(p, "VORN.UpdateInputField('gold 100')"), "nil");
  for (int i = 0; i < 600 && !menu.ActiveInHierarchy(); ++i) p.Frames(1);  // the in-game page shows
  ASSERT_TRUE(menu.ActiveInHierarchy());
  ASSERT_TRUE(field.ActiveInHierarchy());
  ASSERT_TRUE(menu.DropdownComponent.has_value());
  ASSERT_TRUE(field.InputComponent.has_value());
  EXPECT_EQ(field.InputComponent->Value, "gold 100");
  // With no choice made yet the caption shows the first option, index 0.
  EXPECT_EQ(menu.FirstTextInChildren()->Value, "Wave 1");

  // One event system serves all taps, as a press and its release have to meet in the same one to
  // count as a tap.
  VORN::Platform::Canvas::EventSystem events(p.hud.canvas);
  // Works from the node's rectangle as it lies on the screen, since pointer positions are screen
  // positions. A box at X 100 with width 40 gives 120.
  const auto centre = [](const Node& node) {
    const VORN::Platform::Canvas::UiClip box = VORN::Platform::Canvas::Walk::ScreenBounds(node.LocalToScreen(), node.LocalRect());
    return VORN::Platform::Vector2{box.X + box.Width / 2, box.Y + box.Height / 2};
  };
  // Pointer 0 goes down and up at the same point with no frame in between, so the tap has its
  // effect before the next line runs.
  const auto tap = [&events](VORN::Platform::Vector2 at) {
    events.PointerDown(0, at);
    events.PointerUp(0, at);
  };
  tap(centre(menu));
  ASSERT_EQ(VORN::Platform::Canvas::ExpandedDropdown(p.hud.canvas), &menu);
  // The list is null unless a drop-down is open, hence the guard. Rows are numbered from 0, so
  // "Item 2" is the third one, 'Wave 3'.
  Node* row = p.hud.canvas.DropdownList().List ? p.hud.canvas.DropdownList().List->Find("Content/Item 2") : nullptr;
  ASSERT_NE(row, nullptr);
  // The row itself must be what the pointer meets: neither its label nor a HUD piece drawn at the
  // same place may take the tap.
  EXPECT_EQ(events.Raycast(centre(*row)), row);
  // The row's text starts where the caption's does.
  const auto left = [](const Node& node) {
    return VORN::Platform::Canvas::Walk::ScreenBounds(node.LocalToScreen(), node.LocalRect()).X;
  };
  ASSERT_NE(row->Find("Label"), nullptr);
  // Half a screen unit of difference is allowed for rounding in the layout.
  EXPECT_NEAR(left(*row->Find("Label")), left(*menu.Find("Label")), 0.5f);
  tap(centre(*row));
  // Picking a row also closes the list.
  EXPECT_EQ(VORN::Platform::Canvas::ExpandedDropdown(p.hud.canvas), nullptr);
  EXPECT_EQ(menu.DropdownComponent->Value(), 2);
  EXPECT_EQ(menu.FirstTextInChildren()->Value, "Wave 3");
  // The choice is kept as an index and not as text. 'Wave 3' is gone from the new list, and index
  // 2 now names 'C'.
  EXPECT_EQ(HubEval(p, "VORN.UpdateDropDownOptions({'A', 'B', 'C', 'D'})"), "nil");
  EXPECT_EQ(menu.FirstTextInChildren()->Value, "C");
  // Lets the game run on with the changed list, so that trouble which shows up in a later update
  // is caught as well.
  p.Frames(2);
  EXPECT_TRUE(p.play.host->IsRunning());
}

}  // namespace
