// The hub's HUD input over the sample's HUD asset: the built-in joystick buttons, the script
// joysticks made from the asset's template, keyboard directions, the developer text command, and
// in a drawn game of the sample the ability buttons' local input events and the recorded inputs
// reaching the level's Lua triggers.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Host/Input/OnScreenJoystick.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "platform/build/Build.h"
#include "platform/canvas/EventSystem.h"
#include "platform/device/Device.h"
#include "platform/host/Input.h"
#include "platform/log/Log.h"
#include "tests/Engine/Ui/Hud/HubTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using HubTesting::Hud;
using HubTesting::HubPlay;
using Platform::Canvas::Node;
using Platform::Vector2;

// Sets the id alone; the other options keep their defaults, so a test states just what it is
// about.
Scripting::JoystickOptions Options(std::int32_t id) {
  Scripting::JoystickOptions options;
  options.joystick_id = id;
  return options;
}

// Answers a plain pointer to the sprite the hub itself finds, so comparing it with an image's
// sprite tests identity, not equal content.
const Platform::Canvas::UiSprite* Sprite(Hud& hud, const char* name) { return hud.hub->AssetLookup().FindSprite(name); }

TEST(HudJoystickButtons, ShowAndBindOnlyTheFourBuiltInButtons) {
  Hud hud;
  // Made after the HUD, so the exact comparison of errors below is not disturbed by messages from
  // building it.
  Platform::CapturingLogSink log;
  ASSERT_EQ(hud.hub->SupportedJoystickButtonCount(), 4);
  Node& button = hud.At("InGamePage/JoystickButtons/btn_joystick_2");
  hud.hub->SetShowJoystickButton(2, true);
  EXPECT_TRUE(button.ActiveSelf());
  hud.hub->SetShowJoystickButton(2, false);
  EXPECT_FALSE(button.ActiveSelf());
  // The nearest ids on either side of the valid range 0 to 3. Each logs one error, and the loop
  // after it checks that no button was shown instead.
  for (const std::int32_t bad : {4, -1}) hud.hub->SetShowJoystickButton(bad, true);
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error),
            (std::vector<std::string>{"SetShowJoystickButton error: Invalid joystick button id 4",
                                      "SetShowJoystickButton error: Invalid joystick button id -1"}));
  for (int i = 0; i < 4; ++i)
    EXPECT_FALSE(hud.At("InGamePage/JoystickButtons/btn_joystick_" + std::to_string(i)).ActiveSelf()) << i;

  // Binding shows the button and puts the icon in its mask; an empty icon keeps the one it has;
  // an id out of range does nothing, silently.
  Node& icon = hud.At("InGamePage/JoystickButtons/btn_joystick_1/mask/Image");
  // Keeps the sprite the button came with, to show that binding with an empty icon name leaves it
  // in place.
  const auto before = icon.ImageComponent->Sprite;
  hud.hub->BindJoystickButton(1, "");
  EXPECT_TRUE(hud.At("InGamePage/JoystickButtons/btn_joystick_1").ActiveSelf());
  EXPECT_EQ(icon.ImageComponent->Sprite, before);
  hud.hub->BindJoystickButton(1, "coin");
  ASSERT_NE(Sprite(hud, "coin"), nullptr);
  EXPECT_EQ(icon.ImageComponent->Sprite.get(), Sprite(hud, "coin"));
  // Drops the two errors logged above, so that an empty log proves the next call silent. Showing a
  // bad id logs an error; binding one does not.
  log.Clear();
  hud.hub->BindJoystickButton(4, "coin");
  EXPECT_TRUE(log.Entries().empty());
}

// Creates joystick 3, configures it again with other options, and checks which values are replaced
// and which are kept, then covers a second id and ids nobody made.
TEST(HudScriptJoysticks, ASecondCallWithTheSameIdReconfiguresTheOneJoystick) {
  Hud hud;
  Node& joystickTemplate = hud.At("InGamePage/JoystickPositionController");
  std::string error;
  Scripting::JoystickOptions first = Options(3);
  first.anchor = {1.0f, 0.0f};
  first.offset = {-200.0f, 180.0f};
  first.radius = 90.0f;
  first.background_icon = "coin";
  first.handle_icon_color = {0.0f, 1.0f, 0.0f, 1.0f};
  // The order is left, right, top, bottom, as the offsets checked below show, followed by the
  // debug colour, here left transparent.
  first.active_area_offset = {10.0f, 20.0f, 30.0f, 40.0f, {}};
  hud.hub->SetOrCreateJoystick(first, error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(hud.hub->JoystickCount(), 1u);
  JoystickPositionController* joystick = hud.hub->FindJoystick(3);
  ASSERT_NE(joystick, nullptr);
  // These references are used again after the second call. That works because reconfiguring keeps
  // the joystick and its nodes; if it built new ones, the later checks would look at the wrong
  // objects.
  Node& area = *joystick->Area();
  Node& base = *joystick->Stick().Base();
  EXPECT_NE(&area, &joystickTemplate);
  EXPECT_EQ(area.Parent(), joystickTemplate.Parent()) << "without a parent the copy sits beside the template";
  EXPECT_FALSE(joystickTemplate.ActiveSelf()) << "the template stays inactive";
  EXPECT_TRUE(area.ActiveInHierarchy());
  EXPECT_TRUE(joystick->Visible);
  // Both anchors get the same point, so the base keeps a size of its own instead of stretching
  // with its parent.
  EXPECT_EQ(base.Transform.AnchorMin, (Vector2{1.0f, 0.0f}));
  EXPECT_EQ(base.Transform.AnchorMax, (Vector2{1.0f, 0.0f}));
  EXPECT_EQ(base.Transform.AnchoredPosition, (Vector2{-200.0f, 180.0f}));
  // The radius becomes a diameter: 90 gives a base 180 wide and high.
  EXPECT_EQ(base.Transform.SizeDelta, (Vector2{180.0f, 180.0f}));
  EXPECT_EQ(base.ImageComponent->Sprite.get(), Sprite(hud, "coin"));
  EXPECT_EQ(joystick->Stick().Handle()->ImageComponent->Color, (Platform::Host::Color{0.0f, 1.0f, 0.0f, 1.0f}));
  // From left 10, right 20, top 30 and bottom 40 the lower corner is (10, 40) and the upper corner
  // (-20, -30): insets from the right and top are negative.
  EXPECT_EQ(area.Transform.OffsetMin(), (Vector2{10.0f, 40.0f})) << "left and bottom";
  EXPECT_EQ(area.Transform.OffsetMax(), (Vector2{-20.0f, -30.0f})) << "right and top, inward";
  EXPECT_FALSE(area.ImageComponent->Enabled) << "a fixed stick without a debug colour draws no area";

  // The second options: a transparent black colour and a radius of 0 keep what the stick has.
  Scripting::JoystickOptions second = Options(3);
  second.anchor = {0.5f, 0.5f};
  second.offset = {0.0f, 0.0f};
  second.handle_icon_color = {};
  second.radius = 0.0f;
  second.active_area_offset.debug_draw_color = {1.0f, 0.0f, 0.0f, 0.25f};
  hud.hub->SetOrCreateJoystick(second, error);
  ASSERT_EQ(hud.hub->JoystickCount(), 1u);
  // The same pointer as before: the controller was changed in place, not replaced.
  EXPECT_EQ(hud.hub->FindJoystick(3), joystick);
  EXPECT_EQ(base.Transform.AnchorMin, (Vector2{0.5f, 0.5f}));
  EXPECT_EQ(base.Transform.SizeDelta, (Vector2{180.0f, 180.0f}));
  EXPECT_EQ(joystick->Stick().Handle()->ImageComponent->Color, (Platform::Host::Color{0.0f, 1.0f, 0.0f, 1.0f}));
  EXPECT_TRUE(area.ImageComponent->Enabled);
  EXPECT_EQ(area.ImageComponent->Color, (Platform::Host::Color{1.0f, 0.0f, 0.0f, 0.25f}));
  // Unlike the colour and the radius, area offsets of zero are applied: the area goes from (10,
  // 40) back to the parent's edge.
  EXPECT_EQ(area.Transform.OffsetMin(), (Vector2{0.0f, 0.0f}));

  // A new id with default options makes a second joystick. It takes its size from the template and
  // not from joystick 3, whose base is 180.
  hud.hub->SetOrCreateJoystick(Options(4), error);
  EXPECT_EQ(hud.hub->JoystickCount(), 2u);
  EXPECT_EQ(hud.hub->FindJoystick(4)->Stick().Base()->Transform.SizeDelta, (Vector2{200.0f, 200.0f})) << "the template's size";

  // Showing and hiding by id; unknown ids answer false and leave tap and swipe alone.
  EXPECT_TRUE(hud.hub->SetShowJoystick(3, false));
  EXPECT_FALSE(area.ActiveSelf());
  EXPECT_FALSE(joystick->Visible);
  // Nothing here makes an id 9: showing, tap and swipe must all leave it unknown. The calls on
  // joystick 3 around them still work.
  EXPECT_FALSE(hud.hub->SetShowJoystick(9, true));
  hud.hub->SetOrAddJoystickTap(9, 0.3f, 0.2f);
  hud.hub->SetOrAddJoystickSwipe(9, 0.3f);
  EXPECT_TRUE(hud.hub->SetShowJoystick(3, true));
  EXPECT_TRUE(area.ActiveSelf());
}

TEST(HudScriptJoysticks, AJoystickWithAParentIsAFrameOfTheScriptBuiltUi) {
  Hud hud;
  Ui::InGameUi* ui = hud.hub->InGameUiHost();
  ASSERT_NE(ui, nullptr);
  Scripting::JoystickOptions options = Options(1);
  // Scripts name a parent by its handle, so the option holds the handle and not the node.
  options.parent = ui->GetRoot().Handle();
  std::string error;
  hud.hub->SetOrCreateJoystick(options, error);
  EXPECT_EQ(error, "");
  ASSERT_NE(hud.hub->FindJoystick(1), nullptr);
  Node& area = *hud.hub->FindJoystick(1)->Area();
  EXPECT_EQ(area.Parent(), &ui->GetRoot());
  const Ui::InGameUILayoutComponent* frame = Ui::InGameUILayoutComponent::Of(area);
  ASSERT_NE(frame, nullptr);
  // The joystick is placed by its own anchor and offset; a layout in the parent must not move it.
  EXPECT_TRUE(frame->IgnoreLayoutAsChild);

  // A parent that is no frame of the script-built UI is refused with a reason, and nothing is made.
  options.joystick_id = 2;
  // A real node with a valid handle, so what is refused is its kind, not a dead handle.
  options.parent = hud.At("InGamePage/Top").Handle();
  // Counted before the call, so a copy of the template made and then left behind would show up as
  // a higher count.
  const std::size_t nodes = hud.canvas.NodeCount();
  hud.hub->SetOrCreateJoystick(options, error);
  EXPECT_NE(error, "");
  EXPECT_EQ(hud.hub->FindJoystick(2), nullptr);
  // The refusal must come before anything is added, or must undo it: the canvas holds as many
  // nodes as before.
  EXPECT_EQ(hud.canvas.NodeCount(), nodes);
}

TEST(HudScriptJoysticks, KeyboardDirectionsReachTheSticksThatListenToTheirKeys) {
  Hud hud;
  std::string error;
  Scripting::JoystickOptions arrowsOnly = Options(1);
  // Joystick 1 ignores W, A, S and D, joystick 2 listens to both sets of keys, and joystick 3 is
  // hidden, so each call below shows three answers side by side.
  arrowsOnly.disable_wasd = true;
  hud.hub->SetOrCreateJoystick(arrowsOnly, error);
  hud.hub->SetOrCreateJoystick(Options(2), error);
  hud.hub->SetOrCreateJoystick(Options(3), error);
  hud.hub->SetShowJoystick(3, false);
  Joystick& arrows = hud.hub->FindJoystick(1)->Stick();
  Joystick& both = hud.hub->FindJoystick(2)->Stick();
  Joystick& hidden = hud.hub->FindJoystick(3)->Stick();

  // The last two arguments tell which keys give the direction: first W, A, S, D, then the arrows.
  // With only the first set held, joystick 1 is marked as held but its direction stays zero.
  hud.hub->FakeJoystickInput(0.0f, 1.0f, true, false);  // W
  EXPECT_TRUE(arrows.HasKeyboardJoystickInput) << "held by the keyboard even when it does not listen";
  EXPECT_EQ(arrows.Direction(), (Vector2{0.0f, 0.0f}));
  EXPECT_EQ(both.Direction(), (Vector2{0.0f, 1.0f}));
  EXPECT_FALSE(hidden.HasKeyboardJoystickInput);
  EXPECT_EQ(hidden.Direction(), (Vector2{0.0f, 0.0f}));

  // A length of 2 comes out as 1: the direction handed to a stick does not go beyond its rim. The
  // arrows count now, so joystick 1 moves as well.
  hud.hub->FakeJoystickInput(2.0f, 0.0f, true, true);  // D and the right arrow
  EXPECT_EQ(arrows.Direction(), (Vector2{1.0f, 0.0f}));
  EXPECT_EQ(both.Direction(), (Vector2{1.0f, 0.0f}));

  // No direction: every shown stick lets go, none moves.
  hud.hub->FakeJoystickInput(0.0f, 0.0f, false, false);
  EXPECT_FALSE(arrows.HasKeyboardJoystickInput);
  EXPECT_FALSE(both.HasKeyboardJoystickInput);
  // Letting go clears the flag but leaves the last direction, (1, 0), as it was.
  EXPECT_EQ(both.Direction(), (Vector2{1.0f, 0.0f}));
}

TEST(HudTextCommand, NoFieldOutsideDeveloperMode) {
  Hud hud;
  Platform::Host::InputState keys;
  hud.hub->SetTextCommandInput(&keys, nullptr);
  // Switched on by hand, so the answer below rests on the developer mode and not on a hidden
  // field.
  hud.At("InGamePage/TextCommandInput").SetActive(true);
  EXPECT_FALSE(hud.hub->IsCommandTextInputActive());
}

// ---- In a drawn game of the sample ----

// Runs Lua in the game's scripting engine and answers the chunk's result as text.
std::string RunLua(HubPlay& p, const std::string& code) {
  // Evaluate and State are needed below, so the runtime's engine is cast to the Lua one; any other
  // engine gives a marker text that no test expects.
  auto* engine = dynamic_cast<VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine*>(
      p.play.host->Scripts()->Runtime().GetScriptingEngine());
  if (engine == nullptr) return "<no engine>";
  // The code runs inside a pcall, so an error comes back as "error: ..." and shows in the failed
  // comparison instead of being raised. The code needs its own return, or the answer is "nil", and
  // must not end in a Lua line comment, which would swallow the closing words.
  const Scripting::ScriptObject result = engine->Evaluate(
      "local ok, v = pcall(function() " + code + " end) return ok and tostring(v) or 'error: ' .. tostring(v)", "hud_input_test");
  const auto* handle = std::get_if<Scripting::ScriptHandle>(&result);
  if (handle == nullptr) return "<none>";
  lua_State* L = engine->State();
  // The handle is a reference in Lua's registry; this pushes the value it stands for onto the
  // stack.
  lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<int>(handle->Ref));
  // Copied into a std::string before the pop, because the characters belong to Lua and may go once
  // the value is off the stack.
  std::string text = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "<nil>";
  lua_pop(L, 1);
  // Frees the registry reference. It comes after the value has been read; without it each call
  // would leave one entry behind.
  engine->Dispose(result);
  return text;
}

// Clicks an instant ability, a targeted one and a unit, then reads the three events from the local
// queue in the order of the clicks.
TEST(HudInputInAGame, AbilityButtonsQueueUseOrAimAndHeroButtonsSelect) {
  HubPlay p;
  ASSERT_FALSE(p.play.host->LoadFailed()) << p.play.host->LoadError;
  Host::LocalInputSystem* local = p.hud.hub->LocalInput();
  ASSERT_NE(local, nullptr);
  const Platform::Ecs::Entity unit = p.AnyUnit();
  // The queue may already hold events, so the checks start at this index instead of assuming it
  // was empty.
  const std::size_t before = local->QueuedEvents().size();
  Data::AbilityInfo instant;
  instant.Id = 11;
  instant.Type = vorn::engine::proto::Ability::INSTANT;
  Data::AbilityInfo target;
  target.Id = 12;
  target.Type = vorn::engine::proto::Ability::TARGET;
  p.hud.hub->OnSpellButtonClicked(unit, instant);
  p.hud.hub->OnSpellButtonClicked(unit, target);
  p.hud.hub->OnUnitSelected(unit);
  // Fatal on purpose: the loop below indexes three events past the old size. No frame runs between
  // the clicks and the checks, so the events are read while still queued.
  ASSERT_EQ(local->QueuedEvents().size(), before + 3);
  const auto& events = local->QueuedEvents();
  struct Want {
    Simulation::InputEventType Type;
    std::int32_t AbilityId;
  };
  // An instant ability is used at once, a targeted one is only activated so that a target can
  // follow, and selecting a unit carries no ability, hence id 0.
  const Want wants[] = {{Simulation::InputEventType::UseAbilityForUnit, 11},
                        {Simulation::InputEventType::ActivateAbilityForUnit, 12},
                        {Simulation::InputEventType::SelectUnit, 0}};
  for (std::size_t i = 0; i < 3; ++i) {
    const Simulation::InputEvent& event = events[before + i];
    EXPECT_EQ(event.Type, wants[i].Type) << i;
    EXPECT_EQ(event.AbilityId, wants[i].AbilityId) << i;
    EXPECT_EQ(event.AbilityEntity, unit) << i;
    // Although the clicks come from HUD buttons, the events are not marked as input on the UI.
    EXPECT_FALSE(event.InputOnUi) << i;
  }
}

TEST(HudInputInAGame, AJoystickButtonTriggerFromLuaFiresOncePerPressAndRelease) {
  HubPlay p;
  ASSERT_FALSE(p.play.host->LoadFailed()) << p.play.host->LoadError;
  p.AnyUnit();
  // hudInputEvents is a Lua global, so it lasts from one RunLua call to the next and the later
  // calls can read what the trigger wrote. Each entry is the button id, a colon and the event
  // type: 0 for down, 1 for up.
  ASSERT_EQ(RunLua(p, "hudInputEvents = {} "
                      "VORN.TriggerAddJoystickButtonEvent(1, function() "
                      "  hudInputEvents[#hudInputEvents + 1] = VORN.TriggeringJoystickButtonId .. ':' .. "
                      "VORN.TriggeringJoystickButtonEventType end, {icon = 'coin', hide = false}) return 'ok'"),
            "ok");
  EXPECT_TRUE(p.hud.At("InGamePage/JoystickButtons/btn_joystick_1").ActiveSelf()) << "the registration shows the button";
  EXPECT_EQ(p.hud.At("InGamePage/JoystickButtons/btn_joystick_1/mask/Image").ImageComponent->Sprite.get(),
            p.hud.hub->AssetLookup().FindSprite("coin"));
  {
    Platform::CapturingLogSink log;
    // A switch for the whole process, so it is set back right after the call. Nothing in between
    // can end the test early, which would leave it on for the tests that follow.
    Platform::Build::OutputDebugLog = true;  // reported script errors reach the log
    EXPECT_EQ(RunLua(p, "VORN.TriggerAddJoystickButtonEvent(4, function() end, {}) return 'registered'"), "registered")
        << "an id out of range is reported, not raised";
    Platform::Build::OutputDebugLog = false;
    bool reported = false;
    // Other errors may be logged as well, so the wanted text is searched for in each message
    // instead of comparing the whole list.
    for (const std::string& line : log.Messages(Platform::LogLevel::Error))
      reported = reported || line.find("Invalid Joystick button ID : <4>. Only range from 0 to 3 is supported") != std::string::npos;
    EXPECT_TRUE(reported);
  }
  // Button 1 appeared through its registration with hide = false; the same call with hide = true
  // must leave button 2 inactive.
  EXPECT_EQ(RunLua(p, "VORN.TriggerAddJoystickButtonEvent(2, function() end, {icon = 'coin', hide = true}) return 'ok'"), "ok");
  EXPECT_FALSE(p.hud.At("InGamePage/JoystickButtons/btn_joystick_2").ActiveSelf()) << "a hidden button stays hidden";

  // A press and a release of the HUD's button (as the event system hands them to it): one
  // recorded input each, one trigger run each.
  Node& button = p.hud.At("InGamePage/JoystickButtons/btn_joystick_1");
  // The handlers are optional, and the calls below would dereference an empty one.
  ASSERT_TRUE(button.Handlers.has_value());
  Platform::Canvas::PointerEvent press;
  press.Position = button.WorldPosition();
  button.Handlers->Down(press);
  // The press reaches Lua as a recorded input and not directly, so a few frames have to run before
  // its trigger is seen.
  p.Frames(3);
  button.Handlers->Up(press);
  p.Frames(3);
  // One entry for the press and one for the release. A trigger that ran in each frame the button
  // was held would add more 1:0 entries.
  EXPECT_EQ(RunLua(p, "return table.concat(hudInputEvents, ',')"), "1:0,1:1");
  // The keyboard's joystick-button keys go the same way.
  p.hud.hub->JoystickInputHud().OnJoystickButtonDown(1);
  p.Frames(3);
  EXPECT_EQ(RunLua(p, "return table.concat(hudInputEvents, ',')"), "1:0,1:1,1:0");
}

TEST(HudInputInAGame, TheScriptsLayoutCentresDynamicSticksAndKeepsAnchorsInsideTheParent) {
  HubPlay p;
  ASSERT_FALSE(p.play.host->LoadFailed()) << p.play.host->LoadError;
  // Three registrations with different options: an anchor outside the parent with a radius of 0 /
  // 0, which is NaN in Lua, then a dynamic stick, then none at all.
  ASSERT_EQ(RunLua(p, "VORN.TriggerAddJoystickEventWithJoystickOptions(function() end, "
                      "{joystick_id = 1, anchor = {x = 2, y = -1}, offset = {x = -40, y = 60}, radius = 0 / 0}) "
                      "VORN.TriggerAddJoystickEventWithJoystickOptions(function() end, "
                      "{joystick_id = 2, dynamic_position = true, anchor = {x = 0.1, y = 0.1}, offset = {x = 5, y = 5}}) "
                      "VORN.TriggerAddJoystickEvent(function() end) return 'ok'"),
            "ok");
  ASSERT_EQ(p.hud.hub->JoystickCount(), 3u);
  const Node& fixed = *p.hud.hub->FindJoystick(1)->Stick().Base();
  // The anchor (2, -1) is limited to 0 to 1 on each axis and becomes (1, 0). The offset is not
  // limited and passes unchanged.
  EXPECT_EQ(fixed.Transform.AnchorMin, (Vector2{1.0f, 0.0f}));
  EXPECT_EQ(fixed.Transform.AnchoredPosition, (Vector2{-40.0f, 60.0f}));
  EXPECT_EQ(fixed.Transform.SizeDelta, (Vector2{200.0f, 200.0f})) << "a radius that is no number keeps the size";
  const JoystickPositionController& dynamic = *p.hud.hub->FindJoystick(2);
  EXPECT_TRUE(dynamic.DynamicPosition());
  // The anchor (0.1, 0.1) and the offset (5, 5) from the script are dropped: a stick that moves to
  // the press rests at the centre.
  EXPECT_EQ(dynamic.Stick().Base()->Transform.AnchorMin, (Vector2{0.5f, 0.5f}));
  EXPECT_EQ(dynamic.Stick().Base()->Transform.AnchoredPosition, (Vector2{0.0f, 0.0f}));
  EXPECT_FALSE(dynamic.Stick().Base()->ImageComponent->Enabled) << "idle and hidden until pressed";
  // Without options: the default joystick, id 0, at (256, 256) from the lower-left corner.
  const Node& defaults = *p.hud.hub->FindJoystick(0)->Stick().Base();
  EXPECT_EQ(defaults.Transform.AnchorMin, (Vector2{0.0f, 0.0f}));
  EXPECT_EQ(defaults.Transform.AnchoredPosition, (Vector2{256.0f, 256.0f}));
}

// A developer game: the hub is made while our own developer switch is on.
struct DeveloperPlay {
  // Does its work in its constructor, so that the level source is already replaced when the next
  // member is built.
  struct DeveloperSource {
    DeveloperSource() {
      LevelSource developer = Testing::SampleSource();
      EnableDeveloperMode(developer);
      VORNPlayer::OverridingLevelSource = developer;
    }
  } source;  // before the hub is made
  // Must stay below source: members are built in the order they are declared, and the hub takes
  // its developer mode from the source set there.
  HubPlay play;
};

// A rendered frame in which Return goes down; it goes up at the start of the next.
void PressReturn(HubPlay& p, Platform::Host::InputState& keys) {
  constexpr auto key = static_cast<std::int32_t>(Platform::Host::KeyCode::Return);
  // BeginFrame starts a new input frame, so the key counts as newly pressed in the one frame run
  // below.
  keys.BeginFrame();
  keys.Apply({Platform::Host::InputEventType::KeyDown, key}, 750);
  p.Frames(1);
  keys.BeginFrame();
  // The release is applied but no frame is run for it here. It leaves the key up, so a second call
  // is a new press and not a key still held.
  keys.Apply({Platform::Host::InputEventType::KeyUp, key}, 750);
}

TEST(HudInputInAGame, ReturnTogglesTheDeveloperFieldAndRecordsItsTextOnce) {
  DeveloperPlay d;
  HubPlay& p = d.play;
  ASSERT_FALSE(p.play.host->LoadFailed()) << p.play.host->LoadError;
  ASSERT_TRUE(p.hud.hub->IsDev());
  ASSERT_EQ(RunLua(p, "hudCommands = {} VORN.TriggerAddTextCommandEvent(function(text) "
                      "hudCommands[#hudCommands + 1] = text end) return 'ok'"),
            "ok");
  Platform::Host::InputState keys;
  Platform::Canvas::EventSystem events(p.hud.canvas);
  // Given both this time: the key state tells the hub that Return went down, and the event system
  // lets it move the text focus into the field.
  p.hud.hub->SetTextCommandInput(&keys, &events);
  Node& field = p.hud.At("InGamePage/TextCommandInput");
  EXPECT_FALSE(p.hud.hub->IsCommandTextInputActive());

  PressReturn(p, keys);
  EXPECT_TRUE(field.ActiveSelf());
  EXPECT_TRUE(p.hud.hub->IsCommandTextInputActive()) << "typed keys now belong to the field";
  EXPECT_EQ(events.FocusedInput(), &field) << "text entry starts in it";
  // Goes to whatever input has the focus, so the text lands in the field only because the first
  // Return focused it.
  events.TextInput("gold 100");
  p.Frames(1);
  PressReturn(p, keys);
  EXPECT_FALSE(field.ActiveSelf());
  EXPECT_EQ(events.FocusedInput(), nullptr);
  EXPECT_EQ(field.InputComponent->Value, "") << "the next command starts empty";
  // The command travels as a recorded input, so the game gets some frames to hand it to the Lua
  // trigger.
  p.Frames(20);
  // The entries are joined with a bar, so a command recorded twice would read "gold 100|gold 100".
  EXPECT_EQ(RunLua(p, "return table.concat(hudCommands, '|')"), "gold 100");

  // An empty field closes and records nothing.
  PressReturn(p, keys);
  // The first press opened the field; this one closes it with no text typed. The list must still
  // hold the one earlier command.
  PressReturn(p, keys);
  p.Frames(20);
  EXPECT_FALSE(field.ActiveSelf());
  EXPECT_EQ(RunLua(p, "return table.concat(hudCommands, '|')"), "gold 100");
}

TEST(HudInputInAGame, AReconfiguredJoystickRecordsEachMoveTapAndReleaseOnce) {
  HubPlay p;
  ASSERT_FALSE(p.play.host->LoadFailed()) << p.play.host->LoadError;
  p.AnyUnit();
  // The level's scripts make the joystick twice, with tap detection twice.
  ASSERT_EQ(RunLua(p, "hudMoves, hudTaps, hudReleases = 0, 0, 0 "
                      "local options = {joystick_id = 5, offset = {x = 300, y = 300}} "
                      "VORN.TriggerAddJoystickEventWithJoystickOptions(function() hudMoves = hudMoves + 1 end, options) "
                      "VORN.TriggerAddJoystickEventWithJoystickOptions(function() hudMoves = hudMoves + 1 end, options) "
                      "VORN.TriggerAddJoystickTapEvent(function() hudTaps = hudTaps + 1 end, 5, 0.3, 0.2) "
                      "VORN.TriggerAddJoystickTapEvent(function() hudTaps = hudTaps + 1 end, 5, 0.3, 0.2) "
                      "VORN.TriggerAddJoystickReleaseEventWithId(function() hudReleases = hudReleases + 1 end, 5) "
                      "return 'ok'"),
            "ok");
  // Both registrations name id 5, so the second one configures the first one's joystick again.
  ASSERT_EQ(p.hud.hub->JoystickCount(), 1u);
  JoystickPositionController* joystick = p.hud.hub->FindJoystick(5);
  ASSERT_NE(joystick, nullptr);

  // The stick's own pointer notifications, as the event system hands them to its node.
  Node& base = *joystick->Stick().Base();
  // The handlers are called directly below, so they must be there; this also checks that the base
  // is the node that takes the pointer.
  ASSERT_TRUE(base.Handlers.has_value());
  const auto pointer = [](Vector2 at) {
    Platform::Canvas::PointerEvent event;
    event.Position = at;
    return event;
  };
  // Holds the clock still, so the frames between press and release take no measured time and the
  // tap stays under its 0.3 limit however slow the machine is.
  Platform::Device::Clock().RealtimeOverride = 10.0f;
  const Vector2 centre = base.WorldPosition();
  base.Handlers->Down(pointer(centre));  // a tap: a short press at the centre
  p.Frames(2);
  base.Handlers->Up(pointer(centre));
  p.Frames(3);
  // Half the base's width is in canvas units, while pointer positions are on the screen, so it is
  // scaled: a width of 200 at a scale of 1.5 gives 150.
  const float radius = base.Transform.SizeDelta.x / 2.0f * p.hud.canvas.ScaleFactor();
  base.Handlers->Down(pointer({centre.x + radius, centre.y}));  // a move to the rim, held past the tap time
  // The clock jumps a full second while the stick is held, well past 0.3, so this release cannot
  // count as a tap.
  Platform::Device::Clock().RealtimeOverride = 11.0f;
  p.Frames(3);
  base.Handlers->Up(pointer({centre.x + radius, centre.y}));
  p.Frames(3);
  // Gives the clock back before the checks. No fatal check stands between setting the override and
  // here, so a failure cannot leave time frozen for other tests.
  Platform::Device::Clock().RealtimeOverride.reset();
  // The tap counts once although it was registered twice. The releases are two because lifting
  // after the tap is a release as well as lifting from the rim.
  EXPECT_EQ(RunLua(p, "return hudTaps .. ' ' .. hudReleases"), "1 2");
  // How many moves are recorded depends on the frames the stick was held, so the test asks for
  // some and not for a fixed number.
  EXPECT_NE(RunLua(p, "return hudMoves"), "0");
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
