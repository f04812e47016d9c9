/*
 * Builds the unit components from their definition messages and derives the readings shown for
 * health, mana and shield. A conversion starts from a default component and fills in just the
 * fields its message supplies, so the rest keep their defaults. The three pools share one clamp
 * and one fraction helper, which keep readings within zero to the maximum even while the stored
 * value lies outside it. Display values go through one rounding function.
 */
#include "Engine/Simulation/Components/Components.h"

#include "vorn/engine/unit.pb.h"

namespace VORN::Engine::Simulation::Components {

// TypeInfo value-initialises its unit type, which must be the plain unit.
static_assert(pb::UnitComponent_UnitType{} == pb::UnitComponent_UnitType_UNIT);

namespace {

// With a max of 100, -5 gives 0, 130 gives 100 and 40 stays 40.
FP Clamp(FP value, FP max) noexcept { return value < FP::Zero ? FP::Zero : (value > max ? max : value); }

FP FractionOf(FP cur, FP max) noexcept {
  // Leaves before the division, so a pool whose maximum is zero reads as empty.
  if (max == FP::Zero) return FP::Zero;
  // An overfilled pool still reads as full: 150 of 100 gives 1.
  return Clamp(cur / max, FP::One);
}

FP FromDouble(double value) noexcept { return FP(value); }
FP FromInt(std::int32_t value) noexcept { return FP(value); }

}  // namespace

std::string UnitStateFlag::ToString() const {
  return "(" + std::to_string(StaticCount) + "," + std::to_string(DynamicCount) + ")";
}

// The half is added before flooring, so 2.5 becomes 3.0 and gives 3, 2.4 becomes 2.9 and gives 2,
// and -2.5 becomes -2.0 and gives -2. Adding in unsigned arithmetic avoids signed overflow near
// the limits.
std::int32_t Detail::RoundHalfUp(FP value) noexcept {
  // Wrapping add, as FP addition does; the shift floors.
  const auto raw = static_cast<std::int64_t>(static_cast<std::uint64_t>(value.RawValue()) + static_cast<std::uint64_t>(FP::HALF));
  return static_cast<std::int32_t>(raw >> 32);
}

FVector RotationComponent::GetWorldOrientation(FVector initialForward) const noexcept {
  return FVector::Normalize(m_rotationWorld * initialForward);
}

// Team, player, type id and card id stay 0 here.
UnitComponent UnitComponent::FromProto(const pb::UnitComponent& message) {
  UnitComponent result;
  result.Info.UnitType = message.unit_type();
  return result;
}

FP UnitHealthComponent::CurHealthClamped() const noexcept { return Clamp(m_curHealth, MaxHealth); }
// Uses the maximum at the time of the call, so set MaxHealth first. Lowering it later does not
// trim the stored value.
void UnitHealthComponent::SetCurHealthClamped(FP value) noexcept { m_curHealth = Clamp(value, MaxHealth); }
FP UnitHealthComponent::Fraction() const noexcept { return FractionOf(m_curHealth, MaxHealth); }
std::int32_t UnitHealthComponent::DisplayCurHealth() const noexcept {
  // Plain rounding would show 0.3 as 0, as if no health were left.
  if (m_curHealth > FP::Zero && m_curHealth < FP::One) return 1;
  return Detail::RoundHalfUp(m_curHealth);
}
std::int32_t UnitHealthComponent::DisplayMaxHealth() const noexcept {
  if (MaxHealth > FP::Zero && MaxHealth < FP::One) return 1;
  return Detail::RoundHalfUp(MaxHealth);
}

UnitHealthComponent UnitHealthComponent::FromProto(const pb::HealthComponent& message) {
  UnitHealthComponent result;
  // A start below 1 means full health: start 0 with maximum 500 gives 500.
  result.m_curHealth = FromInt(message.start_health() >= 1 ? message.start_health() : message.max_health());
  result.MaxHealth = FromInt(message.max_health());
  result.Regeneration = FromDouble(message.regeneration());
  result.MaxRegenerationDelay = FromDouble(message.regeneration_delay());
  return result;
}

FP UnitManaComponent::CurManaClamped() const noexcept { return Clamp(m_curMana, MaxMana); }
void UnitManaComponent::SetCurManaClamped(FP value) noexcept { m_curMana = Clamp(value, MaxMana); }
FP UnitManaComponent::Fraction() const noexcept { return FractionOf(m_curMana, MaxMana); }
// Has no minimum of 1 as health does, so 0.4 shows as 0.
std::int32_t UnitManaComponent::DisplayCurMana() const noexcept { return Detail::RoundHalfUp(m_curMana); }
std::int32_t UnitManaComponent::DisplayMaxMana() const noexcept { return Detail::RoundHalfUp(MaxMana); }

UnitManaComponent UnitManaComponent::FromProto(const pb::ManaComponent& message) {
  UnitManaComponent result;
  // Zero is a real start value here, unlike for health, and gives an empty pool. A negative one
  // means full: -1 with maximum 200 gives 200.
  result.m_curMana = FromInt(message.start_mana() >= 0 ? message.start_mana() : message.max_mana());
  result.MaxMana = FromInt(message.max_mana());
  result.Regeneration = FromDouble(message.regeneration());
  result.MaxRegenerationDelay = FromDouble(message.regeneration_delay());
  return result;
}

FP UnitShieldComponent::CurShieldClamped() const noexcept { return Clamp(m_curShield, MaxShield); }
void UnitShieldComponent::SetCurShieldClamped(FP value) noexcept { m_curShield = Clamp(value, MaxShield); }
FP UnitShieldComponent::Fraction() const noexcept { return FractionOf(m_curShield, MaxShield); }
std::int32_t UnitShieldComponent::DisplayCurShield() const noexcept { return Detail::RoundHalfUp(m_curShield); }
std::int32_t UnitShieldComponent::DisplayMaxShield() const noexcept { return Detail::RoundHalfUp(MaxShield); }

UnitShieldComponent UnitShieldComponent::FromProto(const pb::ShieldComponent& message) {
  UnitShieldComponent result;
  // Follows the mana rule: 0 starts without shield, a negative value starts full.
  result.m_curShield = FromInt(message.start_shield() >= 0 ? message.start_shield() : message.max_shield());
  result.MaxShield = FromInt(message.max_shield());
  result.Regeneration = FromDouble(message.regeneration());
  result.MaxRegenerationDelay = FromDouble(message.regeneration_delay());
  return result;
}

// EntityState stays Uninitialized, so Alive() is false until something sets it to Normal.
UnitStatsComponent UnitStatsComponent::FromProto(const pb::UnitStatsComponent& message) {
  UnitStatsComponent result;
  result.UnitState.Set(UnitStateFlags::Ground, message.ground());
  result.UnitState.Set(UnitStateFlags::Air, message.air());
  result.UnitState.Set(UnitStateFlags::Selectable, message.selectable());
  // A definition contributes one static count, which keeps the flag on after running effects have
  // returned their dynamic counts to 0.
  if (message.invulnerable()) result.UnitState.Immortal.StaticCount = 1;
  if (message.ignore_unit_collision()) result.UnitState.SuppressCollision.StaticCount = 1;
  if (message.ignore_pathing()) result.UnitState.IgnorePathing.StaticCount = 1;
  result.TargetPriority = FromInt(message.target_priority());
  result.SelectionPriority = message.selection_priority();
  result.OriginalRadius = FromDouble(message.radius());
  return result;
}

UnitValueComponent UnitValueComponent::FromProto(const pb::UnitValueComponent& message) {
  UnitValueComponent result;
  result.UnitGoldCost = FromInt(message.gold_cost());
  return result;
}

}  // namespace VORN::Engine::Simulation::Components
