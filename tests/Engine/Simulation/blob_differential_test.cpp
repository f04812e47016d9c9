// The two evaluators of formulas and validators, over the definitions and over the blob records,
// agree: random trees of every kind but the random values (which the two draw from different
// generators) and the upgrade level (an Int32 in one, a Double in the other), built with fixed
// seeds, give the same value and the same verdict for the same units, effect and targets.
// Named formulas and combine lists may name any tree, themselves included, so the nesting
// bounds of both are compared too. Both read the world through the same services the running
// game installs: the wave state, the lanes of a route catalog, the movement records and the
// navigation mesh of a path-finding system (the job through EvaluationServices::BlobServices).
// Units that walk play their walk, so that the two tests of movement (the move type, the walk
// animation) agree.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <map>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "Engine/Data/Catalogs/EffectRecords.h"
#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Simulation/Evaluation/DataErrors.h"
#include "Engine/Simulation/Evaluation/UnitFilter.h"
#include "Engine/Simulation/Evaluation/ExpressionContext.h"
#include "Engine/Simulation/Evaluation/ValidatorEvaluation.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"
#include "Engine/Simulation/Movement/WorldMovementQueries.h"
#include "tests/Engine/Simulation/BlobEvaluationTesting.h"

namespace VORN::Engine::Data {
namespace {

namespace pb = vorn::engine::proto;
using PE = pb::ValidatorExpressions;
using Test::BlobLevel;
using Test::FP;
using Test::FVector;
using Test::UnitWorld;
using Platform::Ecs::Entity;

// Names inside the trees are drawn below these counts, so they resolve to an entry that
// Definitions creates, apart from the deliberate "Missing".
constexpr int kFormulas = 300;
constexpr int kValidators = 300;

// The test's own generator, so the trees do not depend on the standard library's distributions.
struct Gen {
  std::uint32_t s;
  // Stores the new state and returns it, so a sequence depends on nothing but the seed and the
  // number of draws before it.
  std::uint32_t Next() { return s = UnitFilterExtensions::NextXorShift(s); }
  // Gives 0 to n - 1; n has to be positive, since 0 would be a modulo by zero.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
};

std::string FormulaName(int i) { return "F" + std::to_string(1000 + i); }
std::string ValidatorName(int i) { return "V" + std::to_string(1000 + i); }

// Fills protobuf messages with random content, one method for each level of the grammar. A single
// generator feeds them, so an added, removed or moved draw changes the trees that follow for the
// same seed. Depth falls as the methods call one another, and that is what ends the recursion.
class TreeBuilder {
 public:
  explicit TreeBuilder(std::uint32_t seed) : m_gen{seed} {}

  void Value(PE::Value& v, int depth) {
    // Drawn even for kinds that take no unit, so it costs one step of the generator in each call.
    const auto unit = static_cast<PE::UnitLocation>(m_gen.Below(3));
    // The twentieth choice, a nested sum, is offered only while depth is left; at 0 the result is
    // a leaf.
    switch (m_gen.Below(depth > 0 ? 20 : 19)) {
      case 0:
      case 1:
      case 2: {
        auto& c = *v.mutable_constant();
        switch (m_gen.Below(4)) {
          case 0: c.set_bool_value(m_gen.Chance(50)); break;
          // One constant in twenty is an extreme of Int32, so sums and products run into the
          // limits and both evaluators have to treat them alike. The others lie between -20 and
          // 20.
          case 1: c.set_int32_value(m_gen.Chance(5) ? (m_gen.Chance(50) ? INT_MAX : INT_MIN) : m_gen.Below(41) - 20); break;
          // Quarters from -10 to 10, which binary represents exactly, so the constant itself
          // brings no rounding difference.
          case 2: c.set_double_value((m_gen.Below(81) - 40) / 4.0); break;
          default: break;  // no value: Int32 0
        }
        break;
      }
      case 3: v.mutable_health()->set_unit(unit); break;
      case 4: v.mutable_max_health()->set_unit(unit); break;
      case 5: v.mutable_health_fraction()->set_unit(unit); break;
      case 6: v.mutable_mana()->set_unit(unit); break;
      case 7: v.mutable_mana_fraction()->set_unit(unit); break;
      case 8: v.mutable_shield_fraction()->set_unit(unit); break;
      case 9: {
        auto& t = *v.mutable_tag_count();
        t.set_unit(unit);
        t.set_tag_name(m_gen.Chance(70) ? "Fire" : (m_gen.Chance(50) ? "Ice" : "Nothing"));
        break;
      }
      case 10: v.mutable_unit_level()->set_unit(unit); break;
      // Blink is the one ability Definitions creates, so one time in five the lookup finds no
      // record.
      case 11: v.mutable_ability_level()->set_ability(m_gen.Chance(80) ? "Blink" : "Gone"); break;
      case 12: {
        auto& a = *v.mutable_unit_ability_cooldown();
        a.set_unit(unit);
        a.set_ability(m_gen.Chance(80) ? "Blink" : "Gone");
        a.set_use_cooldown_period(m_gen.Chance(50));
        break;
      }
      case 13: {
        auto& b = *v.mutable_behavior_stack_count();
        b.set_unit(unit);
        // As with abilities, Burn is the sole behavior defined and "Gone" tests the missing one.
        b.set_behavior(m_gen.Chance(80) ? "Burn" : "Gone");
        break;
      }
      case 14: {
        auto& b = *v.mutable_behavior_elapsed_time();
        b.set_unit(unit);
        b.set_behavior("Burn");
        break;
      }
      // From -1 to 3 in halves, so zero and negative multipliers occur as well.
      case 15: v.mutable_damage_amount()->set_multiplier((m_gen.Below(9) - 2) / 2.0); break;
      case 16: v.mutable_heal_amount()->set_multiplier(1.5); break;
      case 17: v.mutable_effect_critical_hit(); break;
      case 18: v.mutable_remaining_path_distance()->set_unit(unit); break;
      default: List(*v.mutable_add_expressions(), depth - 1); break;
    }
  }

  void List(PE::AddExpression& list, int depth) {
    // Zero to three entries; an empty sum or product is a case of its own that both sides must
    // answer alike. Callers have already lowered the depth.
    for (int n = m_gen.Below(4); n > 0; --n) Expression(*list.add_expressions(), depth);
  }
  void List(PE::MultiplyExpression& list, int depth) {
    for (int n = m_gen.Below(4); n > 0; --n) Expression(*list.add_expressions(), depth);
  }

  void Compare(PE::CompareExpression& c, int depth) {
    Child(*c.mutable_left(), depth);
    Child(*c.mutable_right(), depth);
    c.set_op(static_cast<PE::CompareExpression::Operator>(m_gen.Below(6)));
  }
  // With no depth left only the first two choices remain: a child without a kind, or a value.
  void Child(PE::CompareExpression::ChildExpression& child, int depth) {
    switch (m_gen.Below(depth > 0 ? 6 : 2)) {
      case 0: break;
      case 1: Value(*child.mutable_value(), depth); break;
      // The comma operator fixes the order, left operand first. As two arguments of one call the
      // draws could happen in either order, and a seed would no longer name one tree.
      case 2: Value(*child.mutable_divide()->mutable_left(), depth - 1), Value(*child.mutable_divide()->mutable_right(), depth - 1); break;
      case 3: List(*child.mutable_multiply(), depth - 1); break;
      case 4: Subtract(*child.mutable_subtract(), depth - 1); break;
      default: List(*child.mutable_add(), depth - 1); break;
    }
  }
  void Subtract(PE::SubtractExpression& s, int depth) {
    // Left is completed before right, which keeps the order of draws fixed here too.
    for (auto* child : {s.mutable_left(), s.mutable_right()}) {
      switch (m_gen.Below(depth > 0 ? 4 : 2)) {
        case 0: break;
        case 1: Value(*child->mutable_value(), depth); break;
        case 2: Value(*child->mutable_divide()->mutable_left(), depth - 1), Value(*child->mutable_divide()->mutable_right(), depth - 1); break;
        default: List(*child->mutable_multiply(), depth - 1); break;
      }
    }
  }

  void Expression(PE::Expression& e, int depth) {
    // The floor of the recursion: a plain value, itself built without depth, so it cannot open
    // another list.
    if (depth <= 0) {
      Value(*e.mutable_value(), 0);
      return;
    }
    switch (m_gen.Below(15)) {
      case 0: break;  // no kind: Bool true
      case 1:
      case 2: Value(*e.mutable_value(), depth); break;
      case 3: Value(*e.mutable_divide()->mutable_left(), depth - 1), Value(*e.mutable_divide()->mutable_right(), depth - 1); break;
      case 4: List(*e.mutable_multiply(), depth - 1); break;
      case 5: Subtract(*e.mutable_subtract(), depth - 1); break;
      case 6: List(*e.mutable_add(), depth - 1); break;
      case 7: Compare(*e.mutable_compare(), depth - 1); break;
      case 8: {
        auto& child = *e.mutable_logic_not()->mutable_expression();
        // Half the time a comparison, 35 percent a value, and otherwise a negation of a child with
        // no kind.
        if (m_gen.Chance(50)) {
          Compare(*child.mutable_compare(), depth - 1);
        } else if (m_gen.Chance(70)) {
          Value(*child.mutable_value(), depth - 1);
        }
        break;
      }
      case 9:
        for (int n = m_gen.Below(4); n > 0; --n) Expression(*e.mutable_logic_and()->add_expressions(), depth - 1);
        break;
      case 10:
        for (int n = m_gen.Below(4); n > 0; --n) Expression(*e.mutable_logic_or()->add_expressions(), depth - 1);
        break;
      // The name may belong to this formula or to one not yet built, since it is just text until
      // evaluation. Cycles therefore arise, and both evaluators have to cut them off at the same
      // point.
      case 11: e.mutable_named_expression()->set_name(m_gen.Chance(90) ? FormulaName(m_gen.Below(kFormulas)) : "Missing"); break;
      case 12: {
        auto& x = *e.mutable_exponent();
        // Bases run from -2 to 4 in halves, so zero and negative bases meet whatever power the
        // value below gives.
        x.mutable_base()->mutable_constant()->set_double_value((m_gen.Below(13) - 4) / 2.0);
        Value(*x.mutable_power(), 0);
        break;
      }
      case 13: Value(*e.mutable_modulo()->mutable_left(), depth - 1), Value(*e.mutable_modulo()->mutable_right(), depth - 1); break;
      default: {
        auto& f = *e.mutable_if_();
        // Left out 15 percent of the time, so that an if without a condition is compared as well.
        if (m_gen.Chance(85)) Compare(*f.mutable_condition()->mutable_compare(), depth - 1);
        List(*f.mutable_values(), depth - 1);
        List(*f.mutable_else_values(), depth - 1);
        break;
      }
    }
  }

  void Validator(pb::Validator& v) {
    if (m_gen.Chance(20)) v.set_negate(true);
    // Starts at 1, so the zero enumerator is not drawn for the unit choice.
    const auto which = static_cast<pb::EffectUnitTarget::Type>(1 + m_gen.Below(3));
    // Draws two numbers from lo to hi, both included, and puts them in order: 3 and then 1 become
    // the range 1 to 3, so min does not exceed max.
    auto range = [&](auto& r, int lo, int hi) {
      const int a = lo + m_gen.Below(hi - lo + 1), b = lo + m_gen.Below(hi - lo + 1);
      r.set_min(std::min(a, b));
      r.set_max(std::max(a, b));
    };
    auto filter = [&](pb::SearchFilter& f) {
      f.set_enemy(static_cast<pb::SearchFilter::Flag>(m_gen.Below(3)));
      f.set_ally(static_cast<pb::SearchFilter::Flag>(m_gen.Below(3)));
      f.set_air(static_cast<pb::SearchFilter::Flag>(m_gen.Below(3)));
    };
    // Like the unit choice, drawn ahead of the switch and spent even when the kind has no use for
    // it.
    const auto point = static_cast<pb::EffectTarget::Type>(m_gen.Below(10));
    switch (m_gen.Below(18)) {
      case 0: {
        auto& h = *v.mutable_health_value();
        h.set_which_unit(which);
        h.set_value_type(static_cast<pb::Validator::ValidatorValueType>(m_gen.Below(3)));
        // The ends are drawn apart, min from 0 to 59 and max from 40 to 119, so now and then min
        // is above max, as with 55 and 45. Both evaluators must agree on that range too.
        h.mutable_health_value_range()->set_min(m_gen.Below(60));
        h.mutable_health_value_range()->set_max(40 + m_gen.Below(80));
        break;
      }
      case 1:
      case 2: {
        auto& c = *v.mutable_combine();
        c.set_operation(static_cast<pb::Validator::Combine::CombineOperation>(m_gen.Below(2)));
        // May name itself, or nothing at all, so empty lists and cycles of validators are covered.
        for (int n = m_gen.Below(4); n > 0; --n) c.add_validator_list(ValidatorName(m_gen.Below(kValidators)));
        break;
      }
      case 3: {
        auto& u = *v.mutable_unit_within_range();
        // Includes 0, where the search circle has no extent of its own.
        u.set_range(m_gen.Below(8));
        range(*u.mutable_unit_count_range(), 0, 4);
        u.set_distance_extend_mode(static_cast<pb::DistanceExtendModes>(m_gen.Below(2)));
        filter(*u.mutable_search_filter());
        for (int n = m_gen.Below(3); n > 0; --n) u.add_target_validators(ValidatorName(m_gen.Below(kValidators)));
        break;
      }
      case 4: {
        auto& u = *v.mutable_nearby_unit_health();
        u.set_range(m_gen.Below(8));
        range(*u.mutable_unit_count_range(), 0, 4);
        u.set_value_type(static_cast<pb::Validator::ValidatorValueType>(m_gen.Below(3)));
        // Sets only the upper end; the lower end stays as an unset field reads.
        u.mutable_health_value_range()->set_max(m_gen.Below(100));
        range(*u.mutable_check_health_unit_range(), 0, 3);
        filter(*u.mutable_search_filter());
        break;
      }
      case 5: {
        auto& t = *v.mutable_troop_amount();
        range(*t.mutable_amount_range(), 0, 3);
        if (m_gen.Chance(50)) t.set_unit_type_name("Archer");
        break;
      }
      case 6: {
        auto& u = *v.mutable_unit_type();
        u.set_which_unit(which);
        u.set_unit_type_name(m_gen.Chance(50) ? "Archer" : "Knight");
        break;
      }
      case 7: {
        auto& u = *v.mutable_unit_filter();
        u.set_which_unit(which);
        u.set_validate_unit_filter(static_cast<pb::UnitComponent::UnitType>(m_gen.Below(3)));
        break;
      }
      case 8: {
        auto& u = *v.mutable_unit_stats();
        u.set_which_unit(which);
        u.set_air(static_cast<pb::SearchFilter::Flag>(m_gen.Below(3)));
        break;
      }
      case 9: v.mutable_unit_engaged()->set_which_unit(which); break;
      case 10: v.mutable_effect_critical_hit(); break;
      case 11: v.mutable_wave_started(); break;
      case 12: {
        // Not NONE: the definition's catalog record reads a lane test aimed at NONE as aimed at
        // the target unit, while the blob record keeps NONE (which picks no point).
        auto& lane = *v.mutable_location_is_lane();
        lane.set_target(point == pb::EffectTarget::NONE ? pb::EffectTarget::TARGET_UNIT : point);
        lane.set_ignore_rally_disabled_lanes(m_gen.Chance(50));
        break;
      }
      case 13: v.mutable_point_on_navmesh()->set_target(point); break;
      case 14: v.mutable_unit_is_moving()->set_which_unit(which); break;
      // Takes three of the eighteen choices, so formulas inside validators are frequent. The depth
      // is 1 to 4.
      default: Expression(*v.mutable_expression(), 1 + m_gen.Below(4)); break;
    }
  }

  Gen& Random() { return m_gen; }

 private:
  Gen m_gen;
};

// Tag counts as the tag system keeps them: entries of no effect tree are global.
class BufferTags final : public Simulation::TagQueries {
 public:
  BufferTags(Platform::Ecs::EntityManager& manager, const BlobSharedData::NameIds& ids) : m_manager(manager), m_ids(ids) {}
  std::int32_t GetGlobalTagCount(Entity e, std::string_view name) const override { return Count(e, -1, name); }
  std::int32_t GetLocalTagCount(Entity e, std::int32_t tree, std::string_view name) const override {
    // Entries of tree -1 are the global ones; without this check a caster outside a tree would get
    // them as local tags too.
    return tree == -1 ? 0 : Count(e, tree, name);
  }

 private:
  std::int32_t Count(Entity e, std::int32_t tree, std::string_view name) const {
    const auto it = m_ids.find(name);
    // An unknown name or a unit without the buffer counts as zero, and the buffer is not fetched
    // before it is known to exist.
    if (it == m_ids.end() || !m_manager.HasBuffer<Simulation::Components::UnitTagBufferElement>(e)) return 0;
    std::int32_t count = 0;
    for (const auto& t : m_manager.GetBuffer<Simulation::Components::UnitTagBufferElement>(e, true)) {
      // Summed, because a unit can hold several entries for the same tag and tree: counts of 2 and
      // 3 make 5.
      if (t.TagNameId == it->second && t.EffectTreeId == tree) count += t.Count;
    }
    return count;
  }
  Platform::Ecs::EntityManager& m_manager;
  const BlobSharedData::NameIds& m_ids;
};

// Passes circle queries on to the UnitWorld services, so no partitioned grid has to be kept
// current. It holds a reference, so those services have to outlive it.
class CircleGrid final : public Simulation::GridQueries {
 public:
  explicit CircleGrid(const BlobWorldServices& services) : m_services(services) {}
  void GetUnitsInCircle(FVector center, FP radius, pb::DistanceCheckModes mode, std::vector<Entity>& out) const override {
    m_services.GetUnitsInCircle(center, radius, mode, out);
  }

 private:
  const BlobWorldServices& m_services;
};

// A lane along z 1 (0.5 .. 1.5) and a rally-disabled one along z 3 (2.5 .. 3.5), both from x 0 to 10.
constexpr const char* kRoutes = R"({"RoutesData": {
    "Near": {"PointPairs": [{"LeftPoint": {"X": 0, "Z": 1.5}, "RightPoint": {"X": 0, "Z": 0.5}},
                            {"LeftPoint": {"X": 10, "Z": 1.5}, "RightPoint": {"X": 10, "Z": 0.5}}]},
    "Far": {"PointPairs": [{"LeftPoint": {"X": 0, "Z": 3.5}, "RightPoint": {"X": 0, "Z": 2.5}},
                           {"LeftPoint": {"X": 10, "Z": 3.5}, "RightPoint": {"X": 10, "Z": 2.5}}],
            "DisableRally": true}}})";

// Walkable over x -1 .. 11, z -1 .. 6 but a hole at x 4 .. 6, z 1.5 .. 4.5.
constexpr const char* kNavmesh = R"(vorn-pathfinding 1
navmesh
v -1 0 -1
v -1 0 6
v 4 0 6
v 4 0 -1
f 0 1 2
f 0 2 3
v 6 0 -1
v 6 0 6
v 11 0 6
v 11 0 -1
f 4 5 6
f 4 6 7
v 4 0 -1
v 4 0 1.5
v 6 0 1.5
v 6 0 -1
f 8 9 10
f 8 10 11
v 4 0 4.5
v 4 0 6
v 6 0 6
v 6 0 4.5
f 12 13 14
f 12 14 15
end
)";

// The test writes both fields at the start of each round, and the evaluator over the definitions
// reads them through this interface.
class WaveState final : public Simulation::SpawnQueries {
 public:
  std::int32_t Wave = 0;
  Simulation::SpawnStatus State = Simulation::SpawnStatus::NotStarted;
  std::int32_t CurrentWaveId() const override { return Wave; }
  Simulation::SpawnStatus Status() const override { return State; }
};

pb::DataFile Definitions(std::uint32_t seed) {
  pb::DataFile file = Test::DataFromJson(R"({"units": {"Archer": {"level": 4}, "Knight": {"level": 7}},
      "abilities": {"Blink": {"level": 3}}, "behaviors": {"Burn": {}},
      "effects": {"Hit": {"damage": {"damageAmount": 12.5}}, "Mend": {"heal": {"healAmount": 6}}}})");
  // One builder makes the formulas and then the validators, so a change to the number or depth of
  // formulas changes the validators of the same seed as well.
  TreeBuilder trees(seed);
  for (int i = 0; i < kFormulas; ++i) {
    auto* entry = file.add_expressions();
    entry->set_key(FormulaName(i));
    // Depth 1 to 5, so the top level is not forced to be a plain value.
    trees.Expression(*entry->mutable_value(), 1 + trees.Random().Below(5));
  }
  for (int i = 0; i < kValidators; ++i) {
    auto* entry = file.add_validators();
    entry->set_key(ValidatorName(i));
    trees.Validator(*entry->mutable_value());
  }
  return file;
}

struct DifferentialFixture : ::testing::TestWithParam<std::uint32_t> {
  // Which errors were already reported outlives a single test, so it is cleared to let each seed
  // start alike.
  void SetUp() override { Simulation::ResetReportedDataErrors(); }

  // Units of two teams on a line, with random state; returns them in creation order.
  std::vector<Entity> Populate(UnitWorld& units, const BlobLevel& level, Gen& gen) {
    std::vector<Entity> made;
    for (int i = 0; i < 8; ++i) {
      UnitWorld::UnitSetup setup;
      setup.Team = setup.Player = 1 + gen.Below(2);
      setup.TypeId = gen.Chance(50) ? level.units.Get("Archer")->Id : level.units.Get("Knight")->Id;
      // One unit in three has a maximum of 0, so health fractions meet a zero divisor.
      setup.MaxHealth = FP(gen.Below(3) == 0 ? 0 : 100);
      setup.Health = FP(gen.Below(101));
      setup.Mana = FP(gen.Below(21));
      setup.MaxShield = FP(gen.Below(2) * 50);
      // Drawn apart from the maximum, so a shield can exceed it or exist where the maximum is 0.
      setup.Shield = FP(gen.Below(51));
      // Whole coordinates, x 0 to 9 and z 0 to 4. Units at z 1 stand on the open lane, those at z
      // 3 on the rally-disabled one, and one at (5, 3) is in the hole of the mesh, so lane and
      // mesh tests get both answers.
      setup.Position = FVector(FP(gen.Below(10)), FP(), FP(gen.Below(5)));
      setup.StateBits = gen.Chance(30) ? 32u : 64u;
      setup.Engage = static_cast<Simulation::EngageStatus>(gen.Below(3));
      const Entity e = units.Make(setup);
      auto stats = units.Manager.GetComponentData<Simulation::Components::UnitStatsComponent>(e);
      // Read, changed and written back, to keep the stats that Make has set. Radii of 0 and 1 make
      // the range extension modes matter.
      stats.OriginalRadius = FP(gen.Below(2));
      units.Manager.SetComponentData(e, stats);
      auto tags = units.Manager.GetBuffer<Simulation::Components::UnitTagBufferElement>(e);
      for (int n = gen.Below(4); n > 0; --n) {
        Simulation::Components::UnitTagBufferElement tag;
        tag.TagNameId = 2 + gen.Below(2);
        // Matches the two trees a caster can have below, so local and global counts both come into
        // play.
        tag.EffectTreeId = gen.Chance(50) ? -1 : 5;
        tag.Count = 1 + gen.Below(3);
        tags.Add(tag);
      }
      // The units passed over have no Burn, so stack count and elapsed time are also asked about a
      // behavior that is not there.
      if (gen.Chance(70)) {
        Simulation::PassiveBehaviorBufferElement b;
        b.BehaviorId = level.behaviors.Get("Burn")->Id;
        b.StackCount = 1 + gen.Below(3);
        // From 0 to 1.75 in quarters.
        b.Progress = FP(gen.Below(8)) / FP(4);
        units.Manager.GetBuffer<Simulation::PassiveBehaviorBufferElement>(e).Add(b);
      }
      // Movement: a unit that walks has a move type and plays its walk; some follow a route.
      if (gen.Chance(70)) {
        Simulation::Movement::MovementComponent movement;
        const bool walks = gen.Chance(50);
        movement.MoveType = walks ? Simulation::Movement::MoveType::Waypoints : Simulation::Movement::MoveType::Idle;
        movement.AnimationState = walks ? Simulation::Movement::MoveAnimationState::Walk : Simulation::Movement::MoveAnimationState::Idle;
        units.Manager.AddComponentData(e, movement);
      }
      // Independent of the movement above, so a unit may have a route while standing idle, or
      // without a movement component.
      if (gen.Chance(60)) {
        Simulation::Movement::WaypointsMoveComponent route;
        route.WaypointsId = 1;
        route.RemainingNodeDistance = FP(gen.Below(20));
        route.DistanceToNextNode = FP(gen.Below(5)) / FP(2);
        units.Manager.AddComponentData(e, route);
      }
      if (gen.Chance(70)) {
        Simulation::AbilityBufferElement a;
        a.Id = level.abilities.Get("Blink")->Id;
        a.Cooldown = FP(gen.Below(5));
        a.PeriodBase = FP(gen.Below(9));
        units.Manager.GetBuffer<Simulation::AbilityBufferElement>(e).Add(a);
      }
      made.push_back(e);
    }
    Simulation::WorldView::InvalidateCache();
    // Only the first unit is given children here, so the answers differ depending on which unit is
    // the caster.
    auto children = units.Manager.AddBuffer<Simulation::ChildrenEntityBufferElement>(made[0]);
    children.Add(Simulation::ChildrenEntityBufferElement(made[1]));
    children.Add(Simulation::ChildrenEntityBufferElement(made[2]));
    return made;
  }
};

TEST_P(DifferentialFixture, BothEvaluatorsAgreeOnRandomTrees) {
  VORN::Test::CapturedLog quiet;  // the trees name missing records on purpose
  BlobLevel level(Definitions(GetParam()));
  level.effects.Validate(level.set);
  UnitWorld units;
  // A stream of its own for the world and the rounds: seed 1 starts the trees at 1 and this one at
  // 7920. Changing what the trees draw leaves the units as they were.
  Gen gen{GetParam() * 7919u + 1u};
  const std::vector<Entity> made = Populate(units, level, gen);

  // Declared before the grid, which keeps a reference to it.
  const BlobWorldServices circles = units.Services();
  BufferTags tags(units.Manager, level.tags);
  CircleGrid grid(circles);
  WaveState wave;
  WaypointsData routes;
  // The ordered variant keeps the keys as written, so Near is handed over before Far.
  routes.Load(nlohmann::ordered_json::parse(kRoutes));
  auto& pathfinding = units.World.GetOrCreateSystem<Simulation::PathfindingSystem>();
  std::string error;
  pathfinding.SetPathfinder(Platform::Pathfinding::Pathfinder::Load(kNavmesh, error));
  // Stops here, since a mesh that failed to load would leave the navigation comparisons without a
  // subject.
  ASSERT_TRUE(error.empty()) << error;
  const Simulation::WorldMovementQueries movement(units.Manager, &pathfinding);
  // Filled with plain pointers to locals of this test, which all live until its end.
  Simulation::EvaluationServices services;
  services.Expressions = &level.expressions;
  services.Validators = &level.validators;
  services.UnitTypes = &level.units;
  services.Abilities = &level.abilities;
  services.Behaviors = &level.behaviors;
  services.Grid = &grid;
  services.Tags = &tags;
  services.Spawn = &wave;
  services.Waypoints = &routes;
  services.Movement = &movement;
  // Taken after the pointers above are set, so the job is given the same grid, tags, routes and
  // movement as the evaluator over the definitions.
  const BlobWorldServices blobServices = services.BlobServices();

  int formulas = 0, validators = 0, passes = 0;
  // Verdicts of the kinds that ask the lanes, the navigation mesh and movement: [kind][verdict].
  std::map<int, std::array<int, 2>> queried;
  // The trees and units stay the same over the rounds; caster, source, target, effect and wave
  // change.
  for (int round = 0; round < 12; ++round) {
    Simulation::EffectCaster caster;
    // Caster, source and target are drawn separately, so two or all three may be one unit.
    caster.Entity = made[static_cast<size_t>(gen.Below(8))];
    caster.EffectTreeId = gen.Chance(50) ? 5 : -1;
    caster.IsCriticalHit = Common::Bool(gen.Chance(50));
    Simulation::EffectSource source;
    source.Entity = made[static_cast<size_t>(gen.Below(8))];
    const Simulation::Target target = Simulation::Target::FromEntity(made[static_cast<size_t>(gen.Below(8))]);
    const EffectBase* effect = level.effects.GetEffect(gen.Chance(50) ? "Hit" : "Mend");
    // The context over the definitions is handed the damage amount, whereas the blob context takes
    // just the effect. A heal has none, so zero is passed.
    const FP damageAmount = effect->GetEffectType() == EffectType::Damage ? static_cast<const EffectDamage*>(effect)->DamageAmount : FP();
    wave.Wave = gen.Below(3);
    wave.State = static_cast<Simulation::SpawnStatus>(1 + gen.Below(5));

    const BlobExpressionContext blobContext(caster, source, target, effect);
    BlobWorldView world(units.View(), blobServices);
    // Wave and status go in as values, so the job has to be built after this round's wave is set.
    ValidateValidatorJob job(level.view, world, wave.Wave, static_cast<std::int32_t>(wave.State), 1u);
    const Simulation::ExpressionContext context(caster, source, target, units.Manager, effect, damageAmount, services);

    for (int i = 0; i < kFormulas; ++i) {
      const std::string name = FormulaName(i);
      // A copy for each formula, so nothing an evaluation may leave in the context reaches the
      // next one.
      Simulation::ExpressionContext byDefinition = context;
      const auto expected = byDefinition.Evaluate(*level.expressions.Get(name)->Proto);
      const BlobValue actual = job.Evaluate(level.Expression(name), blobContext);
      // Converted according to its own type and not all through FP, so both sides are printed by
      // the same ToString. The first difference ends the run and shows seed, round and tree.
      const BlobValue expectedAsBlob = expected.Type() == Simulation::ExpressionContext::Value::ValueType::Bool
                                           ? BlobValue(expected.ToBool())
                                       : expected.Type() == Simulation::ExpressionContext::Value::ValueType::Int32
                                           ? BlobValue(expected.ToInt32())
                                           : BlobValue(expected.ToFP());
      ASSERT_EQ(actual.ToString(), expectedAsBlob.ToString())
          << "seed " << GetParam() << " round " << round << " formula " << name << ":\n"
          << level.expressions.Get(name)->Proto->DebugString();
      ++formulas;
    }
    for (int i = 0; i < kValidators; ++i) {
      const std::int32_t id = level.ValidatorId(ValidatorName(i));
      const bool expected = Simulation::ValidatorEvaluation::Validate(id, context);
      // With one id in the list, the verdict on all of them is the verdict on this validator.
      const std::int32_t ids[] = {id};
      const bool actual = job.Run(ValidateValidatorJob::ExecutionMode::ValidateAll, ids, blobContext);
      ASSERT_EQ(actual, expected) << "seed " << GetParam() << " round " << round << " validator " << ValidatorName(i) << ":\n"
                                  << level.validators.GetValidator(id).Proto->DebugString();
      ++validators;
      passes += actual ? 1 : 0;
      const auto kind = level.validators.GetValidator(id).Proto->oneof_validator_type_case();
      // Counts the verdicts of these three kinds apart. They depend on routes, mesh and movement,
      // and agreement alone would also hold if they gave the same answer each time.
      if (kind == pb::Validator::kLocationIsLane || kind == pb::Validator::kPointOnNavmesh || kind == pb::Validator::kUnitIsMoving)
        ++queried[kind][actual ? 1 : 0];
    }
  }
  // The trees exercise both verdicts.
  EXPECT_GT(passes, validators / 10);
  // There are 12 * 300 = 3600 verdicts, so more than 360 and fewer than 3240 have to pass. Trees
  // that nearly all pass or nearly all fail would compare little.
  EXPECT_LT(passes, validators - validators / 10);
  EXPECT_EQ(formulas, 12 * kFormulas);
  // Each of those kinds both passes and fails somewhere.
  for (const int kind : {pb::Validator::kLocationIsLane, pb::Validator::kPointOnNavmesh, pb::Validator::kUnitIsMoving}) {
    // A kind that was not drawn gets a zero entry from the map lookup, so it fails here instead of
    // going unnoticed.
    EXPECT_GT(queried[kind][0], 0) << "kind " << kind;
    EXPECT_GT(queried[kind][1], 0) << "kind " << kind;
  }
}

// Each seed is a test of its own with other trees, units and rounds. A changed draw anywhere gives
// these seeds new content, and the checks on both verdicts have to hold for that as well.
INSTANTIATE_TEST_SUITE_P(Seeds, DifferentialFixture, ::testing::Values(1u, 2u, 3u, 20261227u, 0xC0FFEEu));

}  // namespace
}  // namespace VORN::Engine::Data
