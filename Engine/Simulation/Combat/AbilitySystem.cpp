/*
 * Runs unit abilities each tick and answers requests to start, cancel or change them. An update
 * applies queued ability-list edits, steps every queried unit with AbilityUpdateJob, then drains
 * the queues the job filled. A start request passes the checks in TryStartAbilityInternal and
 * reaches StartAbility, which hands the cast to the action system at once or after a preparation
 * time; SignalAbility then reports the outcome and moves the element out of Casting. The element
 * buffer on the unit is the state all these paths share, so each one must write its changes back
 * there.
 */
#include "Engine/Simulation/Combat/AbilitySystem.h"

#include <algorithm>
#include <utility>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/EffectRecords.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Combat/TurningSystem.h"
#include "Engine/Simulation/Evaluation/ExpressionContext.h"
#include "Engine/Simulation/Evaluation/UnitFilter.h"
#include "Engine/Simulation/Evaluation/ValidatorEvaluation.h"
#include "Engine/Simulation/Evaluation/WorldView.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/build/Build.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

namespace pb = ::vorn::engine::proto;
using Components::PositionComponent;
using Components::RotationComponent;
using Components::UnitComponent;
using Components::UnitHealthComponent;
using Components::UnitManaComponent;
using Components::UnitStatsComponent;
using Components::UnitValueComponent;
using Movement::MovementComponent;
using Platform::Ecs::ComponentType;

// What one cast takes, after the unit's modifiers. When Morph is set, Health and Mana are not
// filled in and only Gold counts; Gold may then be negative.
struct AbilitySystem::Costs {
  bool Morph = false;
  FP Health, Mana, Gold;  // Gold is the morph cost in the morph case
};

namespace {

// Ground-plane distance squared.
FP GroundDistanceSq(FVector a, FVector b) {
  // Height is left out. Callers compare the result with a squared range, so no root is needed:
  // ground offsets of 3 and 4 give 25, which just fits a range of 5.
  const FP dx = a.x - b.x;
  const FP dz = a.z - b.z;
  return dx * dx + dz * dz;
}

// `from` + the ground direction toward `to` x `length`; `to` itself when it stands on `from`
// (no direction to keep).
FVector AlongGround(FVector from, FVector to, FP length) {
  FVector d(to.x - from.x, FP::Zero, to.z - from.z);
  if (d.sqrMagnitude() <= FP::Zero) return to;
  // The height difference was set to zero above, so the normalized vector has its full length on
  // the ground and `length` is a true ground distance.
  d = FVector::Normalize(d);
  // The point keeps the height of `to`. It is placed exactly `length` away, so a point nearer than
  // that is pushed outward: from x = 0 toward x = 2 with length 8 gives x = 8.
  return FVector(from.x + d.x * length, to.y, from.z + d.z * length);
}

FP CostOf(const BehaviorModifier& modifier, std::int32_t cost) { return modifier.Apply(FP(cost)); }

}  // namespace

AbilitySystem::AbilitySystem() = default;
AbilitySystem::~AbilitySystem() = default;

void AbilitySystem::OnCreate() {
  DeterministicJobComponentSystemWithInitializer::OnCreate();
  // A unit must carry all six to be stepped by RunUpdateJob or rebuilt by UpdateUnitAbility. The
  // entry points that go through FindAbility need no more than the ability buffer to find an
  // element.
  m_entityQuery = GetEntityQuery({ComponentType::ReadOnly<UnitComponent>(), ComponentType::ReadOnly<UnitStatsComponent>(),
                                  ComponentType::ReadWrite<AbilityComponent>(), ComponentType::ReadWrite<MovementComponent>(),
                                  ComponentType::ReadWrite<WeaponComponent>(), ComponentType::ReadWrite<AbilityBufferElement>()});
}

// Commands still waiting are dropped, not carried out.
void AbilitySystem::OnDestroy() {
  m_queues.Clear();
  m_updateUnitAbilityQueue.clear();
  DeterministicJobComponentSystemWithInitializer::OnDestroy();
}

// Either system may be absent from the world, so the pointers are tested before each use; without
// an action system, casts and events are simply not sent.
void AbilitySystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  m_actionSystem = world.GetExistingSimulationSystem<ActionSystem>();
  m_sharedDataSystem = world.GetExistingSimulationSystem<SharedDataSystem>();
}

void AbilitySystem::CleanupCrossReferences() {
  m_actionSystem = nullptr;
  m_sharedDataSystem = nullptr;
}

// Once a level has been set here, the update no longer picks one up from the shared data system.
// `playerData` is kept as a plain pointer and must stay alive as long as this system uses it.
void AbilitySystem::SetLevel(const Data::CatalogSet& catalogs, Data::PlayerData* playerData, std::int32_t currentPlayerId) {
  m_catalogs = catalogs;
  m_playerData = playerData;
  m_currentPlayerId = currentPlayerId;
  m_levelSet = true;
}

// Valid ids run from 1 to Count() - 1: with a count of 10, ids 1 to 9 are looked up, while 0,
// negative ids and 10 give null without asking the catalog. Callers must expect null.
const Data::AbilityInfo* AbilitySystem::Definition(std::int32_t abilityId) const {
  if (m_catalogs.Abilities == nullptr || abilityId <= 0 || abilityId >= m_catalogs.Abilities->Count()) return nullptr;
  return m_catalogs.Abilities->GetAbility(abilityId);
}

std::string AbilitySystem::AbilityName(std::int32_t abilityId) const {
  const Data::AbilityInfo* info = Definition(abilityId);
  // An id the catalog does not hold shows as an empty name.
  return info != nullptr ? info->Name : std::string();
}

// Returns the position of the first element with this id, or -1 when the entity is gone, has no
// buffer or lacks the ability. The index holds only until the buffer is rebuilt, as
// UpdateUnitAbility does, so look it up again rather than store it.
std::int32_t AbilitySystem::FindAbility(Entity caster, std::int32_t abilityId) {
  auto& manager = EntityManager();
  if (!manager.Exists(caster) || !manager.HasBuffer<AbilityBufferElement>(caster)) return -1;
  const auto buffer = manager.GetBuffer<AbilityBufferElement>(caster, true);
  for (std::int32_t i = 0; i < buffer.Length(); ++i)
    if (buffer[i].Id == abilityId) return i;
  return -1;
}

// An entity that was destroyed or has no stats counts as not alive, so callers need no check of
// their own before asking.
bool AbilitySystem::CasterAlive(Entity caster) const {
  const auto& manager = EntityManager();
  return manager.Exists(caster) && manager.HasComponent<UnitStatsComponent>(caster) &&
         manager.GetComponentData<UnitStatsComponent>(caster).Alive();
}

// --- Update

Platform::Ecs::JobHandle AbilitySystem::OnDeterministicUpdate(Platform::Ecs::JobHandle inputDeps) {
  // The loop below runs on this thread and writes unit records directly, so earlier jobs must have
  // finished with them.
  inputDeps.Complete();
  // Tried again on each update until shared data is there; after that the level stays fixed unless
  // SetLevel is called again.
  if (!m_levelSet && m_sharedDataSystem != nullptr && m_sharedDataSystem->SharedData()) {
    const auto level = std::static_pointer_cast<const SharedData>(m_sharedDataSystem->SharedData());
    // Keeping this shared pointer keeps the player data alive that SetLevel stores as a plain
    // pointer.
    m_level = level;
    SetLevel(level->Catalogs(), level->PlayerData.get(), level->CurrentPlayerId);
  }
  // The order matters. List edits come first, so that added elements are stepped in this same
  // tick. The drains come after the job, because they may start casts, rewrite elements and call
  // services, which must not happen while the job walks the chunks.
  ProcessUpdateUnitAbilityQueue();
  RunUpdateJob();
  ProcessAutoAbilityQueue();
  ProcessPlayAnimationQueue();
  ProcessCastAbilityQueue();
  ProcessAbilityOnOffQueue();
  return {};
}

void AbilitySystem::ProcessUpdateUnitAbilityQueue() {
  if (m_updateUnitAbilityQueue.empty()) return;
  std::vector<UpdateUnitAbilityCommand> commands;
  // Taking the whole list first means that a command queued while these are handled waits for the
  // next update instead of changing the vector being walked.
  commands.swap(m_updateUnitAbilityQueue);
  bool applied = false;
  for (const auto& command : commands) {
    Data::UnitInfo* unit = m_catalogs.Units != nullptr ? m_catalogs.Units->Get(command.UnitId) : nullptr;
    if (unit == nullptr) continue;
    switch (command.Type) {
      case UpdateUnitAbilityCommandType::AddUnitAbility:
        unit->AddAbility(Data::DataReference(AbilityName(command.AbilityId), command.AbilityId));
        applied = true;
        break;
      case UpdateUnitAbilityCommandType::RemoveUnitAbility:
        unit->RemoveAbility(command.AbilityId);
        applied = true;
        break;
      default: break;
    }
  }
  // One pass over all unit types serves the whole batch. Units whose type was not edited are
  // passed over there by their revision number, so ten edits still cost one walk over the units.
  if (applied) UpdateUnitAbility(-1);
}

void AbilitySystem::RunUpdateJob() {
  AbilityUpdateJob job;
  // Without an input system the tick length is zero: timers and cooldowns stand still, but stages
  // whose timer has already run out still move on.
  job.DeltaTime = m_inputSystem != nullptr ? m_inputSystem->ScaledDeltaTime() : FP::Zero;
  job.Queues = &m_queues;
  // The vector is a member so that its storage is reused from unit to unit and from tick to tick.
  std::vector<AbilityBufferElement>& scratch = m_abilityScratch;
  // The job only steps the elements and fills the queues: nothing in the loop changes the
  // world's structure, so the units' records are walked in their chunks, in query order. The two
  // flags are written in place, and only when they change, so a unit's movement and weapon
  // records are read once and seldom written.
  const auto entityHandle = GetEntityTypeHandle();
  const auto statsHandle = GetComponentTypeHandle<UnitStatsComponent>(true);
  const auto weaponHandle = GetComponentTypeHandle<WeaponComponent>();
  const auto movementHandle = GetComponentTypeHandle<MovementComponent>();
  const auto abilityHandle = GetBufferTypeHandle<AbilityBufferElement>();
  for (const Platform::Ecs::ArchetypeChunk& chunk : m_entityQuery.Chunks()) {
    const auto entities = chunk.GetNativeArray(entityHandle);
    const auto stats = chunk.GetNativeArray(statsHandle);
    const auto weapons = chunk.GetNativeArray(weaponHandle);
    const auto movements = chunk.GetNativeArray(movementHandle);
    const auto abilities = chunk.GetBufferAccessor(abilityHandle);
    for (std::size_t u = 0; u < entities.size(); ++u) {
      const Entity unit = entities[u];
      const bool suppressed = static_cast<bool>(stats[u].UnitState.SuppressAbility);
      auto buffer = abilities[static_cast<std::int32_t>(u)];
      // Starts with both flags false, so a unit with an empty buffer, or with no element holding
      // it, has its earlier blocks lifted below.
      AbilityUpdateJob::Blocking blocking;
      if (buffer.Length() > 0) {
        scratch.assign(buffer.begin(), buffer.end());
        blocking = job.Execute(unit, scratch, suppressed);
        // The job changes elements but not their number, so the scratch indices match the
        // buffer's.
        for (std::int32_t i = 0; i < buffer.Length(); ++i) buffer.Set(i, scratch[static_cast<std::size_t>(i)]);
      }
      WeaponComponent& weapon = weapons[u];
      if (static_cast<bool>(weapon.BlockedByAbility) != blocking.Weapons) weapon.BlockedByAbility = blocking.Weapons;
      MovementComponent& movement = movements[u];
      if (movement.Blocked != blocking.Movement) movement.Blocked = blocking.Movement;
    }
  }
}

// --- Stage machine entry points

void AbilitySystem::StartAbility(Entity caster, const Target& target, std::int32_t abilityIndex, AbilityBufferElement& element,
                                 bool ignoreCost) {
  // Makes no checks of its own: TryStartAbilityInternal must have passed them all. `element` is
  // the caller's copy, and nothing changes on the unit until it is written back below.
  auto& manager = EntityManager();
  element.Cancel = false;
  element.IgnoreNextCastCost = ignoreCost;
  // A caster without a position is taken to stand at the origin, which affects only the stored
  // direction.
  const FVector casterPosition =
      manager.HasComponent<PositionComponent>(caster) ? manager.GetComponentData<PositionComponent>(caster).Value : FVector::zero();
  const FVector targetLocation = target.Type == TargetType::Location ? target.Location : target.GetLocation(manager);
  element.TargetDirection = targetLocation - casterPosition;
  element.Target = target;
  // Without a preparation time the element goes straight to Casting and the cast is handed over
  // now. It skips OnCastBegan and with it the second target check in ProcessCastAbilityQueue,
  // which would only repeat the check just made.
  if (element.PrepTime <= FP::Zero) {
    element.Stage = AbilityStage::Casting;
    if (m_actionSystem != nullptr) m_actionSystem->EnqueueExecuteAbility(element.Id, caster, target, ignoreCost);
  } else {
    element.StageTimer = element.PrepTime;
    element.Stage = AbilityStage::PrepTime;
  }
  // Written back before any service is called, so a callback that looks at the unit already finds
  // the new stage and target.
  manager.GetBuffer<AbilityBufferElement>(caster).Set(abilityIndex, element);

  const FP speed = AbilityRules::SpeedOf(element.AbilityModifiers.AbilitySpeedModifier);
  // At speed 0 the timers are frozen and the division below has no result, so no start event is
  // sent.
  if (speed != FP::Zero && m_services.UnitAbilityStartEvent) {
    const FP delta = m_inputSystem != nullptr ? m_inputSystem->ScaledDeltaTime() : FP::Zero;
    // Two ticks are added to the two stage times before scaling. With 0.5 s of preparation, 0.25 s
    // of finish, a tick of 0.125 s and speed 2, this is (0.5 + 0.25 + 0.25) / 2 = 0.5 s.
    const FP duration = (element.PrepTime + element.FinishTime + delta * FP(2)) / FP::Abs(speed);
    const UnitComponent unit = manager.HasComponent<UnitComponent>(caster) ? manager.GetComponentData<UnitComponent>(caster) : UnitComponent{};
    m_services.UnitAbilityStartEvent(caster, element.Id, unit, target, element.TargetDirection, duration);
  }
  // The unit's current move is dropped here, once. While the cast goes on, the Blocked flag set by
  // RunUpdateJob takes over.
  if (!element.CanCastWhileMoving && manager.HasComponent<MovementComponent>(caster)) {
    auto movement = manager.GetComponentData<MovementComponent>(caster);
    manager.SetComponentData(caster, movement.SetToIdle());
  }
  // Only an ability that takes time breaks off a weapon attack; one with neither preparation nor
  // finish time lets it continue.
  if ((element.PrepTime > FP::Zero || element.FinishTime > FP::Zero) && m_services.CancelWeaponAttack)
    m_services.CancelWeaponAttack(caster, true, false);
}

// The answer to a cast handed to the action system, and the step that takes an element out of
// Casting once that cast is decided. The charge is spent here and not in StartAbility, so a cast
// stopped during its preparation costs none.
void AbilitySystem::SignalAbility(Entity caster, std::int32_t abilityId, bool castSucceeded) {
  auto& manager = EntityManager();
  if (manager.Exists(caster) && manager.HasBuffer<AbilityBufferElement>(caster)) {
    auto buffer = manager.GetBuffer<AbilityBufferElement>(caster);
    for (std::int32_t i = 0; i < buffer.Length(); ++i) {
      AbilityBufferElement e = buffer[i];
      // An element with the right id but in another stage is not waiting for a signal and is
      // passed over; the first one that waits takes it.
      if (e.Id != abilityId || e.Stage != AbilityStage::Casting) continue;
      if (castSucceeded) {
        // The count before the cast tells whether a recharge is already running. With 2 of 2
        // charges, the first cast starts the period; the second, going from 1 to 0, leaves the
        // running cooldown alone instead of starting it over.
        const std::int32_t before = e.CurrentCharge;
        e.CurrentCharge = AbilityRules::SaturatingAdd(e.CurrentCharge, -1);
        // The recharge starts with the first charge spent.
        if (before == e.MaxCharge && !e.ChargeIgnoreCooldown) e.Cooldown = e.PeriodModified();
        if (e.FinishTime > FP::Zero) {
          e.StageTimer = e.FinishTime;
          e.Stage = AbilityStage::FinishTime;
        } else {
          // OnFinished and OnCanceled last until the next update, where UpdateStage picks Ready or
          // Cooldown and queues the stop event.
          e.Stage = AbilityStage::OnFinished;
        }
      } else {
        // A failed cast keeps its charge and leaves the cooldown as it was.
        e.Stage = AbilityStage::OnCanceled;
      }
      buffer.Set(i, e);
      return;
    }
  }
  // Also reached when the ability is on the unit but no longer in Casting, for instance after a
  // higher-priority member of its family cancelled it.
  Platform::Log::Error("Signal Ability Error: Entity <" + caster.ToString() + "> does not have ability with Id <" +
                       std::to_string(abilityId) + ">, and name <" + AbilityName(abilityId) + ">");
}

// Only marks the elements. The next update turns PrepTime and FinishTime into OnCanceled, while an
// element in Casting waits for its signal first. With `preserveCanCastWhileMoving`, abilities that
// allow movement go on, which suits a cancel caused by a move.
void AbilitySystem::CancelAbilities(Entity caster, bool preserveCanCastWhileMoving) {
  auto& manager = EntityManager();
  if (!manager.Exists(caster) || !manager.HasBuffer<AbilityBufferElement>(caster)) return;
  auto buffer = manager.GetBuffer<AbilityBufferElement>(caster);
  for (std::int32_t i = 0; i < buffer.Length(); ++i) {
    // A reference into the buffer, so the flag needs no separate write-back.
    AbilityBufferElement& e = buffer.ElementAt(i);
    if (e.CanCastWhileMoving && preserveCanCastWhileMoving) continue;
    if (e.IsBeingCast()) e.Cancel = true;
  }
}

// The same rule for callers that hold a WorldView instead of going through the entity manager. It
// is kept apart from the version above, so a change to one must be made in both.
void AbilitySystem::CancelAbilities(WorldView& view, Entity caster, bool preserveCanCastWhileMoving) {
  if (!view.AbilityBufferData.HasBuffer(caster)) return;
  auto buffer = view.AbilityBufferData[caster];
  for (std::int32_t i = 0; i < buffer.Length(); ++i) {
    AbilityBufferElement& e = buffer.ElementAt(i);
    if (e.CanCastWhileMoving && preserveCanCastWhileMoving) continue;
    if (e.IsBeingCast()) e.Cancel = true;
  }
}

bool AbilitySystem::AbilityIsReady(std::int32_t abilityId, Entity caster) {
  const std::int32_t index = FindAbility(caster, abilityId);
  if (index < 0) {
    Platform::Log::Error("Start Ability Error: Cannot find ability with Id <" + std::to_string(abilityId) + "> and name <" +
                         AbilityName(abilityId) + "> bound to entity <" + caster.ToString() + ">");
    return false;
  }
  // Needs a charge as well as the stage. An element in Ready with 0 charges gives false here but
  // true from AbilityIsInStage with Ready.
  return AbilityRules::AbilityIsReady(EntityManager().GetBuffer<AbilityBufferElement>(caster, true)[index]);
}

bool AbilitySystem::AbilityIsInStage(std::int32_t abilityId, Entity caster, AbilityStage stage) {
  const std::int32_t index = FindAbility(caster, abilityId);
  if (index < 0) {
    Platform::Log::Error("Start Ability Error: Cannot find ability with Id <" + std::to_string(abilityId) + "> and name <" +
                         AbilityName(abilityId) + "> bound to entity <" + caster.ToString() + ">");
    return false;
  }
  return EntityManager().GetBuffer<AbilityBufferElement>(caster, true)[index].Stage == stage;
}

namespace {
// A template because the view and the entity manager give different buffer types. Only MANUAL
// abilities count, so an automatic cast in progress does not make the unit look busy to the
// player's orders.
template <class Buffer>
bool AnyManualCast(const Buffer& buffer, bool ignoreCanCastWhileMovingAbility) {
  for (std::int32_t i = 0; i < buffer.Length(); ++i) {
    const AbilityBufferElement& e = buffer[i];
    if (ignoreCanCastWhileMovingAbility && e.CanCastWhileMoving) continue;
    if (e.IsBeingCast() && e.CastType == pb::Ability_CastType_MANUAL) return true;
  }
  return false;
}
}  // namespace

bool AbilitySystem::IsManualAbilityCasting(const WorldView& view, Entity unit, bool ignoreCanCastWhileMovingAbility) {
  if (!view.AbilityBufferData.HasBuffer(unit)) return false;
  return AnyManualCast(view.AbilityBufferData[unit], ignoreCanCastWhileMovingAbility);
}

bool AbilitySystem::IsManualAbilityCasting(const Platform::Ecs::EntityManager& manager, Entity unit,
                                           bool ignoreCanCastWhileMovingAbility) {
  if (!manager.Exists(unit) || !manager.HasBuffer<AbilityBufferElement>(unit)) return false;
  // The cast is needed because GetBuffer is called on a manager that is not const; the buffer is
  // asked for as read-only and is only read.
  return AnyManualCast(const_cast<Platform::Ecs::EntityManager&>(manager).GetBuffer<AbilityBufferElement>(unit, true),
                       ignoreCanCastWhileMovingAbility);
}

// Brings the buffers of one unit type, or of every type for -1, in line with the type's ability
// list. Elements still listed keep their charges, cooldown and stage, others are dropped, and new
// ids get fresh elements. It empties and refills buffers, so no reference or index into them may
// be held across the call.
void AbilitySystem::UpdateUnitAbility(std::int32_t unitTypeId) {
  if (m_catalogs.Units == nullptr) return;
  auto& manager = EntityManager();
  // Works on a copied list of entities, since the services called in the loop may change the
  // world.
  for (const Entity unit : m_entityQuery.ToEntityArray()) {
    const std::int32_t typeId = manager.GetComponentData<UnitComponent>(unit).TypeId();
    if (unitTypeId != -1 && typeId != unitTypeId) continue;
    if (typeId <= 0 || typeId >= m_catalogs.Units->Count()) continue;
    const Data::UnitInfo* info = m_catalogs.Units->Get(typeId);
    if (info == nullptr) continue;
    auto ability = manager.GetComponentData<AbilityComponent>(unit);
    // The unit remembers the revision it was last built from; an equal number means the list has
    // not changed since, and the buffer is left alone.
    if (ability.UnitDataRevision == info->Revision) continue;
    const auto& list = info->Reference.AbilityList;
    const auto listed = [&list](std::int32_t id) {
      return std::any_of(list.begin(), list.end(), [id](const Data::DataReference& r) { return r.Id() == id; });
    };
    auto buffer = manager.GetBuffer<AbilityBufferElement>(unit);
    std::vector<AbilityBufferElement> kept;
    for (std::int32_t i = 0; i < buffer.Length(); ++i) {
      const AbilityBufferElement& e = buffer[i];
      if (listed(e.Id)) {
        kept.push_back(e);
        continue;
      }
      // An ability removed in the middle of a cast will not be stepped again, so its off and stop
      // events must be sent now. An element that is idle or in OnCastBegan is dropped without
      // them.
      if (e.IsBeingCast() && e.Stage != AbilityStage::OnCastBegan) {
        if (m_actionSystem != nullptr) m_actionSystem->EnqueueAbilityOnOffEvent(unit, e.Id, false);
        if (m_services.UnitAbilityStopEvent) m_services.UnitAbilityStopEvent(unit, e.Id, manager.GetComponentData<UnitComponent>(unit));
      }
    }
    for (const Data::DataReference& reference : list) {
      // Tested against `kept`, which grows in this loop, so an id listed twice still gets one
      // element. Kept elements stay in front in their old order: a buffer A, C with the list C, B,
      // A becomes A, C, B.
      const bool present = std::any_of(kept.begin(), kept.end(), [&](const AbilityBufferElement& e) { return e.Id == reference.Id(); });
      const Data::AbilityInfo* definition = Definition(reference.Id());
      // An id the catalog does not hold is skipped. The revision is stored all the same, so it is
      // not tried again until the type's revision changes.
      if (present || definition == nullptr) continue;
      kept.push_back(AbilityRules::MakeElement(*definition));
    }
    buffer.Clear();
    for (const auto& e : kept) buffer.Add(e);
    ability.UnitDataRevision = info->Revision;
    manager.SetComponentData(unit, ability);
  }
}

// --- Start checks

CheckAbilityResult AbilitySystem::TryStartAbility(std::int32_t abilityId, Entity caster, Target& target, bool ignoreCost,
                                                  bool allowFeedbackMsg) {
  auto& manager = EntityManager();
  // May be null. Feedback is then switched off below, which GiveFeedback relies on, because it
  // reads the definition on success.
  const Data::AbilityInfo* definition = Definition(abilityId);
  // Whether to give feedback is decided before the checks run.
  const bool feedback = allowFeedbackMsg && manager.Exists(caster) && manager.HasComponent<UnitComponent>(caster) &&
                        manager.GetComponentData<UnitComponent>(caster).PlayerId == m_currentPlayerId && definition != nullptr &&
                        definition->CastType == pb::Ability_CastType_MANUAL;
  // The range check may move a location target. The copy lets a failure be shown where the order
  // was given, while a success is shown at the point really used.
  const Target before = target;
  const CheckAbilityResult result = TryStartAbilityInternal(abilityId, caster, target, ignoreCost);
  // The cast event is sent only on this path. Automatic casts and starts by tag call
  // TryStartAbilityInternal directly and so send neither this event nor feedback.
  if (result == CheckAbilityResult::Success && m_actionSystem != nullptr) m_actionSystem->EnqueueOnCastAbilityEvent(caster, abilityId, target);
  if (feedback) GiveFeedback(result, definition, before, target);
  return result;
}

void AbilitySystem::GiveFeedback(CheckAbilityResult result, const Data::AbilityInfo* definition, const Target& before,
                                 const Target& after) {
  const auto& manager = EntityManager();
  // Without a translation service the key itself is shown.
  const auto translated = [this](const std::string& key) { return m_services.Translate ? m_services.Translate(key) : key; };
  const auto notify = [this](const std::string& text) {
    if (m_services.ShowNotification) m_services.ShowNotification(text);
  };
  switch (result) {
    case CheckAbilityResult::Success:
      if (definition->IsRallyAbility && m_services.ShowCommandRally) {
        // Positions become floats only here, on their way to the display; nothing computed from
        // them returns to the simulation.
        const FVector at = after.GetLocation(manager);
        m_services.ShowCommandRally(at.x.AsFloat(), at.y.AsFloat(), at.z.AsFloat());
      }
      break;
    case CheckAbilityResult::FilterFailed:
    case CheckAbilityResult::ValidatorFailed:
    case CheckAbilityResult::AbilityNotFound:
      if (m_services.ShowCommandFail) {
        const FVector at = before.GetLocation(manager);
        m_services.ShowCommandFail(at.x.AsFloat(), at.y.AsFloat(), at.z.AsFloat());
      }
      break;
    case CheckAbilityResult::AbilityIsBusy: notify(translated("ui/ingame/spell_is_not_ready")); break;
    case CheckAbilityResult::NotEnoughGold: notify(translated("ui/ingame/need_gear")); break;
    case CheckAbilityResult::NotEnoughHealth: notify("not enough cost"); break;
    case CheckAbilityResult::NotEnoughMana: notify(translated("ui/ingame/not_enough_mana")); break;
    // These results are expected outcomes and stay silent on purpose, apart from the default
    // branch, which reports values not handled here.
    case CheckAbilityResult::AbilitySuppressed:
    case CheckAbilityResult::InvalidCaster:
    case CheckAbilityResult::InvalidTarget:
    case CheckAbilityResult::OutOfArc:
    case CheckAbilityResult::OutOfRange: break;
    default: Platform::Log::Error("Unhandled start ability result " + std::to_string(static_cast<std::int32_t>(result))); break;
  }
}

// Runs the checks in a fixed order and returns the first that fails, so the order decides which
// message the player sees. Nothing on the caster changes until the family check, the last one;
// only the range check before it may change `target`.
CheckAbilityResult AbilitySystem::TryStartAbilityInternal(std::int32_t abilityId, Entity caster, Target& target, bool ignoreCost) {
  auto& manager = EntityManager();
  const std::int32_t index = FindAbility(caster, abilityId);
  if (index < 0) {
    Platform::Log::Error("Start Ability Error: Cannot find ability with Id <" + std::to_string(abilityId) + "> and name <" +
                         AbilityName(abilityId) + "> bound to entity <" + caster.ToString() + ">");
    return CheckAbilityResult::AbilityNotFound;
  }
  // A copy. The family check rewrites only elements with other ids, so this one is still current
  // when StartAbility stores it.
  AbilityBufferElement element = manager.GetBuffer<AbilityBufferElement>(caster, true)[index];
  if (!AbilityRules::AbilityIsReady(element)) return CheckAbilityResult::AbilityIsBusy;
  if (!CasterAlive(caster)) return CheckAbilityResult::InvalidCaster;
  if (manager.GetComponentData<UnitStatsComponent>(caster).UnitState.SuppressAbility) return CheckAbilityResult::AbilitySuppressed;
  // A unit target may have been destroyed between the order and this call; the filter and range
  // checks below read it.
  if (target.Type == TargetType::Unit && !manager.Exists(target.Entity)) return CheckAbilityResult::InvalidTarget;
  const Data::AbilityInfo* definition = Definition(abilityId);
  if (definition == nullptr) return CheckAbilityResult::AbilityNotFound;
  // This only looks at the cost. It is taken by TryConsumeAbilityCost, which checks again because
  // health, mana or gold may have changed in between.
  if (!ignoreCost) {
    const CheckAbilityResult cost = CheckAbilityCost(abilityId, caster);
    if (cost != CheckAbilityResult::Success) return cost;
  }
  if (target.Type == TargetType::Unit && !CheckTargetUnitFilter(caster, target, *definition)) return CheckAbilityResult::FilterFailed;
  // The arc is tested against the target as given, before the range check may move it; the
  // validators then see the moved location.
  if (!CheckAbilityArc(caster, target, *definition)) return CheckAbilityResult::OutOfArc;
  if (!CheckRangeMode(element, caster, target)) return CheckAbilityResult::OutOfRange;
  if (!CheckAbilityValidators(caster, target, *definition)) return CheckAbilityResult::ValidatorFailed;
  // Kept for last because it cancels weaker family members as it goes; placed earlier, a start
  // that fails another check would already have cut off a running cast.
  if (!CheckAbilityFamily(caster, *definition)) return CheckAbilityResult::AbilityIsBusy;
  StartAbility(caster, target, index, element, ignoreCost);
  return CheckAbilityResult::Success;
}

CheckAbilityResult AbilitySystem::TryStartAbilityByTag(const std::string& tag, Entity caster, Target& target, bool ignoreCost) {
  auto& manager = EntityManager();
  if (!manager.Exists(caster) || !manager.HasBuffer<AbilityBufferElement>(caster)) return CheckAbilityResult::AbilityNotFound;
  const auto buffer = manager.GetBuffer<AbilityBufferElement>(caster, true);
  for (std::int32_t i = 0; i < buffer.Length(); ++i) {
    const Data::AbilityInfo* definition = Definition(buffer[i].Id);
    if (definition == nullptr) continue;
    const auto& tags = definition->AbilityTags;
    // The first tagged ability in buffer order decides. If it fails its checks, its result is
    // returned and later abilities with the same tag are not tried.
    if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return TryStartAbilityInternal(buffer[i].Id, caster, target, ignoreCost);
  }
  return CheckAbilityResult::AbilityNotFound;
}

// Looks the element up for callers that have only an id. An ability the unit lacks counts as out
// of range. Like the version below, it may move `target`.
bool AbilitySystem::CheckRangeMode(std::int32_t abilityId, Entity caster, Target& target) {
  const std::int32_t index = FindAbility(caster, abilityId);
  if (index < 0) return false;
  return CheckRangeMode(EntityManager().GetBuffer<AbilityBufferElement>(caster, true)[index], caster, target);
}

bool AbilitySystem::CheckRangeMode(const AbilityBufferElement& element, Entity caster, Target& target) {
  const Data::AbilityInfo* definition = Definition(element.Id);
  // Abilities that are not aimed at a target have no range to keep.
  if (definition == nullptr || definition->Type != pb::Ability_AbilityType_TARGET) return true;
  const auto& manager = EntityManager();
  const FVector p = manager.HasComponent<PositionComponent>(caster) ? manager.GetComponentData<PositionComponent>(caster).Value : FVector::zero();
  // Without a range service the range from the definition is used unchanged. For a location the
  // service gets an empty entity.
  const auto ext = [&](Entity to) {
    return m_services.ExtendedRange ? m_services.ExtendedRange(definition->Range, caster, to, definition->Proto) : definition->Range;
  };
  const bool isUnit = target.Type == TargetType::Unit;
  const FVector at = isUnit ? target.GetLocation(manager) : target.Location;
  const FP distance = GroundDistanceSq(p, at);
  switch (definition->TargetRangeMode) {
    case pb::Ability_TargetRangeModes_NORMAL: {
      const FP r = ext(isUnit ? target.Entity : Entity{});
      // The limit is inclusive: range 5 against a squared distance of 25 passes.
      return r * r >= distance;
    }
    case pb::Ability_TargetRangeModes_CLAMP: {
      const FP r = ext(isUnit ? target.Entity : Entity{});
      // A unit must be within range, since it cannot be moved. A location within range is kept as
      // it is; one beyond it is pulled toward the caster and accepted.
      if (isUnit || r * r >= distance) return r * r >= distance;
      target.Location = AlongGround(p, target.Location, definition->Range);
      return true;
    }
    case pb::Ability_TargetRangeModes_MAX_RANGE: {
      const FP r = ext(Entity{});
      // A location is placed at the full range whatever its distance, so it gives only a
      // direction: with range 8, a point 2 away ends up 8 away. A point exactly on the caster
      // stays there.
      if (!isUnit) {
        target.Location = AlongGround(p, target.Location, r);
        return true;
      }
      // A unit may lie over the squared range by as much as FP::Epsilon.
      return distance - r * r <= FP::Epsilon;
    }
    default: return true;
  }
}

// Used twice in a cast with preparation: at the start, and again at the cast point by
// ProcessCastAbilityQueue. Either entity missing, or lacking the components the filter reads,
// counts as a failed filter.
bool AbilitySystem::CheckTargetUnitFilter(Entity caster, const Target& target, const Data::AbilityInfo& definition) {
  const auto& manager = EntityManager();
  if (!manager.Exists(caster) || !manager.Exists(target.Entity) || !manager.HasComponent<UnitComponent>(caster) ||
      !manager.HasComponent<UnitComponent>(target.Entity) || !manager.HasComponent<UnitStatsComponent>(target.Entity))
    return false;
  const Data::UnitFilter filter = Data::UnitFilterExtensions::ToUnitFilter(definition.TargetFilter);
  return Data::UnitFilterExtensions::Includes(filter, manager.GetComponentData<UnitComponent>(caster), manager.GetComponentData<UnitComponent>(target.Entity),
                              manager.GetComponentData<UnitStatsComponent>(target.Entity));
}

bool AbilitySystem::CheckAbilityArc(Entity caster, const Target& target, const Data::AbilityInfo& definition) {
  // An arc of 0 means no facing limit, not a limit of zero degrees. A caster without position or
  // rotation has no facing to test and passes as well.
  if (definition.Arc == FP::Zero) return true;
  const auto& manager = EntityManager();
  if (!manager.HasComponent<PositionComponent>(caster) || !manager.HasComponent<RotationComponent>(caster)) return true;
  const FVector at = target.Type == TargetType::Unit ? target.GetLocation(manager) : target.Location;
  return TurningSystem::IsUnitFacingTargetLocation(manager.GetComponentData<PositionComponent>(caster),
                                                   manager.GetComponentData<RotationComponent>(caster), at, definition.Arc, true);
}

bool AbilitySystem::CheckAbilityValidators(Entity caster, const Target& target, const Data::AbilityInfo& definition,
                                           ValidatorCaster kind) {
  if (definition.ValidatorRefs.empty()) return true;
  auto& manager = EntityManager();
  // `kind` chooses only how the caster is described to the validators; their list and the rest of
  // the context are the same.
  const EffectCaster effectCaster = kind == ValidatorCaster::Cast
                                        ? EffectCaster::AbilityCaster(caster, definition.Id, manager)
                                        : EffectCaster::AbilityCasterWithoutEffectTree(caster, definition.Id, manager);
  const EffectSource source(caster, manager);
  const ExpressionContext context(effectCaster, source, target, manager, nullptr, FP::Zero);
  // All must pass; the first that fails ends the loop.
  for (const Data::DataReference& validator : definition.ValidatorRefs)
    if (!ValidatorEvaluation::Validate(validator.Id(), context)) return false;
  return true;
}

// Lets at most the strongest member of a family go on casting. With a running cast of priority 1,
// a new ability of priority 3 cancels it and passes; against a running priority of 3 it is
// refused, since a tie favours the cast in progress.
bool AbilitySystem::CheckAbilityFamily(Entity caster, const Data::AbilityInfo& definition) {
  auto& manager = EntityManager();
  auto buffer = manager.GetBuffer<AbilityBufferElement>(caster);
  for (std::int32_t i = 0; i < buffer.Length(); ++i) {
    AbilityBufferElement e = buffer[i];
    if (e.Id == definition.Id || !e.IsBeingCast()) continue;
    const Data::AbilityInfo* other = Definition(e.Id);
    // An element whose definition cannot be found counts as family 0 with priority 0.
    const std::int32_t family = other != nullptr ? other->AbilityFamily.Id() : 0;
    if (family != definition.AbilityFamily.Id()) continue;
    const std::int32_t priority = other != nullptr ? other->Priority : 0;
    if (priority >= definition.Priority) return false;
    // A lower-priority member is pre-empted at once; earlier pre-emptions stay when a later
    // member blocks.
    e.Stage = AbilityStage::OnCanceled;
    buffer.Set(i, e);
  }
  return true;
}

// --- Costs

AbilitySystem::Costs AbilitySystem::ComputeCosts(const Data::AbilityInfo& definition, Entity caster) {
  auto& manager = EntityManager();
  // If the caster does not have the ability, these defaults are used and no element's modifiers
  // enter the cost.
  AbilityModifiers modifiers;
  const std::int32_t index = FindAbility(caster, definition.Id);
  if (index >= 0) modifiers = manager.GetBuffer<AbilityBufferElement>(caster, true)[index].AbilityModifiers;
  Costs costs;
  const Data::EffectBase* effect =
      m_catalogs.Effects != nullptr && definition.EffectRef.Id() > 0 ? m_catalogs.Effects->GetEffect(definition.EffectRef.Id()) : nullptr;
  if (effect != nullptr && effect->GetEffectType() == Data::EffectType::Morph && definition.UseUnitCostDifference &&
      m_catalogs.Units != nullptr) {
    const auto* morph = static_cast<const Data::EffectMorph*>(effect);
    // The cast to EffectMorph is sound only because the effect type was tested above. A caster
    // without a UnitComponent counts as type 0.
    const std::int32_t casterType = manager.HasComponent<UnitComponent>(caster) ? manager.GetComponentData<UnitComponent>(caster).TypeId() : 0;
    const auto goldCost = [this](std::int32_t typeId) {
      return UnitValueComponent::FromProto(m_catalogs.Units->GetUnitComponentData<pb::UnitValueComponent>(typeId)).UnitGoldCost;
    };
    costs.Morph = true;
    // The price is the difference between the two types: from a 100 gold unit to a 250 gold one it
    // is 150 before the modifier. Toward a cheaper type it is negative, from 100 to 60 it is -40,
    // and consuming it then adds gold.
    costs.Gold = modifiers.AbilityGoldCostModifier.Apply(goldCost(morph->TargetEntityRef.Id()) - goldCost(casterType));
    return costs;
  }
  costs.Health = CostOf(modifiers.AbilityHealthCostModifier, definition.HealthCost);
  costs.Mana = CostOf(modifiers.AbilityManaCostModifier, definition.ManaCost);
  costs.Gold = CostOf(modifiers.AbilityGoldCostModifier, definition.GoldCost);
  return costs;
}

// Takes nothing. A missing definition or caster gives Success here, since there is no cost to
// compare, whereas TryConsumeAbilityCost returns false for them.
CheckAbilityResult AbilitySystem::CheckAbilityCost(std::int32_t abilityId, Entity caster) {
  const Data::AbilityInfo* definition = Definition(abilityId);
  auto& manager = EntityManager();
  if (definition == nullptr || !manager.Exists(caster)) return CheckAbilityResult::Success;
  const Costs costs = ComputeCosts(*definition, caster);
  const std::int32_t player = manager.HasComponent<UnitComponent>(caster) ? manager.GetComponentData<UnitComponent>(caster).PlayerId : 0;
  // Wrapped in a function so that player data is read only when gold matters. Without player data
  // the player counts as having no gold.
  const auto gold = [&] { return m_playerData != nullptr ? m_playerData->GetPlayerInfo(player).Gold() : FP::Zero; };
  // Compared without the test for a positive cost used below: a negative price passes for any
  // player with no debt.
  if (costs.Morph) return gold() < costs.Gold ? CheckAbilityResult::NotEnoughGold : CheckAbilityResult::Success;
  if (costs.Health > FP::Zero) {
    const FP current = manager.HasComponent<UnitHealthComponent>(caster) ? manager.GetComponentData<UnitHealthComponent>(caster).CurHealth() : FP::Zero;
    // The caster must survive its own cast, so a cost equal to its health is refused: 50 against
    // 50 fails here, while 50 mana against 50 passes below.
    if (costs.Health >= current) return CheckAbilityResult::NotEnoughHealth;
  }
  if (costs.Mana > FP::Zero) {
    const FP current = manager.HasComponent<UnitManaComponent>(caster) ? manager.GetComponentData<UnitManaComponent>(caster).CurMana() : FP::Zero;
    if (current < costs.Mana) return CheckAbilityResult::NotEnoughMana;
  }
  if (costs.Gold > FP::Zero && gold() < costs.Gold) return CheckAbilityResult::NotEnoughGold;
  return CheckAbilityResult::Success;
}

bool AbilitySystem::TryConsumeAbilityCost(std::int32_t abilityId, Entity caster, bool ignoreCost) {
  const Data::AbilityInfo* definition = Definition(abilityId);
  auto& manager = EntityManager();
  if (definition == nullptr || !manager.Exists(caster)) return false;
  // Worked out even when the cost is ignored, because AdditionalCost below still needs the gold
  // amount.
  const Costs costs = ComputeCosts(*definition, caster);
  const std::int32_t player = manager.HasComponent<UnitComponent>(caster) ? manager.GetComponentData<UnitComponent>(caster).PlayerId : 0;
  if (!ignoreCost) {
    // Every cost is checked before anything is taken, so a shortfall takes nothing.
    if (CheckAbilityCost(abilityId, caster) != CheckAbilityResult::Success) return false;
    if (costs.Morph) {
      Data::PlayerInfo& info = m_playerData->GetPlayerInfo(player);
      if (m_actionSystem != nullptr) m_actionSystem->EnqueueOnGoldChangedEvent(player, -costs.Gold);
      info.SetGold(info.Gold() - costs.Gold);
    } else {
      if (costs.Health > FP::Zero) {
        // The component is sure to exist: the check reads a missing one as 0, and a positive cost
        // does not pass against 0. The same holds for mana below.
        auto health = manager.GetComponentData<UnitHealthComponent>(caster);
        health.SetCurHealth(health.CurHealth() - costs.Health);
        manager.SetComponentData(caster, health);
      }
      if (costs.Mana > FP::Zero) {
        auto mana = manager.GetComponentData<UnitManaComponent>(caster);
        mana.SetCurMana(mana.CurMana() - costs.Mana);
        manager.SetComponentData(caster, mana);
      }
      if (costs.Gold > FP::Zero) {
        // A positive gold cost passes the check only when player data is present, so the pointer
        // can be used here.
        Data::PlayerInfo& info = m_playerData->GetPlayerInfo(player);
        info.SetGold(info.Gold() - costs.Gold);
        if (m_actionSystem != nullptr) m_actionSystem->EnqueueOnGoldChangedEvent(player, -costs.Gold);
      }
    }
  }
  // Outside the `ignoreCost` test, so a free cast still raises the unit's recorded value by the
  // gold it would have cost. For a morph that is the price difference.
  if (definition->AddToUnitCost && manager.HasComponent<UnitValueComponent>(caster)) {
    auto value = manager.GetComponentData<UnitValueComponent>(caster);
    value.AdditionalCost += costs.Gold;
    manager.SetComponentData(caster, value);
  }
  return true;
}

// --- Queues

void AbilitySystem::ProcessAutoAbilityQueue() {
  std::vector<AutoAbilityValidateCmd> commands;
  // Each queue handler swaps its queue out like this first, so whatever is added meanwhile is left
  // for a later drain.
  commands.swap(m_queues.AutoAbilityValidate);
  for (const auto& cmd : commands) {
    if (!EntityManager().Exists(cmd.Caster)) continue;
    Target self = Target::FromEntity(cmd.Caster);
    // An automatic ability is aimed at its own caster and pays its costs. The result is not used:
    // if the start fails, the element stays in Ready and the job queues it again next tick.
    TryStartAbilityInternal(cmd.AbilityId, cmd.Caster, self, false);
  }
}

void AbilitySystem::ProcessPlayAnimationQueue() {
  std::vector<StopAbilityAnimationCmd> commands;
  commands.swap(m_queues.StopAnimation);
  auto& manager = EntityManager();
  for (const auto& cmd : commands) {
    // The queue has been emptied by now, so without a service, or for a caster that is gone, the
    // event is lost and not kept for later.
    if (!manager.Exists(cmd.Caster) || !m_services.UnitAbilityStopEvent) continue;
    const UnitComponent unit = manager.HasComponent<UnitComponent>(cmd.Caster) ? manager.GetComponentData<UnitComponent>(cmd.Caster) : UnitComponent{};
    m_services.UnitAbilityStopEvent(cmd.Caster, cmd.AbilityId, unit);
  }
}

void AbilitySystem::ProcessCastAbilityQueue() {
  std::vector<CastAbilityCmd> commands;
  commands.swap(m_queues.CastAbility);
  auto& manager = EntityManager();
  for (const auto& cmd : commands) {
    if (!manager.Exists(cmd.Caster)) continue;
    const Data::AbilityInfo* definition = Definition(cmd.AbilityId);
    // During the preparation the target may have been destroyed or have changed so that the filter
    // no longer admits it, so both are tested again. A location cannot become invalid and passes.
    // Range, arc and validators are not tested again here.
    const bool acceptable = cmd.Target.Type == TargetType::Location ||
                            (manager.Exists(cmd.Target.Entity) && definition != nullptr && CheckTargetUnitFilter(cmd.Caster, cmd.Target, *definition));
    if (acceptable) {
      if (m_actionSystem != nullptr) m_actionSystem->EnqueueExecuteAbility(cmd.AbilityId, cmd.Caster, cmd.Target, cmd.IgnoreCost);
      continue;
    }
    // The job already moved the element to Casting, and no cast will follow to signal it, so it
    // would wait there for good. Setting OnCanceled lets the next update release the unit; the
    // charge was not spent yet.
    if (manager.HasBuffer<AbilityBufferElement>(cmd.Caster)) {
      auto buffer = manager.GetBuffer<AbilityBufferElement>(cmd.Caster);
      // The index was taken in the job and the buffer may have been rebuilt since, hence the range
      // test.
      if (cmd.AbilityIndex >= 0 && cmd.AbilityIndex < buffer.Length()) buffer.ElementAt(cmd.AbilityIndex).Stage = AbilityStage::OnCanceled;
    }
    if (Platform::Build::OutputDebugLog)
      Platform::Log::Warning("Ability with name <" + AbilityName(cmd.AbilityId) +
                             "> cannot be cast on this target. Target no longer exists or filter failed.");
  }
}

void AbilitySystem::ProcessAbilityOnOffQueue() {
  std::vector<AbilityOnOffCmd> commands;
  // Emptied before the test for the action system, so that events do not pile up in a world
  // without one.
  commands.swap(m_queues.AbilityOnOff);
  if (m_actionSystem == nullptr) return;
  for (const auto& cmd : commands) m_actionSystem->EnqueueAbilityOnOffEvent(cmd.Caster, cmd.AbilityId, cmd.IsOn);
}

// --- Cooldown and charge changes

bool AbilitySystem::TryModifyAbilityCooldown(std::int32_t abilityId, Entity unit, std::int32_t valueType, FP amount) {
  const std::int32_t index = FindAbility(unit, abilityId);
  if (index < 0) return false;
  auto buffer = EntityManager().GetBuffer<AbilityBufferElement>(unit);
  AbilityBufferElement& e = buffer.ElementAt(index);
  // Sets the cooldown and does not add to it. With `valueType` 0 the amount is a share of the
  // period: 0.5 with a period of 8 s gives 4 s. With another type it is the time itself. The stage
  // is left alone, so an element in Cooldown whose value drops to 0 turns Ready in the next
  // update.
  e.Cooldown = valueType == 0 ? amount * e.PeriodModified() : amount;
  return true;
}

bool AbilitySystem::TryModifyAbilityPeriod(std::int32_t abilityId, Entity unit, FP period) {
  const std::int32_t index = FindAbility(unit, abilityId);
  if (index < 0) return false;
  // A cooldown already running keeps its remaining time; the new base counts from the next time a
  // period is started.
  EntityManager().GetBuffer<AbilityBufferElement>(unit).ElementAt(index).PeriodBase = period;
  return true;
}

namespace {

// Whether the typed change's selector names the ability.
template <class Record>
bool Selects(const Record& record, const Data::AbilityInfo* definition) {
  if (definition == nullptr) return false;
  // A record with no selector set matches nothing; such a change reaches abilities only through
  // `applyToAllAbilities`. Families are matched by name here, while CheckAbilityFamily compares
  // ids.
  switch (record.oneof_ability_name_type_case()) {
    case Record::kAbilityName: return record.ability_name() == definition->Name;
    case Record::kAbilityTag: {
      const auto& tags = definition->AbilityTags;
      return std::find(tags.begin(), tags.end(), record.ability_tag()) != tags.end();
    }
    case Record::kAbilityFamily: return record.ability_family() == definition->AbilityFamily.Name();
    default: return false;
  }
}

}  // namespace

void AbilitySystem::ModifyAbilityCooldownByType(Entity unit, const pb::EffectModifyUnit_ModifyAbilityCooldown& record,
                                                bool applyToAllAbilities, pb::EffectModifyUnit_ModifyType modifyType) {
  auto& manager = EntityManager();
  if (!manager.Exists(unit) || !manager.HasBuffer<AbilityBufferElement>(unit)) return;
  auto buffer = manager.GetBuffer<AbilityBufferElement>(unit);
  const FP amount(record.amount());
  for (std::int32_t i = 0; i < buffer.Length(); ++i) {
    AbilityBufferElement& e = buffer.ElementAt(i);
    if (!applyToAllAbilities && !Selects(record, Definition(e.Id))) continue;
    // A relative amount is a share of each ability's own period, so one record can shift abilities
    // by different times. With a period of 10 s, -0.25 is -2.5 s, and a remaining 6 s becomes 3.5
    // s unless the type is SET.
    const FP value = record.value_type() == pb::VALUE ? amount : e.PeriodModified() * amount;
    e.Cooldown = modifyType == pb::EffectModifyUnit_ModifyType_SET ? value : e.Cooldown + value;
  }
}

void AbilitySystem::ModifyAbilityChargeCountByType(Entity unit, const pb::EffectModifyUnit_ModifyAbilityChargeCount& record,
                                                   bool applyToAllAbilities, pb::EffectModifyUnit_ModifyType modifyType) {
  auto& manager = EntityManager();
  if (!manager.Exists(unit) || !manager.HasBuffer<AbilityBufferElement>(unit)) return;
  auto buffer = manager.GetBuffer<AbilityBufferElement>(unit);
  for (std::int32_t i = 0; i < buffer.Length(); ++i) {
    AbilityBufferElement& e = buffer.ElementAt(i);
    if (!applyToAllAbilities && !Selects(record, Definition(e.Id))) continue;
    // Only the count changes, not the stage: an element in Cooldown that gains a charge still
    // waits until its cooldown has run out.
    e.CurrentCharge = modifyType == pb::EffectModifyUnit_ModifyType_SET ? record.amount()
                                                                        : AbilityRules::SaturatingAdd(e.CurrentCharge, record.amount());
    // The upper bound is raised to at least 0 because std::clamp needs its bounds in order. With 2
    // of 3 charges and +5, clamping gives 3. Without it the count is 7, until
    // UpdateAbilityCooldown next adds a charge and cuts it back to MaxCharge.
    if (record.clamp()) e.CurrentCharge = std::clamp(e.CurrentCharge, 0, std::max(0, e.MaxCharge));
  }
}

void AbilitySystem::SetAbilityCurrentCharge(Entity caster, std::int32_t abilityId, std::int32_t targetCharge, bool clampChargeCount) {
  const std::int32_t index = FindAbility(caster, abilityId);
  if (index < 0) return;
  AbilityBufferElement& e = EntityManager().GetBuffer<AbilityBufferElement>(caster).ElementAt(index);
  // The unclamped count is stored as given, even below zero, which the readiness check treats as
  // no charge.
  e.CurrentCharge = clampChargeCount ? std::clamp(targetCharge, 0, std::max(0, e.MaxCharge)) : targetCharge;
}

// Edits the shared unit type, so every unit of that type is affected, and rebuilds the buffers
// before returning. A caller in the middle of walking an ability buffer should use
// EnqueueAddUnitAbility, which leaves both steps to the next update.
void AbilitySystem::AddUnitAbility(std::int32_t unitTypeId, std::int32_t abilityId) {
  Data::UnitInfo* unit = m_catalogs.Units != nullptr ? m_catalogs.Units->Get(unitTypeId) : nullptr;
  if (unit == nullptr) return;
  unit->AddAbility(Data::DataReference(AbilityName(abilityId), abilityId));
  UpdateUnitAbility(unitTypeId);
}

void AbilitySystem::RemoveUnitAbility(std::int32_t unitTypeId, std::int32_t abilityId) {
  // The catalog reports an id it does not hold.
  if (m_catalogs.Abilities != nullptr) m_catalogs.Abilities->GetAbility(abilityId);
  Data::UnitInfo* unit = m_catalogs.Units != nullptr ? m_catalogs.Units->Get(unitTypeId) : nullptr;
  if (unit == nullptr) return;
  // Units in the middle of casting the removed ability lose it at once; UpdateUnitAbility sends
  // the events that end it.
  unit->RemoveAbility(abilityId);
  UpdateUnitAbility(unitTypeId);
}

// The ids are not checked here. A unit type the catalog cannot find is skipped when the queue is
// worked off.
void AbilitySystem::EnqueueAddUnitAbility(std::int32_t unitTypeId, std::int32_t abilityId) {
  m_updateUnitAbilityQueue.push_back({UpdateUnitAbilityCommandType::AddUnitAbility, unitTypeId, abilityId});
}

void AbilitySystem::EnqueueRemoveUnitAbility(std::int32_t unitTypeId, std::int32_t abilityId) {
  m_updateUnitAbilityQueue.push_back({UpdateUnitAbilityCommandType::RemoveUnitAbility, unitTypeId, abilityId});
}

bool AbilitySystem::GetAbilityById(Entity unit, std::int32_t abilityId, AbilityBufferElement& element) {
  // Reset first, so that a false return leaves a default element and not the caller's old
  // contents. On success it holds a copy, and changes to it do not reach the unit.
  element = AbilityBufferElement{};
  if (abilityId <= 0) return false;
  const std::int32_t index = FindAbility(unit, abilityId);
  if (index < 0) return false;
  element = EntityManager().GetBuffer<AbilityBufferElement>(unit, true)[index];
  return true;
}

}  // namespace VORN::Engine::Simulation
