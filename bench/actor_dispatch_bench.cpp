// The actor frame update at scale: the real ActorDispatch over a presentation entity manager and
// the recording renderers, with an actor catalog of two unit types. Each unit type has three
// actor definitions: a unit actor whose creation makes two model actors under it (a weapon and a
// shadow), and terms on walking, standing and the weapon's start and stop that play and stop
// clips on all three. N units are spawned (UnitSpawn with made-up simulation entities); then
// every timed frame hands the dispatch five events per unit (walk, weapon start, damage point,
// weapon stop, stand), so each frame leaves every actor as it found it and does the same work.
// Each run reports nanoseconds per unit and frame and heap allocations (operator new) per frame.
//
// The floor: the same events copied into one plain vector per actor node (three per unit) and
// emptied again, the least any dispatch does; `ratio_to_copy` is the update's cost over it in one
// run (the goal is at most 10). BM_ActorFrameScaling times 500 and 2,000 units alternately in one
// run and reports `ratio_2000_to_500` (the goal, linear: at most 4.4), with the floor's own ratio
// beside it (`copy_ratio_2000_to_500`).

#include <benchmark/benchmark.h>

#include "bench/FrameScaling.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Animation/Recording/RecordingManagers.h"
#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Presentation/Actors/ActorDispatch.h"
#include "Engine/Presentation/Actors/ActorNode.h"
#include "Engine/Presentation/Actors/ActorScope.h"
#include "Engine/Simulation/Actors/ActorSystem.h"
#include "platform/ecs/EntityManager.h"
#include "platform/log/Log.h"
#include "proto/support/Json.h"
#include "tests/CountingAllocator.h"
#include "vorn/engine/data.pb.h"

namespace {

namespace Data = VORN::Engine::Data;
namespace Ecs = VORN::Platform::Ecs;
namespace Pres = VORN::Engine::Presentation;
namespace Sim = VORN::Engine::Simulation;
namespace Anim = VORN::ZQ_AnimationSystem;
using VORN::Engine::Common::FixedPointMath::FP;
using Event = Sim::ActorSystem::ActorEvent;
using EventType = Data::ActorEventType;

constexpr int kUnitTypes = 2;
constexpr int kNodesPerUnit = 3;
constexpr int kEventsPerUnit = 5;
constexpr std::int32_t kWeaponId = 1;

// The three definitions of one unit type, UNIT standing for its name.
std::string UnitTypeActors() {
  return R"("UNIT": {"unitActor": {"resource": {"type": "GpuAnimation", "name": "UNIT.anim"}, "walkAnimationSpeed": 1.5,
    "events": [
      {"actorTerm": {"actorCreate": {}}, "actions": [{"create": {"actor": "UNITWeapon"}}, {"create": {"actor": "UNITShadow"}}]},
      {"actorTerm": {"unitWeaponStart": {}}, "actions": [{"playAnimation": {"clipId": 3}}]},
      {"actorTerm": {"unitWeaponStop": {}}, "actions": [{"stopAnimation": {"clipId": 3}}]}]}},
  "UNITWeapon": {"modelActor": {"resource": {"type": "GpuAnimation", "name": "UNIT_weapon.anim"},
    "events": [
      {"actorTerm": {"unitWeaponStart": {}}, "actions": [{"playAnimation": {"clipId": 4}}]},
      {"actorTerm": {"unitWeaponStop": {}}, "actions": [{"stopAnimation": {"clipId": 4}}]}]}},
  "UNITShadow": {"modelActor": {"resource": {"type": "Sprite", "name": "UNIT_shadow.png"},
    "events": [
      {"actorTerm": {"unitWalk": {}}, "actions": [{"playAnimation": {"clipId": 1}}]},
      {"actorTerm": {"unitStand": {}}, "actions": [{"stopAnimation": {"clipId": 1}}]}]}})";
}

std::string Substitute(std::string text, const std::string& unit) {
  for (std::size_t at = text.find("UNIT"); at != std::string::npos; at = text.find("UNIT", at + unit.size())) text.replace(at, 4, unit);
  return text;
}

std::string UnitName(int type) { return "Unit" + std::to_string(type); }

Event Make(EventType type, std::int32_t unit, std::int32_t unitType) {
  Event e;
  e.Type = type;
  e.SourceEntity = {unit, 1};
  e.SourceUnit.Info.TypeId = unitType;
  return e;
}

// The catalog, the renderers and a dispatch with `units` spawned units, and one frame's events.
struct ActorWorld {
  explicit ActorWorld(int units) : Units(units) {
    std::string json = R"({"actors": {)";
    for (int type = 0; type < kUnitTypes; ++type) {
      if (type != 0) json += ",";
      json += Substitute(UnitTypeActors(), UnitName(type));
    }
    json += "}}";
    if (const VORN::Proto::JsonResult parsed = VORN::Proto::ParseJson(json, File); !parsed.ok()) {
      Error = "catalog: " + parsed.message;
      return;
    }
    Actors.Load(File);
    Actors.Validate(Data::CatalogSet{});
    std::vector<std::string> gpuModels, sprites;
    for (int type = 0; type < kUnitTypes; ++type) {
      const std::string unit = UnitName(type);
      // The unit catalog would give the id; unit types count from 1.
      Data::ActorInfo* info = Actors.GetActorInfo(unit);
      if (info == nullptr) {
        Error = "no actor " + unit;
        return;
      }
      info->UnitActorUnitTypeId = type + 1;
      gpuModels.push_back(unit + ".anim");
      gpuModels.push_back(unit + "_weapon.anim");
      sprites.push_back(unit + "_shadow.png");
    }
    Gpu.LoadModels(gpuModels);
    Sprite.LoadModels(sprites);
    Dispatch = std::make_unique<Pres::ActorDispatch>(System, Presentation, Pres::ActorRenderers{&Gpu, nullptr, nullptr, nullptr, nullptr, &Sprite},
                                                     nullptr);
    Dispatch->LoadActorData(Actors);

    // Unit i is simulation entity i + 1, of type i % kUnitTypes + 1.
    std::vector<Event> spawns;
    for (int i = 0; i < Units; ++i) spawns.push_back(Make(EventType::UnitSpawn, i + 1, TypeOf(i)));
    Dispatch->ProcessActorEvents(spawns);

    // One frame: each kind for every unit in turn, as the simulation's systems raise them.
    const EventType kinds[kEventsPerUnit] = {EventType::UnitWalk, EventType::UnitWeaponStart, EventType::UnitWeaponDamagePoint,
                                             EventType::UnitWeaponStop, EventType::UnitStand};
    for (const EventType kind : kinds) {
      for (int i = 0; i < Units; ++i) {
        Event e = Make(kind, i + 1, TypeOf(i));
        e.UnitWalkSpeed = FP(2);
        if (kind == EventType::UnitWeaponStart || kind == EventType::UnitWeaponStop || kind == EventType::UnitWeaponDamagePoint) {
          e.WeaponId = kWeaponId;
          if (kind == EventType::UnitWeaponStart) e.ActionTarget = Sim::Target::FromEntity({(i + 1) % Units + 1, 1});
        }
        FrameEvents.push_back(e);
      }
    }
    Queue.reserve(FrameEvents.size());
  }

  static std::int32_t TypeOf(int unit) { return unit % kUnitTypes + 1; }

  // Empty when every unit has its three actors.
  std::string CheckTrees() const {
    if (!Error.empty()) return Error;
    if (Dispatch->m_actorScopes.size() != static_cast<std::size_t>(Units))
      return std::to_string(Dispatch->m_actorScopes.size()) + " scopes for " + std::to_string(Units) + " units";
    for (const auto& [key, scope] : Dispatch->m_actorScopes) {
      if (!scope->Root || scope->Root->Children.size() != 2 || !scope->Orphans.empty())
        return "the scope of " + key.Entity.ToString() + " is not a unit actor with two models";
    }
    return {};
  }

  // One frame of the real update.
  void Frame() {
    Queue.assign(FrameEvents.begin(), FrameEvents.end());
    Dispatch->ProcessActorEvents(Queue);
  }

  int Units;
  std::string Error;
  vorn::engine::proto::DataFile File;
  Data::ActorData Actors;
  Sim::ActorSystem System;
  Ecs::EntityManager Presentation{"Presentation"};
  Anim::RecordingGpuAnimationManager Gpu;
  Anim::RecordingSpriteManager Sprite;
  std::unique_ptr<Pres::ActorDispatch> Dispatch;
  std::vector<Event> FrameEvents;  // one frame's events, copied into Queue every frame
  std::vector<Event> Queue;
};

// The floor: the frame's events copied into one vector per node of their unit, then emptied.
struct CopyFloor {
  explicit CopyFloor(const ActorWorld& world) : FrameEvents(world.FrameEvents), Nodes(static_cast<std::size_t>(world.Units) * kNodesPerUnit) {
    for (std::vector<Event>& node : Nodes) node.reserve(kEventsPerUnit);
    Queue.reserve(FrameEvents.size());
  }
  [[gnu::noinline]] void Frame() {
    Queue.assign(FrameEvents.begin(), FrameEvents.end());
    for (const Event& e : Queue) {
      const auto first = static_cast<std::size_t>(e.SourceEntity.Index - 1) * kNodesPerUnit;
      for (std::size_t n = 0; n < kNodesPerUnit; ++n) Nodes[first + n].push_back(e);
    }
    for (std::vector<Event>& node : Nodes) {
      benchmark::DoNotOptimize(node.data());
      node.clear();
    }
    Queue.clear();
    benchmark::ClobberMemory();
  }
  const std::vector<Event>& FrameEvents;
  std::vector<std::vector<Event>> Nodes;
  std::vector<Event> Queue;
};

// Logging off for the run (the catalog's and the dispatch's lines would only add noise).
using VORN::Bench::QuietLog;
using VORN::Bench::Seconds;

void BM_ActorFrameUpdate(benchmark::State& state) {
  const QuietLog quiet;
  const int units = static_cast<int>(state.range(0));
  ActorWorld world(units);
  if (const std::string problem = world.CheckTrees(); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  for (int i = 0; i < 8; ++i) world.Frame();  // warm: every list has its room
  std::int64_t allocations = 0;
  const auto start = std::chrono::steady_clock::now();
  {
    const VORN::Testing::AllocationCount::Scope counting;
    for (auto _ : state) world.Frame();
    allocations = counting.Count();
  }
  const double updateSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (const std::string problem = world.CheckTrees(); !problem.empty()) {
    state.SkipWithError(("after the frames: " + problem).c_str());
    return;
  }

  CopyFloor floor(world);
  for (int i = 0; i < 8; ++i) floor.Frame();
  const double copySeconds = Seconds(state.iterations(), [&] { floor.Frame(); });

  const double frames = static_cast<double>(state.iterations());
  state.counters["units"] = units;
  state.counters["ns_per_unit"] = updateSeconds * 1e9 / (frames * units);
  state.counters["copy_ns_per_unit"] = copySeconds * 1e9 / (frames * units);
  state.counters["ratio_to_copy"] = copySeconds > 0.0 ? updateSeconds / copySeconds : 0.0;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
}

// 500 and 2,000 units in one run, timed in alternating rounds so that both see the same machine.
void BM_ActorFrameScaling(benchmark::State& state) {
  const QuietLog quiet;
  ActorWorld small(500);
  ActorWorld large(2000);
  for (const ActorWorld* world : {&small, &large}) {
    if (const std::string problem = world->CheckTrees(); !problem.empty()) {
      state.SkipWithError(problem.c_str());
      return;
    }
  }
  for (int i = 0; i < 8; ++i) {
    small.Frame();
    large.Frame();
  }
  // The floor's own ratio, in the same rounds: what the memory traffic of the copies alone costs
  // once the larger set of queues no longer fits the caches.
  CopyFloor smallFloor(small);
  CopyFloor largeFloor(large);
  VORN::Bench::TimeScalingRounds(state, small, large, smallFloor, largeFloor, 500, 2000, "copy_ratio_2000_to_500");
}

BENCHMARK(BM_ActorFrameUpdate)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ActorFrameScaling)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
