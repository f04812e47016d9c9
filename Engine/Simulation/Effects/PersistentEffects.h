#pragma once
// Persistent effects: effects that last. Applying one runs its start effect at once; then, on a
// unit it follows or on a point, it ends a period whenever the accumulated simulation time
// reaches the period's duration, queueing that period's effect, and when its periods are done
// (or its caster stops channelling it) it queues its final effect and goes.
//
// A persistent effect with periods (or channelled) is an entity of its own archetype: position,
// rotation, PersistentEffectComponent and a buffer of indices into the definition's three lists
// (durations, effects, offsets), which only the shuffle mode reorders. It is created inside the
// action drain, advanced by EffectSystem once per admitted tick (before ActionSystem, so that
// what falls due runs in the same tick's drain) and destroyed only through EffectSystemBarrier.
//
// Bounds: a pass ends at most MaxPeriodsPerPass periods of one effect (the rest carry over to the
// next pass), and a channelled effect whose period lasts 0 seconds or less ends at most one
// period per pass, so no data can keep the pass looping. The select modes are checked before the
// entity is created, so a bad mode leaves nothing behind.

#include <cstdint>
#include <optional>
#include <vector>

#include "Engine/Data/Catalogs/EffectRecords.h"
#include "Engine/Simulation/Effects/EffectExecution.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "platform/ecs/EntityCommandBuffer.h"

namespace VORN::Engine::Simulation {

class EffectSystemBarrier;
class PersistentEffects;

// One index into one of a persistent effect's lists.
struct PersistentEffectBufferElement {
  static constexpr std::int32_t InternalBufferCapacity = 8;
  std::int32_t Index = 0;
};

struct PersistentEffectComponent {
  std::int32_t EffectId = 0;
  EffectCaster Caster;
  EffectSource Source;     // of the periodic and final effects
  Simulation::Target Location;  // a unit target keeps the unit's last seen position in Location
  FQuaternion RotationOffset;   // relative to the rotation of the unit it sits on
  Common::Bool WorldFacing;
  FP Progress;  // seconds toward the end of the current period
  std::int32_t CompletedPeriods = 0;
  std::int32_t PeriodicDurationBufferHead = 0;
  std::int32_t PeriodicDurationBufferCurr = -1;
  std::int32_t PeriodicDurationBufferLen = 0;
  std::int32_t PeriodicEffectBufferHead = 0;
  std::int32_t PeriodicEffectBufferCurr = -1;
  std::int32_t PeriodicEffectBufferLen = 0;
  std::int32_t PeriodicOffsetBufferHead = 0;
  std::int32_t PeriodicOffsetBufferCurr = -1;
  std::int32_t PeriodicOffsetBufferLen = 0;
  FP PeriodicDuration;
  std::int32_t PeriodicEffect = 0;  // 0: the period queues nothing
  FVector PeriodicOffset;
  std::int32_t ChannelingWeaponId = -1;  // -1: not channelled

  using Buffer = Platform::Ecs::DynamicBuffer<PersistentEffectBufferElement>;
  using SelectMode = ::vorn::engine::proto::EffectPersistent::SelectMode;

  // Selects the next period; false (and nothing changed) when a non-channelled effect has
  // completed its count.
  bool Next(const Data::EffectPersistent& effect, Buffer& buffer, Common::FixedPointMath::FRandom& random, bool channeled);
  // The next position in a list (relative to its start).
  static std::int32_t GetNextIndex(Buffer& buffer, std::int32_t currentIndex, std::int32_t bufferStart, std::int32_t count,
                                   Common::FixedPointMath::FRandom& random, SelectMode mode);
  static FP GetDuration(const Data::EffectPersistent& effect, std::int32_t index);
  static std::int32_t GetEffect(const Data::EffectPersistent& effect, std::int32_t index);
  static FVector GetOffset(const Data::EffectPersistent& effect, std::int32_t index);
};

// What the presentation learns of persistent effects.
class PersistentEffectEvents {
 public:
  virtual ~PersistentEffectEvents() = default;
  virtual void PersistentEffectOn(std::int32_t /*effectId*/, Entity /*e*/) {}
  virtual void PersistentEffectOff(std::int32_t /*effectId*/, Entity /*e*/) {}
  // The ActionCreate event of a persistent effect (null entity for one without periods).
  virtual void PersistentEvent(std::int32_t /*effectId*/, Entity /*e*/, const EffectCaster& /*caster*/, const Target& /*launch*/,
                               const Target& /*target*/, FVector /*direction*/) {}
  // Whether the caster channels the weapon now. The default reads the caster's weapon buffer.
  virtual bool IsChanneling(const EntityManager& manager, Entity caster, std::int32_t weaponId);
};

// Advances the persistent-effect entities once per admitted tick.
class EffectSystem : public Bootstrap::DeterministicComponentSystemWithInitializer {
 public:
  Platform::Ecs::EntityArchetype PersistentEffectArchetype() const noexcept { return m_archetype; }
  // The effects the pass advances; null: the pass does nothing.
  void SetPersistentEffects(PersistentEffects* effects) noexcept { m_persistent = effects; }

 protected:
  void OnCreate() override;
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  void OnDeterministicUpdate() override;

 private:
  EffectSystemBarrier* m_barrier = nullptr;
  Platform::Ecs::EntityArchetype m_archetype;
  Platform::Ecs::EntityQuery m_query;
  std::vector<Entity> m_effectList;  // this tick's effect entities, reused between ticks
  PersistentEffects* m_persistent = nullptr;
};

class PersistentEffects {
 public:
  static constexpr std::int32_t MaxPeriodsPerPass = 1024;

  // `system` creates the entities; it must outlive this object, which detaches from it on
  // destruction.
  PersistentEffects(EffectExecution& effects, EffectSystem& system);
  ~PersistentEffects();
  PersistentEffects(const PersistentEffects&) = delete;
  PersistentEffects& operator=(const PersistentEffects&) = delete;

  // Installs the persistent kind (dispatch and the channelled form) on the effect execution.
  void InstallHandlers();
  void SetEvents(PersistentEffectEvents* events) noexcept { m_events = events ? events : &m_noEvents; }
  bool HasEvents() const noexcept { return m_events != &m_noEvents; }

  ApplyEffectResult ApplyEffectPersistent(const Data::EffectPersistent& effect, const EffectCaster& caster, const EffectSource& source,
                                          const Target& target, std::int32_t channelingWeaponId);
  // The per-tick step of one entity; destruction goes into `commands`.
  void Advance(Entity e, FP deltaTime, Platform::Ecs::EntityCommandBuffer& commands);
  void RemovePersistentEffect(Entity e, std::int32_t effectId, Platform::Ecs::EntityCommandBuffer& commands);

 private:
  EntityManager& Manager() const { return m_effects.Actions().EntityManager(); }

  EffectExecution& m_effects;
  EffectSystem& m_system;
  PersistentEffectEvents m_noEvents;
  PersistentEffectEvents* m_events = &m_noEvents;
};

}  // namespace VORN::Engine::Simulation
