/*
 * Runs the enemy waves of a level as a state machine that moves on once per deterministic update.
 * The first update loads the placed entities and queues the level's waves; each wave then passes
 * through a start delay, a countdown or a wait for the player's call, and spawning. While a wave
 * spawns, its sub-waves cool down and create group tasks, and each task hands its units to the
 * spawner hook when their delays run out. Gold goes straight to the player's record, while routes,
 * bounties and status changes are queued as actions. CallWaveCountdown steers the flow: positive
 * counts down, negative waits for a call, zero spawns.
 */
#include "Engine/Simulation/Flow/SpawnSystem.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <nlohmann/json.hpp>

#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "math/Utilities/Jcast.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

namespace pb = ::vorn::engine::proto;
using Common::FixedPointMath::FP;
using Common::FixedPointMath::FQuaternion;
using Common::FixedPointMath::FVector;
using Common::FixedPointMath::FVector2;

namespace {

// The level's own records, from its shared data.
class SharedSpawnLevelData final : public SpawnLevelData {
 public:
  explicit SharedSpawnLevelData(std::shared_ptr<const SharedData> data) : m_data(std::move(data)) {}

  // Returns pointers into the shared data, which m_data keeps alive. The waves are not copies:
  // cooldowns and signals change these same records during play. Names without a wave are left
  // out.
  std::vector<Data::Wave*> LevelWaves() override {
    std::vector<Data::Wave*> waves;
    if (!m_data->SpawnWaveData) return waves;
    for (const std::string& name : m_data->SpawnWaveData->GetAllWaveNames()) {
      if (Data::Wave* wave = m_data->SpawnWaveData->GetWave(name)) waves.push_back(wave);
    }
    return waves;
  }
  const Data::Waypoints* Route(const Data::SubWave& subWave) override {
    return m_data->WaypointsData ? m_data->WaypointsData->Get(subWave.WaypointsRef.Id()) : nullptr;
  }
  const Data::SpawnGroupPattern* Group(const Data::SubWave& subWave) override {
    return m_data->SpawnGroupPatternData ? m_data->SpawnGroupPatternData->GetGroup(subWave.GroupRef.Id()) : nullptr;
  }
  // The type id is written last, so the component names its unit type even when there is no unit
  // catalog and the rest keeps its defaults.
  Components::UnitComponent UnitOf(const Data::DataReference& unit) override {
    Components::UnitComponent component;
    if (m_data->UnitTypeData) component = Components::UnitComponent::FromProto(m_data->UnitTypeData->GetUnitComponentData<pb::UnitComponent>(unit.Id()));
    component.Info.TypeId = unit.Id();
    return component;
  }
  FP MaxHealthOf(const Data::DataReference& unit) override {
    if (!m_data->UnitTypeData) return FP::Zero;
    return Components::UnitHealthComponent::FromProto(m_data->UnitTypeData->GetUnitComponentData<pb::HealthComponent>(unit.Id())).MaxHealth;
  }
  bool FindUnit(const std::string& name, Data::DataReference& unit) override {
    if (!m_data->UnitTypeData) return false;
    const auto* info = m_data->UnitTypeData->Get(name);
    if (!info) return false;
    unit = Data::DataReference(name, info->Id);
    return true;
  }
  bool IsAir(const Data::DataReference& unit) override {
    return m_data->UnitTypeData && m_data->UnitTypeData->GetUnitComponentData<pb::UnitStatsComponent>(unit.Id()).air();
  }
  // A failing lookup becomes null, which AwardGold takes as nobody to pay.
  Data::PlayerInfo* DefaultPlayer() override {
    if (!m_data->PlayerData) return nullptr;
    try {
      return &m_data->PlayerData->DefaultPlayerInfo();
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  const nlohmann::ordered_json* GameEntities() override { return m_data->GameEntityJsonData.get(); }

 private:
  std::shared_ptr<const SharedData> m_data;
};

// Puts a route point on the ground plane: the 2D y becomes the world's z.
FVector Flat(FVector2 v) { return FVector(v.x, FP::Zero, v.y); }

}  // namespace

// --- SpawnGroupTask

SpawnSystem::SpawnGroupTask::SpawnGroupTask(SpawnSystem& owner, Data::SubWave& subWave, const Data::SpawnGroupPattern& group,
                                            const Data::Waypoints& waypoints, FP dispersal)
    : Group(group.Units), Dispersal(dispersal), Waypoints(&waypoints), m_ownerSystem(&owner), m_ownerSubWave(&subWave) {
  // Group is the task's own copy of the pattern's units, so counting down and erasing here leaves
  // the catalog's pattern intact for the next task.
  for (auto& unit : Group) unit.Countdown = unit.Delay;
}

// Spawns each unit whose countdown has run out and returns true once none is left, which tells the
// caller to drop the task. A unit with no delay spawns in the first update.
bool SpawnSystem::SpawnGroupTask::Update(FP dt) {
  std::vector<std::size_t> done;
  for (std::size_t i = 0; i < Group.size(); ++i) {
    Data::SpawnGroupUnit& slot = Group[i];
    slot.Countdown -= dt;
    if (slot.Countdown > FP::Zero) continue;
    FVector p = CalcSpawnPositionFlat(*Waypoints, Dispersal);
    FP d = Dispersal;
    const FVector dir = Waypoints->Orientations.empty() ? FVector::forward() : Flat(Waypoints->Orientations[0]);
    // An offset moves the unit sideways from the lane point, so its dispersal has to be worked out
    // again from where it now stands.
    if (slot.Offset != FP::Zero) {
      const FVector side = FVector::Cross(FVector::up(), dir);
      p = p + side * slot.Offset;
      const FVector l0 = Flat((*Waypoints->RouteLeftEdge)[0]);
      const FVector v = p - l0;
      // q is the point abreast of p on the line through the left edge, so the distance from p to q
      // is purely sideways. With the left edge at x 0, a road 4 wide running along +z and
      // dispersal 0.5, p starts at x 2; an offset of 1 moves it to 3 and d becomes 3 / 4 = 0.75.
      const FVector q = l0 + FVector::Project(v, dir);
      // A road without width would divide by zero.
      if (Waypoints->RoadWidth == FP::Zero) {
        d = -FP::One;
      } else {
        d = FVector2::Distance(FVector2(p.x, p.z), FVector2(q.x, q.z)) / Waypoints->RoadWidth;
      }
      // The distance has no sign, so the side is restored here: in the example above an offset of
      // -3 puts p at x -1 and d at -0.25.
      if (FVector::Dot(v, side) < FP::Zero) d = -d;
    }
    p.y = FP::Zero;
    m_ownerSystem->SpawnWaveUnit(slot, p, FQuaternion::LookRotation(dir), *Waypoints, d);
    done.push_back(i);
  }
  // Erasing from the back keeps the smaller indices in the list valid.
  for (auto it = done.rbegin(); it != done.rend(); ++it) Group.erase(Group.begin() + static_cast<std::ptrdiff_t>(*it));
  if (!Group.empty()) return false;
  if (!m_ownerSubWave->Alive()) {
    // The sub-wave's last group is fully spawned: the sub-waves that wait for it may go on.
    Data::Wave* wave = m_ownerSubWave->ParentWave;
    // Tasks run after the sub-waves are polled, so a sub-wave signalled here is next looked at in
    // the following update.
    for (const std::int32_t id : m_ownerSubWave->DependentsList()) {
      if (!wave) break;
      const auto it = wave->SubWaves.find(id);
      if (it != wave->SubWaves.end()) it->second.Signal();
    }
  }
  return true;
}

// --- SpawnSystem

void SpawnSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  m_sharedDataSystem = world.GetExistingSimulationSystem<SharedDataSystem>();
  m_actionSystem = world.GetExistingSimulationSystem<ActionSystem>();
  // The call-wave command of the player and of scripts.
  if (m_actionSystem) {
    m_actionSystem->SetHandler(ActionType::StartWaves, [this](ActionSystem&, const Action&) {
      FP remaining;
      SkipStartDelay(remaining);
    });
  }
}

void SpawnSystem::CleanupCrossReferences() {
  m_sharedDataSystem = nullptr;
  m_actionSystem = nullptr;
  m_levelData.reset();
}

// With no current wave, or one whose id is 0, the sum of both wave counts stands in for the id.
std::int32_t SpawnSystem::GetCurrentWaveId() const noexcept {
  if (m_currentWave && m_currentWave->Id != 0) return m_currentWave->Id;
  return StaticWaveCount + DynamicWaveCount;
}

// -1 means there is no fixed total: StartNextWave then goes on asking for generated waves.
std::int32_t SpawnSystem::TotalWaveCount() const noexcept {
  return DynamicWaveCount == -1 ? -1 : StaticWaveCount + DynamicWaveCount;
}

FVector SpawnSystem::CalcSpawnPositionFlat(const Data::Waypoints& wp, FP dispersal) {
  if (!wp.RouteLeftEdge || !wp.RouteRightEdge || wp.RouteLeftEdge->empty() || wp.RouteRightEdge->empty()) return FVector::zero();
  return Flat(FVector2::Lerp((*wp.RouteLeftEdge)[0], (*wp.RouteRightEdge)[0], dispersal));
}

// Does nothing without a default player. The event carries the change, not the new balance.
void SpawnSystem::AwardGold(FP amount) {
  Data::PlayerInfo* player = m_levelData ? m_levelData->DefaultPlayer() : nullptr;
  if (!player) return;
  player->SetGold(player->Gold() + amount);
  if (m_actionSystem) m_actionSystem->EnqueueOnGoldChangedEvent(player->PlayerId(), amount);
}

// Runs once, from the first update. Level data that is already set is kept. Status is reset before
// the waves start because StartNextWave sets it to Delay; the other order would overwrite that.
void SpawnSystem::StartRunning() {
  m_gameWorldCreated = true;
  if (!m_levelData && m_sharedDataSystem && m_sharedDataSystem->SharedData()) {
    m_levelData = std::make_shared<SharedSpawnLevelData>(std::static_pointer_cast<const SharedData>(m_sharedDataSystem->SharedData()));
  }
  LoadGameEntities();
  Status = SpawnStatus::NotStarted;
  if (m_levelData) StartLevelWaves(m_levelData->LevelWaves());
}

// Creates the units placed in the level document. The inner try limits a bad entry to itself: it
// is logged with its index and the loop goes on, while a list that is not an array ends the whole
// load.
void SpawnSystem::LoadGameEntities() {
  const nlohmann::ordered_json* document = m_levelData ? m_levelData->GameEntities() : nullptr;
  if (!document || !document->is_object() || !document->contains("GameEntityList")) return;
  using Common::Jcast;
  try {
    const auto& list = document->at("GameEntityList");
    if (!list.is_array()) throw std::runtime_error("GameEntityList is not an array");
    for (std::size_t index = 0; index < list.size(); ++index) {
      try {
        const auto& element = list[index];
        const std::string unitName = Jcast::String(element.at("UnitName"));
        const auto position = Jcast::FpArray<3>(element.at("Position"), "FVector");
        const auto rotation = Jcast::FpArray<4>(element.at("Rotation"), "FQuaternion");
        // An explicit Player wins over Team. Without it, Team "PLAYER" gives 1 and any other team
        // stays at -1; the number serves as both team and player id.
        std::int32_t player = -1;
        if (element.contains("Player")) {
          player = Jcast::Int32(element.at("Player"));
        } else if (Jcast::String(element.at("Team")) == "PLAYER") {
          player = 1;
        }
        Data::DataReference unit;
        if (!m_levelData->FindUnit(unitName, unit)) throw std::runtime_error("Unknown unit type " + unitName);
        Components::UnitComponent component = m_levelData->UnitOf(unit);
        component.TeamId = player;
        component.PlayerId = player;
        FQuaternion q(rotation[0], rotation[1], rotation[2], rotation[3]);
        q.Normalize();
        if (m_unitSpawner) m_unitSpawner(component, FVector(position[0], position[1], position[2]), q);
      } catch (const std::exception& error) {
        Platform::Log::Error("Failed to load game entity, Skipped entry <" + std::to_string(index) + ">: " + error.what() + ", ");
      }
    }
  } catch (const std::exception& error) {
    Platform::Log::Error(std::string("Failed to load game entities ") + error.what() + ", .");
  }
}

// The count is set before the first wave starts because StartNextWave reads it. An empty list
// starts nothing, so Status stays NotStarted and AddDynamicSpawnWave can still start the first
// wave; StartNextWave would have set Finished.
void SpawnSystem::StartLevelWaves(const std::vector<Data::Wave*>& waves) {
  for (Data::Wave* wave : waves) m_currWavesQueue.push_back(wave);
  StaticWaveCount = static_cast<std::int32_t>(waves.size());
  if (!waves.empty()) StartNextWave();
}

// Takes the next wave from the queue, or ends the waves when it is empty. Sub-waves are appended
// to m_spawningSubwaves without clearing it, so those left over from a wave cut short by
// CallNextWave spawn along with the new ones.
void SpawnSystem::StartNextWave() {
  if (m_currWavesQueue.empty()) {
    m_currentWave = nullptr;
    Status = SpawnStatus::Finished;
    if (m_actionSystem) m_actionSystem->EnqueueWaveStatusChange(0, SpawnStatus::Finished);
    return;
  }
  m_currentWave = m_currWavesQueue.front();
  m_currWavesQueue.pop_front();
  m_waveStartDelay = m_currentWave->StartDelay;
  // Waves with an id below 2 wait for a call whatever their data says.
  CallWaveCountdown = m_currentWave->Id < 2 ? -FP::One : m_currentWave->CallWaveCountdown;
  // A wave that waits for a call pays its full bonus now, since SkipStartDelay pays only while a
  // countdown is running.
  if (CallWaveCountdown < FP::Zero) AwardGold(m_currentWave->BonusGold);
  for (auto& [id, subWave] : m_currentWave->SubWaves) m_spawningSubwaves.push_back(&subWave);
  // Status must leave Spawning between waves, or the next wave's start would not be announced.
  Status = SpawnStatus::Delay;
  UpdateWaveIndicators();
  // Without a start delay the update skips its delay branch, which otherwise reports this change.
  if (m_waveStartDelay <= FP::Zero && m_actionSystem) m_actionSystem->EnqueueWaveStatusChange(m_currentWave->Id, SpawnStatus::CountDown);
  // Asks for a generated wave as soon as the last queued one starts, so that it can arrive while
  // this one runs. With 5 static and 3 dynamic waves, waves 5 to 7 ask for waves 6 to 8, and wave
  // 8 asks for none.
  if (m_currWavesQueue.empty() && (DynamicWaveCount < 0 || m_currentWave->Id < StaticWaveCount + DynamicWaveCount) && m_actionSystem) {
    m_actionSystem->EnqueueGenerateNextWave(m_currentWave->Id + 1);
  }
}

// Finds where a segment crosses the border of the rectangle by bisection. The first point must lie
// outside and the second inside; each pass replaces the end that is on the same side as the
// middle.
FVector2 SpawnSystem::FRect::Cross(FVector2 outside, FVector2 inside) const noexcept {
  // Compared with a squared distance, so the search stops with the ends about 0.32 apart. Points 8
  // apart get there after five halvings, at 0.25.
  static constexpr FP stop = FP::FromRaw(429496729);  // 0.1
  // Each pass halves the segment, so 128 passes cover any two points of the FP range.
  FVector2 mid = (inside + outside) / FP(2);
  for (int pass = 0; pass < 128; ++pass) {
    mid = (inside + outside) / FP(2);
    if (FVector2::DistanceSquared(inside, outside) <= stop) return mid;
    if (IsOutside(mid)) {
      outside = mid;
    } else {
      inside = mid;
    }
  }
  return mid;
}

// Rebuilds the markers that show where the current wave comes from, one per route, with markers
// close together merged. Sub-waves can hide theirs, and a route with missing or unequal edges is
// logged and gets none.
void SpawnSystem::UpdateWaveIndicators() {
  WaveIndicators.clear();
  if (!m_currentWave || !m_levelData) return;
  // Sub-waves grouped by route, groups in order of first appearance.
  std::vector<std::pair<std::int32_t, std::vector<const Data::SubWave*>>> lanes;
  for (const auto& [id, subWave] : m_currentWave->SubWaves) {
    if (subWave.HideWaveIndicator) continue;
    const std::int32_t route = subWave.WaypointsRef.Id();
    auto it = std::find_if(lanes.begin(), lanes.end(), [&](const auto& lane) { return lane.first == route; });
    if (it == lanes.end()) it = lanes.insert(lanes.end(), {route, {}});
    it->second.push_back(&subWave);
  }
  const float cx = m_visibleArea.CenterX, cy = m_visibleArea.CenterY, w = m_visibleArea.Width, h = m_visibleArea.Height;
  const FRect rect{FP(cx - w / 2), FP(cx + w / 2), FP(cy + h / 2), FP(cy - h / 2)};
  static constexpr FP mergeDistance = FP::FromRaw(4294967295);  // just under 1
  for (const auto& [routeId, subWaves] : lanes) {
    const Data::Waypoints* route = m_levelData->Route(*subWaves.front());
    if (!route) continue;
    if (!route->RouteLeftEdge || route->RouteLeftEdge->empty() || !route->RouteRightEdge ||
        route->RouteLeftEdge->size() != route->RouteRightEdge->size()) {
      Platform::Log::Error("Invalid waypoints data " + route->Name);
      continue;
    }
    WaveIndicator indicator;
    for (const Data::SubWave* subWave : subWaves) {
      // The first affinity other than NONE on the route is the one shown.
      if (indicator.Affinity == pb::SpawnLane::NONE) indicator.Affinity = subWave->Affinity;
      if (indicator.HasFlyer) continue;
      if (const Data::SpawnGroupPattern* group = m_levelData->Group(*subWave)) {
        for (const auto& unit : group->Units) indicator.HasFlyer = indicator.HasFlyer || m_levelData->IsAir(unit.UnitRef);
      }
    }
    const auto& left = *route->RouteLeftEdge;
    const auto& right = *route->RouteRightEdge;
    auto midpoint = [&](std::size_t k) { return (left[k] + right[k]) / FP(2); };
    indicator.Position = midpoint(0);
    // A route that starts out of view is marked where it first enters the visible area. Every
    // midpoint before k was outside, which gives Cross the outside and inside ends it needs. A
    // route with no midpoint in view keeps its start.
    if (rect.IsOutside(indicator.Position)) {
      for (std::size_t k = 1; k < left.size(); ++k) {
        if (!rect.IsOutside(midpoint(k))) {
          indicator.Position = rect.Cross(midpoint(k - 1), midpoint(k));
          break;
        }
      }
    }
    auto near = std::find_if(WaveIndicators.begin(), WaveIndicators.end(), [&](const WaveIndicator& other) {
      return FVector2::DistanceSquared(other.Position, indicator.Position) <= mergeDistance;
    });
    if (near != WaveIndicators.end()) {
      near->Merge(indicator);
    } else {
      WaveIndicators.push_back(indicator);
    }
  }
}

// Moves on at once, whatever the current wave is doing. False means that the queue was empty and
// the waves are now finished; this must be read before StartNextWave takes the front wave.
bool SpawnSystem::CallNextWave() {
  const bool had = !m_currWavesQueue.empty();
  StartNextWave();
  return had;
}

// The queue holds plain pointers, so m_dynamicWaves keeps the wave alive. After Finished a new
// wave is only queued, and it takes CallNextWave to start it.
void SpawnSystem::AddDynamicSpawnWave(std::unique_ptr<Data::Wave> wave) {
  if (!wave) return;
  m_currWavesQueue.push_back(wave.get());
  m_dynamicWaves.push_back(std::move(wave));
  if (!m_currentWave && Status != SpawnStatus::Finished) StartNextWave();
}

// Calls the waiting wave early and pays for the time saved. Returns false, with zero time, when
// there is nothing to call.
bool SpawnSystem::SkipStartDelay(FP& remainingTime) {
  // With the waves ended there is no wave to call, whatever the countdown last read.
  if (CallWaveCountdown == FP::Zero || !m_currentWave) {
    remainingTime = FP::Zero;
    return false;
  }
  // The first wave's countdown is only the -1 marker, so the period is reported instead.
  remainingTime = GetCurrentWaveId() < 2 ? CallWaveCountdownPeriod() : CallWaveCountdown;
  const FP r = CallWaveCountdown;
  if (r >= FP::Zero) {
    const FP b = m_currentWave->BonusGold;
    const FP p = m_currentWave->CallWaveCountdown;
    const FP e = p - r;
    // The full bonus holds during the buffer, then falls in a straight line to zero at the end of
    // the countdown. With bonus 100, countdown 30 and a buffer of 5, a call at 10 remaining has e
    // = 20 and pays 100 + 100 * 15 / -25 = 40. The divisor cannot be zero here, because p is at
    // least e and e is above the buffer.
    const FP bonus = e <= AwardGoldBuffer ? b : b + (b * (e - AwardGoldBuffer)) / (AwardGoldBuffer - p);
    AwardGold(bonus);
    if (m_actionSystem) m_actionSystem->EnqueueRestoreShip(r);
    if (m_callWaveListener) m_callWaveListener(CallWaveMessage{bonus.AsInt(), 0});
  }
  m_isStartByCallWave = true;
  // Zero lets the update go on to spawning.
  CallWaveCountdown = FP::Zero;
  return true;
}

// Creates one enemy and queues its route, bounty and starting behaviors. The unit comes first
// because the actions need its entity. Team -1 is the one EndGameSystem counts when it decides on
// victory.
SpawnSystem::Entity SpawnSystem::SpawnWaveUnit(const Data::SpawnGroupUnit& slot, FVector position, FQuaternion rotation,
                                               const Data::Waypoints& route, FP dispersal) {
  if (!m_unitSpawner || !m_levelData) return Entity::Null();
  Components::UnitComponent unit = m_levelData->UnitOf(slot.UnitRef);
  unit.TeamId = -1;
  unit.PlayerId = -1;
  const Entity e = m_unitSpawner(unit, position, rotation);
  if (!m_actionSystem) return e;
  m_actionSystem->EnqueueSetUnitWaypointsAction(e, route.Id, dispersal, 0);
  const FP goldPerHitPoint = m_currentWave ? m_currentWave->GoldPerHitPoint : FP::Zero;
  // The bounty grows with health: 0.5 gold per hit point on a unit with 200 health gives 100.
  m_actionSystem->EnqueueSetUnitBounty(e, goldPerHitPoint * m_levelData->MaxHealthOf(slot.UnitRef));
  if (m_currentWave) {
    for (const auto& behavior : m_currentWave->InitialBehaviors) {
      m_actionSystem->EnqueueApplyPassiveBehaviorAction(behavior.BehaviorId, behavior.StackCount, e);
    }
  }
  return e;
}

void SpawnSystem::OnDeterministicUpdate() {
  if (!m_gameWorldCreated) StartRunning();
  if (!m_currentWave) return;
  // Without an input system no time passes, so running timers stand still.
  const FP dt = m_inputSystem ? m_inputSystem->ScaledDeltaTime() : FP::Zero;
  Data::Wave& wave = *m_currentWave;

  // Start delay: TimerPaused freezes it. When it runs out, the countdown is set afresh and begins
  // with the next update.
  if (m_waveStartDelay > FP::Zero) {
    if (!TimerPaused) m_waveStartDelay -= dt;
    if (m_waveStartDelay <= FP::Zero) {
      CallWaveCountdown = wave.Id > 1 ? wave.CallWaveCountdown : -FP::One;
      if (m_actionSystem) m_actionSystem->EnqueueWaveStatusChange(wave.Id, SpawnStatus::CountDown);
    } else {
      Status = SpawnStatus::Delay;
    }
    return;
  }
  if (CallWaveCountdown > FP::Zero) {
    Status = SpawnStatus::CountDown;
    if (TimerPaused) return;
    // Stops at exactly zero, because a negative value would mean waiting for a call. With 0.02
    // left and a step of 0.05 the result is 0, not -0.03.
    CallWaveCountdown = CallWaveCountdown - dt > FP::Zero ? CallWaveCountdown - dt : FP::Zero;
    // With automatic spawning off, a countdown that has run out turns into a wait for the player's
    // call.
    if (DisableAutoSpawn && CallWaveCountdown == FP::Zero) CallWaveCountdown = -FP::One;
    return;
  }
  if (CallWaveCountdown < FP::Zero) {
    Status = SpawnStatus::NotStarted;
    return;
  }

  // Entered once per wave, on its first spawning update, so listeners hear of each start once.
  if (Status != SpawnStatus::Spawning) {
    if (m_actionSystem) m_actionSystem->EnqueueWaveStatusChange(wave.Id, SpawnStatus::Spawning);
    Status = SpawnStatus::Spawning;
    if (m_waveStartListener) m_waveStartListener(WaveStartMessage{GetCurrentWaveId(), m_isStartByCallWave});
    if (wave.Id == 1 && m_hostCommandSender) m_hostCommandSender("ConsumeEnergy");
    // Cleared after the message, so a later wave that starts by itself is not reported as called.
    m_isStartByCallWave = false;
  }
  for (Data::SubWave* subWave : m_spawningSubwaves) {
    if (!subWave->Alive() || !m_sharedDataSystem) continue;
    // The draws come from the simulation's shared random stream, so their number and order are
    // part of the deterministic state. The dispersal is drawn before the route and group are
    // checked; moving it after the check would shift later draws.
    auto& random = m_sharedDataSystem->Random();
    if (!subWave->UpdateCooldown(dt, random)) continue;
    const FP dispersal = subWave->Pattern ? random.Next(subWave->Pattern->Dispersal.Min, subWave->Pattern->Dispersal.Max) : FP::Zero;
    const Data::Waypoints* route = m_levelData ? m_levelData->Route(*subWave) : nullptr;
    const Data::SpawnGroupPattern* group = m_levelData ? m_levelData->Group(*subWave) : nullptr;
    // The catalog validates lanes and groups; one that is missing spawns nothing.
    if (!route || !group || !route->RouteLeftEdge || route->RouteLeftEdge->empty()) continue;
    m_currentSpawnTasks.emplace_back(*this, *subWave, *group, *route, dispersal);
  }
  // Tasks created above are updated in the same step, so units without a delay appear at once.
  std::vector<std::size_t> finished;
  for (std::size_t i = 0; i < m_currentSpawnTasks.size(); ++i) {
    if (m_currentSpawnTasks[i].Update(dt)) finished.push_back(i);
  }
  for (auto it = finished.rbegin(); it != finished.rend(); ++it) {
    m_currentSpawnTasks.erase(m_currentSpawnTasks.begin() + static_cast<std::ptrdiff_t>(*it));
  }
  std::erase_if(m_spawningSubwaves, [](const Data::SubWave* subWave) { return !subWave->Alive(); });
  // The wave is over when everything has been spawned; units still alive do not hold back the next
  // one.
  if (m_spawningSubwaves.empty() && m_currentSpawnTasks.empty()) StartNextWave();
}

}  // namespace VORN::Engine::Simulation
