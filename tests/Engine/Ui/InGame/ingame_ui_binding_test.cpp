// Frame bindings on a standalone host: the binding setters and the watch counts they keep (with a
// scripting engine double that records which data-binding paths it is asked to report), the
// binding pass from the roots through the frames recorded as having expressions, and frames
// attached to units, on screen and as off-screen indicators. Values come from a settable test
// expression and from real Lua data-binding expressions over the host's snapshot.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Engine/Presentation/Interpolation/InterpolationComponents.h"
#include "Engine/Ui/InGame/Expression.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "Engine/Ui/State/UiFrames.h"
#include "platform/ecs/EntityManager.h"
#include "platform/host/Camera.h"
#include "platform/log/Log.h"
#include "tests/Engine/Ui/InGame/ScriptingEngineStub.h"

namespace VORN::Engine::Ui {
namespace {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FQuaternion;
using Common::FixedPointMath::FVector;
using Platform::Canvas::Node;
using Scripting::ScriptValue;
using UnitLabelOptions = Scripting::ScriptingSystem::UnitLabelOptions;

// A binding whose value a test sets; it can be made to fail, and it records its evaluations in
// a shared journal under its key.
class TestExpression final : public Expression {
 public:
  explicit TestExpression(std::string key, std::optional<ScriptValue> value = std::nullopt,
                          std::vector<std::string>* journal = nullptr)
      : m_key(std::move(key)), m_journal(journal), Value(std::move(value)) {}

  const std::string& Key() const override { return m_key; }
  void SetMultiplier(float) override {}
  bool GetValue(const InGameUi&, ScriptValue& value) const override {
    ++Reads;
    if (m_journal != nullptr) m_journal->push_back(m_key);
    if (Failure) throw std::runtime_error(*Failure);
    value = Value.value_or(ScriptValue{});
    return Value.has_value();
  }
  const NumberFormatter& GetFormatter() const override {
    static const NumberFormatter formatter = [](double v) { return std::to_string(v); };
    return formatter;
  }

 private:
  std::string m_key;
  std::vector<std::string>* m_journal;

 public:
  std::optional<ScriptValue> Value;
  std::optional<std::string> Failure;
  mutable int Reads = 0;
};

std::shared_ptr<TestExpression> Bound(std::string key, ScriptValue value, std::vector<std::string>* journal = nullptr) {
  return std::make_shared<TestExpression>(std::move(key), std::move(value), journal);
}

// Records the data-binding paths the host asks for and lets go of.
class PathEngine final : public Testing::ScriptingEngineStub {
 public:
  std::vector<std::string> Registered, Removed;
  std::optional<std::string> Refused;  // a path the engine will not report
  void RegisterDataBindingPath(const std::string& path) override {
    if (Refused == path) throw std::runtime_error("no such path");
    Registered.push_back(path);
  }
  void RemoveDataBindingPath(const std::string& path) override { Removed.push_back(path); }
};

class RecordingHud final : public InGameUiHud {
 public:
  std::vector<Platform::Ecs::Entity> Registered;
  void RegisterEntityForUiBinding(Platform::Ecs::Entity entity) override { Registered.push_back(entity); }
};

class FrameBindingTest : public ::testing::Test {
 protected:
  std::unique_ptr<InGameUi> Ui = InGameUi::CreateStandalone();
  PathEngine Engine;
  RecordingHud Hud;
  std::string Error;
  Platform::CapturingLogSink Log;

  FrameBindingTest() {
    Ui->SetScriptingEngine(&Engine);
    Ui->SetUiManager(&Hud, nullptr);
  }
  InGameUILayoutComponent& NewFrame(Node& parent) { return *InGameUILayoutComponent::Of(Ui->NewFrame(parent, Error)); }
  InGameUILayoutComponent& NewFrame() { return NewFrame(Ui->GetRoot()); }
  static Platform::Canvas::Image& ImageOf(InGameUILayoutComponent& frame) {
    EXPECT_TRUE(frame.GetNode().ImageComponent.has_value()) << frame.GetNode().Name();
    return *frame.GetNode().ImageComponent;
  }
  static void Clean(InGameUILayoutComponent& frame) {
    for (InGameUILayoutComponent* at = &frame; at != nullptr; at = at->ParentFrame()) at->IsDirty = false;
  }
};

// ---- Values the pass writes

TEST_F(FrameBindingTest, ColourChannelsFollowTheirExpressionsAndUnboundChannelsKeepTheirValues) {
  // Binding alpha alone on a frame without colours makes all four channels follow it; binding
  // red afterwards replaces red only.
  InGameUILayoutComponent& frame = NewFrame();
  auto alpha = Bound("alpha", 0.5);
  frame.SetBackgroundImageColorExpression(3, alpha);
  Ui->UpdateBinding();
  EXPECT_EQ(ImageOf(frame).Color, (Platform::Host::Color{0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_FALSE(ImageOf(frame).RaycastTarget) << "an image added for a binding does not catch the pointer";
  frame.SetBackgroundImageColorExpression(0, Bound("red", 1.0));
  alpha->Value = 0.25;
  Ui->UpdateBinding();
  EXPECT_EQ(ImageOf(frame).Color, (Platform::Host::Color{1.0f, 0.25f, 0.25f, 0.25f}));

  // Three expressions leave alpha at its first value, 0: the image is transparent. A channel
  // whose expression yields nothing, or a text, reads 0.
  InGameUILayoutComponent& three = NewFrame();
  three.SetBackgroundImageColorExpression({Bound("r", 1.0), std::make_shared<TestExpression>("g"), Bound("b", "blue")});
  Ui->UpdateBinding();
  EXPECT_EQ(ImageOf(three).Color, (Platform::Host::Color{1.0f, 0.0f, 0.0f, 0.0f}));

  // Once channels exist, an index outside them is refused and nothing is counted.
  EXPECT_THROW(three.SetBackgroundImageColorExpression(3, Bound("late", 1.0)), std::out_of_range);
  EXPECT_EQ(Ui->GetWatchCount("late"), 0);
}

TEST_F(FrameBindingTest, SizeBindingsFixTheSizeAndMarkDirtyOnlyWhenTheValueChanges) {
  InGameUILayoutComponent& frame = NewFrame();
  auto width = Bound("width", 120.0);
  auto height = Bound("height", 30.0);
  frame.SetWidthExpression(width);
  frame.SetHeightExpression(height);
  Clean(frame);
  Ui->UpdateBinding();
  EXPECT_EQ(frame.MinWidth, 120.0f);
  EXPECT_EQ(frame.MaxWidth, 120.0f);
  EXPECT_EQ(frame.MinHeight, 30.0f);
  EXPECT_EQ(frame.MaxHeight, 30.0f);
  EXPECT_TRUE(frame.IsDirty && Ui->GetRootLayout().IsDirty) << "the mark travels up to the root";

  Clean(frame);
  for (int i = 0; i < 3; ++i) Ui->UpdateBinding();
  EXPECT_FALSE(frame.IsDirty) << "the same value again changes nothing";

  // A maximum set elsewhere is put back; a new value marks again.
  frame.MaxWidth.reset();
  Ui->UpdateBinding();
  EXPECT_TRUE(frame.IsDirty);
  EXPECT_EQ(frame.MaxWidth, 120.0f);
  Clean(frame);
  height->Value = 44.0;
  Ui->UpdateBinding();
  EXPECT_TRUE(frame.IsDirty);
  EXPECT_EQ(frame.MaxHeight, 44.0f);
}

TEST_F(FrameBindingTest, BackgroundImageIsLookedUpOnlyWhenTheNameChanges) {
  std::vector<std::string> lookups;
  auto sliced = std::make_shared<Platform::Canvas::UiSprite>();
  sliced->Name = "panel";
  sliced->BorderLeft = 8.0f;
  auto plain = std::make_shared<Platform::Canvas::UiSprite>();
  plain->Name = "icon";
  Ui->SetImageLookup([&](const std::string& name) -> std::shared_ptr<const Platform::Canvas::UiSprite> {
    lookups.push_back(name);
    if (name == "panel") return sliced;
    if (name == "icon") return plain;
    return nullptr;
  });
  InGameUILayoutComponent& frame = NewFrame();
  auto image = Bound("image", "panel");
  frame.SetBackgroundImageExpression(image);
  for (int i = 0; i < 5; ++i) Ui->UpdateBinding();
  EXPECT_EQ(lookups, std::vector<std::string>{"panel"});
  EXPECT_EQ(ImageOf(frame).Sprite, sliced);
  EXPECT_TRUE(ImageOf(frame).Enabled);
  EXPECT_EQ(ImageOf(frame).Type, Platform::Canvas::ImageType::Sliced) << "a sprite with a left border is sliced";

  // A sprite without borders makes a tiled image simple; a filled image stays filled.
  ImageOf(frame).Type = Platform::Canvas::ImageType::Tiled;
  image->Value = "icon";
  Ui->UpdateBinding();
  EXPECT_EQ(ImageOf(frame).Type, Platform::Canvas::ImageType::Simple);
  ImageOf(frame).Type = Platform::Canvas::ImageType::Filled;
  image->Value = "panel";
  Ui->UpdateBinding();
  EXPECT_EQ(ImageOf(frame).Type, Platform::Canvas::ImageType::Filled);

  // A name the catalogue lacks hides the image without marking the frame, and is not looked up
  // again while it stays; a value that is no text is no name and is not looked up at all.
  Clean(frame);
  image->Value = "missing";
  Ui->UpdateBinding();
  Ui->UpdateBinding();
  EXPECT_FALSE(ImageOf(frame).Enabled);
  EXPECT_EQ(ImageOf(frame).Sprite, nullptr);
  EXPECT_FALSE(frame.IsDirty);
  image->Value = 7.0;
  Ui->UpdateBinding();
  EXPECT_EQ(lookups, (std::vector<std::string>{"panel", "icon", "panel", "missing"}));
}

TEST_F(FrameBindingTest, FillGreyScaleAndButtonReadNeutralValuesForTheWrongKind) {
  struct Case {
    std::optional<ScriptValue> value;
    bool inverse;
    float fill;
    bool truth;
  };
  const Case cases[] = {
      {0.25, true, 0.75f, true},    {0.25, false, 0.25f, true},   {0.0, false, 0.0f, false},
      {"1", false, 0.0f, false},    {"1", true, 1.0f, false},     {std::nullopt, true, 1.0f, false},
      {-2.0, false, -2.0f, true},
  };
  for (const Case& c : cases) {
    InGameUILayoutComponent& frame = NewFrame();
    auto value = std::make_shared<TestExpression>("v", c.value);
    frame.SetBackgroundImageFillAmountExpression(value);
    frame.SetBackgroundImageFillAmountExpressionInverse(c.inverse);
    frame.SetBackgroundImageGrayScaleExpression(value);
    frame.SetEnableButtonExpression(value);
    Ui->UpdateBinding();
    const std::string shown = c.value ? std::to_string(c.value->NumberValue) + (c.value->StringValue ? " (text)" : "") : "none";
    EXPECT_EQ(ImageOf(frame).FillAmount, c.fill) << shown << (c.inverse ? " inverted" : "");
    EXPECT_EQ(ImageOf(frame).Grey, c.truth) << shown;
    EXPECT_TRUE(ImageOf(frame).Enabled) << shown;
    ASSERT_TRUE(frame.GetNode().ButtonComponent.has_value()) << "a button is added for the binding";
    EXPECT_EQ(frame.GetNode().ButtonComponent->Interactable, c.truth) << shown;
  }
}

TEST_F(FrameBindingTest, LuaBindingsReadTheSnapshotOfTheLatestTick) {
  Ui->RegisterBinding("panel", Scripting::ScriptObject{});
  InGameUILayoutComponent& frame = NewFrame();
  frame.SetWidthExpression(Ui->ParseExpression("panel.width"));
  frame.SetBackgroundImageFillAmountExpression(std::make_shared<LuaExpression>("hero.cooldown"));
  frame.SetBackgroundImageFillAmountExpressionInverse(true);
  Ui->UpdateBinding();
  EXPECT_EQ(frame.MaxWidth, 0.0f) << "before the first tick there is no snapshot: 0";
  EXPECT_EQ(ImageOf(frame).FillAmount, 1.0f);

  std::map<std::string, ScriptValue> snapshot{{"panel.width", 150.0}, {"hero.cooldown", 0.25}};
  Ui->UpdateDataBindingValues(&snapshot);
  Ui->UpdateBinding();
  EXPECT_EQ(frame.MaxWidth, 150.0f);
  EXPECT_EQ(ImageOf(frame).FillAmount, 0.75f);
  snapshot["panel.width"] = 90.0;  // the engine refreshes its own map at the end of a tick
  Ui->UpdateBinding();
  EXPECT_EQ(frame.MaxWidth, 90.0f);
}

TEST_F(FrameBindingTest, ATextTemplateIsShownAndMarksTheFrameOnlyWhenItsTextChanges) {
  Ui->RegisterBinding("gold", Scripting::ScriptObject{});
  InGameUILayoutComponent& text = *InGameUILayoutComponent::Of(Ui->NewText(Ui->GetRoot(), Error));
  text.SetTextExpression(Ui->ParseStringExpression("Gold: {gold.amount:K1} / {gold.cap}"));
  EXPECT_EQ(Ui->GetWatchCount("gold.amount"), 1) << "each value part is counted";
  EXPECT_EQ(Ui->GetWatchCount("gold.cap"), 1);
  EXPECT_EQ(Engine.Registered, (std::vector<std::string>{"gold.amount", "gold.cap"}));

  std::map<std::string, ScriptValue> snapshot{{"gold.amount", 12500.0}, {"gold.cap", 20000.0}};
  Ui->UpdateDataBindingValues(&snapshot);
  Clean(text);
  Ui->UpdateBinding();
  EXPECT_EQ(text.GetTextContent(), "Gold: 12.5K / 20000");
  EXPECT_EQ(text.GetTextElement()->Value, "Gold: 12.5K / 20000");
  EXPECT_TRUE(text.IsDirty);
  Clean(text);
  Ui->UpdateBinding();
  EXPECT_FALSE(text.IsDirty) << "the same text again";
  snapshot["gold.amount"] = 13000.0;
  Ui->UpdateBinding();
  EXPECT_EQ(text.GetTextContent(), "Gold: 13.0K / 20000");
  EXPECT_TRUE(text.IsDirty);

  // Switched off, the template's paths stop being watched and are released.
  text.SetActive(false);
  EXPECT_EQ(Ui->GetWatchCount("gold.amount"), 0);
  EXPECT_EQ(Ui->GetWatchCount("gold.cap"), 0);
  EXPECT_EQ(Engine.Removed, (std::vector<std::string>{"gold.amount", "gold.cap"}));
}

// ---- Watch counts

TEST_F(FrameBindingTest, WatchCountsFollowActivityAndRegisterPathsOnlyWhileWatched) {
  InGameUILayoutComponent& a = NewFrame();
  InGameUILayoutComponent& b = NewFrame();
  a.SetWidthExpression(std::make_shared<LuaExpression>("gold.amount"));
  b.SetBackgroundImageColorExpression(1, std::make_shared<LuaExpression>("gold.amount"));  // four channels: four counts
  EXPECT_EQ(Ui->GetWatchCount("gold.amount"), 5);
  EXPECT_EQ(Engine.Registered, std::vector<std::string>{"gold.amount"}) << "registered once, on the rise from 0";

  b.SetActive(false);
  EXPECT_EQ(Ui->GetWatchCount("gold.amount"), 1);
  a.SetActive(false);
  EXPECT_EQ(Ui->GetWatchCount("gold.amount"), 0);
  EXPECT_EQ(Engine.Removed, std::vector<std::string>{"gold.amount"});

  // A binding set on an inactive frame is counted only when the frame becomes active.
  a.SetHeightExpression(std::make_shared<LuaExpression>("gold.cap"));
  EXPECT_EQ(Ui->GetWatchCount("gold.cap"), 0);
  a.SetActive(true);
  EXPECT_EQ(Ui->GetWatchCount("gold.amount"), 1);
  EXPECT_EQ(Ui->GetWatchCount("gold.cap"), 1);
  EXPECT_EQ(Engine.Registered, (std::vector<std::string>{"gold.amount", "gold.amount", "gold.cap"}));

  // Replacing a binding moves the count; a replacement with the same path never lets it go.
  Engine.Registered.clear();
  Engine.Removed.clear();
  a.SetHeightExpression(std::make_shared<LuaExpression>("gold.cap"));
  EXPECT_EQ(Ui->GetWatchCount("gold.cap"), 1);
  EXPECT_TRUE(Engine.Registered.empty() && Engine.Removed.empty());
  a.SetHeightExpression(std::make_shared<LuaExpression>("wave.index"));
  EXPECT_EQ(Ui->GetWatchCount("gold.cap"), 0);
  EXPECT_EQ(Ui->GetWatchCount("wave.index"), 1);
  EXPECT_EQ(Engine.Registered, std::vector<std::string>{"wave.index"});
  EXPECT_EQ(Engine.Removed, std::vector<std::string>{"gold.cap"});

  // A path the engine refuses leaves the old binding and its count in place.
  Engine.Refused = "bad.path";
  EXPECT_THROW(a.SetHeightExpression(std::make_shared<LuaExpression>("bad.path")), std::runtime_error);
  EXPECT_EQ(Ui->GetWatchCount("wave.index"), 1);
  EXPECT_EQ(Ui->GetWatchCount("bad.path"), 0);

  // Destroying an active frame lets its bindings go.
  Ui->GetRoot().OwnerCanvas().Destroy(a.GetNode());
  EXPECT_EQ(Ui->GetWatchCount("gold.amount"), 0);
  EXPECT_EQ(Ui->GetWatchCount("wave.index"), 0);
}

TEST_F(FrameBindingTest, CountsNeverGoBelowZeroAndNeedAScriptingEngine) {
  // A decrement of a key nobody counts stores nothing, so the next increment registers the path
  // (a count left at -1 would reach 0 and the binding would never update).
  const LuaExpression gold("gold.amount");
  Ui->UpdateWatchCount(gold, -1);
  EXPECT_EQ(Ui->GetWatchCount("gold.amount"), 0);
  Ui->UpdateWatchCount(gold, 1);
  EXPECT_EQ(Ui->GetWatchCount("gold.amount"), 1);
  EXPECT_EQ(Engine.Registered, std::vector<std::string>{"gold.amount"});

  // Without an engine nothing is counted, either way.
  Ui->SetScriptingEngine(nullptr);
  Ui->UpdateWatchCount(gold, 1);
  Ui->UpdateWatchCount(LuaExpression("wave.index"), 1);
  EXPECT_EQ(Ui->GetWatchCount("gold.amount"), 1);
  EXPECT_EQ(Ui->GetWatchCount("wave.index"), 0);
}

TEST_F(FrameBindingTest, UnitBindingsRegisterTheirUnitWhenTheyStartBeingWatched) {
  const Platform::Ecs::Entity hero{4, 1};
  Ui->RegisterBinding("hero", hero);
  Hud.Registered.clear();
  InGameUILayoutComponent& frame = NewFrame();
  frame.SetActive(false);
  frame.SetWidthExpression(Ui->ParseExpression("hero.Health.Current"));  // counted under its variable name
  EXPECT_TRUE(Hud.Registered.empty());
  frame.SetActive(true);
  EXPECT_EQ(Ui->GetWatchCount("hero"), 1);
  EXPECT_EQ(Hud.Registered, std::vector<Platform::Ecs::Entity>{hero});
  frame.SetActive(false);
  EXPECT_EQ(Ui->GetWatchCount("hero"), 0);
  EXPECT_TRUE(Engine.Registered.empty() && Engine.Removed.empty()) << "a unit name is no data-binding path";
}

TEST_F(FrameBindingTest, NullBindingsAreRefusedBeforeAnythingChanges) {
  InGameUILayoutComponent& frame = NewFrame();
  EXPECT_THROW(frame.SetWidthExpression(nullptr), std::invalid_argument);
  EXPECT_THROW(frame.SetTextExpression(nullptr), std::invalid_argument);
  EXPECT_THROW(frame.SetBackgroundImageColorExpression(2, nullptr), std::invalid_argument);
  EXPECT_THROW(frame.SetBackgroundImageColorExpression({Bound("r", 1.0), nullptr}), std::invalid_argument);
  EXPECT_EQ(Ui->GetWatchCount("r"), 0);
  EXPECT_FALSE(frame.HasBindings());
  EXPECT_FALSE(Ui->GetRootLayout().ChildrenWithExpressions().Contains(frame));
}

// ---- The pass

TEST_F(FrameBindingTest, ThePassWalksRootsThenBoundFramesInTheOrderTheyWereBound) {
  std::vector<std::string> journal;
  InGameUILayoutComponent& panel = NewFrame();
  InGameUILayoutComponent& first = NewFrame(panel.GetNode());
  InGameUILayoutComponent& second = NewFrame(panel.GetNode());
  NewFrame(panel.GetNode());  // no bindings: never visited
  InGameUILayoutComponent& deep = NewFrame(NewFrame(first.GetNode()).GetNode());
  InGameUILayoutComponent& player = NewFrame(Ui->GetRootForPlayer(1));
  InGameUILayoutComponent& world = NewFrame(Ui->GetRootLayout().WorldRoot->GetNode());
  // Bound out of tree order.
  player.SetWidthExpression(Bound("player", 1.0, &journal));
  second.SetWidthExpression(Bound("second", 1.0, &journal));
  deep.SetWidthExpression(Bound("deep", 1.0, &journal));
  world.SetWidthExpression(Bound("world", 1.0, &journal));
  panel.SetWidthExpression(Bound("panel", 1.0, &journal));
  first.SetWidthExpression(Bound("first", 1.0, &journal));
  Ui->UpdateBinding();
  EXPECT_EQ(journal, (std::vector<std::string>{"panel", "second", "first", "deep", "world", "player"}));

  // A frame switched off is skipped with everything below it.
  journal.clear();
  first.SetActive(false);
  Ui->UpdateBinding();
  EXPECT_EQ(journal, (std::vector<std::string>{"panel", "second", "world", "player"}));
}

TEST_F(FrameBindingTest, DestroyedFramesAreSkippedAndAFailingFrameCostsOnlyItself) {
  InGameUILayoutComponent& panel = NewFrame();
  InGameUILayoutComponent& gone = NewFrame(panel.GetNode());
  InGameUILayoutComponent& failing = NewFrame(panel.GetNode());
  InGameUILayoutComponent& after = NewFrame(panel.GetNode());
  InGameUILayoutComponent& below = NewFrame(failing.GetNode());
  gone.SetWidthExpression(Bound("gone", 10.0));
  auto bad = Bound("bad", 10.0);
  bad->Failure = "Cannot convert abc to number.";
  failing.SetWidthExpression(bad);
  failing.SetHeightExpression(Bound("bad.height", 5.0));
  after.SetWidthExpression(Bound("after", 20.0));
  below.SetWidthExpression(Bound("below", 30.0));
  Ui->GetRoot().OwnerCanvas().Destroy(gone.GetNode());

  Ui->UpdateBinding();
  EXPECT_EQ(after.MaxWidth, 20.0f) << "the frame after the failing one still updates";
  EXPECT_EQ(below.MaxWidth, 30.0f) << "so do the failing frame's children";
  EXPECT_FALSE(failing.MaxHeight.has_value()) << "the rest of the failing frame's bindings wait";
  EXPECT_EQ(Log.Messages(Platform::LogLevel::Error),
            std::vector<std::string>{"Binding of UI frame \"" + failing.GetNode().Name() +
                                     "\" failed: Cannot convert abc to number."});
  EXPECT_EQ(panel.ChildrenWithExpressions().Contains(failing), true);

  // A frame made after the destruction joins the set, wherever it was allocated.
  InGameUILayoutComponent& fresh = NewFrame(panel.GetNode());
  fresh.SetWidthExpression(Bound("fresh", 40.0));
  bad->Failure.reset();
  Ui->UpdateBinding();
  EXPECT_EQ(fresh.MaxWidth, 40.0f);
  EXPECT_EQ(failing.MaxHeight, 5.0f);
}

// ---- Attachment

TEST_F(FrameBindingTest, OnlyChildrenOfARootAttachAndAttachingMovesThemToTheWorldRoot) {
  InGameUILayoutComponent& panel = NewFrame();
  InGameUILayoutComponent& inner = NewFrame(panel.GetNode());
  try {
    inner.SetAttachment("[e]1", {}, false, false, nullptr);
    ADD_FAILURE() << "a frame below another frame attached";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "You can only attach children of UI root to world positions.");
  }
  EXPECT_FALSE(inner.GetAttachmentName().has_value());
  EXPECT_EQ(Ui->GetWatchCount("[e]1"), 0);
  EXPECT_EQ(inner.GetNode().Parent(), &panel.GetNode());

  InGameUILayoutComponent& root = Ui->GetRootLayout();
  InGameUILayoutComponent& label = NewFrame();
  label.GetNode().SetWorldPosition({300.0f, 200.0f});
  label.SetAttachment("[e]1", {}, false, false, nullptr);
  EXPECT_EQ(label.GetNode().Parent(), &root.WorldRoot->GetNode());
  EXPECT_EQ(label.ParentFrame(), root.WorldRoot);
  EXPECT_NEAR(label.GetNode().WorldPosition().x, 300.0f, 0.001f) << "the move keeps the screen position";
  EXPECT_NEAR(label.GetNode().WorldPosition().y, 200.0f, 0.001f);
  EXPECT_FALSE(root.ChildrenWithExpressions().Contains(label)) << "the screen root no longer leads to it";
  EXPECT_TRUE(root.WorldRoot->ChildrenWithExpressions().Contains(label));
  EXPECT_EQ(Ui->GetWatchCount("[e]1"), 1);

  // Another name moves the count; null stops the following and the frame stays where it is.
  label.SetAttachment("[e]2", {}, false, false, nullptr);
  EXPECT_EQ(Ui->GetWatchCount("[e]1"), 0);
  EXPECT_EQ(Ui->GetWatchCount("[e]2"), 1);
  label.SetAttachment(std::nullopt, {}, false, false, nullptr);
  EXPECT_EQ(Ui->GetWatchCount("[e]2"), 0);
  EXPECT_EQ(label.GetNode().Parent(), &root.WorldRoot->GetNode());

  // With the current root kept, the frame stays under the screen root.
  InGameUILayoutComponent& stays = NewFrame();
  stays.SetAttachment("[e]3", {}, true, false, nullptr);
  EXPECT_EQ(stays.GetNode().Parent(), &Ui->GetRoot());
  EXPECT_TRUE(root.ChildrenWithExpressions().Contains(stays));
}

// A unit with an interpolated twin: its status frame's views read the twin's components.
struct UnitTwin {
  Platform::Ecs::EntityManager Presentation;
  UnitStatusFrame Status{1, 12};

  UnitTwin(Platform::Ecs::Entity unit, Platform::Vector3 origin, Platform::Vector3 centre, float top,
           FQuaternion rotation) {
    const Platform::Ecs::Entity twin = Presentation.CreateEntity();
    Engine::Presentation::InterpolatedPosition position;
    position.Value = FVector(FP(origin.x), FP(origin.y), FP(origin.z));
    Presentation.AddComponentData(twin, position);
    Engine::Presentation::InterpolatedRotation turned;
    turned.Value = rotation;
    Presentation.AddComponentData(twin, turned);
    Presentation.AddComponentData(twin, Engine::Presentation::UnitSelectionComponent{centre, top});
    Status.BoundEntity = unit;
    Status.UnitEntity = unit;
    Status.PresentationManager = &Presentation;
    Status.PresentationEntity = twin;
    Status.DataVersion = 1;  // the views read at their first use
  }
};

class AttachmentTest : public FrameBindingTest {
 protected:
  Platform::Host::Camera Camera;
  const Platform::Ecs::Entity Unit{7, 1};

  AttachmentTest() {
    // A 1000 x 500 screen whose canvas units are pixels; the camera at the origin looks along +z.
    Platform::Canvas::Canvas& canvas = Ui->GetRoot().OwnerCanvas();
    canvas.SetScaler(Platform::Canvas::CanvasScaler{{1000.0f, 500.0f}});
    canvas.SetScreenSize({1000.0f, 500.0f});
    Camera.PixelWidth = 1000;
    Camera.PixelHeight = 500;
    Ui->SetUiManager(&Hud, &Camera);
    Ui->RegisterBinding("[e]7", Unit);
  }
  // A 100 x 50 indicator attached to the unit; with `pointer`, a child frame resting at -90
  // degrees (pointing down) turns toward the unit.
  InGameUILayoutComponent& Indicator(Node** pointer = nullptr) {
    InGameUILayoutComponent& frame = NewFrame();
    frame.GetNode().Transform.SizeDelta = {100.0f, 50.0f};
    Node* arrow = nullptr;
    if (pointer != nullptr) {
      arrow = &NewFrame(frame.GetNode()).GetNode();
      arrow->Transform.Rotation = -90.0f;
      *pointer = arrow;
    }
    frame.SetAttachment("[e]7", {}, false, true, arrow);
    return frame;
  }
  // Runs the HUD's late step for the script-built UI as far as the bindings.
  void Step(UnitTwin& twin) {
    Ui->PreUpdate();
    Ui->UpdateUnitStatus(twin.Status);
    Ui->UpdateBinding();
  }
};

TEST_F(AttachmentTest, AnAttachedFrameFollowsItsUnitOnScreen) {
  InGameUILayoutComponent& label = NewFrame();
  label.GetNode().SetWorldPosition({10.0f, 20.0f});
  UnitLabelOptions options;
  options.offset = {1.0, 0.5, 0.0};  // right, up, front
  options.center_at_unit_top = true;
  label.SetAttachment("[e]7", options, false, false, nullptr);

  // No status frame yet: the frame stays where it was made.
  Ui->UpdateBinding();
  EXPECT_EQ(label.GetNode().WorldPosition(), (Platform::Vector2{10.0f, 20.0f}));

  // The unit is turned a quarter about y, so its right is the world's -z; the top of its
  // selection bounds is the anchor.
  const auto quarter = FQuaternion(FP(0), FP(0.70710678), FP(0), FP(0.70710678));
  UnitTwin twin(Unit, {0.0f, 0.0f, 20.0f}, {2.0f, 1.0f, 20.0f}, 3.0f, quarter);
  Step(twin);
  const Platform::Vector3 expected = Camera.WorldToScreenPoint({2.0f, 3.5f, 19.0f});
  EXPECT_NEAR(label.GetNode().WorldPosition().x, expected.x, 0.01f);
  EXPECT_NEAR(label.GetNode().WorldPosition().y, expected.y, 0.01f);
  EXPECT_GT(expected.x, 500.0f);
  EXPECT_GT(expected.y, 250.0f);
  // The layout that follows the bindings sizes the frame but leaves it where its unit is.
  Ui->UpdateLayout();
  EXPECT_NEAR(label.GetNode().WorldPosition().x, expected.x, 0.01f);
  EXPECT_NEAR(label.GetNode().WorldPosition().y, expected.y, 0.01f);

  // At the unit's origin instead.
  options.center_at_unit_top = false;
  options.center_at_unit_origin = true;
  options.offset = {};
  label.SetAttachment("[e]7", options, false, false, nullptr);
  Step(twin);
  EXPECT_NEAR(label.GetNode().WorldPosition().x, 500.0f, 0.01f);
  EXPECT_NEAR(label.GetNode().WorldPosition().y, 250.0f, 0.01f);
}

TEST_F(AttachmentTest, AnOffScreenIndicatorSticksToTheEdgeAndTurnsItsPointer) {
  Node* pointer = nullptr;
  InGameUILayoutComponent& indicator = Indicator(&pointer);
  struct Case {
    Platform::Vector2 unit;      // where the attachment put the frame
    Platform::Vector2 expected;  // where the indicator goes
  };
  const Case cases[] = {
      // Far to the upper right of the 1000 x 500 screen: the border point is clipped to the top
      // edge (y = 250 from the centre), then pulled in to keep the rectangle inside (y = 225).
      {{5000.0f, 3000.0f}, {500.0f + 250.0f * 4500.0f / 2750.0f, 250.0f + 225.0f}},
      // Straight to the right, beyond the edge: inside the right edge, centred vertically.
      {{2000.0f, 250.0f}, {950.0f, 250.0f}},
      // Far below, a little to the left: clipped to the bottom edge and pulled in.
      {{-3000.0f, -10000.0f}, {500.0f - 250.0f * 3500.0f / 10250.0f, 25.0f}},
      // Toward the top-right corner: pulled in on both axes.
      {{1500.0f, 750.0f}, {950.0f, 475.0f}},
      // On screen: parked beyond the top-right corner.
      {{400.0f, 300.0f}, {1100.0f, 550.0f}},
  };
  for (const Case& c : cases) {
    indicator.GetNode().SetWorldPosition(c.unit);
    indicator.SetOffScreenIndicatorPosition();
    EXPECT_NEAR(indicator.GetNode().WorldPosition().x, c.expected.x, 0.01f) << c.unit.x << ", " << c.unit.y;
    EXPECT_NEAR(indicator.GetNode().WorldPosition().y, c.expected.y, 0.01f) << c.unit.x << ", " << c.unit.y;
  }
  // The pointer turned from its rest angle (270 degrees) toward the last unit off screen; a
  // unit on screen leaves it alone, and straight right turns it by its rest angle alone.
  EXPECT_NEAR(pointer->Transform.Rotation, std::atan2(500.0f, 1000.0f) * 57.29578f + 270.0f, 0.01f);
  indicator.GetNode().SetWorldPosition({2000.0f, 250.0f});
  indicator.SetOffScreenIndicatorPosition();
  EXPECT_NEAR(pointer->Transform.Rotation, 270.0f, 0.001f);
}

TEST_F(AttachmentTest, AnIndicatorForAUnitBehindTheCameraPointsTheWrongWay) {
  // Kept as the projection gives it: a point behind the camera comes out mirrored through the
  // screen's centre, so a unit behind and to the right is shown at the left edge.
  InGameUILayoutComponent& indicator = Indicator();
  UnitTwin twin(Unit, {0.0f, 0.0f, 0.0f}, {40.0f, 0.0f, -10.0f}, 0.0f,
                FQuaternion(FP(0), FP(0), FP(0), FP(1)));
  Step(twin);
  EXPECT_NEAR(indicator.GetNode().WorldPosition().x, 50.0f, 0.01f);
  EXPECT_NEAR(indicator.GetNode().WorldPosition().y, 250.0f, 0.01f);

  // In front of the camera and to the right, it sits at the right edge.
  UnitTwin ahead(Unit, {0.0f, 0.0f, 0.0f}, {40.0f, 0.0f, 10.0f}, 0.0f,
                 FQuaternion(FP(0), FP(0), FP(0), FP(1)));
  Step(ahead);
  EXPECT_NEAR(indicator.GetNode().WorldPosition().x, 950.0f, 0.01f);
}

}  // namespace
}  // namespace VORN::Engine::Ui
