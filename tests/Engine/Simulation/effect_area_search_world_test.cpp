// An area-search effect served by the world's own grid, tags, filters and validators: the units
// inside the circle get the effect, the ones outside do not, and the maximum count holds.
#include <gtest/gtest.h>

#include "Engine/Simulation/Effects/WorldAreaSearchServices.h"
#include "Engine/Simulation/Grid/GridPartitionSystem.h"
#include "Engine/Simulation/Tags/TagSystem.h"
#include "tests/Engine/Simulation/EffectTesting.h"

namespace VORN::Engine::Simulation::Testing {
namespace {

// "Area" leaves maxUnitCount unset and "AreaOfTwo" sets it to 2, so the two effects differ in the
// cap alone. One "Hit" takes 1 from a health of 100, which makes each application visible as a
// drop of one.
constexpr const char* kLevel = R"({
  "units": {"Dummy": {"components": {"health": {"maxHealth": 100}}}},
  "effects": {
    "Hit": {"damage": {"damageAmount": 1}},
    "Area": {"areaSearch": {"areaSearchType": {"circle": {"radius": 2}}, "effect": "Hit"}},
    "AreaOfTwo": {"areaSearch": {"areaSearchType": {"circle": {"radius": 2}}, "maxUnitCount": 2, "effect": "Hit"}}
  }
})";

// The search callback captures this and is handed to the effect system, so the world has to stay
// at its address while effects run. Services is built from Manager and Actions, which the base
// constructor has already set up.
struct SearchWorld : EffectWorld {
  SearchWorld() : EffectWorld(kLevel), Services(Manager, Actions) {
    auto* grid = World->GetExistingSimulationSystem<GridPartitionSystem>();
    auto* tags = World->GetExistingSimulationSystem<TagSystem>();
    Effects.SetAreaSearch([this, grid, tags](const Data::EffectAreaSearch& effect, const EffectCaster& caster,
                                             const EffectSource& source, const Target& target, std::optional<FP> dynamicLength,
                                             std::vector<Entity>& found) {
      AreaSearch search(Manager, *grid, *tags, Random, Services, Actions.GetUnitComponentGroup());
      return search.Run(&effect, caster, source, target, found, dynamicLength);
    });
  }
  Entity At(int x, int z) {
    const Entity e = Unit("Dummy");
    Manager.SetComponentData(e, Components::PositionComponent(FVector(FP(x), FP::Zero, FP(z))));
    return e;
  }
  FP HealthOf(Entity e) { return Health(e).m_curHealth; }
  WorldAreaSearchServices Services;
};

TEST(WorldAreaSearch, UnitsInsideTheCircleGetTheEffectAndTheMaximumCountHolds) {
  SearchWorld w;
  const Entity caster = w.At(0, 0);
  const Entity near1 = w.At(1, 0);
  const Entity near2 = w.At(0, 1);
  // At a distance of about 1.41 from the origin this unit is inside the radius of 2, while the
  // next one, at 5, is well outside.
  const Entity near3 = w.At(-1, -1);
  const Entity far = w.At(5, 0);
  w.Drain();  // the grid takes the units in at this tick's rebuild

  w.Apply("Area", caster, caster);
  w.Drain();
  for (const Entity e : {near1, near2, near3}) EXPECT_EQ(w.HealthOf(e), FP(99)) << e.Index;
  EXPECT_EQ(w.HealthOf(far), FP(100));

  // The first search has already lowered health, so the second is measured against a snapshot of
  // each unit instead of a fixed number. Which two of the four are picked is left open.
  const Entity inside[] = {caster, near1, near2, near3};
  std::vector<FP> before;
  for (const Entity e : inside) before.push_back(w.HealthOf(e));
  w.Apply("AreaOfTwo", caster, caster);
  w.Drain();
  int hit = 0;
  for (std::size_t i = 0; i < std::size(inside); ++i) hit += w.HealthOf(inside[i]) < before[i] ? 1 : 0;
  EXPECT_EQ(hit, 2) << "two of the units inside, no more";
  EXPECT_EQ(w.HealthOf(far), FP(100));
}

}  // namespace
}  // namespace VORN::Engine::Simulation::Testing
