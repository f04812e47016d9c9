#pragma once
// What effect execution needs of its neighbours, as narrow interfaces: the validator and
// expression evaluator of the catalogs, the passive behaviours and weapon and ability modifiers
// of combat, the troop hierarchy, and the events for presentation, scripts, the HUD and timers.
// Each has a default that does nothing (no behaviours, no modifiers, no parent, no events), so a
// world without the neighbour still runs its effect trees; the owning subsystem installs the
// real one and tests install recording fakes.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Simulation/Actions/Action.h"
#include "Engine/Simulation/Components/Components.h"
#include "vorn/engine/effect.pb.h"
#include "vorn/engine/expression.pb.h"

namespace VORN::Engine::Simulation {

// The result of every effect's apply operation.
enum class ApplyEffectResult : std::int32_t {
  Success = 0,
  EffectFailure = 1,
  InvalidUnit = 2,
  InvalidLocation = 3,
  InvalidCaster = 4,
  InvalidSource = 5,
  InvalidTarget = 6,
  InvalidParameter = 7,
};
std::string_view ToString(ApplyEffectResult result);

// The records an expression or validator is evaluated against. Pointers stay valid for the call.
struct EffectEvaluationContext {
  const EffectCaster* Caster = nullptr;
  const EffectSource* Source = nullptr;
  const Simulation::Target* Target = nullptr;
  const Data::EffectBase* Effect = nullptr;  // null where the context names no effect
  FP Amount;                                 // the amount an expression sees (damage so far)
};

using ExpressionList = google::protobuf::RepeatedPtrField<::vorn::engine::proto::ValidatorExpressions_Expression>;

// Validators and formulas of the catalogs.
class EffectEvaluator {
 public:
  virtual ~EffectEvaluator() = default;
  // Whether the validator passes; id 0 is the validator that always passes.
  virtual bool Validate(std::int32_t validatorId, const EffectEvaluationContext& context) = 0;
  // The sum of the expressions' values.
  virtual FP Accumulate(const ExpressionList& expressions, const EffectEvaluationContext& context) = 0;
};

// The stand-in until the catalogs' evaluator is wired: every validator passes, every sum is 0.
class PassingEffectEvaluator final : public EffectEvaluator {
 public:
  bool Validate(std::int32_t, const EffectEvaluationContext&) override { return true; }
  FP Accumulate(const ExpressionList&, const EffectEvaluationContext&) override { return FP::Zero; }
};

// One passive behaviour of a unit, as the damage and death paths read it.
struct PassiveBehaviorState {
  std::int32_t BehaviorId = 0;
  std::int32_t StackCount = 0;
  bool Enabled = false;
  FP Cooldown;           // the damage response's cooldown (seconds)
  FP RemainingCooldown;  // counted down by the passive-behaviour system
};

enum class DamageResponseLocation : std::int32_t { Defender = 0, Attacker = 1 };

// The damage response of a behaviour definition.
struct DamageResponseRule {
  FP Chance;  // 0..1
  DamageResponseLocation Location = DamageResponseLocation::Defender;
  bool FatalOnly = false;
  std::int32_t EffectId = 0;  // 0: none
  BehaviorModifierOrNull DamageModifier;
  BehaviorModifierOrNull ChanceModifierPerStack;
  FP DamageClampMin;
  FP DamageClampMax;
  std::vector<std::int32_t> ValidatorIds;  // all must pass
};

// The death response of a behaviour definition.
struct DeathResponseRule {
  FP Chance;
  std::int32_t EffectId = 0;  // 0: none
  ::vorn::engine::proto::EffectUnitTarget_Type TargetType = ::vorn::engine::proto::EffectUnitTarget_Type_NONE;
};

// Combat state the damage path reads and writes.
class CombatAccess {
 public:
  virtual ~CombatAccess() = default;
  // The unit's passive behaviours, in buffer order. The count may change while responses run.
  virtual std::int32_t PassiveBehaviorCount(Entity /*unit*/) { return 0; }
  virtual PassiveBehaviorState PassiveBehavior(Entity /*unit*/, std::int32_t /*index*/) { return {}; }
  virtual void SetRemainingCooldown(Entity /*unit*/, std::int32_t /*index*/, FP /*value*/) {}
  // The behaviour definition's responses, or null when it has none.
  virtual const DamageResponseRule* DamageResponse(std::int32_t /*behaviorId*/) { return nullptr; }
  virtual const DeathResponseRule* DeathResponse(std::int32_t /*behaviorId*/) { return nullptr; }
  // The firing weapon's or casting ability's damage modifier; empty when the unit lacks it.
  virtual std::optional<BehaviorModifier> WeaponDamageModifier(Entity /*caster*/, std::int32_t /*weaponId*/) { return std::nullopt; }
  virtual std::optional<BehaviorModifier> AbilityDamageModifier(Entity /*caster*/, std::int32_t /*abilityId*/) { return std::nullopt; }
  // The damaged unit's taken modifiers (an empty modifier changes nothing).
  virtual BehaviorModifier WeaponDamageTakenModifier(Entity /*unit*/) { return {}; }
  virtual BehaviorModifier AbilityDamageTakenModifier(Entity /*unit*/) { return {}; }
  // The unit that produced this troop (null entity for none), and its removal from that
  // parent's children (the first matching entry).
  virtual Entity Parent(Entity /*unit*/) { return Entity(); }
  virtual void RemoveFromParent(Entity /*unit*/, Entity /*parent*/) {}
};

// What effect execution tells presentation, the HUD and the scripts.
class EffectEvents {
 public:
  virtual ~EffectEvents() = default;
  // The ActionCreate actor event.
  virtual void ActionEvent(std::int32_t /*effectId*/, const EffectCaster& /*caster*/, const Target& /*launch*/, const Target& /*target*/) {}
  // The same with the direction the effect faces (spawn effects); by default the direction is
  // dropped and the event goes on as above.
  virtual void DirectedActionEvent(std::int32_t effectId, const EffectCaster& caster, const Target& launch, const Target& target,
                                   FVector /*direction*/) {
    ActionEvent(effectId, caster, launch, target);
  }
  virtual void SetLaunchMissileEffectIdForNextActionActorEvent(std::int32_t /*effectId*/) {}
  virtual void UnitDeathEvent(Entity /*unit*/, const Components::UnitComponent& /*unit*/) {}
  // The HUD's death message.
  virtual void UnitDeathMessage(Entity /*unit*/, FVector /*position*/, FP /*bounty*/) {}
  // Script events.
  virtual void OnEffect(const Data::EffectBase& /*effect*/, Entity /*caster*/, Entity /*source*/, Entity /*target*/, FVector /*position*/) {}
  virtual void OnUnitDamage(Entity /*caster*/, Entity /*source*/, Entity /*unit*/, FVector /*position*/, float /*damage*/,
                            bool /*isCriticalHit*/) {}
  virtual void OnUnitDied(Entity /*unit*/, Entity /*killer*/) {}
};

}  // namespace VORN::Engine::Simulation
