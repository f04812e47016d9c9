#pragma once
// ActorSystem: the presentation world's inbox for what the simulation wants shown. Simulation
// and local-player systems never touch models, effects or sounds: they describe what happened
// as an ActorEvent value record and hand it to one of the enqueue operations below, which
// append a copy to the frame's event list and never fail. The frame update takes the list and
// hands it to the installed ActorEventHandler, the presentation's actor controllers, which the
// level host installs where it draws the game. Without one (headless runs, replays, tests of
// the simulation) every queued event is dropped there, so the list never outgrows one frame's
// events and nothing the simulation hashes depends on whether a handler runs.
//
// The system also keeps the compiled actor actions that level scripts send (an index into its
// list names one) and the effect id of the missile launch whose impact is being applied, which
// every ActionCreate event carries.
//
// Main thread only: the enqueue operations run inside simulation and local-player updates, the
// frame update in the presentation group (or once per tick where no presentation runs).

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Simulation/Actions/EffectAddressing.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "math/FP.h"
#include "math/FRandom.h"
#include "math/FVector.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/ecs/Entity.h"

namespace VORN::Engine::Simulation {

class SharedDataSystem;
class ActorEventHandler;

// Text of at most 31 bytes held inline in 32 bytes (a length byte and the bytes), so that a
// record carrying it stays a plain value. The bytes are kept as given: no terminator, no
// encoding check.
class FixedText32 {
 public:
  static constexpr std::size_t Capacity = 31;

  FixedText32() = default;
  // Raises std::length_error for text longer than Capacity bytes.
  explicit FixedText32(std::string_view text);

  std::string_view View() const noexcept { return {m_bytes, m_length}; }
  std::size_t Length() const noexcept { return m_length; }
  bool Empty() const noexcept { return m_length == 0; }
  friend bool operator==(const FixedText32& a, const FixedText32& b) noexcept { return a.View() == b.View(); }

 private:
  std::uint8_t m_length = 0;
  char m_bytes[Capacity] = {};
};
static_assert(sizeof(FixedText32) == 32);

class ActorSystem : public Bootstrap::ComponentSystemWithInitializer {
 public:
  using FP = Common::FixedPointMath::FP;
  using ActorEventType = Data::ActorEventType;
  using SelectionType = Data::SelectionType;
  using ActorType = Data::ActorType;

  // The longest target actor name a compiled actor action may carry, in bytes of UTF-8.
  static constexpr std::size_t MaxTargetActorNameBytes = FixedText32::Capacity;

  // What happened, as every producer fills it. A field the producer does not name is zero:
  // entities are the null entity, targets a unit target of the null entity.
  struct ActorEvent {
    struct ActorEventContext {
      FP AreaSearchRadius;
      bool IsCriticalHit = false;
    };

    ActorEventType Type = ActorEventType::Invalid;
    Entity SourceEntity;                  // the unit, persistent-effect, missile or presentation entity
    Components::UnitComponent SourceUnit;  // the unit's component at the time of the event
    Target ActionLaunch;                  // where an effect was launched from
    Target ActionTarget;                  // the effect's, weapon's or ability's target
    std::int32_t EffectId = 0;
    ActorEventContext EventContext;
    Data::SelectionType SelectionType = Data::SelectionType::Selection;
    std::int32_t ClipId = 0;
    std::int32_t MorphTargetUnitType = 0;  // the unit type a unit morphs into
    FP UnitWalkSpeed;
    std::int32_t BehaviorId = 0;
    std::int32_t WeaponId = 0;
    std::int32_t AbilityId = 0;
    FP AnimationDuration;
    std::int32_t UnitTypeId = 0;  // the child type of the children-selection events
    FP AnimationSpeedMultiplierFactor;
    std::int32_t TimerId = 0;
    std::int32_t EventId = 0;
    FVector Direction;
    std::int32_t ActorId = 0;  // actor catalog id, or the compiled actor action's index
    FixedText32 TargetActorName;
    std::int32_t LaunchEffectId = 0;  // the missile launch whose impact raised an ActionCreate event
  };

  ActorSystem();
  ~ActorSystem() override;

  // --- Units
  void EnqueueUnitSpawnEvent(Entity source, const Components::UnitComponent& unit);
  // `unit` is already of the new type.
  void EnqueueUnitMorphEvent(Entity source, const Components::UnitComponent& unit);
  void EnqueueUnitRemoveEvent(Entity source, const Components::UnitComponent& unit);
  void EnqueueUnitRemoveImmediatelyEvent(Entity source, const Components::UnitComponent& unit);
  void EnqueueUnitStandEvent(Entity source, const Components::UnitComponent& unit);
  void EnqueueUnitWalkEvent(Entity source, const Components::UnitComponent& unit, FP walkSpeed);
  void EnqueueUnitDeathEvent(Entity source, const Components::UnitComponent& unit);
  // --- Abilities and weapons
  void EnqueueUnitAbilityStartEvent(Entity source, std::int32_t abilityId, const Components::UnitComponent& unit, const Target& target,
                                    FVector direction, FP duration);
  void EnqueueUnitAbilityStopEvent(Entity source, std::int32_t abilityId, const Components::UnitComponent& unit);
  void EnqueueUnitAbilityTargetingOnEvent(Entity source, std::int32_t abilityId);
  void EnqueueUnitAbilityTargetingOffEvent(Entity source, std::int32_t abilityId);
  void EnqueueUnitChildrenSelectionOnEvent(Entity source, std::int32_t childUnitTypeId);
  void EnqueueUnitChildrenSelectionOffEvent(Entity source, std::int32_t childUnitTypeId);
  void EnqueueUnitWeaponStartEvent(Entity source, std::int32_t weaponId, const Components::UnitComponent& unit, Entity target,
                                   FVector direction, FP duration, bool isCriticalHit);
  void EnqueueUnitWeaponStopEvent(Entity source, std::int32_t weaponId, const Components::UnitComponent& unit);
  void EnqueueUnitWeaponDamagePointEvent(Entity source, std::int32_t weaponId, const Components::UnitComponent& unit);
  // --- Orders, selection and targeting
  void EnqueueUnitMoveCommandReceived(Entity source, const Components::UnitComponent& unit);
  void EnqueueUnitAttackCommandReceived(Entity source, const Components::UnitComponent& unit);
  // The records the two operations above append, for code that hands complete records over.
  static ActorEvent UnitMoveCommandReceived(Entity source, const Components::UnitComponent& unit);
  static ActorEvent UnitAttackCommandReceived(Entity source, const Components::UnitComponent& unit);
  // Appends the record as it is.
  void EnqueueRawActorEvent(const ActorEvent& actorEvent);
  void EnqueueSelectEvent(Entity source, const Components::UnitComponent& unit, SelectionType selectionType);
  void EnqueueDeselectEvent(Entity source, const Components::UnitComponent& unit, SelectionType selectionType);
  void EnqueuePreAbilityTargetedOnEvent(Entity source, std::int32_t abilityId);
  void EnqueuePreAbilityTargetedOffEvent(Entity source, std::int32_t abilityId);
  void EnqueuePreAbilityCastTargetedEvent(Entity target, std::int32_t abilityId);
  // --- Passive behaviours and persistent effects
  void EnqueuePassiveBehaviorOnEvent(std::int32_t behaviorId, Entity source, const Components::UnitComponent& unit);
  void EnqueuePassiveBehaviorOffEvent(std::int32_t behaviorId, Entity source, const Components::UnitComponent& unit);
  void EnqueuePersistentEffectOnEvent(std::int32_t effectId, Entity persistentEffect);
  void EnqueuePersistentEffectOffEvent(std::int32_t effectId, Entity persistentEffect);
  // --- ActionCreate: an effect was applied. Each carries the caster's critical-hit flag and the
  // current launch-missile effect id.
  void EnqueueActionEvent(std::int32_t effectId, const EffectCaster& caster, const Target& launch, const Target& target);
  void EnqueueActionEvent(std::int32_t effectId, const EffectCaster& caster, const Target& launch, const Target& target,
                          FVector direction);
  void EnqueueAreaSearchActionEvent(std::int32_t effectId, const EffectCaster& caster, const Target& launch, const Target& target,
                                    FP radius, FVector direction);
  void EnqueuePersistentEvent(std::int32_t effectId, Entity persistentEffect, const EffectCaster& caster, const Target& launch,
                              const Target& target, FVector direction);
  void EnqueueLaunchMissileEvent(std::int32_t effectId, Entity missile, const EffectCaster& caster, const Target& launch,
                                 const Target& target, FVector direction);
  // Stores the id stamped into following ActionCreate events and returns the one it replaces.
  std::int32_t SetLaunchMissileEffectIdForNextActionActorEvent(std::int32_t effectId) noexcept;
  // --- Presentation entities
  void EnqueueCreateActorForEntity(Entity presentationEntity, std::int32_t actorId);
  void EnqueueDestroyActorForEntity(Entity presentationEntity);

  // --- Compiled actor actions
  // One ActorAction from its JSON form (members that name no field are skipped). Raises
  // std::runtime_error with the parser's message for text that is not such JSON.
  static ::vorn::engine::proto::ActorAction ParseActorAction(std::string_view json);
  // Raises std::runtime_error for a target actor name longer than MaxTargetActorNameBytes bytes.
  static void CheckTargetActorName(std::string_view targetActorName);
  // Parses one ActorAction (ParseActorAction), keeps it and returns its index (0 for the
  // first); nothing is kept for text that does not parse.
  std::int32_t CompileActorAction(std::string_view json);
  // Raises std::out_of_range for an index that is not one of `compiledCount` compiled actions
  // (negative, or never returned by CompileActorAction).
  static void CheckCompiledActorActionId(std::int32_t compiledActorActionId, std::size_t compiledCount);
  // Queues a CompiledActorAction event for `entity` with the action's index and the name of the
  // actor node it is for (empty: the unit's root). Raises for a name CheckTargetActorName
  // refuses and for an index CheckCompiledActorActionId refuses; nothing is queued then, so a
  // bad index is the sending script's error and never reaches the frame update.
  void EnqueueCompiledActorAction(Entity entity, std::int32_t compiledActorActionId, std::string_view targetActorName);
  const std::vector<::vorn::engine::proto::ActorAction>& CompiledActorActions() const noexcept { return m_compiledActorActions; }

  // --- Loading and the frame
  // Called once by world creation: hands the level's shared data to the handler, which builds
  // the actor controllers of the level's actor catalog; without one nothing is built. The shared
  // data system must outlive this system.
  void LoadActorData(const SharedDataSystem& sharedData);
  std::int32_t LoadCount() const noexcept { return m_loadCount; }
  // The frame's work: hands the queued events to the handler, which dispatches them to the
  // actor controllers; without one every event is dropped. The list is empty afterwards, also
  // when the handler raises (the exception goes on to the caller). Runs as the system's
  // presentation update, and is called once per tick by runners that update no presentation.
  void ProcessActorEvents();
  // Installs the presentation side (null: none). A handler installed after the world loaded its
  // actor data gets that load at once, so a host may install it once the world exists. The
  // handler must stay valid until it is replaced or this system is gone.
  void SetEventHandler(ActorEventHandler* handler);
  ActorEventHandler* EventHandler() const noexcept { return m_handler; }
  // The events queued since the last frame update, in call order.
  const std::vector<ActorEvent>& PendingEvents() const noexcept { return m_actorEvents; }

  // When on, the frame update discards the queued events.
  static VivideUtil::DebugFlag& DisableActors();

  // The random source of the actor controllers, seeded with 0.
  Common::FixedPointMath::FRandom Random{0};

 protected:
  void InitializeCrossReferences(Bootstrap::GameWorld&) override {}
  void CleanupCrossReferences() override {}
  void OnPresentationUpdate() override { ProcessActorEvents(); }

 private:
  ActorEvent& Append(ActorEventType type, Entity source);
  ActorEvent& AppendUnit(ActorEventType type, Entity source, const Components::UnitComponent& unit);
  ActorEvent& AppendAction(std::int32_t effectId, const EffectCaster& caster, const Target& launch, const Target& target,
                           FVector direction);

  std::vector<ActorEvent> m_actorEvents;
  std::vector<::vorn::engine::proto::ActorAction> m_compiledActorActions;
  std::int32_t m_launchMissileEffectIdForNextActionActorEvent = 0;
  std::int32_t m_loadCount = 0;
  const SharedDataSystem* m_loadedData = nullptr;  // what the last LoadActorData was given
  ActorEventHandler* m_handler = nullptr;
};

// The presentation side of the actor system: it builds the actor controllers and turns each
// frame's queued events into work for actors. The simulation names only this interface, so it
// never depends on the presentation.
class ActorEventHandler {
 public:
  virtual ~ActorEventHandler() = default;
  // Builds the controllers of the actor catalog that `sharedData` holds.
  virtual void LoadActorData(const SharedDataSystem& sharedData) = 0;
  // The frame update: handles `events` (the queue, in call order) and clears it.
  virtual void ProcessActorEvents(std::vector<ActorSystem::ActorEvent>& events) = 0;
};

}  // namespace VORN::Engine::Simulation
