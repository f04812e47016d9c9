/*
 * Runs area searches over a small world of hand-placed units and checks who is found, in what
 * order and with how many random draws. A fixture owns the world, an effect definition and the
 * record built from it; tests change the definition, rebuild the record, then search. The grid and
 * tag systems are the real ones, while filtering, shuffling, sorting, positions, formulas,
 * validators and events go to a fake whose counters and recorded points are read afterwards. The
 * last tests call two helpers of the search directly: the circle collision test and the position
 * across a route.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Grid/AreaSearch.h"
#include "SimulationTesting.h"

namespace VORN::Engine::Simulation {
namespace {

namespace pb = ::vorn::engine::proto;
using Common::FixedPointMath::FRandom;
using Components::PositionComponent;
using Components::UnitComponent;
using Components::UnitHealthComponent;
using Components::UnitStatsComponent;
using Platform::Ecs::Entity;

FP D(double v) { return FP(v); }
FVector At(double x, double z) { return FVector(D(x), FP::Zero, D(z)); }

// Stand-ins for the services of other subsystems. The filter rejects the searcher's own team
// when `enemy` is REQUIRED; the shuffle rotates the list by one draw; the sort orders by health
// when the primary key asks for it.
struct FakeServices final : AreaSearchServices {
  // Set by the SearchFixture constructor; Sort by health and the position lookups dereference it,
  // so the fake cannot serve those calls before that.
  Platform::Ecs::EntityManager* Manager = nullptr;
  bool CenterResolves = true;
  FP ExpressionValue = FP::Zero;
  std::set<Entity> RejectedByValidators;
  // Mutable because the overridden methods are const, yet have to leave a trace the tests can
  // read.
  mutable int Shuffles = 0, Sorts = 0, Accumulations = 0, Validations = 0, Events = 0;
  mutable FVector SortCenter, SortSource;

  bool Includes(const pb::SearchFilter& filter, const UnitComponent& self, const UnitComponent& target,
                const UnitStatsComponent& stats) const override {
    // Comes before the team test, so a unit in another state is rejected whatever its team.
    // SearchFixture::Unit sets Normal for this reason.
    if (stats.EntityState != Components::EntityState::Normal) return false;
    return filter.enemy() != pb::SearchFilter::REQUIRED || target.TeamId != self.TeamId;
  }
  void Shuffle(std::vector<Entity>& list, FRandom& random) const override {
    ++Shuffles;
    // Drawn before the empty check, so a search that finds nobody still moves the generator on by
    // one draw.
    const std::int32_t draw = random.Next(0, 2147483647);
    // The guard also avoids a modulo by zero. With 9 units and a draw of 20, 20 % 9 = 2 and the
    // third unit comes first.
    if (!list.empty()) std::rotate(list.begin(), list.begin() + draw % static_cast<std::int32_t>(list.size()), list.end());
  }
  void Sort(const pb::SearchFilter& filter, std::vector<Entity>& list, FVector center, FVector source) const override {
    ++Sorts;
    // Recorded ahead of the sort key check, so a test without a sort key can still read where the
    // search put its centre.
    SortCenter = center;
    SortSource = source;
    if (filter.primary_sort_keys().key() != pb::SearchFilter::HEALTH_VALUE) return;
    // Stability matters: units of equal health keep the order the shuffle gave them, which the
    // fixed seed test relies on.
    std::stable_sort(list.begin(), list.end(), [&](Entity a, Entity b) {
      return Manager->GetComponentData<UnitHealthComponent>(a).CurHealth() < Manager->GetComponentData<UnitHealthComponent>(b).CurHealth();
    });
  }
  bool GetEffectPosition(pb::EffectTarget::Type type, const EffectCaster& caster, const EffectSource& source, const Target& target,
                         FVector& position) const override {
    switch (type) {
      case pb::EffectTarget::TARGET_UNIT_OR_LOCATION:
        // Makes only the target's position fail, without writing to the output; source and caster
        // still resolve.
        if (!CenterResolves) return false;
        position = target.GetLocation(*Manager);
        return true;
      case pb::EffectTarget::SOURCE_UNIT_OR_LOCATION:
        position = source.Type == EffectSourceType::Location ? source.Location : source.ToTarget().GetLocation(*Manager);
        return true;
      case pb::EffectTarget::CASTER_UNIT_OR_LOCATION:
        position = Target::FromEntity(caster.Entity).GetLocation(*Manager);
        return true;
      default:
        return false;
    }
  }
  // Gives the same value whatever the formulas hold, so a test sets the result through
  // ExpressionValue and an empty formula is enough to trigger it.
  FP Accumulate(const Expressions&, const AreaSearchContext&) const override {
    ++Accumulations;
    return ExpressionValue;
  }
  bool ValidateAll(const Names&, const AreaSearchContext&, Entity unitTarget) const override {
    // Counted before the verdict, so rejected units are included in the total.
    ++Validations;
    return RejectedByValidators.count(unitTarget) == 0;
  }
  // Shares its counter with EnqueueActionEvent below, so Events tells how many were sent but not
  // of which kind.
  void EnqueueAreaSearchActionEvent(std::int32_t, const EffectCaster&, const Target&, const Target&, FP, FVector) const override {
    ++Events;
  }
  void EnqueueActionEvent(std::int32_t, const EffectCaster&, const Target&, const Target&, FVector) const override { ++Events; }
};

// Members are initialised in the order of declaration, so Random and Services have to stay above
// Search, which is constructed from them. Tests later change both in place and expect the search
// to notice.
struct SearchFixture : Testing::SimulationFixture {
  GridPartitionSystem& Grid = *World->GetExistingSimulationSystem<GridPartitionSystem>();
  TagSystem& Tags = *World->GetExistingSimulationSystem<TagSystem>();
  FRandom Random{42};
  FakeServices Services;
  AreaSearch Search{Manager, Grid, Tags, Random, Services, Actions.GetUnitComponentGroup()};
  pb::Effect Definition;
  std::unique_ptr<Data::EffectAreaSearch> Effect;
  EffectCaster Caster;

  // Leaves a usable record behind: a circle of radius 5 with the definition's default filter and
  // flags, which tests can search with at once.
  SearchFixture() {
    Services.Manager = &Manager;
    Tags.LoadTagNames(TagDictionary{{"", 0}, {"Marked", 2}, {"Shielded", 3}});
    Circle(5);
  }

  // Starts from freshly constructed stats and health, so whatever MakeUnit put in those two
  // components is replaced. The defaults give an enemy of team 1 with radius 0, which makes the
  // edge cases below depend on the search shape alone.
  Entity Unit(double x, double z, std::int32_t team = 2, double health = 10, double radius = 0) {
    const Entity e = MakeUnit(0, team, At(x, z));
    UnitStatsComponent stats;
    stats.EntityState = Components::EntityState::Normal;
    stats.OriginalRadius = D(radius);
    Manager.SetComponentData(e, stats);
    UnitHealthComponent h;
    h.SetCurHealth(D(health));
    Manager.SetComponentData(e, h);
    Manager.SetComponentData(e, Components::RotationComponent(FQuaternion::identity));
    return e;
  }
  // The mutable accessor creates the area search message on first use. Filter, unit limit and
  // flags are copied into the record by Shape, so a change made here needs a Refresh before the
  // next run.
  pb::EffectAreaSearch& Def() { return *Definition.mutable_area_search(); }
  // Rebuilds the record from the definition as the catalog would, with the given shape.
  void Circle(double radius) {
    // Built from scratch, so radius formulas added to an earlier circle are dropped. A test that
    // wants to keep them edits the definition and calls Refresh instead.
    pb::AreaSearchType shape;
    shape.mutable_circle()->set_radius(radius);
    Shape(shape);
  }
  void Shape(const pb::AreaSearchType& shape) {
    *Def().mutable_area_search_type() = shape;
    // Replaces the previous record, so a raw pointer taken from Effect earlier is no longer valid;
    // Run fetches it anew.
    Effect = std::make_unique<Data::EffectAreaSearch>(7, "Search", &Definition);
    Effect->AreaSearchType = shape;
    Effect->SearchFilter = Def().filter();
    Effect->MaxUnitCount = Def().max_unit_count();
    Effect->CasterFlag = Def().caster();
    Effect->SourceFlag = Def().source();
    Effect->TargetFlag = Def().target();
  }
  // Hands Shape a reference to the very message it assigns to. Protobuf treats copying a message
  // onto itself as a no-op, so the shape survives.
  void Refresh() { Shape(Def().area_search_type()); }

  std::vector<Entity> Run(Entity caster, const EffectSource& source, const Target& target, std::optional<FP> dynamicLength = {}) {
    // Units may have been made or destroyed since the last run, so the grid is brought up to date
    // first. Tests that call Search.Run themselves have to see to this.
    Grid.Rebuild();
    Caster.Entity = caster;
    // The component is read only while the entity exists; a missing caster searches as player 0
    // and team 0.
    Caster.PlayerId = Manager.Exists(caster) ? Manager.GetComponentData<UnitComponent>(caster).PlayerId : 0;
    Caster.TeamId = Manager.Exists(caster) ? Manager.GetComponentData<UnitComponent>(caster).TeamId : 0;
    std::vector<Entity> list;
    const std::int32_t n = Search.Run(Effect.get(), Caster, source, target, list, dynamicLength);
    // Holds the returned count to the length of the list on every run through the fixture.
    EXPECT_EQ(n, static_cast<std::int32_t>(list.size()));
    return list;
  }
  // Source and target share one point, so they give no direction between them and the caster's own
  // facing decides.
  std::vector<Entity> RunAt(Entity caster, FVector center) {
    return Run(caster, EffectSource(center, FQuaternion::identity, 1, 1), Target::FromLocation(center));
  }
};

bool Has(const std::vector<Entity>& list, Entity e) { return std::find(list.begin(), list.end(), e) != list.end(); }

TEST(AreaSearchFlags, CasterSourceAndTargetFlags) {
  using F = pb::EffectAreaSearch;
  struct Case {
    const char* name;
    F::IncludeFlags caster, source, target;
    // When set, caster and target are one unit, and the last two cases show that the caster's flag
    // wins over the target's.
    bool targetIsCaster;
    bool casterIn, sourceIn, targetIn;
  };
  // The filter requires enemies: the caster's own team (1) fails it unless a flag includes it.
  const Case cases[] = {
      {"normal: the filter decides", F::NORMAL, F::NORMAL, F::NORMAL, false, false, false, true},
      {"included caster passes although the filter rejects it", F::INCLUDE, F::NORMAL, F::NORMAL, false, true, false, true},
      {"excluded target is dropped although the filter accepts it", F::NORMAL, F::NORMAL, F::EXCLUDE, false, false, false, false},
      {"included source", F::NORMAL, F::INCLUDE, F::NORMAL, false, false, true, true},
      {"a target that is the caster takes the caster's flag", F::EXCLUDE, F::NORMAL, F::INCLUDE, true, false, false, false},
      {"... and with the caster included", F::INCLUDE, F::NORMAL, F::EXCLUDE, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case, so neither units nor flags carry over. The four positions lie
    // within 1 of the origin, well inside the radius of 5.
    SearchFixture f;
    f.Def().mutable_filter()->set_enemy(pb::SearchFilter::REQUIRED);
    f.Def().set_caster(c.caster);
    f.Def().set_source(c.source);
    f.Def().set_target(c.target);
    f.Refresh();
    const Entity caster = f.Unit(0, 0, 1);
    const Entity source = f.Unit(1, 0, 1);
    const Entity target = c.targetIsCaster ? caster : f.Unit(0, 1, 2);
    const Entity other = f.Unit(-1, 0, 2);
    const auto list = f.Run(caster, EffectSource(source, f.Manager), Target::FromEntity(target));
    EXPECT_EQ(Has(list, caster), c.casterIn);
    EXPECT_EQ(Has(list, source), c.sourceIn);
    // With the caster as target there is no separate unit to look for; the caster check above
    // already covers it.
    if (!c.targetIsCaster) {
      EXPECT_EQ(Has(list, target), c.targetIn);
    }
    // The control: an enemy with no role in the effect, found whatever the flags say.
    EXPECT_TRUE(Has(list, other));
  }
}

TEST(AreaSearchOrder, FixedSeedGivesTheSameOrderAndOneDrawPerSearch) {
  auto run = [](std::int32_t seed, std::vector<std::int32_t>& order, std::int32_t& nextDraw) {
    SearchFixture f;
    // Overwrites the fixture's generator in place, so the search draws from the new seed.
    f.Random = FRandom(seed);
    const Entity caster = f.Unit(0, 0, 1);
    std::vector<Entity> units;
    for (int i = 0; i < 8; ++i) units.push_back(f.Unit(i * 0.5, 1, 2, 5));  // equal health: the shuffle decides
    f.Def().mutable_filter()->mutable_primary_sort_keys()->set_key(pb::SearchFilter::HEALTH_VALUE);
    f.Refresh();
    const auto list = f.RunAt(caster, At(1, 1));
    order.clear();
    // Turns entities into creation indices, which can be compared between two worlds. The caster
    // is not in the units vector, so it becomes 8; with health 10 against 5 it also sorts last.
    for (Entity e : list) order.push_back(static_cast<std::int32_t>(std::find(units.begin(), units.end(), e) - units.begin()));
    nextDraw = f.Random.Next();
    EXPECT_EQ(f.Services.Shuffles, 1);
    EXPECT_EQ(f.Services.Sorts, 1);
  };
  std::vector<std::int32_t> first, second;
  std::int32_t draw1 = 0, draw2 = 0;
  run(42, first, draw1);
  run(42, second, draw2);
  EXPECT_EQ(first, second);
  EXPECT_EQ(draw1, draw2);
  EXPECT_EQ(first.size(), 9u);  // the caster (team 1, no enemy filter) is one of them
  // The search drew exactly once: the generator continues where one draw leaves it.
  FRandom reference(42);
  // Repeats the call the fake shuffle makes, bounds included, which brings the reference to the
  // state one search leaves.
  reference.Next(0, 2147483647);
  EXPECT_EQ(draw1, reference.Next());
}

TEST(AreaSearchOrder, EmptyResultStillDrawsAndUnresolvedCentreDoesNot) {
  SearchFixture f;
  const Entity caster = f.Unit(0, 0, 1);
  // The caster is the sole unit and on its own team, so the filter leaves nothing.
  f.Def().mutable_filter()->set_enemy(pb::SearchFilter::REQUIRED);
  f.Refresh();
  EXPECT_TRUE(f.RunAt(caster, At(0, 0)).empty());
  EXPECT_EQ(f.Services.Shuffles, 1);

  f.Services.CenterResolves = false;
  // Starts non-empty to show that a search without a centre clears the list it is given. The
  // fixture's Run would pass a fresh list and hide this.
  std::vector<Entity> list{caster};
  EXPECT_EQ(f.Search.Run(f.Effect.get(), f.Caster, EffectSource(At(0, 0), FQuaternion::identity, 1, 1), Target::FromEntity(caster), list),
            0);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(f.Services.Shuffles, 1);
  // A missing effect is told apart from an empty result by -1 instead of 0.
  EXPECT_EQ(f.Search.Run(nullptr, f.Caster, EffectSource(), Target(), list), -1);
}

TEST(AreaSearchOrder, MaximumKeepsTheFirstInSortedOrder) {
  SearchFixture f;
  const Entity caster = f.Unit(0, 0, 1, 100);
  const double health[] = {40, 10, 50, 20, 30};
  std::vector<Entity> units;
  for (int i = 0; i < 5; ++i) units.push_back(f.Unit(i * 0.3, 0.5, 2, health[i]));
  f.Def().mutable_filter()->set_enemy(pb::SearchFilter::REQUIRED);
  f.Def().mutable_filter()->mutable_primary_sort_keys()->set_key(pb::SearchFilter::HEALTH_VALUE);
  f.Def().set_max_unit_count(3);
  f.Refresh();
  // Sorted health is 10, 20, 30, 40, 50, held by units 1, 3, 4, 0, 2. A limit of 3 applied before
  // the sort would keep other units.
  EXPECT_EQ(f.RunAt(caster, At(0, 0)), (std::vector<Entity>{units[1], units[3], units[4]}));
  // 0 or less: no limit.
  f.Def().set_max_unit_count(-1);
  f.Refresh();
  EXPECT_EQ(f.RunAt(caster, At(0, 0)).size(), 5u);
}

TEST(AreaSearchFilter, TagsAndValidatorsForTheCastersTree) {
  SearchFixture f;
  const Entity caster = f.Unit(0, 0, 1);
  const Entity marked = f.Unit(0.5, 0, 2);
  const Entity markedElsewhere = f.Unit(1, 0, 2);
  const Entity shielded = f.Unit(1.5, 0, 2);
  const Entity rejected = f.Unit(2, 0, 2);
  for (Entity e : {caster, marked, markedElsewhere, shielded, rejected}) f.Manager.AddBuffer<TagSystem::UnitTagBufferElement>(e);
  // The second argument is the effect tree that owns the tag. The caster below runs in tree 5, so
  // a tag of tree 6 does not count for it, while one of tree -1 does.
  f.Tags.AddTag(marked, 5, "Marked", FP::Zero, 1, -1);
  f.Tags.AddTag(markedElsewhere, 6, "Marked", FP::Zero, 1, -1);
  f.Tags.AddTag(shielded, -1, "Marked", FP::Zero, 1, -1);
  f.Tags.AddTag(shielded, -1, "Shielded", FP::Zero, 1, -1);
  f.Tags.AddTag(rejected, -1, "Marked", FP::Zero, 1, -1);
  // Lower case on purpose: the tag was loaded as "Marked", and required names are matched without
  // regard to case.
  f.Def().add_required_tag_names("marked");
  f.Def().add_excluded_tag_names("Shielded");
  f.Def().add_validators("NotRejected");
  f.Services.RejectedByValidators = {rejected};
  f.Def().mutable_filter()->set_enemy(pb::SearchFilter::REQUIRED);
  f.Refresh();

  // Built by hand because the fixture's Run does not set the tree, on which the tag test depends.
  EffectCaster caster5;
  caster5.Entity = caster;
  caster5.PlayerId = caster5.TeamId = 1;
  caster5.EffectTreeId = 5;
  std::vector<Entity> list;
  f.Grid.Rebuild();
  f.Search.Run(f.Effect.get(), caster5, EffectSource(At(0, 0), FQuaternion::identity, 1, 1), Target::FromLocation(At(0, 0)), list);
  EXPECT_EQ(list, (std::vector<Entity>{marked}));
  // The validators run only for units that passed the filter and the tags.
  EXPECT_EQ(f.Services.Validations, 2);
}

TEST(AreaSearchShapes, RadiusExpressionsAndSourceRadius) {
  SearchFixture f;
  const Entity caster = f.Unit(0, 0, 1);
  // Ten away from the centre, so it lends its radius without coming near the circle itself.
  const Entity source = f.Unit(0, -10, 1, 10, 1.0);
  const Entity at1_5 = f.Unit(1.5, 0, 2);
  f.Circle(1);
  const auto plain = f.RunAt(caster, At(0, 0));
  EXPECT_FALSE(Has(plain, at1_5));
  EXPECT_EQ(f.Services.Accumulations, 0) << "no formulas, no evaluation";

  f.Def().mutable_area_search_type()->mutable_circle()->add_radius_expressions();
  f.Services.ExpressionValue = D(0.5);
  f.Refresh();
  // The formula's 0.5 is added to the radius of 1. The unit at 1.5 has no radius of its own, so a
  // unit exactly on the edge counts as inside.
  EXPECT_TRUE(Has(f.RunAt(caster, At(0, 0)), at1_5));

  // The source unit's radius extends the circle while that unit exists.
  f.Services.ExpressionValue = FP::Zero;
  f.Def().set_distance_extend_mode(pb::INCLUDE_SOURCE_UNIT_RADIUS);
  f.Refresh();
  const EffectSource unitSource(source, f.Manager);
  // With the formula back at 0, the source's radius of 1 alone stretches the circle from 1 to 2.
  EXPECT_TRUE(Has(f.Run(caster, unitSource, Target::FromLocation(At(0, 0))), at1_5));
  f.Manager.DestroyEntity(source);
  // The source still names the destroyed unit; its radius no longer counts and the circle shrinks
  // back to 1.
  EXPECT_FALSE(Has(f.Run(caster, unitSource, Target::FromLocation(At(0, 0))), at1_5));
}

TEST(AreaSearchShapes, RectangleWithDynamicLengthAndFacingAdjustment) {
  SearchFixture f;
  const Entity caster = f.Unit(0, 0, 1);  // faces +z
  const Entity ahead = f.Unit(0, 3, 2);
  const Entity left = f.Unit(-2, 0, 2);
  pb::AreaSearchType rectangle;
  rectangle.mutable_rectangle()->set_width(1);
  rectangle.mutable_rectangle()->set_length(2);
  f.Shape(rectangle);
  // Source and target at one point: no offset direction, so the caster's facing (+z). Length 2 ends
  // at z = 1; a missile's dynamic length of 8 replaces it.
  EXPECT_FALSE(Has(f.RunAt(caster, At(0, 0)), ahead));
  // Length 8 reaches 4 to either side of the centre, which takes in the unit at z = 3.
  EXPECT_TRUE(Has(f.Run(caster, EffectSource(At(0, 0), FQuaternion::identity, 1, 1), Target::FromLocation(At(0, 0)), FP(8)), ahead));
  EXPECT_EQ(f.Services.Events, 2);

  // 90 degrees of adjustment turn the facing to -x; the forward offset then moves the centre there.
  f.Circle(0.5);
  f.Def().set_facing_adjustment(90);
  f.Def().mutable_offset()->set_forward(2);
  f.Refresh();
  const auto turned = f.RunAt(caster, At(0, 0));
  // The centre is now (-2, 0), on top of this unit, and the caster lies 2 away from a circle of
  // radius 0.5.
  EXPECT_TRUE(Has(turned, left));
  EXPECT_FALSE(Has(turned, caster));
  EXPECT_NEAR(f.Services.SortCenter.x.AsFloat(), -2.0f, 0.01f);
  EXPECT_NEAR(f.Services.SortCenter.z.AsFloat(), 0.0f, 0.01f);
}

TEST(AreaSearchShapes, ChildrenFarAwayStillFilteredSortedAndCut) {
  SearchFixture f;
  const Entity caster = f.Unit(0, 0, 1);
  const Entity far1 = f.Unit(100, 100, 2, 30);
  const Entity far2 = f.Unit(-100, 50, 2, 10);
  const Entity ally = f.Unit(200, 0, 1, 5);
  const Entity gone = f.Unit(300, 0, 2, 1);
  f.Manager.DestroyEntity(gone);
  auto buffer = f.Manager.AddBuffer<ChildrenEntityBufferElement>(caster);
  // The destroyed child stays listed and has the lowest health, so it would take the single place
  // if dead children were not skipped. The ally comes next with 5 but fails the filter, which
  // leaves 10 ahead of 30.
  for (Entity child : {far1, gone, ally, far2}) buffer.Add(ChildrenEntityBufferElement(child));
  pb::AreaSearchType children;
  children.mutable_children();
  f.Def().mutable_filter()->set_enemy(pb::SearchFilter::REQUIRED);
  f.Def().mutable_filter()->mutable_primary_sort_keys()->set_key(pb::SearchFilter::HEALTH_VALUE);
  f.Def().set_max_unit_count(1);
  f.Shape(children);
  EXPECT_EQ(f.RunAt(caster, At(0, 0)), (std::vector<Entity>{far2}));
  EXPECT_EQ(f.Services.Events, 0);

  pb::AreaSearchType none;
  f.Shape(none);
  // A shape with no kind chosen is an error that throws, not an empty result.
  EXPECT_THROW(f.RunAt(caster, At(0, 0)), std::out_of_range);
}

TEST(AreaSearchFreeSpace, OverlapsCountOnlyCollidingUnitsWithARadius) {
  SearchFixture f;
  const Entity mover = f.Unit(0, 0, 1, 10, 0.5);
  const Entity blocker = f.Unit(3, 0, 2, 10, 0.5);
  f.Unit(10, 0, 2, 10, 0);  // radius 0: never in the way
  // True means the spot is free. The radii add up to 1, and here the centres are 1.1 apart; at x =
  // 2 they are exactly 1 apart, which already blocks.
  EXPECT_TRUE(f.Search.UnitCollisionTestCircleCircle(mover, At(1.9, 0)));
  EXPECT_FALSE(f.Search.UnitCollisionTestCircleCircle(mover, At(2, 0)));  // touching counts
  EXPECT_TRUE(f.Search.UnitCollisionTestCircleCircle(mover, At(10, 0)));
  UnitStatsComponent stats = f.Manager.GetComponentData<UnitStatsComponent>(blocker);
  stats.UnitState.SuppressCollision.DynamicCount = 1;
  f.Manager.SetComponentData(blocker, stats);
  // Directly on top of the blocker, yet free, since a suppressed unit is left out of the test.
  EXPECT_TRUE(f.Search.UnitCollisionTestCircleCircle(mover, At(3, 0)));
}

}  // namespace
}  // namespace VORN::Engine::Simulation

namespace VORN::Engine::Simulation {
namespace {

TEST(AreaSearchDispersal, AcrossARoute) {
  using Common::FixedPointMath::FVector2;
  // A straight road of width 4 along +z; up x (+z) points to +x, where the right edge lies.
  const Data::Waypoints road(3, "Road", std::vector<FVector2>{{FP(0), FP(0)}, {FP(0), FP(10)}},
                             std::vector<FVector2>{{FP(4), FP(0)}, {FP(4), FP(10)}}, false);
  struct Case {
    double x, z;
    std::int32_t node;
    bool clamp;
    double expected;
  };
  // The result is the share of the width counted from the left edge: x = 2 gives 2 / 4 = 0.5, and
  // x = 9 would give 2.25 but is clamped to 1. Nodes 0 and 99 show that an index beyond the route
  // still yields an answer.
  for (const Case& c : {Case{0, 5, 1, false, 0}, Case{4, 5, 1, false, 1}, Case{2, -3, 2, false, 0.5}, Case{-2, 5, 1, false, -0.5},
                        Case{-2, 5, 1, true, 0}, Case{9, 5, 1, true, 1}, Case{4, 5, 0, false, 1}, Case{4, 5, 99, false, 1}}) {
    EXPECT_NEAR(AreaSearch::CalcDispersalFromPosition(&road, c.node, At(c.x, c.z), c.clamp).AsDouble(), c.expected, 1e-6)
        << c.x << "," << c.z << " node " << c.node;
  }
  EXPECT_EQ(AreaSearch::CalcDispersalFromPosition(nullptr, 1, At(4, 5), false), FP::Zero);
  const Data::Waypoints empty(4, "Empty", std::nullopt, std::nullopt, false);
  EXPECT_EQ(AreaSearch::CalcDispersalFromPosition(&empty, 1, At(4, 5), false), FP::Zero);
  // Only a left edge: no directions and no width. The zero width gives -1, and the sign step
  // sees no side.
  const Data::Waypoints leftOnly(5, "Left", std::vector<FVector2>{{FP(0), FP(0)}, {FP(0), FP(10)}}, std::nullopt, false);
  EXPECT_EQ(AreaSearch::CalcDispersalFromPosition(&leftOnly, 1, At(4, 5), false), -FP::One);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
