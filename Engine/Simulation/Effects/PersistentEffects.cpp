/*
 * Runs timed effects as entities whose periods are counted off in simulation time.
 * ApplyEffectPersistent, reached through the installed handlers, settles place and facing, creates
 * an entity when there are periods or a channel, and applies the start effect at once.
 * EffectSystem's update then hands the entity to Advance, which follows the unit, queues what
 * falls due and has Next pick the following period. That state lives in the component and its
 * index buffer, but the random generator belongs to the effect execution, so the number and order
 * of draws affect the outcome. The update does nothing until a PersistentEffects object has
 * registered itself with the system.
 */
#include "Engine/Simulation/Effects/PersistentEffects.h"

#include <stdexcept>
#include <utility>

#include "Engine/Data/Catalogs/EffectProtoExtensions.h"
#include "Engine/Data/Validators/ValidatorData.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Effects/EffectKindSupport.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "Engine/Simulation/World/SystemSlots.h"
#include "platform/build/Build.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

namespace {

namespace pb = ::vorn::engine::proto;
using namespace Components;
using Data::EffectProtoExtensions;
using EffectKinds::HorizontalLookRotation;
using Platform::Ecs::ComponentType;
using Random = Common::FixedPointMath::FRandom;
using SelectMode = pb::EffectPersistent::SelectMode;

// A record without a proto yields protobuf's default instance, which lives for the whole program,
// so callers may hold the reference either way. Its lists are empty and its counts are 0, so such
// a record counts as an effect without periods.
const pb::EffectPersistent& DefinitionOf(const Data::EffectBase& effect) {
  return effect.Proto() ? effect.Proto()->persistent() : pb::EffectPersistent::default_instance();
}

// Lists the modes that AddBufferElement can handle. A mode added there has to be added here and in
// GetNextIndex too, or ApplyEffectPersistent will reject it.
bool KnownMode(SelectMode mode) {
  return mode == pb::EffectPersistent::SEQUENCE || mode == pb::EffectPersistent::RANDOM || mode == pb::EffectPersistent::RANDOM_NO_REPEAT ||
         mode == pb::EffectPersistent::RANDOM_SHUFFLE;
}

// Shuffles the list [start, start + count) in place, last position first.
void Shuffle(PersistentEffectComponent::Buffer& buffer, std::int32_t start, std::int32_t count, Random& random) {
  // The loop runs down to k == start, so a list of count entries asks the generator count times
  // and an empty one not at all. Leaving out a call, even the one for the single remaining entry,
  // could change what later users of the same generator receive.
  for (std::int32_t k = start + count - 1; k >= start; --k) {
    const std::int32_t j = random.Next(start, k);
    const PersistentEffectBufferElement a = buffer[j];
    buffer.Set(j, buffer[k]);
    buffer.Set(k, a);
  }
}

// Appends the list 0..n-1 and returns its head; `current` is the list's first position.
std::int32_t AddBufferElement(PersistentEffectComponent::Buffer& buffer, std::int32_t n, SelectMode mode, Random& random,
                              std::int32_t& current) {
  // The head is taken before anything is appended, because the three lists of one effect share
  // this buffer and each begins where the previous one ended.
  const std::int32_t head = buffer.Length();
  for (std::int32_t i = 0; i < n; ++i) buffer.Add(PersistentEffectBufferElement{i});
  switch (mode) {
    case pb::EffectPersistent::SEQUENCE:
      current = 0;
      break;
    case pb::EffectPersistent::RANDOM:
    case pb::EffectPersistent::RANDOM_NO_REPEAT:
      current = random.Next(0, n - 1);
      break;
    case pb::EffectPersistent::RANDOM_SHUFFLE:
      // The shuffle gets the head and length of this list alone, so lists appended earlier keep
      // their order.
      Shuffle(buffer, head, n, random);
      current = 0;
      break;
    default:
      throw std::out_of_range("mode");
  }
  return head;
}

// A position the presentation interpolates to (no jump).
PositionComponent FollowPosition(FVector value) {
  PositionComponent position;
  position.Value = value;
  position.Teleport = 0;
  return position;
}

// With world facing the offset is added along the world axes; otherwise it turns with the effect.
// An effect turned by 90 degrees therefore has its offset point swung by 90 degrees around
// position in the second case and not moved in the first.
FVector OffsetPoint(FVector position, FQuaternion rotation, bool worldFacing, FVector offset) {
  return worldFacing ? position + offset : position + rotation * offset;
}

}  // namespace

// --- Period selection

std::int32_t PersistentEffectComponent::GetNextIndex(Buffer& buffer, std::int32_t currentIndex, std::int32_t bufferStart, std::int32_t count,
                                                     Random& random, SelectMode mode) {
  switch (mode) {
    case pb::EffectPersistent::SEQUENCE:
      // Wraps around, so with a count of 3 the positions run 0, 1, 2, 0. The count test keeps an
      // empty list from dividing by zero.
      return count > 0 ? (currentIndex + 1) % count : 0;
    case pb::EffectPersistent::RANDOM:
      return random.Next(0, count - 1);
    case pb::EffectPersistent::RANDOM_NO_REPEAT:
      // A list of one entry has nothing else to offer, so it repeats position 0 instead of using
      // up the attempts below.
      if (count < 2) return 0;
      // Draws again until the position differs from the current one. The limit of 100 attempts
      // bounds the loop, and position 0 is the fallback. Comparing positions is enough here
      // because this mode leaves its list in the order 0..n-1, where position and index are the
      // same.
      for (int attempt = 0; attempt < 100; ++attempt) {
        const std::int32_t next = random.Next(0, count - 1);
        if (next != currentIndex) return next;
      }
      return 0;
    case pb::EffectPersistent::RANDOM_SHUFFLE:
      // The list is played to its last position before it is mixed again, so each index comes up
      // once per round. The new order may start with the index that ended the old one, so the same
      // entry can occur twice in a row across two rounds.
      if (currentIndex == count - 1) {
        Shuffle(buffer, bufferStart, count, random);
        return 0;
      }
      return count > 0 ? (currentIndex + 1) % count : 0;
    default:
      return 0;
  }
}

// Takes an index into the definition's list, not a position in the buffer; Next does that
// translation. An index outside the list gives a duration of zero.
FP PersistentEffectComponent::GetDuration(const Data::EffectPersistent& effect, std::int32_t index) {
  const auto& durations = DefinitionOf(effect).periodic_durations();
  return index >= 0 && index < durations.size() ? FP(durations.Get(index)) : FP::Zero;
}

// Reads the resolved records instead of the proto's names, and bounds the index by that list. A
// missing entry or a null record gives 0, which Advance treats as a period that queues nothing but
// still takes its time.
std::int32_t PersistentEffectComponent::GetEffect(const Data::EffectPersistent& effect, std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= effect.PeriodicEffects.size()) return 0;
  const Data::EffectBase* periodic = effect.PeriodicEffects[static_cast<std::size_t>(index)];
  return periodic ? periodic->EffectId : 0;
}

// An index outside the list gives a zero offset, which makes Advance aim at the location itself.
FVector PersistentEffectComponent::GetOffset(const Data::EffectPersistent& effect, std::int32_t index) {
  const auto& offsets = DefinitionOf(effect).periodic_effect_offsets();
  return index >= 0 && index < offsets.size() ? EffectProtoExtensions::ToFVector(&offsets.Get(index)) : FVector::zero();
}

// Works in two steps: it first moves the position in each of the three lists, then looks up the
// values those positions stand for. The lists advance independently, so 2 durations and 3 effects
// in sequence pair up as 0-0, 1-1, 0-2, 1-0 and so on. Durations are drawn first, then effects,
// then offsets, and this order decides which random value each list gets.
bool PersistentEffectComponent::Next(const Data::EffectPersistent& effect, Buffer& buffer, Random& random, bool channeled) {
  const pb::EffectPersistent& definition = DefinitionOf(effect);
  // Advance raises CompletedPeriods before it calls this. With a periodic_count of 3 the calls
  // after the first and second period select another one, and the call after the third returns
  // false. A channelled effect ignores the count.
  if (CompletedPeriods >= definition.periodic_count() && !channeled) return false;
  if (definition.periodic_durations_size() > 0) {
    PeriodicDurationBufferCurr = GetNextIndex(buffer, PeriodicDurationBufferCurr, PeriodicDurationBufferHead, PeriodicDurationBufferLen, random,
                                              definition.periodic_duration_select_mode());
  } else {
    PeriodicDurationBufferCurr = 0;
  }
  if (definition.periodic_effects_size() > 0) {
    PeriodicEffectBufferCurr = GetNextIndex(buffer, PeriodicEffectBufferCurr, PeriodicEffectBufferHead, PeriodicEffectBufferLen, random,
                                            definition.periodic_effect_select_mode());
  } else {
    PeriodicEffectBufferCurr = 0;
  }
  if (definition.periodic_effect_offsets_size() > 0) {
    PeriodicOffsetBufferCurr = GetNextIndex(buffer, PeriodicOffsetBufferCurr, PeriodicOffsetBufferHead, PeriodicOffsetBufferLen, random,
                                            definition.periodic_offset_select_mode());
  } else {
    PeriodicOffsetBufferCurr = 0;
  }
  // The position has to go through the buffer, since a shuffled list no longer holds its indices
  // in order. With a head of 2 and a current position of 1, element 3 is read, and its Index
  // selects the entry of the definition. An empty list leaves the component's value as it was.
  if (PeriodicDurationBufferLen > 0) PeriodicDuration = GetDuration(effect, buffer[PeriodicDurationBufferHead + PeriodicDurationBufferCurr].Index);
  if (PeriodicEffectBufferLen > 0) PeriodicEffect = GetEffect(effect, buffer[PeriodicEffectBufferHead + PeriodicEffectBufferCurr].Index);
  if (PeriodicOffsetBufferLen > 0) PeriodicOffset = GetOffset(effect, buffer[PeriodicOffsetBufferHead + PeriodicOffsetBufferCurr].Index);
  return true;
}

// A caster that is gone or has no weapon buffer counts as not channelling, which makes Advance end
// the effect. The id and the stage must match on the same weapon, so channelling a different
// weapon does not keep the effect going.
bool PersistentEffectEvents::IsChanneling(const EntityManager& manager, Entity caster, std::int32_t weaponId) {
  if (!manager.Exists(caster) || !manager.HasBuffer<WeaponBufferElement>(caster)) return false;
  auto weapons = const_cast<EntityManager&>(manager).GetBuffer<WeaponBufferElement>(caster, true);
  for (std::int32_t i = 0; i < weapons.Length(); ++i) {
    if (weapons[i].Id == weaponId && weapons[i].Stage == WeaponStage::Channeling) return true;
  }
  return false;
}

// --- The system

void EffectSystem::OnCreate() {
  DeterministicComponentSystemWithInitializer::OnCreate();
  // Advance reads the position, rotation and component of an entity without testing for them, and
  // both creation and Advance fetch the index buffer. All of these have to stay in the archetype.
  m_archetype = EntityManager().CreateArchetype({ComponentType::ReadWrite<PositionComponent>(), ComponentType::ReadWrite<RotationComponent>(),
                                                  ComponentType::ReadWrite<PersistentEffectComponent>(),
                                                  ComponentType::ReadWrite<PersistentEffectBufferElement>(),
                                                  // so that the presentation interpolates the effect like a unit
                                                  ComponentType::ReadWrite<InterpolationInitializationData>()});
  m_query = GetEntityQuery({ComponentType::ReadWrite<PositionComponent>(), ComponentType::ReadWrite<RotationComponent>(),
                            ComponentType::ReadWrite<PersistentEffectComponent>()});
}

void EffectSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  m_barrier = world.GetExistingSimulationSystem<EffectSystemBarrier>();
}

// Dropping the pointer turns later updates into no-ops until SetPersistentEffects is called again.
void EffectSystem::CleanupCrossReferences() { m_persistent = nullptr; }

void EffectSystem::OnDeterministicUpdate() {
  if (m_persistent == nullptr || m_inputSystem == nullptr) return;
  Platform::Ecs::EntityCommandBuffer commands = m_barrier ? m_barrier->CreateCommandBuffer() : Platform::Ecs::EntityCommandBuffer();
  const FP deltaTime = m_inputSystem->ScaledDeltaTime();
  // The entities are copied into a list before any is advanced, so the loop does not iterate over
  // the query while Advance writes components.
  m_query.ToEntityArray(m_effectList);
  for (const Entity e : m_effectList) m_persistent->Advance(e, deltaTime, commands);
  if (m_barrier) m_barrier->AddJobHandleForProducer({});
}

// --- Creation and the per-tick step

PersistentEffects::PersistentEffects(EffectExecution& effects, EffectSystem& system) : m_effects(effects), m_system(system) {
  m_system.SetPersistentEffects(this);
}

// The system keeps a plain pointer to this object, so it has to be cleared before the object goes
// away.
PersistentEffects::~PersistentEffects() { m_system.SetPersistentEffects(nullptr); }

// Both handlers capture this, so the object must outlive their use by the effect execution. They
// cast without a check and rely on being given persistent records.
void PersistentEffects::InstallHandlers() {
  m_effects.SetKindHandler(Data::EffectType::Persistent,
                           [this](const Data::EffectBase& e, const EffectCaster& c, const EffectSource& s, const Target& t) {
                             // A weapon id of -1 marks the effect as not channelled;
                             // ApplyEffectPersistent treats 0 and above as a channelling weapon.
                             return ApplyEffectPersistent(static_cast<const Data::EffectPersistent&>(e), c, s, t, -1);
                           });
  m_effects.SetChannelledPersistentHandler(
      [this](const Data::EffectBase& e, const EffectCaster& c, const EffectSource& s, const Target& t, std::int32_t weapon) {
        return ApplyEffectPersistent(static_cast<const Data::EffectPersistent&>(e), c, s, t, weapon);
      });
}

// Settles where the effect sits and which way it faces before it creates anything, so a failed
// lookup returns its result without leaving an entity behind. Later steps no longer change the
// outcome: the results of the start and final effects are dropped, and the method returns Success.
ApplyEffectResult PersistentEffects::ApplyEffectPersistent(const Data::EffectPersistent& effect, const EffectCaster& caster,
                                                           const EffectSource& source, const Target& target, std::int32_t channelingWeaponId) {
  EntityManager& manager = Manager();
  const pb::EffectPersistent& definition = DefinitionOf(effect);
  const bool channeled = channelingWeaponId >= 0;

  // Where it sits.
  Target location;
  ApplyEffectResult result = ApplyEffectResult::Success;
  Entity unit;
  if (channeled) {
    // A channelled effect needs a target unit and has no fallback to a point, unlike the other
    // branch.
    if (!EffectExecution::GetEffectUnit(manager, pb::EffectTarget_Type_TARGET_UNIT, caster, source, target, unit, result)) return result;
    // The periods of a channelled effect come from its caster: without one nothing can channel.
    if (!manager.Exists(caster.Entity)) return ApplyEffectResult::InvalidCaster;
    location = Target::FromEntity(unit);
  } else {
    const auto role = EffectProtoExtensions::LocationOrDefault(definition);
    FVector point;
    // A unit is preferred, because the effect can then follow it. The point is tried only when the
    // role gives no unit, and if both fail the caller gets the result of the second attempt.
    if (EffectExecution::GetEffectUnit(manager, role, caster, source, target, unit, result)) {
      location = Target::FromEntity(unit);
    } else if (EffectExecution::GetEffectPosition(manager, role, caster, source, target, point, result)) {
      location = Target::FromLocation(point);
    } else {
      return result;
    }
  }

  // Which way it faces.
  FQuaternion rotation = FQuaternion::identity;
  FVector start;
  FVector end;
  ApplyEffectResult ignored = ApplyEffectResult::Success;
  // The facing runs from the offset start to the offset end when both points resolve and give a
  // usable horizontal direction. Failures here are not errors, hence the separate result variable;
  // they lead to the fallbacks below.
  const bool fromPoints =
      EffectExecution::GetEffectPosition(manager, EffectProtoExtensions::OffsetStartOrDefault(definition), caster, source, target, start, ignored) &&
      EffectExecution::GetEffectPosition(manager, EffectProtoExtensions::OffsetEndOrDefault(definition), caster, source, target, end, ignored) &&
      HorizontalLookRotation(start, end, rotation);
  if (!fromPoints) {
    // The fallbacks go from the source's own rotation, through the source entity, to the caster.
    // If none is available the rotation stays the identity and the effect is still applied.
    if (source.Type == EffectSourceType::Location) {
      rotation = source.Rotation;
    } else if (manager.Exists(source.Entity)) {
      rotation = manager.GetComponentData<RotationComponent>(source.Entity).Value();
    } else if (manager.Exists(caster.Entity)) {
      rotation = manager.GetComponentData<RotationComponent>(caster.Entity).Value();
    } else if (Platform::Build::OutputDebugLog) {
      Platform::Log::Warning("Cannot determine rotation for persistent effect " + effect.Name);
    }
  }
  const FVector direction = rotation * FVector::forward();

  FVector position;
  FQuaternion rotationOffset = FQuaternion::identity;
  if (location.Type == TargetType::Unit) {
    position = manager.GetComponentData<PositionComponent>(location.Entity).Value;
    location.Location = position;
    // Stores the facing relative to the unit, so that multiplying it by the unit's rotation gives
    // the wanted facing back. If the unit later turns by 30 degrees about the vertical axis, the
    // effect turns with it. Advance multiplies in the same order, and the two must stay matched.
    rotationOffset = rotation * FQuaternion::Inverse(manager.GetComponentData<RotationComponent>(location.Entity).Value());
  } else {
    position = location.Location;
  }

  // Without periods or a channel nothing has to be remembered between ticks, so no entity is made
  // and the event carries a null one.
  if (definition.periodic_count() < 1 && !channeled) {
    m_events->PersistentEvent(effect.EffectId, Entity(), caster, source.ToTarget(), location, direction);
  } else {
    const SelectMode modes[] = {definition.periodic_duration_select_mode(), definition.periodic_effect_select_mode(),
                                definition.periodic_offset_select_mode()};
    for (const SelectMode mode : modes) {
      if (!KnownMode(mode)) throw std::out_of_range("mode");
    }
    const Entity e = m_effects.Actions().CreateEntityAndInvalidateCachedWorldView(m_system.PersistentEffectArchetype());
    manager.SetComponentData(e, FollowPosition(position));
    manager.SetComponentData(e, RotationComponent(rotation));
    Random& random = m_effects.Random();
    std::int32_t durationCurr = 0;
    std::int32_t effectCurr = 0;
    std::int32_t offsetCurr = 0;
    PersistentEffectComponent component;
    {
      // The buffer handle is kept inside this block, so it is gone before the finished component
      // is written to the entity.
      auto buffer = manager.GetBuffer<PersistentEffectBufferElement>(e);
      component.PeriodicDurationBufferLen = definition.periodic_durations_size();
      component.PeriodicEffectBufferLen = definition.periodic_effects_size();
      component.PeriodicOffsetBufferLen = definition.periodic_effect_offsets_size();
      // The three lists lie one after the other in the same buffer. With 2 durations, 3 effects
      // and 1 offset, unshuffled, it holds 0 1 0 1 2 0 and the heads are 0, 2 and 5.
      component.PeriodicDurationBufferHead = AddBufferElement(buffer, component.PeriodicDurationBufferLen, modes[0], random, durationCurr);
      component.PeriodicEffectBufferHead = AddBufferElement(buffer, component.PeriodicEffectBufferLen, modes[1], random, effectCurr);
      component.PeriodicOffsetBufferHead = AddBufferElement(buffer, component.PeriodicOffsetBufferLen, modes[2], random, offsetCurr);
      component.EffectId = effect.EffectId;
      component.Caster = caster;
      component.ChannelingWeaponId = channelingWeaponId;
      component.Location = location;
      component.WorldFacing = Common::Bool(definition.world_facing());
      component.RotationOffset = rotationOffset;
      // The source is used by the later periods and the final effect. For a channel it is the
      // caster, even though the effect sits on the target unit; otherwise it is the unit it sits
      // on, or the fixed point with its rotation.
      if (channeled) {
        component.Source = EffectSource::UnitEffectSource(caster.Entity, manager);
      } else if (location.Type == TargetType::Unit) {
        component.Source = EffectSource::UnitEffectSource(location.Entity, manager);
      } else {
        component.Source = EffectExtensions::ToEffectSource(position, rotation, 0, 0);
      }
      // Fills in the duration, effect and offset of the first period. The positions still have
      // their initial -1, which a sequence steps to 0. The count test cannot stop this call,
      // because no period is completed yet and this branch has at least one period or a channel.
      component.Next(effect, buffer, random, channeled);
    }
    component.PeriodicDurationBufferCurr = durationCurr;
    component.PeriodicEffectBufferCurr = effectCurr;
    component.PeriodicOffsetBufferCurr = offsetCurr;
    manager.SetComponentData(e, component);
    m_events->PersistentEffectOn(effect.EffectId, e);
    m_events->PersistentEvent(effect.EffectId, e, caster, source.ToTarget(), location, direction);
  }

  // The start effect, and the final one of an effect without periods.
  const EffectSource ownSource = location.Type == TargetType::Unit && manager.Exists(location.Entity)
                                     ? EffectSource::UnitEffectSource(location.Entity, manager)
                                     : EffectExtensions::ToEffectSource(position, rotation, 0, 0);
  // An empty offset keeps the location as it is, so a unit target stays a unit target. With an
  // offset the target becomes a plain point. The effect is applied immediately here, whereas
  // Advance puts its effects in the action queue.
  const auto applyAt = [&](const Data::EffectBase* applied, const pb::EffectOffset* offset) {
    if (applied == nullptr) return;
    const Target at = EffectProtoExtensions::IsEmpty(offset)
                          ? location
                          : Target::FromLocation(OffsetPoint(position, rotation, definition.world_facing(), EffectProtoExtensions::ToFVector(offset)));
    m_effects.ApplyEffect(applied->EffectId, caster, ownSource, at);
  };
  applyAt(effect.StartEffect, definition.has_start_effect_offset() ? &definition.start_effect_offset() : nullptr);
  if (definition.periodic_count() == 0 && !channeled) {
    applyAt(effect.FinalEffect, definition.has_final_effect_offset() ? &definition.final_effect_offset() : nullptr);
  }
  return ApplyEffectResult::Success;
}

// Works on a copy of the component, so each path that keeps the entity has to write it back, or
// progress and position would be lost.
void PersistentEffects::Advance(Entity e, FP deltaTime, Platform::Ecs::EntityCommandBuffer& commands) {
  EntityManager& manager = Manager();
  PersistentEffectComponent component = manager.GetComponentData<PersistentEffectComponent>(e);
  FVector position = manager.GetComponentData<PositionComponent>(e).Value;
  FQuaternion rotation = manager.GetComponentData<RotationComponent>(e).Value();
  const bool channeled = component.ChannelingWeaponId >= 0;

  // Follow the unit, or stay where it was last seen.
  if (component.Location.Type == TargetType::Unit) {
    const Entity unit = component.Location.Entity;
    // A unit that still exists but has lost its stats component is treated like one that is gone.
    if (manager.Exists(unit) && manager.HasComponent<UnitStatsComponent>(unit)) {
      position = manager.GetComponentData<PositionComponent>(unit).Value;
      component.Location.Location = position;
      rotation = component.RotationOffset * manager.GetComponentData<RotationComponent>(unit).Value();
    } else {
      // This step is one-way: once the target is a point, later ticks skip the whole block and the
      // effect stays put. The source is replaced by a point too, with its player and team carried
      // over. A channelled effect keeps its source, which is the caster and not the lost unit.
      component.Location = Target::FromLocation(component.Location.Location);
      if (!channeled) {
        component.Source = EffectExtensions::ToEffectSource(position, rotation, component.Source.PlayerId, component.Source.TeamId);
      }
    }
    manager.SetComponentData(e, FollowPosition(position));
    manager.SetComponentData(e, RotationComponent(rotation));
    // Reads the rotation back so that the offsets below are turned by the value the component
    // actually holds.
    rotation = manager.GetComponentData<RotationComponent>(e).Value();
  }

  component.Progress += deltaTime;
  // The usual exit, taken while the period is still running. The record lookup, validators and
  // channel test below are reached only when a period is due.
  if (component.Progress < component.PeriodicDuration) {
    manager.SetComponentData(e, component);
    return;
  }

  const Data::EffectBase* record = m_effects.Catalogs().Effects ? m_effects.Catalogs().Effects->GetEffect(component.EffectId) : nullptr;
  // Without a persistent record there is no definition to go on with, so the entity is removed and
  // no final effect is queued.
  if (record == nullptr || record->GetEffectType() != Data::EffectType::Persistent) {
    RemovePersistentEffect(e, component.EffectId, commands);
    return;
  }
  const auto& effect = static_cast<const Data::EffectPersistent&>(*record);
  const pb::EffectPersistent& definition = DefinitionOf(effect);
  Random& random = m_effects.Random();
  ActionSystem& actions = m_effects.Actions();

  bool ended = false;
  for (std::int32_t periods = 0;; ++periods) {
    // Several periods can end in one pass. With a duration of 0.25 and a step of 0.5, progress
    // goes 0.5, 0.25, 0 and two periods end. Periods of zero length that are not channelled run on
    // until their count or the limit per pass is reached.
    if (component.Progress < component.PeriodicDuration) break;
    // Bounded work per pass: the rest carries over, and a channelled period of no length ends
    // once per pass.
    if (periods >= MaxPeriodsPerPass || (periods > 0 && channeled && component.PeriodicDuration <= FP::Zero)) break;
    bool terminate = false;
    // Checked before the period's effect is queued, so a channel that has stopped gives no further
    // periodic effect. The final effect below is still queued.
    if (channeled && !m_events->IsChanneling(manager, component.Caster.Entity, component.ChannelingWeaponId)) {
      ended = true;
      break;
    }
    if (component.PeriodicEffect >= 1) {
      Target at = component.Location;
      if (!component.PeriodicOffset.IsZero()) {
        // An offset turns a unit target into a point computed from this tick's position and
        // rotation.
        at = ActionSystem::LocationTarget(OffsetPoint(position, rotation, static_cast<bool>(component.WorldFacing), component.PeriodicOffset));
      }
      bool valid = true;
      const Data::ValidatorData* validators = m_effects.Catalogs().Validators;
      const EffectEvaluationContext context{&component.Caster, &component.Source, &at, &effect, FP::Zero};
      // The validators judge the target with its offset already applied. All of them have to pass,
      // and the first failure skips the rest.
      for (const std::string& name : definition.periodic_validators()) {
        const std::int32_t id = validators ? validators->GetValidatorId(name) : 0;
        if (!m_effects.Evaluator().Validate(id, context)) {
          valid = false;
          break;
        }
      }
      // A failed validation skips this period's effect but not the period itself, which still
      // counts towards the total. The definition can end the effect on either outcome. A period
      // without an effect runs no validators and cannot end it this way.
      if (valid) {
        actions.EnqueueEffect(component.PeriodicEffect, component.Caster, component.Source, at);
        terminate = definition.terminate_on_periodic_effect_success();
      } else {
        terminate = definition.terminate_on_periodic_effect_failure();
      }
    }
    // Subtracting the duration instead of clearing the progress carries the surplus into the next
    // period, so the pace does not depend on the tick length. It must happen before Next, which
    // overwrites PeriodicDuration with that of the following period.
    component.Progress -= component.PeriodicDuration;
    component.CompletedPeriods += 1;
    bool more = false;
    {
      auto buffer = manager.GetBuffer<PersistentEffectBufferElement>(e);
      more = component.Next(effect, buffer, random, channeled);
    }
    // Next has already run when terminate is looked at, so its random draws happen even if the
    // effect ends here.
    if (!more || terminate) {
      ended = true;
      break;
    }
  }

  if (!ended) {
    manager.SetComponentData(e, component);
    return;
  }
  manager.SetComponentData(e, component);
  // Reached when the count is complete, a validator outcome ends the effect or the channel stops.
  // The final effect uses the same source and caster as the periods and the position of this tick.
  if (effect.FinalEffect != nullptr) {
    Target at = component.Location;
    const pb::EffectOffset* offset = definition.has_final_effect_offset() ? &definition.final_effect_offset() : nullptr;
    if (!EffectProtoExtensions::IsEmpty(offset)) {
      at = ActionSystem::LocationTarget(OffsetPoint(position, rotation, static_cast<bool>(component.WorldFacing), EffectProtoExtensions::ToFVector(offset)));
    }
    actions.EnqueueEffect(effect.FinalEffect->EffectId, component.Caster, component.Source, at);
  }
  RemovePersistentEffect(e, component.EffectId, commands);
}

// The destruction is only recorded, so the entity still exists when the event is raised and until
// the commands are played back.
void PersistentEffects::RemovePersistentEffect(Entity e, std::int32_t effectId, Platform::Ecs::EntityCommandBuffer& commands) {
  commands.DestroyEntity(e);
  m_events->PersistentEffectOff(effectId, e);
}

}  // namespace VORN::Engine::Simulation
