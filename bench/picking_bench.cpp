// Target picking at scale: the actor-hit pass (TargetPicking::HitActors, the pass the picking
// system runs per chunk every rendered frame) over 500 and 2,000 actors, half selectable unit
// bodies with spheres, a quarter with boxes, a quarter other actors picked within 0.2 of their
// position, scattered over a 100 × 100 field and tested against a camera-like pointer ray.
//
// The floor: as many fixed-point multiply-adds (one per actor) in a bare loop, so the pass's
// cost per actor reads as `ratio_to_multiply_add` (goal: at most 20), and linear growth as the
// 2,000-actor time within 4.4 times the 500-actor one.
//   Measured (Release, 3 repetitions, on a machine shared with other builds, load about 15): 500
//   actors 5.7-6.2 us against the floor's 0.37-0.44 us (15x), 2,000 actors 24-28 us against
//   1.9-2.2 us (13x), 3.9 to 4.4 times the 500 in most runs and 4.6 in one (the floor's own
//   ratio 5.0-5.2). Before the pass gathered each block of
//   16 actors' bounds into a small array (asking for the next block's lines meanwhile) and left
//   clear misses to a single-precision look, 6.6 us and 31-33 us, 4.6 to 5.2 times; before the
//   box test's ray was converted and normalised once per pass instead of once per actor, 26x and
//   24x the floor.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Engine/Host/Targeting/TargetPicking.h"
#include "math/FQuaternion.h"

namespace {

namespace Sim = VORN::Engine::Simulation;
namespace Pres = VORN::Engine::Presentation;
using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Engine::Common::FixedPointMath::FQuaternion;
using VORN::Engine::Common::FixedPointMath::FVector;

struct Field {
  std::vector<Pres::ActorComponent> actors;
  std::vector<Pres::ModelActorComponent> models;
  std::vector<Pres::ModelActorStateComponent> states;
  std::vector<Sim::HitResult> hits;
  std::vector<Sim::HitActorResult> actorHits;

  explicit Field(std::int32_t count) {
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (std::int32_t i = 0; i < count; ++i) {
      Pres::ActorComponent actor;
      actor.ActorId = i + 1;
      actor.BoundRadius = 0.5f + next();
      actor.SelectionScale = {1, 1, 1};
      actor.SourceEntity.Index = i + 1;
      switch (i % 4) {
        case 0:
        case 1: actor.IsUnitBody = true; break;
        case 2: actor.IsUnitBody = true; actor.SelectionShape = Pres::ActorSelectionShape::CUBE; break;
        default: break;  // no bounds: the 0.2 pick sphere
      }
      Pres::ModelActorComponent model;
      model.ModelScale = 1;
      Pres::ModelActorStateComponent state;
      state.Position = FVector(FP(next() * 100.0f), FP::Zero, FP(next() * 100.0f));
      state.Rotation = FQuaternion::identity;
      actors.push_back(actor);
      models.push_back(model);
      states.push_back(state);
    }
    hits.reserve(static_cast<std::size_t>(count));
    actorHits.reserve(static_cast<std::size_t>(count));
  }
};

const FVector kRayStart(FP(50), FP(40), FP(20));
const FVector kRayDirection = FVector::Normalize(FVector(FP::Zero, FP(-4), FP(3)));

void BM_HitActors(benchmark::State& state) {
  Field field(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    field.hits.clear();
    field.actorHits.clear();
    Sim::TargetPicking::HitActors(kRayStart, kRayDirection, field.actors, field.models, field.states, field.hits, field.actorHits);
    benchmark::DoNotOptimize(field.hits.data());
    benchmark::DoNotOptimize(field.actorHits.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["unit_hits"] = static_cast<double>(field.hits.size());
  state.counters["bytes_per_actor"] = static_cast<double>(sizeof(Pres::ActorComponent) + sizeof(Pres::ModelActorComponent) +
                                                          sizeof(Pres::ModelActorStateComponent));
}
BENCHMARK(BM_HitActors)->Arg(500)->Arg(2000);

void BM_MultiplyAdds(benchmark::State& state) {
  Field field(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    FP sum = FP::Zero;
    for (const auto& s : field.states) sum = sum + s.Position.x * kRayDirection.z;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MultiplyAdds)->Arg(500)->Arg(2000);

}  // namespace

BENCHMARK_MAIN();
