// Unit bindings: the typed path tree on small records (unknown fields and their type names, empty
// segments, the one dynamic fallback, number conversions, caching of dynamic children), then the
// unit vocabulary read from a real unit of a headless game of the sample level (with two formulas
// added) through a standalone host that serves the unit's status frame under its name.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>


#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "Engine/Ui/InGame/ExpressionConverter.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGame/UnitExpression.h"
#include "Engine/Ui/State/UiFrames.h"
#include "math/FRandom.h"
#include "tests/CountingAllocator.h"
#include "tests/Engine/Ui/InGame/UnitPathTesting.h"
#include "tests/Engine/Simulation/SampleLevelTesting.h"
#include "tests/LevelCopy.h"

namespace VORN::Engine::Ui {

namespace PathTesting {
// One field for each kind of leaf the tree tests read: a whole number that comes out as a double,
// a fixed-point number that stays FP, and a text.
struct Inner {
  std::int32_t Count = 0;
  Common::FixedPointMath::FP Ratio;
  std::string Label;
};
// First and Second share a type but hold different values in SmallTree, so a selector that took
// the wrong record shows up as a wrong number or text, not just a wrong type.
struct Outer {
  Inner First;
  Inner Second;
};
}  // namespace PathTesting

// The short name appears in parse errors, as in Expression<Inner>. The full name appears when a
// record is asked for a number and is also the text GetString gives for a record node. The
// expected strings below depend on both.
VORN_CONVERTER_TYPE_NAME(PathTesting::Inner, "Inner", "VORN.Engine.Ui.PathTesting.Inner");
VORN_CONVERTER_TYPE_NAME(PathTesting::Outer, "Outer", "VORN.Engine.Ui.PathTesting.Outer");

namespace {

using Common::FixedPointMath::FP;
using PathTesting::Inner;
using PathTesting::Outer;
using Root = ExpressionConverter<Outer, Outer&>;
using Node = ExpressionConverter<Outer>::Node;

// The raised error's text; "" when nothing was raised.
template <class F>
std::string ErrorOf(F f) {
  // A caught error is returned as its text so that a test can compare the whole message. Whatever
  // f returns is dropped, and something thrown that is not a std::exception passes through.
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// A tree over Outer: First and Second (records) with Count, Ratio, Label; Pick.<segment> picks
// First for "first" and Second otherwise, counting its calls; Stat.<segment> gives the length
// of the segment as FP, counting how many dynamic children it made.
struct SmallTree {
  // The member initialisers have already run when this body starts, so root exists and can take
  // children. The Pick selector captures this to count its calls, so a copied SmallTree would
  // share the tree but count on the first object.
  SmallTree() {
    // First and Second get the same three leaves through this helper. Its parameter is the node
    // type that Add returns for a selector giving const Inner&, so a selector with another result
    // type would not fit.
    const auto addFields = [](const std::shared_ptr<ExpressionConverter<Outer, const Inner&>>& inner) {
      inner->Add([](const Inner& i) { return i.Count; }, "Count");
      inner->Add([](const Inner& i) { return i.Ratio; }, "Ratio");
      inner->Add([](const Inner& i) { return i.Label; }, "Label");
    };
    addFields(root->Add([](Outer& o) -> const Inner& { return o.First; }, "First"));
    addFields(root->Add([](Outer& o) -> const Inner& { return o.Second; }, "Second"));
    // Pick and Stat hand the same Outer on unchanged. They exist to carry a fallback one level
    // down, which leaves the root without one, so an unknown first segment still fails.
    auto pick = root->Add([](Outer& o) -> Outer& { return o; }, "Pick");
    auto element = pick->AddDynamic([this](Outer& o, const std::string& segment) -> const Inner& {
      ++picks;
      return segment == "first" ? o.First : o.Second;
    });
    // Children added to the element node serve whatever segment the fallback receives:
    // Pick.first.Count reads First.Count, while Pick.other.Label reads Second.Label.
    element->Add([](const Inner& i) { return i.Count; }, "Count");
    element->Add([](const Inner& i) { return i.Label; }, "Label");
    auto stat = root->Add([](Outer& o) -> Outer& { return o; }, "Stat");
    stat->AddDynamic([](Outer&, const std::string& segment) { return FP(static_cast<std::int32_t>(segment.size())); });
  }
  Node Walk(const std::vector<std::string>& segments) {
    // The walk starts at the root, so an empty list returns the root node itself. Find throws at
    // the first unknown segment, and later segments are then not looked at.
    Node node(root);
    for (const std::string& segment : segments) node = node->Find(segment);
    return node;
  }

  std::shared_ptr<Root> root = Root::MakeValue([](Outer& o) -> Outer& { return o; });
  // Counts runs of the Pick selector, that is reads through Pick, not the dynamic children made
  // for it.
  int picks = 0;
  // FromRaw takes a number with 32 fractional bits: 6442450944 / 4294967296 = 1.5 and -2147483648
  // / 4294967296 = -0.5. Both are exact in binary, so the tests can compare doubles for equality.
  Outer source{{7, FP::FromRaw(6442450944), "one"}, {-3, FP::FromRaw(-2147483648), "two"}};  // 1.5 and -0.5
};

TEST(ExpressionConverterTree, UnknownSegmentsNameTheValueTypeOfTheNodeWhereTheyOccur) {
  struct Case {
    std::vector<std::string> path;
    std::string error;
  };
  // The type in the message belongs to the node on which the failing segment was looked up. For
  // First, Count, X that is the Count leaf, which is a double although the field is a 32-bit
  // integer.
  const std::vector<Case> cases = {
      {{"first"}, "Unknown field first in Expression<Outer>"},  // segments are case-sensitive
      {{""}, "Unknown field  in Expression<Outer>"},            // an empty segment is a name like any other
      {{"First", ""}, "Unknown field  in Expression<Inner>"},
      {{"First", "Count", "X"}, "Unknown field X in Expression<double>"},  // number leaves have no children
      {{"First", "Label", "X"}, "Unknown field X in Expression<string>"},
      {{"Stat", "abc", "X"}, "Unknown field X in Expression<FP>"},  // a dynamic number child is an FP leaf
      {{"Pick", "first", "Bogus"}, "Unknown field Bogus in Expression<Inner>"},  // the element type, not Outer
  };
  for (const Case& c : cases) {
    // A fresh tree for each case keeps dynamic children cached by one path, such as Stat.abc, out
    // of the next case.
    SmallTree tree;
    EXPECT_EQ(ErrorOf([&] { tree.Walk(c.path); }), c.error) << c.path.size();
  }
}

TEST(ExpressionConverterTree, LeavesReadNumbersAndTextsAndRecordsDoNotConvert) {
  SmallTree tree;
  EXPECT_EQ(tree.Walk({"First", "Count"})->GetNumber(tree.source), 7.0);
  EXPECT_EQ(tree.Walk({"First", "Ratio"})->GetNumber(tree.source), 1.5);
  EXPECT_EQ(tree.Walk({"Second", "Ratio"})->GetNumber(tree.source), -0.5);
  EXPECT_EQ(tree.Walk({"Second", "Count"})->GetNumber(tree.source), -3.0);
  EXPECT_EQ(tree.Walk({"Stat", "abcd"})->GetNumber(tree.source), 4.0);
  EXPECT_EQ(tree.Walk({"Stat", ""})->GetNumber(tree.source), 0.0) << "an empty segment reaches the selector";

  const Node label = tree.Walk({"Second", "Label"});
  EXPECT_EQ(label->GetResultType(), std::type_index(typeid(std::string)));
  EXPECT_EQ(label->GetString(tree.source), "two");
  EXPECT_EQ(tree.Walk({"First", "Count"})->GetResultType(), std::type_index(typeid(double)));
  EXPECT_EQ(tree.Walk({"Stat", "x"})->GetResultType(), std::type_index(typeid(FP)));

  // Paths that stop at a record parse, but their numbers do not exist.
  EXPECT_EQ(ErrorOf([&] { tree.Walk({"First"})->GetNumber(tree.source); }), "Cannot convert VORN.Engine.Ui.PathTesting.Inner to number.");
  // With no segments the walk ends at the root, whose value is the Outer record.
  EXPECT_EQ(ErrorOf([&] { tree.Walk({})->GetNumber(tree.source); }), "Cannot convert VORN.Engine.Ui.PathTesting.Outer to number.");
  EXPECT_EQ(ErrorOf([&] { tree.Walk({"Pick", "first"})->GetNumber(tree.source); }),
            "Cannot convert VORN.Engine.Ui.PathTesting.Inner to number.");
  EXPECT_EQ(ErrorOf([&] { label->GetNumber(tree.source); }), "Cannot convert string to number.");
  // Text differs from numbers here: a record asked for its text answers with its full type name,
  // where GetNumber throws.
  EXPECT_EQ(tree.Walk({"First"})->GetString(tree.source), "VORN.Engine.Ui.PathTesting.Inner");
  // The selector returns const Inner&, but typeid ignores the reference and the const, so the
  // result type compares equal to plain Inner.
  EXPECT_EQ(tree.Walk({"Pick", "x"})->GetResultType(), std::type_index(typeid(Inner)));

  // Without a formatter of their own, leaves write with the default one, text nodes included.
  EXPECT_EQ(tree.Walk({"First", "Ratio"})->GetString(tree.source), "1.5");
  EXPECT_EQ(tree.Walk({"First", "Count"})->GetString(tree.source), "7");
  EXPECT_EQ(tree.Walk({"Stat", "abc"})->GetString(tree.source), "3");
  EXPECT_EQ(tree.Walk({"Pick", "first", "Count"})->GetString(tree.source), "7");
  EXPECT_EQ(label->GetFormatter()(0.5), "0.5");
  // A node's formatter can be called with a number unrelated to its value. At 1e15 the default one
  // has gone over to exponent notation.
  EXPECT_EQ(tree.Walk({"First"})->GetFormatter()(1e15), "1E+15");
}

TEST(ExpressionConverterTree, DynamicChildrenAreMadeOnceAndTheirSelectorRunsOnEveryRead) {
  SmallTree tree;
  const Node first = tree.Walk({"Pick", "first"});
  // This compares the pointers, not the values: the second walk must return the very same node.
  EXPECT_EQ(tree.Walk({"Pick", "first"}), first) << "the dynamic child is cached under its segment";
  const Node a = tree.Walk({"Pick", "first", "Count"});
  const Node b = tree.Walk({"Pick", "first", "Count"});
  EXPECT_NE(a, b) << "a compound node's Find makes a new node each time";
  EXPECT_EQ(tree.picks, 0) << "walking runs no selector";
  EXPECT_EQ(a->GetNumber(tree.source), 7.0);
  EXPECT_EQ(b->GetNumber(tree.source), 7.0);
  EXPECT_EQ(tree.Walk({"Pick", "other", "Label"})->GetString(tree.source), "two");
  // One run each for the reads of a, of b and of Pick.other.Label. The five walks add nothing,
  // since Find only builds or looks up nodes.
  EXPECT_EQ(tree.picks, 3);
  tree.source.First.Count = 9;  // nothing is cached between reads
  EXPECT_EQ(a->GetNumber(tree.source), 9.0);
  EXPECT_EQ(a->GetResultType(), std::type_index(typeid(double)));
}

TEST(ExpressionConverterTree, BuildingRefusesNumberValueNodesAndASecondFallback) {
  // MakeValue is for nodes that hold a record, so number results are refused when the node is
  // built and not at the first read. The message carries the type name: int, FP and float each
  // have their own.
  EXPECT_EQ(ErrorOf([] { ExpressionConverter<Outer, std::int32_t>::MakeValue([](Outer&) { return 1; }); }),
            "Wrong constructor called for int");
  EXPECT_EQ(ErrorOf([] { ExpressionConverter<Outer, FP>::MakeValue([](Outer&) { return FP::One; }); }),
            "Wrong constructor called for VORN.Engine.Common.FixedPointMath.FP");
  EXPECT_EQ(ErrorOf([] { ExpressionConverter<Outer, float>::MakeValue([](Outer&) { return 1.0f; }); }),
            "Wrong constructor called for float");
  SmallTree tree;
  // Add takes selectors returning integers or FP as leaves but refuses a double. A double result
  // goes through AddNumber, as Twice does in the formatter test below.
  EXPECT_EQ(ErrorOf([&] { tree.root->Add([](Outer&) { return 2.5; }, "Double"); }), "Wrong constructor called for double");
  EXPECT_EQ(ErrorOf([&] { tree.Walk({"Double"}); }), "Unknown field Double in Expression<Outer>") << "nothing was stored";

  // Walk returns the general node type, which has to be cast back to the concrete converter before
  // children can be added. The cast fits because Stat's selector returns Outer&.
  auto stat = std::dynamic_pointer_cast<ExpressionConverter<Outer, Outer&>>(tree.Walk({"Stat"}));
  ASSERT_NE(stat, nullptr);
  EXPECT_EQ(ErrorOf([&] { stat->AddDynamic([](Outer&, const std::string&) { return FP::Zero; }); }),
            "Can only have one dynamic children fallback.");
  EXPECT_EQ(tree.Walk({"Stat", "abc"})->GetNumber(tree.source), 3.0) << "the first fallback stays";

  // A named child wins over the fallback, and a taken name is replaced.
  stat->Add([](Outer& o) { return o.Second.Count; }, "abc");
  stat->Add([](Outer& o) { return o.First.Count; }, "named");
  // The fallback would have given 5, the length of "named"; 7 is First.Count, so the named child
  // was used.
  EXPECT_EQ(tree.Walk({"Stat", "named"})->GetNumber(tree.source), 7.0);
  // The read above had already cached "abc" as a dynamic child with the value 3. Getting
  // Second.Count, -3, shows that the later Add replaced that entry too.
  EXPECT_EQ(tree.Walk({"Stat", "abc"})->GetNumber(tree.source), -3.0);
}

TEST(ExpressionConverterTree, ALeafWithItsOwnFormatterWritesWithItAndCompoundNodesHandOnTheirChildsFormatter) {
  auto root = ExpressionConverter<Inner, Inner&>::MakeValue([](Inner& i) -> Inner& { return i; });
  // The formatter receives the leaf's value as a double: 1.5 * 10 is cut to 15 and written as
  // "r=15".
  root->Add([](Inner& i) { return i.Ratio; }, "Ratio", [](double v) { return "r=" + std::to_string(static_cast<int>(v * 10)); });
  root->AddNumber([](Inner& i) { return i.Count * 2.0; }, "Twice", [](double v) { return "t" + std::to_string(static_cast<int>(v)); });
  Inner source{4, FP::FromRaw(6442450944), "x"};
  EXPECT_EQ(root->Find("Ratio")->GetString(source), "r=15");
  EXPECT_EQ(root->Find("Twice")->GetNumber(source), 8.0);
  EXPECT_EQ(root->Find("Twice")->GetFormatter()(8.0), "t8");

  auto outer = ExpressionConverter<Outer, Outer&>::MakeValue([](Outer& o) -> Outer& { return o; });
  auto pick = outer->Add([](Outer& o) -> Outer& { return o; }, "Pick");
  auto element = pick->AddDynamic([](Outer& o, const std::string&) -> const Inner& { return o.First; });
  element->Add([](const Inner& i) { return i.Ratio; }, "Ratio", [](double) { return std::string("mine"); });
  // Ratio is reached here through a dynamic element, so its node is composed of the element and
  // the leaf. Such a node must pass on the leaf's formatter and not fall back to the default one,
  // which would write "1".
  EXPECT_EQ(outer->Find("Pick")->Find("x")->Find("Ratio")->GetFormatter()(1.0), "mine");
}

// ---- The unit vocabulary on a real unit

namespace Components = Simulation::Components;

// A copy of the sample with the formulas Power (2 + 3) and Roll (a random whole number from 1 to
// 1,000,000).
struct FormulaLevel : VORN::Testing::SampleLevelCopy {
  // The base is constructed before this body runs, so folder is already set when the formulas are
  // added to it. They must be in place before the level is loaded.
  FormulaLevel() : SampleLevelCopy("vorn-unit-path") { PathTesting::AddFormulas(folder); }
};

bool SameState(const Common::FixedPointMath::FRandom& a, const Common::FixedPointMath::FRandom& b) {
  // Compares the whole generator state, the array and the position in it. Two generators that
  // match in both give the same numbers from here on, and a single draw moves the position.
  return a.mt == b.mt && a.mti == b.mti;
}

std::vector<std::string> Pieces(const std::string& text) {
  // The list starts with one empty piece and a dot opens another, so empty segments are kept:
  // "hero.Mana..Max" gives hero, Mana, an empty piece and Max, and an empty text gives one empty
  // piece.
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (c == '.')
      pieces.emplace_back();
    else
      pieces.back() += c;
  }
  return pieces;
}

// A headless game of the formula level whose ship is bound as "hero" on a standalone host, served
// by a status frame refreshed by hand like the HUD does once per rendered frame.
class UnitPathTest : public ::testing::Test {
 protected:
  // The level is copied and loaded once and shared by the tests of this suite, while the game, the
  // host and the frame are new for each test. A test that changes s_data has to put it back.
  static void SetUpTestSuite() {
    s_level = new FormulaLevel();
    s_data = Simulation::Testing::LoadLevel(s_level->folder);
  }
  static void TearDownTestSuite() {
    // The loaded data is released before the level copy it was read from.
    s_data.reset();
    delete s_level;
  }

  void SetUp() override {
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests can rely
    // on the data, the ship and the served frame without checking them again.
    ASSERT_NE(s_data, nullptr);
    game = std::make_unique<Simulation::HeadlessGame>(s_data, 7, 1.0f, nullptr, false);
    // Only steps that return true are counted, so Step may be called more than twice before the
    // units are looked up.
    for (int admitted = 0; admitted < 2;)
      if (game->Step()) ++admitted;  // the placed units are created in the first tick
    const auto* ship = s_data->UnitTypeData->Find("PlayerShip");
    ASSERT_NE(ship, nullptr);
    // Finds the ship by its type id. Were several placed, the last one in the query's order would
    // be taken; with none, hero stays null and the next check stops the test.
    for (Entity e : Manager().CreateEntityQuery<Components::UnitComponent>().ToEntityArray())
      if (Manager().GetComponentData<Components::UnitComponent>(e).TypeId() == ship->Id) hero = e;
    ASSERT_FALSE(hero.IsNull());
    frame.BoundEntity = frame.UnitEntity = hero;
    frame.Unit = Manager().GetComponentData<Components::UnitComponent>(hero);
    frame.Info = ship;
    frame.SharedData = s_data.get();
    frame.EntityManager = &Manager();
    Refresh();
    ui->RegisterBinding("hero", hero);
    ui->UpdateUnitWatchCount("hero", 1);
    // The host keeps a pointer to this frame and not a copy, as the next check confirms. That is
    // why later changes to frame, by Refresh or directly, are seen without another call to
    // UpdateUnitStatus.
    ASSERT_TRUE(ui->UpdateUnitStatus(frame));
    ASSERT_EQ(ui->GetBindingFrame("hero"), &frame);
  }

  Platform::Ecs::EntityManager& Manager() { return game->World().SimulationWorld().EntityManager(); }
  // A new rendered frame: the views read the world again.
  void Refresh() {
    frame.DataView = SimulationDataView{Manager().GetComponentLookup<Components::UnitStatsComponent>(true),
                                        Manager().GetComponentLookup<Components::UnitHealthComponent>(true),
                                        Manager().GetComponentLookup<Components::UnitManaComponent>(true),
                                        Manager().GetComponentLookup<Components::UnitShieldComponent>(true)};
    // Raised together with the new lookups, so that anything read under the previous version can
    // be told to be out of date. Tests that change the unit's components or buffers call Refresh
    // before they read.
    ++frame.DataVersion;
  }
  Expression::ScriptValue Read(const std::string& text, float multiplier = 1.0f) {
    // The full text is for the expression itself and the pieces are its path, the first being the
    // binding name. Parsing anew for each read means no multiplier or other state carries over
    // from an earlier one.
    const auto expression = UnitExpression::Parse(text, Pieces(text));
    expression->SetMultiplier(multiplier);
    Expression::ScriptValue value;
    // GetValue must succeed even for a name no frame is served under; such a name gives 0 or an
    // empty text, not a failure. Conversion errors leave this method as exceptions.
    EXPECT_TRUE(expression->GetValue(*ui, value)) << text;
    return value;
  }
  double Number(const std::string& text, float multiplier = 1.0f) {
    const Expression::ScriptValue value = Read(text, multiplier);
    EXPECT_EQ(value.Type, Scripting::ScriptValueType::Number) << text;
    return value.NumberValue;
  }
  // The value as a template without a format writes it.
  std::string Shown(const std::string& text) {
    const auto expression = UnitExpression::Parse(text, Pieces(text));
    return expression->GetFormatter()(Number(text));
  }
  void SetHealth(FP current, FP max) {
    auto health = Manager().GetComponentData<Components::UnitHealthComponent>(hero);
    // This changes a local copy of the component. Nothing reaches the unit until SetComponentData
    // writes it back, and the refresh afterwards makes the frame look at the world again.
    health.SetCurHealth(current);
    health.MaxHealth = max;
    Manager().SetComponentData(hero, health);
    Refresh();
  }
  void SetMana(FP current) {
    auto mana = Manager().GetComponentData<Components::UnitManaComponent>(hero);
    mana.SetCurMana(current);
    Manager().SetComponentData(hero, mana);
    Refresh();
  }
  template <class T>
  Platform::Ecs::DynamicBuffer<T> Buffer() {
    // Returns the unit's buffer, adding an empty one when the unit has none, so a test can add
    // elements without knowing what the ship starts with.
    return Manager().HasBuffer<T>(hero) ? Manager().GetBuffer<T>(hero) : Manager().AddBuffer<T>(hero);
  }

  static FormulaLevel* s_level;
  static std::shared_ptr<Simulation::SharedData> s_data;
  std::unique_ptr<Simulation::HeadlessGame> game;
  std::unique_ptr<InGameUi> ui = InGameUi::CreateStandalone();
  UnitStatusFrame frame{1, UiTypeIds::UnitStatusTypeUiBinding};
  Entity hero;
};

FormulaLevel* UnitPathTest::s_level = nullptr;
std::shared_ptr<Simulation::SharedData> UnitPathTest::s_data;

TEST_F(UnitPathTest, HealthAndManaShowWholeNumbersByTheirOwnRules) {
  struct Case {
    std::string path;
    double value;
    std::string shown;
  };
  // The same 0.3 shows as 1 for health and as 0 for mana. Halves go up, 12.5 to 13 and 2.5 to 3,
  // where rounding halves to the even number would give 12 and 2.
  const std::vector<Case> cases = {
      {"hero.Health.Current", 0.3, "1"}, {"hero.Health.Current", 0, "0"},    {"hero.Health.Current", 12.5, "13"},
      {"hero.Health.Current", 12.49, "12"}, {"hero.Mana.Current", 0.3, "0"}, {"hero.Mana.Current", 2.5, "3"},
  };
  for (const Case& c : cases) {
    if (c.path == "hero.Health.Current")
      SetHealth(FP(c.value), FP(2000));
    else
      SetMana(FP(c.value));
    // The number itself is not rounded, only its text is. The expected value goes through FP first
    // because 0.3 and 12.49 have no exact fixed-point form and come back slightly different.
    EXPECT_EQ(Number(c.path), FP(c.value).AsDouble()) << c.path << " " << c.value;
    EXPECT_EQ(Shown(c.path), c.shown) << c.path << " " << c.value;
  }
  // The health rule for values between 0 and 1 is health's alone; both keep the sign.
  EXPECT_EQ(UnitExpression::FormatHealth(0.999), "1");
  EXPECT_EQ(UnitExpression::FormatWholeNumber(0.999), "1");
  EXPECT_EQ(UnitExpression::FormatWholeNumber(0.49), "0");
  EXPECT_EQ(UnitExpression::FormatHealth(-0.3), "0");
  // These results match adding 0.5 and then cutting the fraction: -12.7 + 0.5 = -12.2 gives -12,
  // where the nearest whole number would be -13. Likewise -0.3 + 0.5 = 0.2 gives 0.
  EXPECT_EQ(UnitExpression::FormatHealth(-12.7), "-12");
  EXPECT_EQ(UnitExpression::FormatWholeNumber(5e12), "2147483647") << "clamped to the 32-bit range";
  EXPECT_EQ(UnitExpression::FormatWholeNumber(-5e12), "-2147483648");
}

TEST_F(UnitPathTest, PoolsReadCurrentMaxPercentageFractionAndRegeneration) {
  SetHealth(FP(50), FP(150));
  EXPECT_EQ(Number("hero.Health.Current"), 50.0);
  EXPECT_EQ(Number("hero.Health.Max"), 150.0);
  // 50 / 150 is 33.33 percent; the percentage is a whole number with the fraction cut off.
  EXPECT_EQ(Number("hero.Health.Percentage"), 33.0);
  const double fraction = Number("hero.Health.Fraction");
  // With 32 fractional bits, one third becomes 1431655765 / 4294967296 = 0.33333333325572...,
  // which differs from the double quotient from the tenth decimal on.
  EXPECT_EQ(fraction, (FP(50) / FP(150)).AsDouble()) << "the FP quotient, not the double one";
  EXPECT_NE(fraction, 50.0 / 150.0);
  EXPECT_NEAR(fraction, 0.333333333255723, 1e-15);
  EXPECT_EQ(Number("hero.Health.Regeneration"), 2.0);
  EXPECT_EQ(Number("hero.Health.Max", 2.0f), 300.0) << "the multiplier scales numbers";

  // As a text template shows them, each with its path's formatter.
  const auto shown = ui->ParseStringExpression(
      "HP {hero.Health.Current}/{hero.Health.Max} {hero.Health.Fraction} {hero.Health.Percentage}% {hero.Info.Name}");
  const std::string* text = shown->Evaluate(*ui);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(*text, "HP 50/150 0.333333333255723 33% PlayerShip");
  // The formatter writes up to 15 significant digits. Given a true double third it shows fifteen
  // threes, so the odd digits in the text above come from the fixed-point value and not from the
  // formatting.
  EXPECT_EQ(UnitExpression::Parse("hero.Health.Fraction", Pieces("hero.Health.Fraction"))->GetFormatter()(1.0 / 3.0),
            "0.333333333333333");

  // A pool with a maximum of 0 reads 0 for both ratios and does not divide. The weapon cooldown
  // further down behaves differently with a period of 0.
  SetHealth(FP(50), FP(0));
  EXPECT_EQ(Number("hero.Health.Percentage"), 0.0);
  EXPECT_EQ(Number("hero.Health.Fraction"), 0.0);

  const auto mana = Manager().GetComponentData<Components::UnitManaComponent>(hero);
  EXPECT_EQ(Number("hero.Mana.Max"), mana.MaxMana.AsDouble());
  EXPECT_EQ(Number("hero.Mana.Regeneration"), 1.5);
  // The expected value repeats the fixed-point steps in order: divide, multiply by 100, then cut
  // to a whole number. Doing this in doubles could land on the other side of a whole number.
  EXPECT_EQ(Number("hero.Mana.Percentage"), static_cast<double>((mana.CurMana() / mana.MaxMana * FP(100)).AsInt()));
  EXPECT_EQ(Number("hero.Shield.Max"), 0.0);
  EXPECT_EQ(Number("hero.Shield.Fraction"), 0.0);
  EXPECT_EQ(Number("hero.MoveSpeed"),
            Manager().GetComponentData<Simulation::Movement::MovementComponent>(hero).ModifiedMoveSpeed().AsDouble());

  const Expression::ScriptValue name = Read("hero.Info.Name");
  EXPECT_EQ(name.Type, Scripting::ScriptValueType::String);
  EXPECT_EQ(name.StringValue, "PlayerShip");
  EXPECT_EQ(Read("hero.Info.Icon").StringValue, s_data->UnitTypeData->Find("PlayerShip")->Proto->ingame_icon());
}

TEST_F(UnitPathTest, AnUnservedNameReadsZeroOrEmptyTextAndPathsThatStopAtARecordDoNotConvert) {
  // Even nobody.Health and nobody alone, which stop at a record, read 0: with no frame to read
  // from, the conversion that fails for hero below is not reached.
  for (const std::string text : {"nobody.Health.Current", "nobody.Health.Max", "nobody.Ability.RallyCry.Speed",
                                 "nobody.Expression.Power", "nobody.Health", "nobody"}) {
    const Expression::ScriptValue value = Read(text, 2.0f);
    EXPECT_EQ(value.Type, Scripting::ScriptValueType::Number) << text;
    EXPECT_EQ(value.NumberValue, 0.0) << text;
  }
  // The path alone decides the type of the result, so a text path gives an empty text here and not
  // the number 0.
  const Expression::ScriptValue name = Read("nobody.Info.Name");
  EXPECT_EQ(name.Type, Scripting::ScriptValueType::String);
  EXPECT_EQ(name.StringValue, "");

  const auto read = [this](const std::string& text) { return ErrorOf([&] { Read(text); }); };
  EXPECT_EQ(read("hero.Health"), "Cannot convert VORN.Engine.Simulation.Components.UnitHealthComponent to number.");
  EXPECT_EQ(read("hero.Info"), "Cannot convert VORN.Engine.Data.UnitInfo to number.");
  EXPECT_EQ(read("hero"), "Cannot convert VORN.Engine.Ui.UnitStatusFrame to number.");
  EXPECT_EQ(read("hero.Ability.RallyCry"), "Cannot convert VORN.Engine.Simulation.AbilityBufferElement to number.");
  // A weapon node's value is a pair of the weapon's data and the unit's buffer element, which is
  // why the type name is written in parentheses.
  EXPECT_EQ(read("hero.Weapon.ShipMissiles"),
            "Cannot convert (VORN.Engine.Data.WeaponInfo, VORN.Engine.Simulation.WeaponBufferElement) to number.");
}

TEST_F(UnitPathTest, PathsOutsideTheVocabularyFailTheParseWithTheTypeOfTheirNode) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Fields are checked while parsing, with no host or unit at hand. Fireball and Cannon therefore
  // pass as element names whatever the unit has, and the error comes from the field after them.
  const std::vector<Case> cases = {
      {"hero.health.Current", "Unknown field health in Expression<UnitStatusFrame>"},
      {"hero.Health.Armor", "Unknown field Armor in Expression<UnitHealthComponent>"},
      {"hero.Mana..Max", "Unknown field  in Expression<UnitManaComponent>"},
      {"hero.Ability.Fireball.Range", "Unknown field Range in Expression<AbilityBufferElement>"},
      {"hero.Weapon.Cannon.Stage", "Unknown field Stage in Expression<(WeaponInfo, WeaponBufferElement)>"},
      {"hero.Behavior.Haste.Duration", "Unknown field Duration in Expression<(BehaviorInfo, PassiveBehaviorBufferElement)>"},
      {"hero.Expression.Power.X", "Unknown field X in Expression<FP>"},
      {"hero.MoveSpeed.X", "Unknown field X in Expression<double>"},
      {"hero.Info.Name.X", "Unknown field X in Expression<string>"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { UnitExpression::Parse(c.text, Pieces(c.text)); }), c.error) << c.text;

  // The variable is only the key: two names share one end node.
  const auto a = UnitExpression::Parse("a.Health.Current", Pieces("a.Health.Current"));
  const auto b = UnitExpression::Parse("b.Health.Current", Pieces("b.Health.Current"));
  // Comparing addresses shows that both expressions use one shared tree, with only the key
  // differing between them.
  EXPECT_EQ(&a->GetGetter(), &b->GetGetter());
  EXPECT_EQ(a->Key(), "a");
  EXPECT_EQ(b->Key(), "b");
  const auto first = UnitExpression::Parse("a.Ability.Fireball", Pieces("a.Ability.Fireball"));
  const auto second = UnitExpression::Parse("b.Ability.Fireball", Pieces("b.Ability.Fireball"));
  EXPECT_EQ(&first->GetGetter(), &second->GetGetter()) << "a dynamic child is cached in the tree";
}

TEST_F(UnitPathTest, ElementsAreFoundByDataNameAnywhereInTheirBuffer) {
  const auto& weaponData = *s_data->WeaponData;
  const auto& behaviorData = *s_data->BehaviorData;
  const std::int32_t missiles = weaponData.GetWeaponInfo("ShipMissiles")->Id;
  const std::int32_t haste = behaviorData.Get("Haste")->Id;

  // The ship's ability as it is.
  const auto ability = Buffer<Simulation::AbilityBufferElement>().ToVector();
  const std::int32_t rally = s_data->AbilityData->GetAbility("RallyCry")->Id;
  ASSERT_FALSE(ability.empty());
  // The writes below go to element 0, so it has to be the ability that is read back by name.
  ASSERT_EQ(ability[0].Id, rally);
  {
    auto abilities = Buffer<Simulation::AbilityBufferElement>();
    abilities.ElementAt(0).Cooldown = FP(3);
    abilities.ElementAt(0).PeriodBase = FP(12);
    abilities.ElementAt(0).CurrentCharge = 2;
    abilities.ElementAt(0).MaxCharge = 4;
    // The cooldown set above is 3 of a period of 12, which reads as 0.25. The additive factor of
    // 0.5 on top of the base of 1 gives the speed of 1.5.
    abilities.ElementAt(0).AbilityModifiers.AbilitySpeedModifier.AdditiveFactor = FP(0.5);
  }
  // The ship's weapon last, behind another weapon; the behaviour last, behind another one.
  {
    auto weapons = Buffer<Simulation::WeaponBufferElement>();
    Simulation::WeaponBufferElement other;
    other.Id = weaponData.GetWeaponInfo("ArrowTowerBow")->Id;
    other.CooldownTimer = FP(9);
    // Inserting in front moves the ship's own weapon back by one. A lookup that took the first
    // element instead of comparing ids would read the timer of 9.
    weapons.Insert(0, other);
    ASSERT_EQ(weapons[weapons.Length() - 1].Id, missiles);
    // A quarter of the weapon's own period gives a ratio of 0.25 whatever period the level sets.
    weapons.ElementAt(weapons.Length() - 1).CooldownTimer = weaponData.GetWeaponInfo("ShipMissiles")->Stats->Period / FP(4);
  }
  {
    auto behaviors = Buffer<Simulation::PassiveBehaviorBufferElement>();
    Simulation::PassiveBehaviorBufferElement other, mine;
    other.BehaviorId = behaviorData.Get("BruteHide")->Id;
    other.StackCount = 8;
    mine.BehaviorId = haste;
    mine.StackCount = 3;
    // BruteHide goes in before Haste, so the stack counts 8 and 3 tell them apart. The RemoveAt(1)
    // further down relies on this order and on the buffer having been empty before.
    behaviors.Add(other);
    behaviors.Add(mine);
  }
  Refresh();

  EXPECT_EQ(Number("hero.Ability.RallyCry.CooldownRatio"), 0.25);
  EXPECT_EQ(Number("hero.Ability.RallyCry.Speed"), 1.5);
  EXPECT_EQ(Number("hero.Ability.RallyCry.ChargeCount"), 2.0);
  EXPECT_EQ(Number("hero.Ability.RallyCry.MaxCharge"), 4.0);
  EXPECT_EQ(Number("hero.Weapon.ShipMissiles.CooldownRatio"), 0.25);
  EXPECT_EQ(Number("hero.Weapon.ShipMissiles.Speed"), 1.0);
  EXPECT_EQ(Number("hero.Behavior.Haste.StackCount"), 3.0);
  // The limit comes from the level's data and the count from the unit's element. The count of 3
  // above a limit of 1 is read as it stands, without clamping.
  EXPECT_EQ(Number("hero.Behavior.Haste.MaxStackCount"), 1.0);

  // What the unit lacks, or the level does not know, reads as the empty element.
  for (const std::string name : {"SellTower", "Fireball", ""}) {
    // An empty element carries no modifiers, so its speed is the neutral 1 while its ratio and
    // charges are 0. The empty name makes the path hero.Ability..Speed, which still parses.
    EXPECT_EQ(Number("hero.Ability." + name + ".Speed"), 1.0) << name;
    EXPECT_EQ(Number("hero.Ability." + name + ".CooldownRatio"), 0.0) << name;
    EXPECT_EQ(Number("hero.Ability." + name + ".MaxCharge"), 0.0) << name;
  }
  for (const std::string name : {"CannonTowerCannon", "Cannon"}) {
    EXPECT_EQ(Number("hero.Weapon." + name + ".CooldownRatio"), 0.0) << name;
    EXPECT_EQ(Number("hero.Weapon." + name + ".Speed"), 1.0) << name;
  }
  for (const std::string name : {"BarracksMuster", "Enraged"}) {
    EXPECT_EQ(Number("hero.Behavior." + name + ".StackCount"), 0.0) << name;
    EXPECT_EQ(Number("hero.Behavior." + name + ".MaxStackCount"), 0.0) << name;
  }

  // A period of 0 gives the fixed-point quotient by zero, -1, rather than failing the read.
  auto& stats = *weaponData.GetWeaponInfo("ShipMissiles")->Stats;
  // These stats belong to the level data shared by the whole suite. The period is kept here and
  // put back after the read, or later tests would see a weapon with a period of 0.
  const FP period = stats.Period;
  stats.Period = FP::Zero;
  EXPECT_EQ(Number("hero.Weapon.ShipMissiles.CooldownRatio"), -1.0);
  stats.Period = period;

  // Every read looks again: the behaviour gone, its limit reads 0 too.
  Buffer<Simulation::PassiveBehaviorBufferElement>().RemoveAt(1);
  Refresh();
  // The level still sets a limit of 1 for Haste, but the limit is reported only while the unit has
  // the behaviour.
  EXPECT_EQ(Number("hero.Behavior.Haste.MaxStackCount"), 0.0);
  EXPECT_EQ(Number("hero.Behavior.BruteHide.StackCount"), 8.0);
}

TEST_F(UnitPathTest, FormulasReadForTheUnitAndDrawFromTheUisOwnGenerator) {
  EXPECT_EQ(Number("hero.Expression.Power"), 5.0);
  // A formula name the level does not have is no error: it parses and reads 0, like an unknown
  // ability.
  EXPECT_EQ(Number("hero.Expression.Missing"), 0.0);

  auto* shared = game->World().GetExistingSimulationSystem<Simulation::SharedDataSystem>();
  ASSERT_NE(shared, nullptr);
  ASSERT_NE(shared->PeekRandom(), nullptr);
  // Both generators are copied by value before the reads. References would follow the live state,
  // and the comparisons below would then compare a generator with itself.
  const Common::FixedPointMath::FRandom world = *shared->PeekRandom();
  const Common::FixedPointMath::FRandom presentation = UnitExpression::PresentationRandom();
  const double first = Number("hero.Expression.Roll");
  const double second = Number("hero.Expression.Roll");
  EXPECT_GE(first, 1.0);
  EXPECT_LE(first, 1000000.0);
  EXPECT_NE(first, second) << "each read draws again";
  EXPECT_TRUE(SameState(*shared->PeekRandom(), world)) << "the simulation's stream stays where it was";
  EXPECT_FALSE(SameState(UnitExpression::PresentationRandom(), presentation));

  // A unit that is gone reads 0.
  frame.UnitEntity = Entity{999999, 7};
  EXPECT_EQ(Number("hero.Expression.Power"), 0.0);
}

TEST_F(UnitPathTest, ANumberReadAllocatesNothingOnceTheFramesViewsAreRead) {
  // Parsing builds strings and possibly new tree nodes, so it happens before the count starts. The
  // paths cover the different kinds of number read, including a name that is not served.
  std::vector<std::shared_ptr<UnitExpression>> expressions;
  for (const std::string text : {"hero.Health.Current", "hero.Mana.Percentage", "hero.Ability.RallyCry.CooldownRatio",
                                 "hero.Weapon.ShipMissiles.Speed", "hero.Behavior.Haste.StackCount", "hero.Expression.Power",
                                 "nobody.Health.Max"})
    expressions.push_back(UnitExpression::Parse(text, Pieces(text)));
  Expression::ScriptValue value;
  for (const auto& expression : expressions) expression->GetValue(*ui, value);  // the views read the world once
  double sum = 0;
  {
    // Counting runs from here to the end of the block. The frame is not refreshed inside it, so
    // its version stays the same and the warm-up read above still holds.
    Testing::AllocationCount::Scope scope;
    for (int frameCount = 0; frameCount < 3; ++frameCount)
      for (const auto& expression : expressions) {
        expression->GetValue(*ui, value);
        sum += value.NumberValue;
      }
    EXPECT_EQ(scope.Count(), 0);
  }
  // Guards against reads that allocate nothing because they find nothing: Power alone adds 5 in
  // each of the three rounds.
  EXPECT_GT(sum, 0.0);
}

}  // namespace
}  // namespace VORN::Engine::Ui
