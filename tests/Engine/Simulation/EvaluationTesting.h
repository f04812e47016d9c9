/*
 * Builds what an evaluator needs from JSON text: the string helpers spell formula nodes, a data
 * file text holding them becomes the catalogs of a Level, and an EvaluationWorld supplies
 * entities, fakes and the services that tie them together. A test makes a Level, hands it to Use,
 * creates units and evaluates in the ExpressionContext that Context returns. The fakes answer from
 * plain fields the test fills in, so each query result is known beforehand. Use stores pointers,
 * so the Level must outlive the evaluations made with it.
 */
#pragma once
// Shared fixture of the formula and validator tests: a small entity world, the catalogs of one
// data file given as JSON, fakes of the world queries, and JSON spellings of formula nodes.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Evaluation/DataErrors.h"
#include "Engine/Simulation/Evaluation/EvaluationServices.h"
#include "Engine/Simulation/Evaluation/ExpressionContext.h"
#include "platform/ecs/World.h"
#include "platform/log/Log.h"
#include "proto/support/Json.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Simulation::Testing {

namespace pb = ::vorn::engine::proto;
using Platform::Ecs::Entity;

// A parse failure is recorded as a test failure but not thrown, so the caller goes on with
// whatever the message holds by then.
template <class Message>
Message FromJson(std::string_view json) {
  Message message;
  const Proto::JsonResult result = Proto::ParseJson(json, message);
  EXPECT_TRUE(result.ok()) << result.message << " in " << json;
  return message;
}

// --- JSON spellings of formula nodes
inline std::string Int(std::int32_t v) { return R"({"value":{"constant":{"int32Value":)" + std::to_string(v) + "}}}"; }
// Takes the number as text, so its digits reach the parser as the test wrote them, with no
// rounding by a formatter.
inline std::string Dbl(const std::string& v) { return R"({"value":{"constant":{"doubleValue":)" + v + "}}}"; }
inline std::string Flag(bool v) { return std::string(R"({"value":{"constant":{"boolValue":)") + (v ? "true" : "false") + "}}}"; }
inline std::string List(const std::vector<std::string>& items) {
  std::string text;
  // The comma depends on the text so far: the items a and b give [a,b], and no items give [].
  for (const auto& item : items) text += (text.empty() ? "" : ",") + item;
  return "[" + text + "]";
}
inline std::string Add(const std::vector<std::string>& items) { return R"({"add":{"expressions":)" + List(items) + "}}"; }
inline std::string Mul(const std::vector<std::string>& items) { return R"({"multiply":{"expressions":)" + List(items) + "}}"; }
// The `value` member of a one-value Expression, for the Value operands of divide, modulo, exponent.
inline std::string ValueOf(const std::string& expression) {
  // Cuts after the first colon and drops the last brace: {"value":{"constant":{"int32Value":3}}}
  // becomes {"constant":{"int32Value":3}}. The member name is not checked, so the operand must be
  // a one-value expression and not, say, the result of Add.
  const auto start = expression.find(':') + 1;
  return expression.substr(start, expression.size() - start - 1);
}
inline std::string Div(const std::string& a, const std::string& b) {
  return R"({"divide":{"left":)" + ValueOf(a) + R"(,"right":)" + ValueOf(b) + "}}";
}
inline std::string Mod(const std::string& a, const std::string& b) {
  return R"({"modulo":{"left":)" + ValueOf(a) + R"(,"right":)" + ValueOf(b) + "}}";
}
inline std::string Pow(const std::string& a, const std::string& b) {
  return R"({"exponent":{"base":)" + ValueOf(a) + R"(,"power":)" + ValueOf(b) + "}}";
}
// Both sides as compare children holding values.
inline std::string Compare(const std::string& a, const std::string& op, const std::string& b) {
  // ValueOf strips the wrapper and the text puts it back, so each side must be a value; another
  // kind of node would come out labelled as one.
  return R"({"compare":{"left":{"value":)" + ValueOf(a) + R"(},"op":")" + op + R"(","right":{"value":)" + ValueOf(b) + "}}}";
}
inline std::string Named(const std::string& name) { return R"({"namedExpression":{"name":")" + name + R"("}})"; }
// `extra` follows the closing quote of the unit directly, so a non-empty one must begin with its
// own comma, as in ,"name":1.
inline std::string UnitValue(const std::string& kind, const std::string& unit, const std::string& extra = "") {
  return R"({"value":{")" + kind + R"(":{"unit":")" + unit + "\"" + extra + "}}}";
}

// --- Fakes of the world queries
struct FakeGrid final : GridQueries {
  std::vector<Entity> Units;  // candidates in this order
  // EvaluationWorld fills this in; a grid used alone needs one set first, since calling an empty
  // std::function throws.
  std::function<FVector(Entity)> PositionOf;
  // Mutable because the query is const; keeps the arguments of each call in order for tests to
  // check.
  mutable std::vector<std::tuple<FVector, FP, pb::DistanceCheckModes>> Calls;
  void GetUnitsInCircle(FVector center, FP radius, pb::DistanceCheckModes mode, std::vector<Entity>& result) const override {
    Calls.emplace_back(center, radius, mode);
    for (const Entity e : Units) {
      const FVector p = PositionOf(e);
      const FP dx = p.x - center.x, dz = p.z - center.z;
      // Compares squares on the ground plane, with height ignored and the rim included: an offset
      // of 3 and 4 at radius 5 gives 25 <= 25, a hit. Hits are appended and earlier contents of
      // the result stay.
      if (dx * dx + dz * dz <= radius * radius) result.push_back(e);
    }
  }
};

// One map serves both kinds of count: global ones are stored under tree -1, local ones under their
// own tree.
struct FakeTags final : TagQueries {
  std::map<std::tuple<std::int32_t, std::int32_t, std::string>, std::int32_t> Counts;  // (entity index, tree, tag)
  std::int32_t GetGlobalTagCount(Entity e, std::string_view tag) const override { return Find(e, -1, tag); }
  std::int32_t GetLocalTagCount(Entity e, std::int32_t tree, std::string_view tag) const override {
    // Tree -1 is the slot of the global counts, so a local query for it must answer 0 instead of
    // reading them.
    return tree == -1 ? 0 : Find(e, tree, tag);
  }

 private:
  std::int32_t Find(Entity e, std::int32_t tree, std::string_view tag) const {
    const auto it = Counts.find({e.Index, tree, std::string(tag)});
    return it == Counts.end() ? 0 : it->second;
  }
};

struct FakeSpawn final : SpawnQueries {
  std::int32_t Wave = 0;
  SpawnStatus State = SpawnStatus::None;
  std::int32_t CurrentWaveId() const override { return Wave; }
  SpawnStatus Status() const override { return State; }
};

struct FakeMovement final : MovementQueries {
  std::map<std::int32_t, FP> Remaining;  // by entity index
  std::set<std::int32_t> Moving;
  // By default no point is found, so a test needing a navigation mesh must assign its own
  // function.
  std::function<bool(FVector, FVector&)> NavMesh = [](FVector, FVector&) { return false; };
  bool TryGetRemainingDistance(Entity e, FP& distance) const override {
    const auto it = Remaining.find(e.Index);
    // Without an entry the caller's distance stays untouched.
    if (it == Remaining.end()) return false;
    distance = it->second;
    return true;
  }
  bool IsUnitMoving(Entity e) const override { return Moving.count(e.Index) != 0; }
  bool PointQuery(FVector position, FVector& nearest) const override { return NavMesh(position, nearest); }
};

// Flat ground at height 0 until Height is replaced. EvaluationWorld holds no terrain, so a test
// that needs one makes its own.
struct FakeTerrain final : TerrainQueries {
  std::function<float(float, float)> Height = [](float, float) { return 0.0f; };
  float GetTerrainHeightAtPoint(float x, float z) const override { return Height(x, z); }
};

// The catalogs of one data file, loaded (and the validators validated) as the loader does.
struct Level {
  pb::DataFile File;
  Data::UnitTypeData Units;
  Data::AbilityData Abilities;
  Data::BehaviorData Behaviors;
  Data::DataUpgradeData DataUpgrades;
  Data::ExpressionData Expressions;
  Data::ValidatorData Validators;

  explicit Level(std::string_view json) : File(FromJson<pb::DataFile>(json)) {
    Units.Load(File);
    Abilities.Load(File);
    Behaviors.Load(File);
    DataUpgrades.Load(File);
    Expressions.Load(File);
    Validators.Load(File);
    // Comes after every Load, because validation gets the other catalogs through this set. The set
    // itself is a local and ends with the constructor.
    Data::CatalogSet set;
    set.Units = &Units;
    set.Abilities = &Abilities;
    set.Behaviors = &Behaviors;
    set.Validators = &Validators;
    Validators.Validate(set);
  }
};

// A world with its services attached; units carry every component the evaluators read.
struct EvaluationWorld {
  Platform::Ecs::World World{"evaluation"};
  Platform::Ecs::EntityManager& Manager = World.EntityManager();
  // A fixed seed, so random formulas draw the same sequence in each new world.
  Common::FixedPointMath::FRandom Random{7};
  FakeGrid Grid;
  FakeTags Tags;
  FakeSpawn Spawn;
  FakeMovement Movement;
  EvaluationServices Services;
  // Declared after Manager and Services because it is built from both; it is also destroyed before
  // them.
  ScopedEvaluationServices Attached{Manager, Services};

  EvaluationWorld() {
    // The record of reported errors lives outside this object, so it is cleared here and in the
    // destructor to keep one test's reports from affecting the next.
    ResetReportedDataErrors();
    Services.Random = &Random;
    Services.Grid = &Grid;
    Services.Tags = &Tags;
    Services.Spawn = &Spawn;
    Services.Movement = &Movement;
    // Reads the position at query time, so a unit moved later is found at its new place. The
    // lambda holds `this`, so the world must stay where it was built.
    Grid.PositionOf = [this](Entity e) { return Manager.GetComponentData<Components::PositionComponent>(e).Value; };
  }
  ~EvaluationWorld() { ResetReportedDataErrors(); }

  void Use(const Level& level) {
    Services.UnitTypes = &level.Units;
    Services.Abilities = &level.Abilities;
    Services.Behaviors = &level.Behaviors;
    Services.DataUpgrades = &level.DataUpgrades;
    Services.Expressions = &level.Expressions;
    Services.Validators = &level.Validators;
  }

  // The unit is not added to Grid.Units; a test that wants circle queries to find it must do that
  // itself.
  Entity MakeUnit(std::int32_t player, std::int32_t team, FVector position = FVector::zero(), FP health = FP(100),
                  FP maxHealth = FP(100)) {
    const Entity e = Manager.CreateEntity();
    Components::UnitComponent unit;
    unit.PlayerId = player;
    unit.TeamId = team;
    Manager.AddComponentData(e, unit);
    Components::UnitHealthComponent h;
    h.SetCurHealth(health);
    h.MaxHealth = maxHealth;
    Manager.AddComponentData(e, h);
    Components::UnitStatsComponent stats;
    stats.EntityState = Components::EntityState::Normal;
    Manager.AddComponentData(e, stats);
    Manager.AddComponentData(e, Components::PositionComponent(position));
    Manager.AddComponentData(e, TdBehaviorComponent{});
    Manager.AddBuffer<PassiveBehaviorBufferElement>(e);
    Manager.AddBuffer<AbilityBufferElement>(e);
    Manager.AddBuffer<ChildrenEntityBufferElement>(e);
    return e;
  }

  // A context with `caster` as caster and source and `target` as target.
  ExpressionContext Context(Entity caster, Entity target, FP damage = FP::Zero, const Data::EffectBase* effect = nullptr) {
    EffectCaster c;
    c.Entity = caster;
    // Just a fixed id, different from the -1 under which FakeTags keeps global counts.
    c.EffectTreeId = 5;
    EffectSource source;
    source.Entity = caster;
    return ExpressionContext(c, source, Target::FromEntity(target), Manager, effect, damage);
  }
};

}  // namespace VORN::Engine::Simulation::Testing
