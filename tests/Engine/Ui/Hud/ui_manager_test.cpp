// The HUD hub over the sample's HUD asset: its set-up, the screen fit and pause-button rule,
// developer mode only under our own switch, the in-game pages' entrance, the wave counter's
// text; and, bound by the level host in a drawn game of the sample level, the player's gold,
// the views kept per frame and dropped in the pass their frame is gone, the gold pop-ups, the
// wave-call bonus and the "Wave Start" analytics; the script-built UI's host on the HUD's node;
// the level's own sprites in the hub's look-up; the player debug panel.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Animation/Tweening/TweenEngine.h"
#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Host/HudPresenter.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Scripting/Runtime/ScriptingSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/World/DebugToggle.h"
#include "Engine/Ui/Hud/HudAsset.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "platform/canvas/CanvasWalk.h"
#include "Engine/Ui/State/BuiltInUnitStatusPass.h"
#include "Engine/Ui/State/UiStateSystem.h"
#include "platform/analytics/EventLogger.h"
#include "platform/services/LedgerServices.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/canvas/EventSystem.h"
#include "platform/host/Image.h"
#include "platform/host/recording/RecordingBackend.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"
#include "platform/text/TextEngine.h"
#include "tests/Engine/Host/HostTesting.h"
#include "tests/Engine/Ui/Hud/HubTesting.h"
#include "tests/Engine/Ui/Hud/HudDataTesting.h"
#include "vorn/engine/actor.pb.h"

namespace VORN::Engine::QVBridge {
namespace {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;
using Platform::Canvas::Canvas;
using Platform::Canvas::Node;
using namespace HubTesting;

TEST(UiManagerSetUp, BindsTheAssetSwitchesItsPagesAndMakesItsPools) {
  VORNPlayer::OverridingLevelSource.reset();
  Hud hud;
  UiManager& hub = *hud.hub;
  EXPECT_TRUE(hud.At("InGameUI").ActiveSelf()) << "the script-built UI's host is switched on";
  EXPECT_FALSE(hud.asset->Reference("m_screenMask")->ActiveSelf());
  EXPECT_FALSE(hud.asset->Reference("m_debugToggle")->ActiveSelf()) << "no developer mode";
  EXPECT_FALSE(hub.IsDev());
  EXPECT_TRUE(hud.At("InGamePage/Top/btn_pause").ActiveSelf());
  EXPECT_FALSE(hub.NoPauseMenu());
  ASSERT_NE(hub.RewardMessages(), nullptr);
  EXPECT_EQ(hub.RewardMessages()->Size(), UiManager::RewardMessageCount);
  ASSERT_NE(hub.ClickHelperPool(), nullptr);
  EXPECT_EQ(hub.ClickHelperPool()->FreeCount(), 0u) << "pools start with no pieces";
  EXPECT_FALSE(hud.asset->Reference("m_clickHelper")->ActiveSelf());
  EXPECT_EQ(hub.LastPlayerGold(), -1);
  EXPECT_EQ(hub.GoldRewardTextScale(), 1.0f);
  EXPECT_EQ(hub.UnitHealthBarUiScale(), 1.0f);
  EXPECT_EQ(hud.TextOf("m_waveText"), "0/0") << "the counter starts at nothing of nothing";
  // The hub finds the HUD's sprites for the scripts.
  EXPECT_NE(hub.FindImage("coin"), nullptr);
  EXPECT_EQ(hub.FindImage("no_such_sprite"), nullptr);

  // The static tables.
  EXPECT_EQ(UiManager::ButtonEnableColor, (Platform::Host::Color{1.0f, 1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(UiManager::ButtonDisableColor, (Platform::Host::Color{0.0f, 0.0f, 0.53333336f, 1.0f}));
  EXPECT_EQ(UiManager::AffinityIconNames[4], "icon_affinity_gold");
  EXPECT_EQ(UiManager::TowerSlotAffinityIconNames[0], "icon_towerslot_affinity_brown");
  EXPECT_EQ(UiManager::TowerSlotPriceIconNames[5], "icon_towerslot_price_purple");
  for (const std::string& name : UiManager::AffinityIconNames) EXPECT_NE(hub.FindImage(name), nullptr) << name;
}

TEST(UiManagerSetUp, ScreenFitAndThePauseButtonOnPortraitScreens) {
  struct Case {
    const char* What;
    bool PortraitSource;
    Platform::Vector2 Screen;
    bool PauseShown;
    Platform::Vector2 Reference;
    Platform::Canvas::ScreenMatchMode Mode;
  };
  using Platform::Canvas::ScreenMatchMode;
  const std::vector<Case> cases = {
      {"a landscape screen", false, {1334.0f, 750.0f}, true, {1334.0f, 750.0f}, ScreenMatchMode::MatchWidthOrHeight},
      {"a portrait level keeps its pause button", true, {750.0f, 1334.0f}, true, {750.0f, 1334.0f}, ScreenMatchMode::Expand},
      // The landscape layout keeps its width: the canvas grows to contain it (matched to the
      // screen's height it would be 422 units wide, and its pieces would overlap).
      {"a portrait screen without a portrait level", false, {750.0f, 1334.0f}, false, {1334.0f, 750.0f},
       ScreenMatchMode::Expand},
  };
  for (const Case& c : cases) {
    LevelSource source = Testing::SampleSource();
    source.PortraitMode = c.PortraitSource;
    VORNPlayer::OverridingLevelSource = source;
    Hud hud(c.Screen);
    EXPECT_EQ(hud.At("InGamePage/Top/btn_pause").ActiveSelf(), c.PauseShown) << c.What;
    EXPECT_EQ(hud.hub->NoPauseMenu(), !c.PauseShown) << c.What;
    EXPECT_EQ(hud.canvas.Scaler().ReferenceResolution.x, c.Reference.x) << c.What;
    EXPECT_EQ(hud.canvas.Scaler().ReferenceResolution.y, c.Reference.y) << c.What;
    EXPECT_EQ(hud.canvas.Scaler().Mode, c.Mode) << c.What;
    EXPECT_GE(hud.canvas.Size().x, c.Reference.x - 0.5f) << c.What;  // each layout keeps its whole width
  }
  VORNPlayer::OverridingLevelSource.reset();

  Canvas landscape({1334.0f, 750.0f});
  EXPECT_FALSE(UiManager::SetupCanvasForPortraitMode(landscape, 100.0f, 200.0f));
  EXPECT_EQ(landscape.Scaler().ReferenceResolution.x, 1334.0f);
}

TEST(UiManagerSetUp, DeveloperModeOnlyUnderOurOwnSwitch) {
  LevelSource source = Testing::SampleSource();
  ResetDataContext(source);
  SetDataContextEntry(source, "IsDev", true);
  VORNPlayer::OverridingLevelSource = source;
  {
    Hud content;
    EXPECT_FALSE(content.hub->IsDev()) << "level content alone never turns developer mode on";
    EXPECT_FALSE(content.asset->Reference("m_debugToggle")->ActiveSelf());
  }
  EnableDeveloperMode(source);
  VORNPlayer::OverridingLevelSource = source;
  {
    Hud developer;
    EXPECT_TRUE(developer.hub->IsDev());
    EXPECT_TRUE(developer.asset->Reference("m_debugToggle")->ActiveSelf());
  }
  SetDataContextEntry(source, "IsDev", "yes");
  VORNPlayer::OverridingLevelSource = source;
  Hud text;
  EXPECT_FALSE(text.hub->IsDev()) << "only a true boolean counts";
  VORNPlayer::OverridingLevelSource.reset();
}

TEST(UiManagerSetUp, ShowInGameUiTakesTheLevelAndBringsTheTopBarInAfterThreePointThreeSecondsOverOne) {
  LevelSource source = Testing::SampleSource();
  source.LevelName = "The Sample";
  VORNPlayer::OverridingLevelSource = source;
  Hud hud;
  hud.hub->OnLevelLoaded();
  EXPECT_EQ(hud.hub->LevelName(), "The Sample");
  EXPECT_EQ(hud.hub->Level(), source.Level);
  Node& top = hud.At("InGamePage/Top");
  const auto scaleAt = [&](float seconds, float& elapsed) {
    hud.tweens.Update(seconds - elapsed);
    elapsed = seconds;
    return top.Transform.LocalScale.y;
  };
  float elapsed = 0.0f;
  EXPECT_EQ(scaleAt(0.0f, elapsed), 0.0f);
  EXPECT_EQ(scaleAt(3.25f, elapsed), 0.0f) << "still waiting";
  const float middle = scaleAt(3.8f, elapsed);
  EXPECT_GT(middle, 0.0f);
  EXPECT_LT(middle, 1.0f);
  EXPECT_FLOAT_EQ(scaleAt(4.35f, elapsed), 1.0f) << "in after 1 s";
  VORNPlayer::OverridingLevelSource.reset();
}

TEST(UiManagerSetUp, FocusHandlersSystemUiSwitchesAndTheScreenMask) {
  VORNPlayer::OverridingLevelSource.reset();
  Hud hud;
  UiManager& hub = *hud.hub;
  std::vector<std::string> heard;
  const std::int32_t first = hub.AddFocusChange([&heard](bool focus) { heard.push_back(focus ? "a+" : "a-"); });
  hub.AddFocusChange([&heard](bool focus) { heard.push_back(focus ? "b+" : "b-"); });
  hub.OnApplicationFocus(false);
  hub.RemoveFocusChange(first);
  hub.OnApplicationFocus(true);
  EXPECT_EQ(heard, (std::vector<std::string>{"a-", "b-", "b+"}));

  // Parts 0, 1 and 2 are the wave counter's and the gold counter's panels and the fast-forward
  // button; any other part changes nothing.
  Node& wave = *hud.asset->Reference("m_waveText")->Parent();
  Node& gold = *hud.asset->Reference("m_goldText")->Parent();
  Node& speed = *hud.asset->Reference("m_speedButton");
  const auto shown = [&] { return std::vector<bool>{wave.ActiveSelf(), gold.ActiveSelf(), speed.ActiveSelf()}; };
  hub.SetShowSystemUi(false, 3);
  hub.SetShowSystemUi(false, -1);
  EXPECT_EQ(shown(), (std::vector<bool>{true, true, true}));
  hub.SetShowSystemUi(false, 1);
  EXPECT_EQ(shown(), (std::vector<bool>{true, false, true}));
  hub.SetShowSystemUi(false, 0);
  hub.SetShowSystemUi(false, 2);
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, false}));

  // The mask takes its colour at once without a duration, or fades to it.
  Node& mask = *hud.asset->Reference("m_screenMask");
  hub.ShowScreenMask({0.0f, 0.0f, 0.0f, 0.5f}, 0.0f);
  EXPECT_TRUE(mask.ActiveSelf());
  EXPECT_EQ(mask.ImageComponent->Color.a, 0.5f);
  hub.ShowScreenMask({0.0f, 0.0f, 0.0f, 1.0f}, 2.0f);
  hud.tweens.Update(1.0f);
  EXPECT_GT(mask.ImageComponent->Color.a, 0.5f);
  EXPECT_LT(mask.ImageComponent->Color.a, 1.0f);
  hud.tweens.Update(1.5f);
  EXPECT_FLOAT_EQ(mask.ImageComponent->Color.a, 1.0f);
  hub.HideScreenMask();
  EXPECT_FALSE(mask.ActiveSelf());
}

// The developer drop-down shows its first option and opens its list of them; the developer
// input field is an editable field that shows what it is given.
TEST(UiManagerSetUp, TheDeveloperDropDownAndInputFieldShowWhatTheyAreGiven) {
  Hud hud;
  Node& menu = hud.At("InGamePage/DevDropDown");
  Node& field = hud.At("InGamePage/DevInputField");
  EXPECT_FALSE(menu.ActiveSelf());
  EXPECT_FALSE(field.ActiveSelf());
  hud.hub->UpdateDropDownOptions({"Level 1", "Level 2"});
  EXPECT_TRUE(menu.ActiveSelf());
  EXPECT_EQ(hud.hub->DropDownOptions(), (std::vector<std::string>{"Level 1", "Level 2"}));
  EXPECT_EQ(hud.TextOf("m_dropDownMenu"), "Level 1");
  hud.hub->UpdateDropDownOptions({});
  EXPECT_TRUE(hud.hub->DropDownOptions().empty());
  EXPECT_EQ(hud.TextOf("m_dropDownMenu"), "");

  hud.hub->UpdateInputField("gold 100");
  EXPECT_TRUE(field.ActiveSelf());
  ASSERT_TRUE(field.InputComponent.has_value());
  EXPECT_EQ(field.InputComponent->Value, "gold 100");
  EXPECT_EQ(hud.TextOf("m_inputField"), "gold 100");
  hud.At("InGamePage").SetActive(true);  // as once the level has loaded
  Platform::Canvas::EventSystem events(hud.canvas);

  // A tap on the drop-down opens its list over the HUD; a tap on a row picks that option, and
  // new options keep the selected index.
  hud.hub->UpdateDropDownOptions({"Level 1", "Level 2", "Level 3"});
  const auto centre = [](const Node& node) {
    const Platform::Canvas::UiClip box = Platform::Canvas::Walk::ScreenBounds(node.LocalToScreen(), node.LocalRect());
    return Platform::Vector2{box.X + box.Width / 2, box.Y + box.Height / 2};
  };
  const auto tap = [&events](Platform::Vector2 at) {
    events.PointerDown(0, at);
    events.PointerUp(0, at);
  };
  std::vector<int> picked;
  menu.DropdownComponent->AddListener([&picked](int index) { picked.push_back(index); });
  tap(centre(menu));
  Node* row = hud.canvas.DropdownList().List ? hud.canvas.DropdownList().List->Find("Content/Item 1") : nullptr;
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->FirstTextInChildren()->Value, "Level 2");
  EXPECT_EQ(events.Raycast(centre(*row)), row);  // above every page of the HUD
  tap(centre(*row));
  EXPECT_EQ(picked, std::vector<int>{1});
  EXPECT_EQ(hud.TextOf("m_dropDownMenu"), "Level 2");
  EXPECT_EQ(Platform::Canvas::ExpandedDropdown(hud.canvas), nullptr);
  hud.hub->UpdateDropDownOptions({"A", "B"});
  EXPECT_EQ(hud.TextOf("m_dropDownMenu"), "B");

  events.FocusInput(field);
  events.TextInput("0");
  EXPECT_EQ(field.InputComponent->Value, "gold 1000") << "typing edits it";
  EXPECT_EQ(hud.TextOf("m_inputField"), "gold 1000");
}

TEST(UiManagerViews, AUnitStatusFrameGetsItsViewByTypeIdPropertyAndOwner) {
  using Kind = UiManager::UnitStatusViewKind;
  struct Case {
    std::int32_t typeId;
    std::int32_t property;
    std::int32_t playerId;
    std::optional<Kind> view;
  };
  const Case cases[] = {
      {UiManager::UnitStatusTypeGeneral, 0, -1, Kind::CreepHealthBar},
      {UiManager::UnitStatusTypeGeneral, 0, 0, Kind::TroopHealthBar},
      {UiManager::UnitStatusTypeGeneral, 0, 3, Kind::TroopHealthBar},
      {UiManager::UnitStatusTypeGeneral, 2, -1, Kind::ShipHealthBar},
      {UiManager::UnitStatusTypeGeneral, 3, 0, Kind::HeroHealthBar},
      {UiManager::UnitStatusTypeGeneral, 13, 0, Kind::HealthWithManaBar},
      {UiManager::UnitStatusTypeGeneral, 8, 0, Kind::DotManaBar},
      {UiManager::UnitStatusTypeGeneral, 9, 0, Kind::DotHealthBar},
      {UiManager::UnitStatusTypeGeneral, 4, 0, std::nullopt},
      {UiManager::UnitStatusTypeGeneral, 1, 0, std::nullopt},
      {UiManager::UnitStatusTypeSelected, 0, 0, Kind::SelectedUnit},
      {UiManager::UnitStatusTypeSpeechBubble, 120, 0, Kind::SpeechBubble},
      {UiManager::UnitStatusTypeDamageStats, 0, 0, Kind::DamageStats},
      {UiManager::UnitStatusTypeDotManaBar, 0, 0, Kind::DotManaBar},
      {UiManager::UnitStatusTypeDotHealthBar, 0, 0, Kind::DotHealthBar},
      {UiManager::UnitStatusTypeUnitLabel, 0, 0, Kind::UnitLabel},
      {UiManager::UnitStatusTypeHealthWithMana, 0, 0, std::nullopt},
      {99, 0, 0, std::nullopt},
      {-1, 0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    Ui::UnitStatusFrame frame(1, c.typeId);
    frame.Property = c.property;
    frame.Unit.PlayerId = c.playerId;
    EXPECT_EQ(UiManager::UnitStatusViewKindFor(frame), c.view)
        << "TypeId " << c.typeId << ", property " << c.property << ", player " << c.playerId;
  }
}

TEST(UiManagerWaveCounter, CountsTheComingWaveBeforeItSpawnsAndTheCurrentOneAfter) {
  VORNPlayer::OverridingLevelSource.reset();
  Hud hud;
  using Simulation::SpawnStatus;
  struct Step {
    SpawnStatus Status;
    std::int32_t Current, Total;
    const char* Text;
  };
  const std::vector<Step> steps = {
      {SpawnStatus::CountDown, 3, 10, "2/10"},  // wave 3 is counting down: two done
      {SpawnStatus::Spawning, 3, 10, "3/10"},
      {SpawnStatus::Finished, 3, 10, "3/10"},
      {SpawnStatus::Delay, 4, 10, "3/10"},
      {SpawnStatus::NotStarted, 1, -1, "0"},  // open-ended: the number alone
      {SpawnStatus::Spawning, 7, 0, "7"},
  };
  for (const Step& step : steps) {
    Ui::WaveStatusFrame frame(1, Ui::UiTypeIds::WaveStatusMain);
    frame.Status = step.Status;
    frame.CurrentWave = step.Current;
    frame.TotalWave = step.Total;
    hud.hub->UpdateWaveStatusFrame(frame);
    EXPECT_EQ(hud.TextOf("m_waveText"), step.Text) << static_cast<int>(step.Status) << " " << step.Current;
  }
}

TEST(UiManagerAsset, AMissingNodeIsLoggedOnceAndItsViewStaysOff) {
  VORNPlayer::OverridingLevelSource.reset();
  const std::string xml = R"(<Hud>
  <Node name="HudCanvas">
    <Node name="InGamePage"><Node name="Top"/></Node>
    <Node name="WorldUi"/>
  </Node>
  <References>
    <Reference field="m_goldText" path="InGamePage/Top/Gold/Text"/>
  </References>
</Hud>)";
  Platform::CapturingLogSink log;
  Canvas canvas;
  Animation::Tweening::TweenEngine tweens;
  Platform::ScopedDataFolder folder;
  Platform::Preferences preferences{folder.Path() / "prefs.json"};
  auto asset = HudAsset::Read("Hud.xml", [&xml](std::string_view) { return xml; }, canvas.Root());
  UiManager::Setup setup;
  setup.Canvas = &canvas;
  setup.Asset = asset.get();
  setup.Tweens = &tweens;
  setup.Preferences = &preferences;
  UiManager hub(setup);
  hub.OnLevelLoaded();
  hub.ShowPositionHelper({1.0f, 2.0f, 3.0f});
  hub.HidePositionHelper();
  Ui::WaveStatusFrame frame(1, Ui::UiTypeIds::WaveStatusMain);
  hub.UpdateWaveStatusFrame(frame);
  hub.SetShowSystemUi(false, 1);
  const auto& missing = asset->MissingPaths();
  EXPECT_EQ(std::count(missing.begin(), missing.end(), "InGamePage/Top/Gold/Text"), 1);
  for (const auto& path : missing) EXPECT_EQ(std::count(missing.begin(), missing.end(), path), 1) << path;
  std::size_t logged = 0;
  for (const std::string& message : log.Messages(Platform::LogLevel::Warning))
    logged += message.find("The HUD asset has no node") != std::string::npos;
  EXPECT_EQ(logged, missing.size()) << "each once";
  EXPECT_EQ(hub.RewardMessages(), nullptr) << "no template, no pop-ups";
}

// ---- Bound to a drawn game of the sample ----

// A view that counts its calls, standing in for the views later features bring.
// ---- The script-built UI's inspector in a drawn game

// The developer switch on for a test's life.
struct InspectorSwitch {
  InspectorSwitch() { Ui::UiDebugToggle::CustomUiInspector = true; }
  ~InspectorSwitch() { Ui::UiDebugToggle::CustomUiInspector = false; }
};

// The presenter routes the device's pointer as in `vorn play`, the hub hands it to the host on
// the HUD's node, and the overlay follows the switch, refreshed every 0.125 s from the mouse, or
// the first finger when the mouse is over nothing. The presenter draws a canvas of its own here:
// only the pointer it passes on matters.
TEST(UiManagerInspector, TheOverlayNamesTheFrameUnderTheDevicesPointerWhileItsSwitchIsOn) {
  VORNPlayer::OverridingLevelSource.reset();
  constexpr float Height = 750.0f;
  Platform::Host::RecordingBackend backend{{1334, 750}};
  Platform::Text::DeterministicTextDrawer texts;
  HudPresenter presenter{backend.GetRenderer(), nullptr, &texts};
  Hud hud({1334.0f, Height}, &presenter.UiInput());
  Ui::InGameUi* ui = hud.hub->InGameUiHost();
  ASSERT_NE(ui, nullptr);
  Node& overlay = hud.At("DebugUi/InGameUIDebugInfo");
  const auto shown = [&overlay] { return overlay.Find("Text")->TextComponent->Value; };

  // A text frame of 300 x 50 whose bottom-left corner is at `corner` on the screen.
  std::string error;
  Node& label = ui->NewText(ui->GetRoot(), error);
  ASSERT_EQ(error, "");
  Ui::InGameUILayoutComponent::Of(label)->XmlId = "title";
  label.Transform.AnchorMin = label.Transform.AnchorMax = {0.0f, 0.0f};
  label.Transform.Pivot = {0.0f, 0.0f};
  label.Transform.AnchoredPosition = {100.0f, 200.0f};
  label.Transform.SizeDelta = {300.0f, 50.0f};
  const Platform::Vector2 corner = label.WorldPosition();
  const std::string described = "Text: " + label.Name() + "\n  Id: title\n  size: (300, 50)\n";

  // One rendered frame: the device's events (positions from the bottom-left), routed, then the
  // hub's pass.
  Platform::Host::InputState input;
  using Platform::Host::InputEventType;
  const auto frame = [&](float seconds, std::initializer_list<std::pair<InputEventType, Platform::Vector2>> events) {
    input.BeginFrame();
    for (const auto& [type, at] : events) input.Apply({type, 1, at.x, Height - at.y, 0.0f}, static_cast<int>(Height));
    presenter.RouteInput(input, seconds);
    hud.hub->LateUpdate();
  };
  const Platform::Vector2 over{corner.x + 50.0f, corner.y + 20.0f}, beside{corner.x + 400.0f, corner.y + 20.0f};

  frame(0.1f, {{InputEventType::MouseMove, over}});
  EXPECT_FALSE(overlay.ActiveSelf()) << "the switch starts off";
  {
    InspectorSwitch on;
    frame(0.0f, {{InputEventType::MouseMove, over}});
    EXPECT_TRUE(overlay.ActiveSelf());
    EXPECT_EQ(shown(), described);
    // Beside the frame: the text stays until 0.125 s have passed since it was written.
    frame(0.05f, {{InputEventType::MouseMove, beside}});
    EXPECT_EQ(shown(), described);
    frame(0.1f, {});
    EXPECT_EQ(shown(), Ui::InGameUi::NoFrameUnderPointerText);
    // The mouse over nothing, a finger over the frame: the finger's frame.
    frame(0.2f, {{InputEventType::FingerDown, over}});
    EXPECT_EQ(shown(), described);
    // A device without a mouse, the finger lifted and gone: nothing under the pointer.
    input.SetMousePresent(false);
    frame(0.2f, {{InputEventType::FingerUp, over}});
    frame(0.2f, {});
    EXPECT_EQ(shown(), Ui::InGameUi::NoFrameUnderPointerText);
    input.SetMousePresent(true);
  }
  frame(0.2f, {{InputEventType::MouseMove, over}});
  EXPECT_FALSE(overlay.ActiveSelf()) << "switched off, the overlay hides";
}

struct CountingView final : UnitStatusFrameUi {
  CountingView(UiManager& manager, int& updates, int& removes) : UnitStatusFrameUi(manager), m_updates(updates), m_removes(removes) {}
  void Update(Ui::UnitStatusFrame&) override {
    Stamp();
    ++m_updates;
  }
  void Remove() override { ++m_removes; }
  int& m_updates;
  int& m_removes;
};
struct CountingAbilityView final : AbilityFrameUi {
  CountingAbilityView(UiManager& manager, int& updates, int& removes) : AbilityFrameUi(manager), m_updates(updates), m_removes(removes) {}
  void Update(Ui::AbilitiesFrame&) override {
    Stamp();
    ++m_updates;
  }
  void Remove() override { ++m_removes; }
  int& m_updates;
  int& m_removes;
};

TEST(UiManagerInAGame, TheHostBindsTheHubAndTheGoldTextFollowsThePlayer) {
  HubPlay p;
  ASSERT_FALSE(p.play.host->LoadFailed()) << p.play.host->LoadError;
  EXPECT_EQ(Scripting::ScriptingSystem::CurrentImageFinder(), p.hud.hub.get()) << "the scripts find images through the hub";
  EXPECT_EQ(p.hud.hub->Level(), Testing::SampleSource().Level);
  p.Frames(1);
  // The first player frame counts the starting gold as earned.
  const std::int32_t start = p.PlayerFrame().PlayerGold;
  EXPECT_EQ(p.hud.hub->LastPlayerGold(), start);
  EXPECT_EQ(p.hud.hub->GoldEarned(), start);
  EXPECT_EQ(p.hud.hub->GoldUsed(), 0);
  EXPECT_EQ(p.hud.TextOf("m_goldText"), std::to_string(start));
  // Unchanged gold does nothing: the counter's pop animation is not started again.
  p.hud.tweens.Update(1.0f);
  const std::size_t running = p.hud.tweens.Count();
  p.Frames(1);
  if (p.PlayerFrame().PlayerGold == start) {
    EXPECT_EQ(p.hud.tweens.Count(), running);
    EXPECT_EQ(p.hud.hub->GoldEarned(), start);
  }
  // Over the game the text shows the frame's gold, and the accounts add up to it.
  bool changed = false;
  for (int i = 0; i < 60 * 60 && !changed; ++i) {
    p.Frames(1);
    changed = p.PlayerFrame().PlayerGold != start;
  }
  EXPECT_TRUE(changed) << "the sample's gold changes within a minute";
  const std::int32_t gold = p.PlayerFrame().PlayerGold;
  EXPECT_EQ(p.hud.TextOf("m_goldText"), std::to_string(gold));
  EXPECT_EQ(p.hud.hub->GoldEarned() - p.hud.hub->GoldUsed(), gold);
  // Unbound, the pass does nothing.
  p.play.host.reset();
  p.hud.hub->LateUpdate();
}

TEST(UiManagerInAGame, TheScriptBuiltUiRunsOnTheHudsNodeAndKeepsOnlyWatchedUnitsBound) {
  HubPlay p;
  ASSERT_FALSE(p.play.host->LoadFailed()) << p.play.host->LoadError;
  Ui::InGameUi* ui = p.hud.hub->InGameUiHost();
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(&ui->GetHostNode(), &p.hud.At("InGameUI"));
  EXPECT_EQ(&ui->GetRoot(), &p.hud.At("InGameUI/Root"));
  EXPECT_EQ(ui->GetRootLayout().WorldRoot->GetNode().Parent(), &p.hud.At("CustomWorldUi"));
  EXPECT_EQ(ui->GetUiManager(), p.hud.hub.get());
  EXPECT_EQ(ui->GetCamera(), &p.hud.camera);
  EXPECT_EQ(ui->GetTweens(), &p.hud.tweens);
  EXPECT_EQ(ui->GetScriptingEngine(), p.play.host->Scripts()->Runtime().GetScriptingEngine());

  // Bound but unwatched: the status frame comes and the hub lets it go; watched, it serves the
  // variable; unwatched again, the next pass drops it. The level's own panel binds no unit.
  const auto bindingFrames = [&p](Platform::Ecs::Entity of) {
    int count = 0;
    for (const auto& [id, frame] : p.Ui().UiFrames())
      if (frame->Type == Ui::UiFrameType::UnitStatusFrame && frame->TypeId == UiManager::UnitStatusTypeUiBinding &&
          static_cast<const Ui::UnitStatusFrame&>(*frame).BoundEntity == of)
        ++count;
    return count;
  };
  const Platform::Ecs::Entity unit = p.AnyUnit();
  ASSERT_FALSE(unit.IsNull());
  const auto statusFrames = [&bindingFrames, unit] { return bindingFrames(unit); };
  EXPECT_EQ(statusFrames(), 0);
  ui->RegisterBinding("target", unit);
  p.Frames(3);
  EXPECT_EQ(ui->GetBindingFrame("target"), nullptr);
  EXPECT_EQ(statusFrames(), 0);
  ui->UpdateUnitWatchCount("target", 1);  // 0 to 1: the unit is registered again
  p.Frames(3);
  ASSERT_NE(ui->GetBindingFrame("target"), nullptr);
  EXPECT_EQ(ui->GetBindingFrame("target")->BoundEntity, unit);
  EXPECT_EQ(statusFrames(), 1);
  ui->UpdateUnitWatchCount("target", -1);
  p.Frames(3);
  EXPECT_EQ(ui->GetBindingFrame("target"), nullptr);
  EXPECT_EQ(statusFrames(), 0);

  // The level's engine goes with its scripts; the host and its frames stay with the HUD.
  std::string error;
  Node& frame = ui->NewFrame(ui->GetRoot(), error);
  EXPECT_TRUE(error.empty()) << error;
  p.play.host.reset();
  EXPECT_EQ(ui->GetScriptingEngine(), nullptr);
  EXPECT_EQ(frame.Parent(), &ui->GetRoot());
}

// A game without a HUD builds its script-built UI on a standalone host of its own, kept for the
// player's life, which the scripts' engine and the level's player reach.
TEST(UiManagerInAGame, AGameWithoutAHudGetsAStandaloneHost) {
  VORNPlayer::OverridingLevelSource = Testing::SampleSource();
  {
    Testing::FramePlay play{60};
    play.host->WriteLoadingTimeFile = false;
    play.host->Start();
    play.RunUntilTicks(1, 2000);
    ASSERT_FALSE(play.host->LoadFailed()) << play.host->LoadError;
    Ui::InGameUi* ui = play.host->Scripts()->InGameUi();
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->GetScriptingEngine(), play.host->Scripts()->Runtime().GetScriptingEngine());
    EXPECT_EQ(ui->GetPlayer(), play.host->Game()->Level().CurrentPlayerId);
    EXPECT_EQ(ui->GetUiManager(), nullptr);
    ASSERT_NE(ui->GetHostNode().OwnerCanvas().Texts(), nullptr);
  }
  VORNPlayer::OverridingLevelSource.reset();
}

TEST(UiManagerInAGame, AViewGoesInThePassItsFrameIsHiddenWithOneRemove) {
  int updates = 0, removes = 0;  // outlive the game, whose end removes the views
  HubPlay p;
  // Labels only; the start-up pre-selection frame (the selected-unit panel's) gets no view.
  p.hud.hub->UnitStatusViews = [&](UiManager& hub, Ui::UnitStatusFrame&,
                                   UiManager::UnitStatusViewKind kind) -> std::unique_ptr<UnitStatusFrameUi> {
    if (kind != UiManager::UnitStatusViewKind::UnitLabel) return nullptr;
    return std::make_unique<CountingView>(hub, updates, removes);
  };
  const auto unit = p.AnyUnit();
  p.Ui().EnqueueUiCommand(Command(Ui::UiCommandType::ShowUnitStatusUi, UiManager::UnitStatusTypeUnitLabel, unit));
  p.Frames(3);
  EXPECT_EQ(p.hud.hub->UnitStatusViewCount(), 1u);
  EXPECT_EQ(updates, 3) << "one Update a pass";
  p.Ui().EnqueueUiCommand(Command(Ui::UiCommandType::HideUnitStatusUi, UiManager::UnitStatusTypeUnitLabel, unit));
  p.Frames(1);
  EXPECT_EQ(p.hud.hub->UnitStatusViewCount(), 0u) << "gone in the same pass";
  EXPECT_EQ(removes, 1);
  p.Frames(2);
  EXPECT_EQ(removes, 1);
  EXPECT_EQ(updates, 3);
  // A view still live when the host unbinds the hub goes with its world.
  p.Ui().EnqueueUiCommand(Command(Ui::UiCommandType::ShowUnitStatusUi, UiManager::UnitStatusTypeUnitLabel, unit));
  p.Frames(1);
  ASSERT_EQ(p.hud.hub->UnitStatusViewCount(), 1u);
  p.hud.hub->SetWorld(nullptr);
  EXPECT_EQ(p.hud.hub->UnitStatusViewCount(), 0u);
  EXPECT_EQ(removes, 2);
  p.hud.hub->SetWorld(&p.play.host->Game()->World());
  p.Ui().EnqueueUiCommand(Command(Ui::UiCommandType::HideUnitStatusUi, UiManager::UnitStatusTypeUnitLabel, unit));

  // The click helper's hand comes from its pool and goes back to it.
  p.Ui().EnqueueUiCommand(Command(Ui::UiCommandType::ShowUnitStatusUi, UiManager::UnitStatusTypeClickHelper, unit));
  p.Frames(1);
  ASSERT_EQ(p.hud.hub->UnitStatusViewCount(), 1u);
  const auto* helper = dynamic_cast<const ClickHelper*>(p.hud.hub->UnitStatusView(p.Ui().LastInstanceId()));
  ASSERT_NE(helper, nullptr);
  ASSERT_NE(helper->Root(), nullptr);
  EXPECT_TRUE(helper->Root()->ActiveSelf());
  p.Ui().EnqueueUiCommand(Command(Ui::UiCommandType::HideUnitStatusUi, UiManager::UnitStatusTypeClickHelper, unit));
  p.Frames(1);
  EXPECT_EQ(p.hud.hub->UnitStatusViewCount(), 0u);
  EXPECT_EQ(p.hud.hub->ClickHelperPool()->FreeCount(), 1u);

  // The position marker: hiding one not shown does nothing; shown twice it moves to the second
  // point; the pass keeps it at its point's screen position.
  Node& marker = *p.hud.asset->Reference("m_positionHelper");
  EXPECT_FALSE(marker.ActiveSelf());
  p.hud.hub->HidePositionHelper();
  EXPECT_FALSE(marker.ActiveSelf());
  p.hud.hub->ShowPositionHelper({-200.0f, 0.0f, 0.0f});
  p.hud.hub->ShowPositionHelper({100.0f, 20.0f, 0.0f});
  EXPECT_TRUE(marker.ActiveSelf());
  p.Frames(1);
  EXPECT_NEAR(marker.WorldPosition().x, 767.0f, 0.01f);
  EXPECT_NEAR(marker.WorldPosition().y, 395.0f, 0.01f);
  p.hud.hub->HidePositionHelper();
  p.hud.tweens.Update(2.0f);
  EXPECT_FALSE(marker.ActiveSelf()) << "hidden once its hide animation ends";
}

// The hub keeps its views in the order of their frames' ids while views come and go around
// each other: a view made late for the oldest frame goes before the others, one dropped
// between two others leaves them in place; every live view gets one Update a pass and is found
// by its frame's id.
TEST(UiManagerInAGame, ViewsMadeLateOrDroppedAmongOthersKeepOneUpdateAPass) {
  using Kind = UiManager::UnitStatusViewKind;
  // The counters outlive the game: the views still count the removals of its end.
  std::map<Kind, int> updates, removes;
  HubPlay p;
  bool refuseLabel = true;
  p.hud.hub->UnitStatusViews = [&](UiManager& hub, Ui::UnitStatusFrame&, Kind kind) -> std::unique_ptr<UnitStatusFrameUi> {
    if (kind != Kind::UnitLabel && kind != Kind::SpeechBubble && kind != Kind::DotHealthBar) return nullptr;
    if (kind == Kind::UnitLabel && refuseLabel) return nullptr;
    return std::make_unique<CountingView>(hub, updates[kind], removes[kind]);
  };
  const auto unit = p.AnyUnit();
  std::map<Kind, std::int32_t> ids;
  const std::pair<Kind, std::int32_t> shown[] = {{Kind::UnitLabel, UiManager::UnitStatusTypeUnitLabel},
                                                 {Kind::SpeechBubble, UiManager::UnitStatusTypeSpeechBubble},
                                                 {Kind::DotHealthBar, UiManager::UnitStatusTypeDotHealthBar}};
  for (const auto& [kind, typeId] : shown) {
    p.Ui().EnqueueUiCommand(Command(Ui::UiCommandType::ShowUnitStatusUi, typeId, unit));
    p.Frames(1);
    ids[kind] = p.Ui().LastInstanceId();
  }
  ASSERT_LT(ids[Kind::UnitLabel], ids[Kind::SpeechBubble]);
  ASSERT_LT(ids[Kind::SpeechBubble], ids[Kind::DotHealthBar]);
  EXPECT_EQ(p.hud.hub->UnitStatusViewCount(), 2u) << "the label's view was refused";
  EXPECT_EQ(p.hud.hub->UnitStatusView(ids[Kind::UnitLabel]), nullptr);

  refuseLabel = false;
  p.Frames(1);
  EXPECT_EQ(p.hud.hub->UnitStatusViewCount(), 3u);
  EXPECT_EQ((std::map<Kind, int>{{Kind::UnitLabel, 1}, {Kind::SpeechBubble, 3}, {Kind::DotHealthBar, 2}}), updates);

  p.Ui().EnqueueUiCommand(Command(Ui::UiCommandType::HideUnitStatusUi, UiManager::UnitStatusTypeSpeechBubble, unit));
  p.Frames(2);
  EXPECT_EQ(p.hud.hub->UnitStatusViewCount(), 2u);
  EXPECT_EQ((std::map<Kind, int>{{Kind::UnitLabel, 3}, {Kind::SpeechBubble, 3}, {Kind::DotHealthBar, 4}}), updates);
  EXPECT_EQ((std::map<Kind, int>{{Kind::UnitLabel, 0}, {Kind::SpeechBubble, 1}, {Kind::DotHealthBar, 0}}), removes);
  for (const auto& [kind, id] : ids) {
    const UnitStatusFrameUi* view = p.hud.hub->UnitStatusView(id);
    EXPECT_EQ(view != nullptr, kind != Kind::SpeechBubble) << "frame " << id;
    if (view != nullptr) {
      EXPECT_EQ(view->UpdateCounter(), p.hud.hub->UnitStatusView(ids[Kind::UnitLabel])->UpdateCounter());
    }
  }
}

TEST(UiManagerInAGame, AnUpgradableAbilityViewIsMadeOnceAndOtherIdsWithoutAViewAreIgnored) {
  HubPlay p;
  int made = 0, updates = 0, removes = 0;
  const auto unit = p.AnyUnit();
  // Views for this unit only: the built-in unit status pass shows the icons of every structure.
  p.hud.hub->UpgradableAbilityViews = [&](UiManager& hub, Ui::AbilitiesFrame& frame) -> std::unique_ptr<AbilityFrameUi> {
    if (frame.BindingEntity != unit) return nullptr;
    ++made;
    return std::make_unique<CountingAbilityView>(hub, updates, removes);
  };
  // The upgrade markers the default factory made for the structures so far go with a rebinding.
  p.hud.hub->SetWorld(nullptr);
  p.hud.hub->SetWorld(&p.play.host->Game()->World());
  p.Ui().EnqueueUiCommand(Command(Ui::UiCommandType::ShowAbilitiesUi, UiManager::AbilityFrameUpgradable, unit));
  p.Ui().EnqueueUiCommand(Command(Ui::UiCommandType::ShowAbilitiesUi, 5, unit));
  p.Frames(3);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(updates, 3);
  EXPECT_EQ(p.hud.hub->AbilityViewCount(), 1u) << "TypeId 5 has no view";
  p.Ui().EnqueueUiCommand(Command(Ui::UiCommandType::HideAbilitiesUi, UiManager::AbilityFrameUpgradable, unit));
  p.Frames(1);
  EXPECT_EQ(p.hud.hub->AbilityViewCount(), 0u);
  EXPECT_EQ(removes, 1);
}

TEST(UiManagerInAGame, GoldPopUpsFromOneWaveBonusAndWaveStartAnalytics) {
  HubPlay p;
  p.Frames(1);
  std::vector<Platform::AnalyticsReport> reports;
  const auto previous = Platform::EventLogger::SetSink([&reports](const Platform::AnalyticsReport& report) { reports.push_back(report); });
  const bool logDev = Platform::EventLogger::LogDevEvents;
  const auto death = [](float bounty, float x) {
    Ui::UnitDeathMessage message;
    message.Position.Value = FVector(FP::FromFloat(x), FP::FromFloat(20.0f), FP::Zero);
    message.Bounty = FP::FromFloat(bounty);
    return message;
  };
  const auto& ring = *p.hud.hub->RewardMessages();
  const auto activeLabels = [&ring] {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < ring.Size(); ++i)
      if (ring.Piece(i)->ActiveSelf()) texts.push_back(ring.Piece(i)->FirstTextInChildren(true)->Value);
    return texts;
  };
  p.Ui().AddUiMessage(death(0.9f, 0.0f));
  Ui::AddGoldEffectMessage gold;
  gold.Position.Value = FVector(FP::FromFloat(-100.0f), FP::Zero, FP::Zero);
  gold.GoldAmount = FP(3);
  p.Ui().AddUiMessage(gold);
  p.Ui().AddUiMessage(death(1.5f, 100.0f));
  p.Ui().AddUiMessage(Ui::CallWaveMessage{25, 0});
  p.Ui().AddUiMessage(Ui::WaveStartMessage{2, true});
  Platform::EventLogger::LogDevEvents = true;
  p.hud.hub->LateUpdate();
  // 0.9 shows nothing; deaths come before gold effects.
  EXPECT_EQ(activeLabels(), (std::vector<std::string>{"+1", "+3"}));
  EXPECT_EQ(ring.Pointer(), 2u);
  const Platform::Vector2 at = ring.Piece(0)->WorldPosition();
  EXPECT_NEAR(at.x, 767.0f, 0.01f) << "placed at the death's screen point";
  EXPECT_NEAR(at.y, 395.0f, 0.01f);
  EXPECT_EQ(p.hud.TextOf("m_waveRewardGold"), "+25");
  EXPECT_TRUE(p.hud.asset->Reference("m_waveRewardGold")->ActiveSelf());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Name, "Wave Start");
  EXPECT_EQ(std::get<std::int64_t>(reports[0].Parameters.at("Wave")), 2);
  EXPECT_EQ(std::get<std::string>(reports[0].Parameters.at("Stage")), Testing::SampleSource().Level);
  EXPECT_EQ(std::get<std::string>(reports[0].Parameters.at("Type")), "Call_Wave");
  // The messages are read once.
  EXPECT_TRUE(p.Ui().GetMessages<Ui::UnitDeathMessage>()->empty());
  p.hud.hub->LateUpdate();
  EXPECT_EQ(ring.Pointer(), 2u);

  // Without the developer events switch no analytics go out.
  Platform::EventLogger::LogDevEvents = false;
  p.Ui().AddUiMessage(Ui::WaveStartMessage{3, false});
  p.hud.hub->LateUpdate();
  EXPECT_EQ(reports.size(), 1u);
  Platform::EventLogger::LogDevEvents = logDev;
  Platform::EventLogger::SetSink(previous);
}

void WritePng(const std::filesystem::path& file, int width, int height) {
  const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4), 200);
  std::ofstream(file, std::ios::binary) << Platform::Host::EncodePng({width, height, pixels});
}

// The level's art in a catalogue of its own: two loose images ("flag" 4 x 2, "gem" 4 x 4), an
// atlas "LevelIcons" over a 16 x 8 texture with "gem" and "panel" (a name the HUD's atlas has
// too), and an atlas whose texture is missing.
std::unique_ptr<Platform::AssetCatalog> LevelArtCatalog(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  WritePng(folder / "flag.png", 4, 2);
  WritePng(folder / "gem.png", 4, 4);
  WritePng(folder / "Icons.png", 16, 8);
  std::ofstream(folder / "Icons.atlas.xml") << "<UiSpriteAtlas name=\"LevelIcons\" texture=\"Icons.png\" width=\"16\" height=\"8\">\n"
                                               "  <Sprite name=\"gem\" rect=\"0 0 8 8\"/>\n  <Sprite name=\"panel\" rect=\"8 0 8 8\"/>\n"
                                               "</UiSpriteAtlas>\n";
  std::ofstream(folder / "Broken.atlas.xml") << "<UiSpriteAtlas name=\"Broken\" texture=\"Broken.png\" width=\"4\" height=\"4\"/>\n";
  std::ofstream(folder / "catalog.json") << R"({"assets": [
    {"address": "Assets/Level/flag.png", "type": "Sprite", "file": "flag.png"},
    {"address": "Assets/Level/gem.png", "type": "Sprite", "file": "gem.png"},
    {"address": "Assets/Level/Icons.atlas", "type": "UiSpriteAtlas", "file": "Icons.atlas.xml"},
    {"address": "Assets/Level/Icons.png", "type": "Texture2D", "file": "Icons.png"},
    {"address": "Assets/Level/Broken.atlas", "type": "UiSpriteAtlas", "file": "Broken.atlas.xml"}]})";
  return Platform::AssetCatalog::FromFolder(folder);
}

// The level's declared art reaches the hub's look-up behind the HUD's own: the HUD's atlases
// first, then the level's atlases, then its loose images, each drawn from its uploaded texture;
// the scripts and the HUD's buttons find the same sprites; an atlas that cannot be read is
// logged and left out, and undeclared names find nothing.
TEST(UiManagerInAGame, ALevelsDeclaredArtResolvesBehindTheHudsOwnWithItsUploadedTextures) {
  Platform::ScopedDataFolder folder;
  SampleCatalog();  // the media asset types
  std::unique_ptr<Platform::AssetCatalog> catalog = LevelArtCatalog(folder.Path() / "art");
  Platform::ScopedAssetCatalog current{*catalog};
  const ResourceCollection resources = ResourceCollection::FromCatalog(*catalog);
  std::map<Platform::Host::TextureId, std::pair<int, int>> uploads;
  HubPlay::Options options;
  options.Source = SampleDeclaring(folder.Path(), {"flag", "gem"}, {"Assets/Level/Icons.atlas", "Assets/Level/Broken.atlas"});
  options.Resources = &resources;
  options.UploadTexture = [&uploads](const Platform::Host::ImageView& image) {
    const auto id = static_cast<Platform::Host::TextureId>(40 + uploads.size());
    uploads[id] = {image.Width, image.Height};
    return id;
  };
  Testing::CapturedLog log;
  HubPlay p(options);
  ASSERT_FALSE(p.play.host->LoadFailed()) << p.play.host->LoadError;
  ASSERT_EQ(p.play.host->LoadedResources().LoadedSprites.size(), 2u);
  ASSERT_EQ(p.play.host->LoadedResources().UsedAtlases.size(), 2u);
  ASSERT_EQ(uploads.size(), 3u) << "the two images and the readable atlas";
  const auto sizeOf = [&uploads](const Platform::Canvas::UiSprite& sprite) { return uploads.at(sprite.Texture); };

  Ui::Hud::HudAssetLookup& lookup = p.hud.hub->AssetLookup();
  const Platform::Canvas::UiSprite* flag = lookup.FindSprite("flag");
  ASSERT_NE(flag, nullptr) << "a loose level image";
  EXPECT_EQ(flag->Name, "flag");
  EXPECT_EQ(flag->Width, 4.0f);
  EXPECT_EQ(flag->Height, 2.0f);
  EXPECT_EQ(flag->U1, 1.0f);
  EXPECT_EQ(flag->V1, 1.0f);
  EXPECT_EQ(flag->PixelsPerUnit, 100.0f);
  EXPECT_EQ(sizeOf(*flag), std::make_pair(4, 2));
  const Platform::Canvas::UiSprite* gem = lookup.FindSprite("gem");
  ASSERT_NE(gem, nullptr);
  EXPECT_EQ(gem->Width, 8.0f) << "the level's atlas before its loose image";
  EXPECT_EQ(gem->U1, 0.5f);
  EXPECT_EQ(sizeOf(*gem), std::make_pair(16, 8));
  const Platform::Canvas::UiSprite* panel = lookup.FindSprite("panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(uploads.count(panel->Texture), 0u) << "the HUD's own atlas first";
  EXPECT_TRUE(panel == p.hud.asset->Atlas("m_inGameSpriteAtlas")->GetSprite("panel") ||
              panel == p.hud.asset->Atlas("m_baseSpriteAtlas")->GetSprite("panel"));
  bool brokenLogged = false;
  for (const std::string& line : log.lines)
    brokenLogged = brokenLogged || line.starts_with("Error: The level's atlas \"Assets/Level/Broken.atlas\" is left out: ");
  EXPECT_TRUE(brokenLogged);

  // The scripts' image finder is the hub, and so is what the HUD's buttons show.
  EXPECT_EQ(Scripting::ScriptingSystem::CurrentImageFinder()->FindImage("flag"), flag);
  ASSERT_GT(p.hud.hub->SupportedJoystickButtonCount(), 0);
  p.hud.hub->BindJoystickButton(0, "gem");
  Node* icon = p.hud.asset->Reference("m_joyStickButtons", 0)->Find("mask/Image");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->ImageComponent->Sprite.get(), gem);
  EXPECT_EQ(p.hud.hub->FindImage("ship"), nullptr) << "not declared";
  EXPECT_TRUE(log.Has("Warning: Cannot find a sprite named \"ship\". Have you included the atlas in trigger settings?"));
}

// The player debug panel follows the unit-details switch; while it shows it reads the player
// frame: gold, game time to a tenth, time scale, the ground point under the pointer to
// hundredths, the wave and the actors under the pointer, one a line.
TEST(UiManagerInAGame, ThePlayerDebugPanelFollowsItsSwitchAndReadsThePlayerFrame) {
  struct SwitchOff {
    ~SwitchOff() { Simulation::DebugToggle::ShowUnitInfo = false; }
  } switchOff;
  HubPlay p;
  p.Frames(1);
  Node& panel = *p.hud.asset->Reference("m_playerStatusUi");
  const auto text = [&panel] { return panel.FirstTextInChildren(true)->Value; };
  EXPECT_FALSE(panel.ActiveSelf());
  Simulation::DebugToggle::ShowUnitInfo = true;
  p.hud.tweens.Update(5.0f);  // the in-game pages are in
  p.Frames(1);
  EXPECT_TRUE(panel.ActiveSelf());
  EXPECT_TRUE(text().starts_with("Player gold: " + std::to_string(p.PlayerFrame().PlayerGold) + ",\n GameTime: ")) << text();

  // The frame as the hub reads it, with two actors under the pointer.
  Ui::PlayerFrame* frame = nullptr;
  for (const auto& [id, f] : p.Ui().UiFrames())
    if (f->Type == Ui::UiFrameType::PlayerFrame) frame = static_cast<Ui::PlayerFrame*>(f.get());
  ASSERT_NE(frame, nullptr);
  const Data::ActorInfo knight(1, "Knight Body", Data::ActorType::UnitActor), flag(2, "Rally Flag", Data::ActorType::ModelActor);
  const std::vector<const Data::ActorInfo*> hits{&knight, &flag};
  frame->PlayerGold = 1234;
  frame->GameTime = 12.36f;
  frame->TimeScale = 0.5f;
  frame->MousePosition = FVector(FP::FromFloat(1.5f), FP::FromFloat(7.0f), FP::FromFloat(-2.25f));
  frame->CurrentWave = 2;
  frame->TotalWave = 3;
  frame->HitActors = &hits;
  p.hud.hub->LateUpdate();
  EXPECT_EQ(text(),
            "Player gold: 1234,\n GameTime: 12.4\nTimeScale: 0.5\nMouse position: 1.50, -2.25\nWave: 2/3\n"
            "Knight Body\nRally Flag\n");
  frame->HitActors = nullptr;
  frame->TimeScale = 1.0f;
  p.hud.hub->LateUpdate();
  EXPECT_EQ(text(), "Player gold: 1234,\n GameTime: 12.4\nTimeScale: 1\nMouse position: 1.50, -2.25\nWave: 2/3\n");

  // Switched off, it hides and its text stays as it was.
  Simulation::DebugToggle::ShowUnitInfo = false;
  frame->PlayerGold = 99;
  p.hud.hub->LateUpdate();
  EXPECT_FALSE(panel.ActiveSelf());
  EXPECT_TRUE(text().starts_with("Player gold: 1234,")) << text();
}

// ---- The HUD's telemetry through the local services implementation

TEST(UiManagerInAGame, WaveStartReachesTheServicesLedger) {
  Platform::ScopedDataFolder ledgerFolder;
  const std::filesystem::path file = ledgerFolder.Path() / "services_ledger.db";
  {
    Platform::LedgerServices ledger(file);
    Platform::ScopedServiceFacades installed(ledger.Facades());
    HubPlay p;
    p.Frames(1);
    const bool logDev = Platform::EventLogger::LogDevEvents;
    Platform::EventLogger::LogDevEvents = true;
    p.Ui().AddUiMessage(Ui::WaveStartMessage{2, true});
    p.hud.hub->LateUpdate();
    Platform::EventLogger::LogDevEvents = logDev;
  }
  const std::vector<Platform::ServiceCall> rows = Platform::LedgerServices::Read(file);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Service, "analytics");
  EXPECT_EQ(rows[0].Call, "LogEvent");
  ASSERT_EQ(rows[0].Arguments.size(), 2u);
  EXPECT_EQ(rows[0].Arguments[0], "Wave Start");
  EXPECT_NE(rows[0].Arguments[1].find("\"Wave\":2"), std::string::npos) << rows[0].Arguments[1];
  EXPECT_NE(rows[0].Arguments[1].find("\"Type\":\"Call_Wave\""), std::string::npos) << rows[0].Arguments[1];
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
