#pragma once
// Weapons: the range, arc and validity tests every attack decision rests on, and the stage
// machine that runs each weapon's attack cycle (start, pre-swing, damage point, channelling,
// back-swing, cooldown) once per admitted tick.
//
// Order within a tick: WeaponSystem runs before the action drain, so the effects and events its
// own update queues run in the same tick; attacks started later by the behaviour system queue
// theirs for the next tick's drain.
//
// Definitions are the weapon blob records of the level (numbers as doubles, turned into FP where
// read); the weapon index is the position of an element in the unit's weapon buffer.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "Engine/Data/Blobs/DataView.h"
#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Simulation/Combat/BehaviorContext.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Evaluation/BlobValidatorJob.h"
#include "Engine/Simulation/Evaluation/UnitFilter.h"
#include "Engine/Simulation/Evaluation/WorldView.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "math/FRandom.h"
#include "platform/ecs/EntityQuery.h"

namespace VORN::Engine::Simulation {

class ActionSystem;
class ActorSystem;
class SharedDataSystem;
class GridPartitionSystem;
}  // namespace VORN::Engine::Simulation
namespace VORN::Engine::Data {
class WeaponInfo;
struct WeaponStats;
}  // namespace VORN::Engine::Data
namespace VORN::Engine::Simulation {

using DistanceExtendModes = ::vorn::engine::proto::DistanceExtendModes;
using WeaponInfoBlob = ProtoBlobAsset::Weapon;

enum class InitiateAttackResult : std::int32_t {
  Success = 0,
  NotReady = 1,
  OutOfRange = 2,
  OutOfMinimalRange = 3,
  OutOfArc = 4,
  Disabled = 5,
  FilterFailed = 6,
  ValidatorFailed = 7,
  InvalidTarget = 8,
  UnitIsBusy = 9,
  UnitWeaponSuppressed = 10,
  InternalError = 11,
};

// Range extensions by unit radii, shared by weapons, ability ranges and area searches.
struct WeaponSystemExtension {
  // The squared distance of two points on the ground plane (x and z).
  static FP GroundDistanceSq(FVector a, FVector b) noexcept {
    const FP dx = a.x - b.x;
    const FP dz = a.z - b.z;
    return dx * dx + dz * dz;
  }
  // value, plus the target's radius with CHECK_CLOSEST_EDGE when the target has stats, plus the
  // source's radius with INCLUDE_SOURCE_UNIT_RADIUS when the source has stats.
  static FP ExtendedRange(FP value, Entity source, Entity target, const WorldView::Lookup<Components::UnitStatsComponent>& stats,
                          DistanceCheckModes checkMode, DistanceExtendModes extendMode);
  // value minus the target's radius (not below 0) with CHECK_CLOSEST_EDGE when the target has
  // stats; otherwise value.
  static FP ExtendedMinRange(FP value, Entity source, Entity target, const WorldView::Lookup<Components::UnitStatsComponent>& stats,
                             DistanceCheckModes checkMode, DistanceExtendModes extendMode);
  // The same two read the units' stats through the entity manager (for code outside the jobs).
  static FP ExtendedRange(FP value, Entity source, Entity target, const Platform::Ecs::EntityManager& manager,
                          DistanceCheckModes checkMode, DistanceExtendModes extendMode);
  static FP ExtendedMinRange(FP value, Entity source, Entity target, const Platform::Ecs::EntityManager& manager,
                             DistanceCheckModes checkMode, DistanceExtendModes extendMode);
  // The element's range modifiers applied to the stored ranges, of the blob or the catalog record.
  static FP ModifiedRange(const ProtoBlobAsset::WeaponStats& stats, const WeaponBufferElement& weapon) noexcept;
  static FP ModifiedScanRange(const ProtoBlobAsset::WeaponStats& stats, const WeaponBufferElement& weapon) noexcept;
  static FP ModifiedRange(const Data::WeaponStats& stats, const WeaponBufferElement& weapon) noexcept;
  static FP ModifiedScanRange(const Data::WeaponStats& stats, const WeaponBufferElement& weapon) noexcept;
};

// The presentation and action-queue side of the stage machine: where damage points, channelled
// effects and animation requests go. The world's form queues actions; tests record.
class WeaponEvents {
 public:
  virtual ~WeaponEvents() = default;
  virtual void EnqueueEffect(std::int32_t effectId, const EffectCaster& caster, Entity source, Entity target) = 0;
  virtual void EnqueueEffect(std::int32_t effectId, const EffectCaster& caster, Entity source, FVector location) = 0;
  virtual void EnqueueChannelingEffect(std::int32_t effectId, const EffectCaster& caster, Entity source, Entity target,
                                       std::int32_t channelingWeaponId) = 0;
  virtual void EnqueueOnUnitUseWeaponEvent(Entity attacker, std::int32_t weaponId, Entity target, FVector targetPosition) = 0;
  // Actor events: the attack animation starts or stops; the damage point is reached.
  virtual void UnitWeaponStart(Entity /*attacker*/, std::int32_t /*weaponId*/, Entity /*defender*/, FVector /*direction*/,
                               FP /*duration*/, bool /*isCriticalHit*/) {}
  virtual void UnitWeaponStop(Entity /*attacker*/, std::int32_t /*weaponId*/) {}
  virtual void UnitWeaponDamagePoint(Entity /*attacker*/, std::int32_t /*weaponId*/) {}
};

// The weapon events of a world: effects and the use-weapon trigger event through the action
// queue; actor events, with the attacker's unit component, to the presentation world's actor
// system (none: dropped).
class ActionWeaponEvents final : public WeaponEvents {
 public:
  explicit ActionWeaponEvents(ActionSystem& actions, ActorSystem* actors = nullptr) : m_actions(actions), m_actors(actors) {}
  void EnqueueEffect(std::int32_t effectId, const EffectCaster& caster, Entity source, Entity target) override;
  void EnqueueEffect(std::int32_t effectId, const EffectCaster& caster, Entity source, FVector location) override;
  void EnqueueChannelingEffect(std::int32_t effectId, const EffectCaster& caster, Entity source, Entity target,
                               std::int32_t channelingWeaponId) override;
  void EnqueueOnUnitUseWeaponEvent(Entity attacker, std::int32_t weaponId, Entity target, FVector targetPosition) override;
  void UnitWeaponStart(Entity attacker, std::int32_t weaponId, Entity defender, FVector direction, FP duration,
                       bool isCriticalHit) override;
  void UnitWeaponStop(Entity attacker, std::int32_t weaponId) override;
  void UnitWeaponDamagePoint(Entity attacker, std::int32_t weaponId) override;

 private:
  Components::UnitComponent UnitOf(Entity unit) const;

  ActionSystem& m_actions;
  ActorSystem* m_actors;
};

enum class ActorWeaponEventType : std::int32_t { UnitWeaponStart = 5, UnitWeaponStop = 6 };

struct CastEffectCmd {
  Entity Attacker;
  std::int32_t WeaponId = 0;
  std::int32_t WeaponIndex = 0;
};
struct PlayAnimationCmd {
  ActorWeaponEventType Type = ActorWeaponEventType::UnitWeaponStart;
  Entity Attacker;
  Entity Defender;
  std::int32_t WeaponId = 0;
  FP Duration;
  FVector Direction;
  bool IsCriticalHit = false;
};
struct ChannelingCmd {
  Entity Attacker;
  Entity Target;
  std::int32_t WeaponIndex = 0;
  std::int32_t WeaponId = 0;  // the element's id when the channel began: a later element at that index is not this attack
};

// A change of a unit type's weapon list, queued for the start of the weapon system's next update.
enum class UpdateUnitWeaponCommandType : std::int32_t { AddUnitWeapon = 0, RemoveUnitWeapon = 1 };
struct UpdateUnitWeaponCommand {
  UpdateUnitWeaponCommandType Type = UpdateUnitWeaponCommandType::AddUnitWeapon;
  std::int32_t UnitId = 0;  // unit type id
  std::int32_t WeaponId = 0;
};

// The stage machine of every weapon of a world, apart from the ECS system that drives it: the
// queues and channelling list, the per-tick job and drains, and the attack start.
class WeaponStageMachine {
 public:
  // Everything given must outlive the machine's calls; `random` is the level's shared stream.
  WeaponStageMachine(WeaponEvents& events, Common::FixedPointMath::FRandom& random) : m_events(&events), m_random(&random) {}

  // One admitted tick: the job over `units` (in their order, each weapon in buffer order), the
  // target-position refresh, then the animation, damage-point and channelling drains.
  void Update(const Data::DataView& data, const WorldView& view, std::span<const Entity> units, FP scaledDeltaTime);

  // The per-unit stage step of the job.
  void UpdateUnit(const WorldView& view, Entity unit, FP deltaTime);

  // Starts the attack of `weapon` (the caller's copy) against `target`.
  void StartWeapon(const WorldView& view, Entity unit, Entity target, const WeaponInfoBlob& weaponInfo, std::int32_t weaponIndex,
                   WeaponBufferElement& weapon, FP scaledDeltaTime);
  // The effect of a damage point, and its use-weapon and actor events.
  void EnqueueWeaponEffect(const WorldView& view, const WeaponInfoBlob& weaponInfo, const WeaponBufferElement& weapon, Entity attacker,
                           bool isCriticalHit);

  void DrainAnimations(const WorldView& view);
  void DrainCastEffects(const Data::DataView& data, const WorldView& view);
  void UpdateChanneling(const Data::DataView& data, const WorldView& view);

  // A start-weapon callback that runs StartWeapon on this machine with the given clock.
  StartWeaponHandle Handle(const WorldView& view, FP scaledDeltaTime);

  std::size_t ChannelingCount() const noexcept { return m_channelingEntityList.size(); }
  void SetRandom(Common::FixedPointMath::FRandom& random) noexcept { m_random = &random; }

 private:
  WeaponEvents* m_events;
  Common::FixedPointMath::FRandom* m_random;
  std::vector<CastEffectCmd> m_castEffectQueue;
  std::vector<PlayAnimationCmd> m_playAnimationQueue;
  std::vector<ChannelingCmd> m_channelCmdQueue;
  std::vector<ChannelingCmd> m_channelingEntityList;
};

class WeaponSystem final : public Bootstrap::DeterministicJobComponentSystemWithInitializer {
 public:
  WeaponSystem();
  ~WeaponSystem() override;

  // --- Range, arc and target validity
  // The weapon record of `id` in the level's blob, or null.
  static const WeaponInfoBlob* GetWeaponInfo(const Data::DataView& data, std::int32_t weaponId) noexcept;
  // True when the extended, modified range does not reach the target on the ground plane; true
  // after a logged error for an index outside the buffer or a weapon without a record.
  static bool TargetIsOutOfWeaponRange(const Data::DataView& data, const WorldView& view, Entity unit, Entity target,
                                       std::int32_t weaponIndex);
  // The arc test with the weapon's Arc (0 accepts every direction); true after an error for an
  // invalid index.
  static bool TargetIsInsideWeaponArc(const Data::DataView& data, const WorldView& view, Entity unit, Entity target,
                                      std::int32_t weaponIndex);
  // The facing test on the ground plane with the unit's position and rotation.
  static bool TargetIsInsideWeaponArc(const WorldView& view, Entity unit, Entity target, FP arc);
  // True when the weapon has no validators or all of them accept (unit, target). Without a job,
  // a weapon with validators is refused: its validators cannot be run.
  static bool CheckValidators(const WorldView& view, Data::ValidateValidatorJob* job, std::int32_t weaponId,
                              const WeaponInfoBlob& weaponInfo, Entity unit, Entity target);
  // The catalog form: the record's validator references, each run against the live world.
  static bool CheckValidators(const Data::WeaponInfo& weapon, Platform::Ecs::EntityManager& manager, Entity unit, Entity target);
  bool CheckValidators(const Data::WeaponInfo& weapon, Entity unit, Entity target);
  // The weapon's target filter includes the target and its validators accept.
  static bool TargetIsValidForWeapon(const WorldView& view, Data::ValidateValidatorJob* job, std::int32_t weaponId,
                                     const WeaponInfoBlob& weaponInfo, Entity unit, Entity target);
  static bool FilterIncludes(const WorldView& view, const WeaponInfoBlob& weaponInfo, Entity unit, Entity target);
  // The unit's enabled weapons (dependent ones only, when asked) that may attack the target.
  static std::int32_t ValidWeaponCount(const Data::DataView& data, const WorldView& view, Data::ValidateValidatorJob* job,
                                       Entity unit, Entity target, bool dependentWeaponsOnly);
  static std::int32_t UnitWeaponCount(const WorldView& view, Entity unit);

  // --- Attacks
  // Whether the attack may start (checks in fixed order, the first failure answers); on Success
  // the weapon is started through `startWeapon` and written back.
  static InitiateAttackResult TryWeaponAttack(const Data::DataView& data, const WorldView& view, Data::ValidateValidatorJob* job,
                                              const StartWeaponHandle& startWeapon, Entity unit, Entity target,
                                              std::int32_t weaponIndex, bool rotate, bool ignoreArc);
  // Every enabled weapon swinging or channelling goes to OnCanceled (independent-acquisition
  // weapons and those that fire while moving kept when asked); the next update finishes it.
  static void CancelWeaponAttack(const Data::DataView& data, const WorldView& view, Entity attacker, bool ignoreIndependentWeapon,
                                 bool ignoreWeaponsCanBeUsedWhileMoving);
  // The first element with that id; false and a zeroed element for an id not above 0 or absent.
  static bool GetWeaponById(const WorldView& view, Entity unit, std::int32_t weaponId, WeaponBufferElement& weapon);

  // A fresh element from a weapon record: ready, or cooling down with an initial cooldown.
  static WeaponBufferElement NewElement(std::int32_t weaponId, const WeaponInfoBlob& weaponInfo);

  // --- Weapon lists of unit types
  // Every unit's weapon buffer follows its unit type's weapon list: a changed list raises the
  // type's Revision, and a unit whose stored revision differs is resynchronised. Kept elements
  // keep their state and order; a weapon listed twice gets one element; a removed element that
  // was swinging posts its stop event and no longer occupies the unit.
  //
  // Resynchronises `units` of type `unitTypeId` (-1: any type); `events` (may be null) gets the
  // stop events. Returns the number of units whose buffer was rebuilt.
  static std::int32_t SyncUnitWeapons(Platform::Ecs::EntityManager& manager, std::span<const Entity> units,
                                      const Data::CatalogSet& catalogs, std::int32_t unitTypeId, WeaponEvents* events);

  // The level's catalogs; the update takes them from the shared data when nobody set them.
  void SetLevel(const Data::CatalogSet& catalogs);
  // Change the type's list at once and resynchronise the units of that type. Adding a weapon the
  // type lists already, or one the catalog does not hold (logged), changes nothing.
  void AddUnitWeapon(std::int32_t unitTypeId, std::int32_t weaponId);
  void RemoveUnitWeapon(std::int32_t unitTypeId, std::int32_t weaponId);
  // Queue the same change for the start of the next update (applied in queue order, then one
  // resynchronisation of all units).
  void EnqueueAddUnitWeapon(std::int32_t unitTypeId, std::int32_t weaponId);
  void EnqueueRemoveUnitWeapon(std::int32_t unitTypeId, std::int32_t weaponId);
  void UpdateUnitWeapon(std::int32_t unitTypeId);
  std::span<const UpdateUnitWeaponCommand> QueuedUnitWeaponCommands() const noexcept { return m_updateUnitWeaponQueue; }

  // The start-weapon callback of this tick (the behaviour system takes it every tick).
  StartWeaponHandle GetStartWeaponHandle();
  WeaponStageMachine* Machine() noexcept { return m_machine.get(); }

 protected:
  void OnCreate() override;
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  Platform::Ecs::JobHandle OnDeterministicUpdate(Platform::Ecs::JobHandle inputDeps) override;
  void OnDestroy() override;

 private:
  // Applies the queued list changes; false when none applied.
  bool ProcessUpdateUnitWeaponQueue();
  bool EnsureMachine();
  // The id's catalog record, or null with a logged error.
  const Data::WeaponInfo* CatalogWeapon(std::int32_t weaponId) const;

  Platform::Ecs::EntityQuery m_weaponUpdateGroup;
  std::vector<Entity> m_unitList;  // this tick's units, reused between ticks
  ActionSystem* m_actionSystem = nullptr;
  SharedDataSystem* m_sharedDataSystem = nullptr;
  InputSystem* m_inputSystem = nullptr;
  ActorSystem* m_actorSystem = nullptr;
  std::unique_ptr<ActionWeaponEvents> m_events;
  std::unique_ptr<WeaponStageMachine> m_machine;
  Data::CatalogSet m_catalogs;
  bool m_levelSet = false;
  std::vector<UpdateUnitWeaponCommand> m_updateUnitWeaponQueue;
};

}  // namespace VORN::Engine::Simulation
