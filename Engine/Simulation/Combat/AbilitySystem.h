#pragma once
// AbilitySystem: runs the abilities of every unit once per admitted tick, right after the
// weapons and before the action drain, so the cast points, on/off events and auto-cast attempts
// of its own update are carried out by the drain of the same tick.
//
// A normal cast: Ready -> (start) PrepTime -> OnCastBegan -> Casting -> (signal, success)
// FinishTime -> OnFinished -> Ready while a charge is left, else Cooldown -> Ready. A start
// passes the checks of TryStartAbilityInternal first; at the cast point an ExecuteAbility action
// is queued, whose handler pays the cost (TryConsumeAbilityCost) and ends the cast point
// (SignalAbility) in the same drain.
//
// The system reads the level's catalogs and players from the world's SharedDataSystem when it
// starts running (or from SetLevel). What it needs of other subsystems (weapon cancelling, the
// extended range, actor events, the HUD) goes through AbilityServices, each a no-op until set.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Catalogs/PlayerData.h"
#include "Engine/Simulation/Combat/AbilityStageMachine.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "platform/ecs/EntityQuery.h"
#include "vorn/engine/effect.pb.h"

namespace VORN::Engine::Simulation {

class ActionSystem;
class SharedDataSystem;
struct WorldView;

enum class CheckAbilityResult : std::int32_t {
  Success = 0,
  FilterFailed = 1,
  ValidatorFailed = 2,
  AbilityIsBusy = 3,
  AbilitySuppressed = 4,
  InvalidCaster = 5,
  InvalidTarget = 6,
  AbilityNotFound = 7,
  OutOfArc = 8,
  OutOfRange = 9,
  NotEnoughGold = 10,
  NotEnoughHealth = 11,
  NotEnoughMana = 12,
};

// The neighbours the ability system calls. Every member may be left empty.
struct AbilityServices {
  // Cancels the unit's weapon attacks (the weapon system's CancelWeaponAttack).
  std::function<void(Entity unit, bool ignoreIndependentWeapon, bool ignoreWeaponsCanBeUsedWhileMoving)> CancelWeaponAttack;
  // The extended range of `range` with the caster as source and `target` as target (null for a
  // location), under the ability's distance modes. Empty: the range itself.
  std::function<FP(FP range, Entity caster, Entity target, const ::vorn::engine::proto::Ability& definition)> ExtendedRange;
  // Actor events: the start of a cast (with its duration) and the end of its animation.
  std::function<void(Entity caster, std::int32_t abilityId, const Components::UnitComponent& unit, const Target& target,
                     FVector targetDirection, FP duration)>
      UnitAbilityStartEvent;
  std::function<void(Entity caster, std::int32_t abilityId, const Components::UnitComponent& unit)> UnitAbilityStopEvent;
  // HUD feedback for the local player's manual casts.
  std::function<void(float x, float y, float z)> ShowCommandRally;
  std::function<void(float x, float y, float z)> ShowCommandFail;
  std::function<void(const std::string& text)> ShowNotification;
  // The translated text of a key (references resolved). Empty: the key itself.
  std::function<std::string(const std::string& key)> Translate;
};

class AbilitySystem final : public Bootstrap::DeterministicJobComponentSystemWithInitializer {
 public:
  AbilitySystem();
  ~AbilitySystem() override;

  // --- Wiring
  void SetServices(AbilityServices services) { m_services = std::move(services); }
  AbilityServices& Services() noexcept { return m_services; }
  // The level's catalogs and players; `playerData` may be null (no gold: gold costs refuse).
  void SetLevel(const Data::CatalogSet& catalogs, Data::PlayerData* playerData, std::int32_t currentPlayerId);
  void SetActionSystem(ActionSystem* actions) noexcept { m_actionSystem = actions; }

  // --- Stage machine
  // Starts the cast of element `index` of the caster's buffer (all checks passed).
  void StartAbility(Entity caster, const Target& target, std::int32_t abilityIndex, AbilityBufferElement& element, bool ignoreCost);
  // Ends the cast point of the first element with the id that is Casting.
  void SignalAbility(Entity caster, std::int32_t abilityId, bool castSucceeded);
  // Requests a cancel of every ability being cast; with `preserveCanCastWhileMoving` the
  // abilities cast while moving are left alone.
  void CancelAbilities(Entity caster, bool preserveCanCastWhileMoving);
  static void CancelAbilities(WorldView& view, Entity caster, bool preserveCanCastWhileMoving);
  static bool AbilityIsReady(const AbilityBufferElement& element) noexcept { return AbilityRules::AbilityIsReady(element); }
  bool AbilityIsReady(std::int32_t abilityId, Entity caster);
  bool AbilityIsInStage(std::int32_t abilityId, Entity caster, AbilityStage stage);
  static bool IsManualAbilityCasting(const WorldView& view, Entity unit, bool ignoreCanCastWhileMovingAbility);
  static bool IsManualAbilityCasting(const Platform::Ecs::EntityManager& manager, Entity unit, bool ignoreCanCastWhileMovingAbility);
  // Resynchronises the ability buffers of the units of a type (-1: every type) whose stored
  // revision differs from the type's.
  void UpdateUnitAbility(std::int32_t unitTypeId);

  // --- Start checks and costs
  CheckAbilityResult TryStartAbility(std::int32_t abilityId, Entity caster, Target& target, bool ignoreCost, bool allowFeedbackMsg);
  CheckAbilityResult TryStartAbilityInternal(std::int32_t abilityId, Entity caster, Target& target, bool ignoreCost);
  CheckAbilityResult TryStartAbilityByTag(const std::string& tag, Entity caster, Target& target, bool ignoreCost);
  CheckAbilityResult CheckAbilityCost(std::int32_t abilityId, Entity caster);
  // Pays the cost at the cast point; false when something could not be paid (nothing taken).
  bool TryConsumeAbilityCost(std::int32_t abilityId, Entity caster, bool ignoreCost);
  bool CheckRangeMode(const AbilityBufferElement& element, Entity caster, Target& target);
  bool CheckRangeMode(std::int32_t abilityId, Entity caster, Target& target);
  bool CheckTargetUnitFilter(Entity caster, const Target& target, const Data::AbilityInfo& definition);
  bool CheckAbilityArc(Entity caster, const Target& target, const Data::AbilityInfo& definition);
  // Who evaluates the validators: a cast's caster opens an effect tree (moving the caster's tree
  // counter, which the checkpoints hash); a preview from outside the tick (the targeting's check
  // every rendered frame while aiming) opens none, so looking never changes the game.
  enum class ValidatorCaster : std::uint8_t { Cast, Preview };
  bool CheckAbilityValidators(Entity caster, const Target& target, const Data::AbilityInfo& definition,
                              ValidatorCaster kind = ValidatorCaster::Cast);
  bool CheckAbilityFamily(Entity caster, const Data::AbilityInfo& definition);

  // --- Queues, cooldown and charge changes
  void ProcessAutoAbilityQueue();
  void ProcessPlayAnimationQueue();
  void ProcessCastAbilityQueue();
  void ProcessAbilityOnOffQueue();
  bool TryModifyAbilityCooldown(std::int32_t abilityId, Entity unit, std::int32_t valueType, FP amount);
  bool TryModifyAbilityPeriod(std::int32_t abilityId, Entity unit, FP period);
  void ModifyAbilityCooldownByType(Entity unit, const ::vorn::engine::proto::EffectModifyUnit_ModifyAbilityCooldown& record, bool applyToAllAbilities,
                                   ::vorn::engine::proto::EffectModifyUnit_ModifyType modifyType);
  void ModifyAbilityChargeCountByType(Entity unit, const ::vorn::engine::proto::EffectModifyUnit_ModifyAbilityChargeCount& record,
                                      bool applyToAllAbilities, ::vorn::engine::proto::EffectModifyUnit_ModifyType modifyType);
  void SetAbilityCurrentCharge(Entity caster, std::int32_t abilityId, std::int32_t targetCharge, bool clampChargeCount);
  void AddUnitAbility(std::int32_t unitTypeId, std::int32_t abilityId);
  void RemoveUnitAbility(std::int32_t unitTypeId, std::int32_t abilityId);
  void EnqueueAddUnitAbility(std::int32_t unitTypeId, std::int32_t abilityId);
  void EnqueueRemoveUnitAbility(std::int32_t unitTypeId, std::int32_t abilityId);
  bool GetAbilityById(Entity unit, std::int32_t abilityId, AbilityBufferElement& element);

  // What the last update left queued (emptied by the drains at its end).
  const AbilityCommandQueues& Queues() const noexcept { return m_queues; }

 protected:
  void OnCreate() override;
  void OnDestroy() override;
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  Platform::Ecs::JobHandle OnDeterministicUpdate(Platform::Ecs::JobHandle inputDeps) override;

 private:
  const Data::AbilityInfo* Definition(std::int32_t abilityId) const;
  std::string AbilityName(std::int32_t abilityId) const;
  // The index of the caster's first element with the id, or -1.
  std::int32_t FindAbility(Entity caster, std::int32_t abilityId);
  bool CasterAlive(Entity caster) const;
  struct Costs;
  Costs ComputeCosts(const Data::AbilityInfo& definition, Entity caster);
  void GiveFeedback(CheckAbilityResult result, const Data::AbilityInfo* definition, const Target& before, const Target& after);
  void RunUpdateJob();
  void ProcessUpdateUnitAbilityQueue();

  AbilityServices m_services;
  AbilityCommandQueues m_queues;
  std::vector<UpdateUnitAbilityCommand> m_updateUnitAbilityQueue;
  Data::CatalogSet m_catalogs;
  Data::PlayerData* m_playerData = nullptr;
  std::int32_t m_currentPlayerId = 0;
  bool m_levelSet = false;
  Platform::Ecs::EntityQuery m_entityQuery;
  std::vector<AbilityBufferElement> m_abilityScratch;  // the update job's copy of one unit's abilities
  ActionSystem* m_actionSystem = nullptr;
  SharedDataSystem* m_sharedDataSystem = nullptr;
  std::shared_ptr<const void> m_level;  // keeps the shared data read from the world alive
};

}  // namespace VORN::Engine::Simulation
