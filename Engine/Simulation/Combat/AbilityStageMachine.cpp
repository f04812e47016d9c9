/*
 * Steps one unit's ability elements by one tick: recharge and cooldown first, then the stage
 * machine. Execute runs both steps on a copy of each element and writes it back, so the stage step
 * already sees this tick's cooldown. Work that reaches beyond the element goes into Queues. A full
 * cast runs through PrepTime, OnCastBegan, Casting, FinishTime and OnFinished; the job itself does
 * not leave Casting, which ends when the cast is signalled.
 */
#include "Engine/Simulation/Combat/AbilityStageMachine.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace VORN::Engine::Simulation {

namespace AbilityRules {

FP SpeedOf(const BehaviorModifier& modifier) { return modifier.Apply(FP::One); }

FP ScaledStep(FP delta, FP speed) { return speed >= FP::Zero ? delta * speed : delta / (-speed); }

bool AbilityIsReady(const AbilityBufferElement& element) noexcept {
  return element.Stage == AbilityStage::Ready && element.CurrentCharge > 0;
}

bool HoldsUnit(const AbilityBufferElement& element) noexcept {
  switch (element.Stage) {
    case AbilityStage::Casting:
    case AbilityStage::PrepTime:
    case AbilityStage::FinishTime:
    case AbilityStage::OnCastBegan: return true;
    default: return false;
  }
}

// The sum is formed in 64 bits, so 2147483647 + 1 stays at 2147483647 instead of wrapping to a
// negative count.
std::int32_t SaturatingAdd(std::int32_t value, std::int64_t amount) noexcept {
  const std::int64_t sum = static_cast<std::int64_t>(value) + amount;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

AbilityBufferElement MakeElement(const Data::AbilityInfo& info) {
  const auto& proto = info.Proto;
  AbilityBufferElement e;
  e.Id = info.Id;
  e.CastType = info.CastType;
  e.PrepTime = info.PrepTime;
  e.FinishTime = info.FinishTime;
  e.PeriodBase = info.Period;
  e.Enabled = !proto.disabled();
  e.Hide = proto.hide();
  e.Highlight = proto.highlight();
  e.ChargeIgnoreCooldown = proto.charge_ignore_cooldown();
  e.CanCastWhileMoving = proto.can_cast_while_moving();
  e.UseCooldownOnEnable = proto.stats().use_cooldown_on_enable();
  const bool initialCooldown = proto.stats().use_initial_cooldown();
  // An ability defined with zero charges waits in NoCharge, with no cooldown set here, until
  // MaxCharge becomes 1 or more.
  if (info.MaxCharge == 0) {
    e.Stage = AbilityStage::NoCharge;
    return e;
  }
  if (info.MaxCharge < 0) {
    e.MaxCharge = AbilityBufferElement::UnlimitedCharge;
    e.CurrentCharge = 0;
  } else {
    e.MaxCharge = info.MaxCharge;
    e.CurrentCharge = initialCooldown ? 0 : info.MaxCharge;
  }
  // With 3 charges and an initial cooldown the element starts at 0 charges in Cooldown for one
  // period; without it, it starts Ready with 3.
  e.Cooldown = initialCooldown ? e.PeriodModified() : FP::Zero;
  e.Stage = initialCooldown ? AbilityStage::Cooldown : AbilityStage::Ready;
  return e;
}

}  // namespace AbilityRules

void AbilityUpdateJob::UpdateAbilityCooldown(AbilityBufferElement& e) const {
  // A full ability passes through unchanged, because the added charge is cut back to MaxCharge.
  // With 1 of 3 charges and the cooldown run out, the count becomes 2 and a new period starts,
  // which the step below already shortens in this tick. With ChargeIgnoreCooldown no charge comes
  // back here.
  if (e.Cooldown <= FP::Zero && !e.ChargeIgnoreCooldown) {
    e.CurrentCharge = std::min(AbilityRules::SaturatingAdd(e.CurrentCharge, 1), e.MaxCharge);
    // The next charge starts recharging while the ability is not full.
    if (e.CurrentCharge < e.MaxCharge) e.Cooldown = e.PeriodModified();
  }
  if (e.Cooldown > FP::Zero) {
    const FP speed = AbilityRules::SpeedOf(e.AbilityModifiers.CooldownSpeedModifier) *
                     AbilityRules::SpeedOf(e.AbilityModifiers.AbilitySpeedModifier);
    e.Cooldown -= AbilityRules::ScaledStep(DeltaTime, speed);
  }
}

void AbilityUpdateJob::AdvanceStageTimer(AbilityBufferElement& e, AbilityStage next) const {
  // The timer is tested before it is reduced: 0.5 s at a tick of 0.25 s takes two calls to reach
  // zero, and the third changes the stage.
  if (e.StageTimer <= FP::Zero) {
    e.StageTimer = FP::Zero;
    e.Stage = next;
    return;
  }
  e.StageTimer -= AbilityRules::ScaledStep(DeltaTime, AbilityRules::SpeedOf(e.AbilityModifiers.AbilitySpeedModifier));
}

void AbilityUpdateJob::UpdateStage(Platform::Ecs::Entity unit, std::int32_t index, AbilityBufferElement& e,
                                   bool suppressed) const {
  // Only PrepTime and FinishTime act on this. An element in Casting keeps its Cancel flag until
  // the signal moves it on.
  const bool interrupted = e.Cancel || suppressed || !e.Enabled;
  switch (e.Stage) {
    case AbilityStage::None:
    case AbilityStage::Casting:
      // A cast point is ended by the signal of the cast's execution.
      break;
    case AbilityStage::Ready:
      e.Cancel = false;
      if (e.Enabled && e.CastType == ::vorn::engine::proto::Ability_CastType_AUTO)
        Queues->AutoAbilityValidate.push_back({e.Id, unit});
      break;
    case AbilityStage::NoCharge:
      if (e.MaxCharge >= 1) {
        e.Cooldown = e.PeriodModified();
        e.CurrentCharge = 0;
        e.Stage = AbilityStage::Cooldown;
      }
      break;
    case AbilityStage::PrepTime:
      if (interrupted)
        e.Stage = AbilityStage::OnCanceled;
      else
        AdvanceStageTimer(e, AbilityStage::OnCastBegan);
      break;
    case AbilityStage::FinishTime:
      if (interrupted)
        e.Stage = AbilityStage::OnCanceled;
      else
        AdvanceStageTimer(e, AbilityStage::OnFinished);
      break;
    case AbilityStage::Cooldown:
      // The stage turns Ready in the tick the cooldown runs out, but the charge comes with the
      // next tick's UpdateAbilityCooldown, so an empty ability can first be cast then.
      if (e.Cooldown <= FP::Zero) {
        e.Stage = AbilityStage::Ready;
        Queues->AbilityOnOff.push_back({unit, e.Id, true});
      }
      break;
    case AbilityStage::OnCastBegan:
      Queues->CastAbility.push_back({e.Id, index, unit, e.Target, e.IgnoreNextCastCost});
      e.Stage = AbilityStage::Casting;
      break;
    case AbilityStage::OnCanceled:
    case AbilityStage::OnFinished:
      // A cancelled cast settles the same way as a finished one; what differs is whether its
      // charge was spent before.
      e.Cancel = false;
      // A charge count at or below zero is no charge.
      if (e.CurrentCharge > 0) {
        e.Stage = AbilityStage::Ready;
      } else {
        e.Stage = AbilityStage::Cooldown;
        Queues->AbilityOnOff.push_back({unit, e.Id, false});
      }
      Queues->StopAnimation.push_back({unit, e.Id});
      e.IgnoreNextCastCost = false;
      break;
    default:
      throw std::out_of_range("AbilityStage " + std::to_string(static_cast<std::int32_t>(e.Stage)) + " is out of range.");
  }
}

AbilityUpdateJob::Blocking AbilityUpdateJob::Execute(Platform::Ecs::Entity unit, std::span<AbilityBufferElement> abilities,
                                                     bool suppressed) const {
  Blocking blocking;
  for (std::size_t i = 0; i < abilities.size(); ++i) {
    AbilityBufferElement element = abilities[i];
    UpdateAbilityCooldown(element);
    UpdateStage(unit, static_cast<std::int32_t>(i), element, suppressed);
    abilities[i] = element;
    if (AbilityRules::HoldsUnit(element)) {
      blocking.Weapons = true;
      blocking.Movement = !element.CanCastWhileMoving;
    }
  }
  return blocking;
}

}  // namespace VORN::Engine::Simulation
