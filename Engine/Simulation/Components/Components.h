#pragma once
// The unit components: the plain value records every unit entity of the simulation world
// carries. None owns memory; all numeric simulation values are FP. The conversions from the
// unit definitions (FromProto) turn an int32 field into the FP of that integer and a double
// field into the FP whose raw value is the double times 2^32 truncated toward zero.

#include <cstdint>
#include <string>

#include "Engine/Simulation/Components/BehaviorModifier.h"
#include "math/FP.h"
#include "math/FQuaternion.h"
#include "math/FVector.h"
#include "math/FVector2.h"
#include "math/Utilities/Blittable/Bool.h"

// The unit definitions are only named here; a source that reads them includes unit.pb.h.
namespace vorn::engine::proto {
class UnitComponent;
class HealthComponent;
class ManaComponent;
class ShieldComponent;
class UnitStatsComponent;
class UnitValueComponent;
enum UnitComponent_UnitType : int;
}  // namespace vorn::engine::proto

namespace VORN::Engine::Simulation::Components {

namespace pb = ::vorn::engine::proto;
using Common::FixedPointMath::FP;
using Common::FixedPointMath::FQuaternion;
using Common::FixedPointMath::FVector;
using Common::FixedPointMath::FVector2;

enum class EntityState : std::int32_t { Uninitialized = 0, Normal = 1, Removing = 2 };

// Single bits of UnitState::m_data, named by their mask.
enum class UnitStateFlags : std::uint32_t { None = 0, Dead = 2, Air = 32, Ground = 64, Selectable = 128 };

// A counted flag: on while StaticCount + DynamicCount > 0.
struct UnitStateFlag {
  std::int32_t StaticCount = 0;   // fixed by the unit definition
  std::int32_t DynamicCount = 0;  // running effects and behaviours

  // Summed in 64 bits: two counts near the int32 limits must not wrap into "off".
  std::int64_t Count() const noexcept { return static_cast<std::int64_t>(StaticCount) + DynamicCount; }
  explicit operator bool() const noexcept { return Count() > 0; }
  // "(static,dynamic)".
  std::string ToString() const;
  friend bool operator==(const UnitStateFlag&, const UnitStateFlag&) = default;
};

struct UnitState {
  std::uint32_t m_data = 0;  // UnitStateFlags bits
  UnitStateFlag SuppressMovement;
  UnitStateFlag SuppressTurning;
  UnitStateFlag SuppressWeapon;
  UnitStateFlag SuppressAbility;
  UnitStateFlag SuppressCollision;
  UnitStateFlag Immortal;
  UnitStateFlag Stealth;
  UnitStateFlag IgnorePathing;

  // Whether every bit of `mask` is set.
  bool Get(UnitStateFlags mask) const noexcept {
    const auto bits = static_cast<std::uint32_t>(mask);
    return (m_data & bits) == bits;
  }
  void Set(UnitStateFlags mask, bool on) noexcept {
    const auto bits = static_cast<std::uint32_t>(mask);
    m_data = on ? (m_data | bits) : (m_data & ~bits);
  }
  bool operator[](UnitStateFlags mask) const noexcept { return Get(mask); }
};

struct IdComponent {
  std::int32_t Id = 0;  // stable unit id, unique within a level
};

struct PositionComponent {
  FVector Value;            // x and z span the ground plane, y is height
  std::int32_t Teleport = 0;  // 1 when set by a jump: the presentation snaps instead of interpolating

  PositionComponent() = default;
  explicit PositionComponent(FVector value) noexcept : Value(value), Teleport(1) {}
  FVector2 xz() const noexcept { return FVector2(Value.x, Value.z); }
  void SetXz(FVector2 ground) noexcept {
    Value.x = ground.x;
    Value.z = ground.y;
  }
};

class RotationComponent {
 public:
  RotationComponent() = default;
  explicit RotationComponent(FQuaternion rotation) noexcept { SetValue(rotation); }
  RotationComponent(FP x, FP y, FP z, FP w) noexcept { SetValue(FQuaternion(x, y, z, w)); }

  FQuaternion Value() const noexcept { return m_rotationWorld; }
  void SetValue(FQuaternion rotation) noexcept {
    rotation.Normalize();
    m_rotationWorld = rotation;
  }
  // The normalised result of rotating `initialForward` by the rotation.
  FVector GetWorldOrientation(FVector initialForward) const noexcept;
  FVector GetWorldOrientation() const noexcept { return GetWorldOrientation(FVector::forward()); }

 private:
  FQuaternion m_rotationWorld;  // world rotation, always normalised
};

struct UnitComponent {
  struct TypeInfo {
    pb::UnitComponent_UnitType UnitType{};  // 0 is UnitComponent_UnitType_UNIT
    std::int32_t TypeId = 0;  // catalog id of the unit definition
    std::int32_t CardId = 0;  // card id of the definition
  };

  std::int32_t TeamId = 0;
  std::int32_t PlayerId = 0;
  TypeInfo Info;

  pb::UnitComponent_UnitType UnitType() const noexcept { return Info.UnitType; }
  std::int32_t TypeId() const noexcept { return Info.TypeId; }
  std::int32_t CardId() const noexcept { return Info.CardId; }

  static UnitComponent FromProto(const pb::UnitComponent& message);
};

namespace Detail {
// Nearest integer, halves up: (raw + 1/2) >> 32.
std::int32_t RoundHalfUp(FP value) noexcept;
}  // namespace Detail

struct UnitHealthComponent {
  FP m_curHealth;
  FP MaxHealth;
  FP Regeneration;
  FP RegenerationDelay;
  FP MaxRegenerationDelay;

  FP CurHealth() const noexcept { return m_curHealth; }
  void SetCurHealth(FP value) noexcept { m_curHealth = value; }
  FP CurHealthClamped() const noexcept;
  void SetCurHealthClamped(FP value) noexcept;
  FP Fraction() const noexcept;
  // 1 for 0 < health < 1, else the nearest integer with halves up.
  std::int32_t DisplayCurHealth() const noexcept;
  std::int32_t DisplayMaxHealth() const noexcept;

  static UnitHealthComponent FromProto(const pb::HealthComponent& message);
};

struct UnitManaComponent {
  FP m_curMana;
  FP MaxMana;
  FP Regeneration;
  FP RegenerationDelay;
  FP MaxRegenerationDelay;

  FP CurMana() const noexcept { return m_curMana; }
  void SetCurMana(FP value) noexcept { m_curMana = value; }
  FP CurManaClamped() const noexcept;
  void SetCurManaClamped(FP value) noexcept;
  FP Fraction() const noexcept;
  std::int32_t DisplayCurMana() const noexcept;
  std::int32_t DisplayMaxMana() const noexcept;

  static UnitManaComponent FromProto(const pb::ManaComponent& message);
};

struct UnitShieldComponent {
  FP m_curShield;
  FP MaxShield;
  FP Regeneration;
  FP RegenerationDelay;
  FP MaxRegenerationDelay;

  FP CurShield() const noexcept { return m_curShield; }
  void SetCurShield(FP value) noexcept { m_curShield = value; }
  FP CurShieldClamped() const noexcept;
  void SetCurShieldClamped(FP value) noexcept;
  FP Fraction() const noexcept;
  std::int32_t DisplayCurShield() const noexcept;
  std::int32_t DisplayMaxShield() const noexcept;

  static UnitShieldComponent FromProto(const pb::ShieldComponent& message);
};

struct UnitStatsComponent {
  Components::EntityState EntityState = Components::EntityState::Uninitialized;
  Components::UnitState UnitState;
  FP TargetPriority;
  std::int32_t SelectionPriority = 0;
  FP OriginalRadius;
  BehaviorModifier RadiusModifier;

  FP Radius() const noexcept { return RadiusModifier.Apply(OriginalRadius); }
  bool Alive() const noexcept { return EntityState == Components::EntityState::Normal && !UnitState[UnitStateFlags::Dead]; }
  bool Dead() const noexcept { return !Alive(); }
  bool CanBeSelected() const noexcept { return Alive() && UnitState[UnitStateFlags::Selectable]; }
  bool CanMove() const noexcept { return Alive() && UnitState.SuppressMovement.Count() < 1; }
  bool CanTurn() const noexcept { return Alive() && UnitState.SuppressTurning.Count() < 1; }
  bool IsAir() const noexcept { return UnitState[UnitStateFlags::Air]; }
  // Sets or clears the Dead bit in place and returns a copy of the updated component.
  UnitStatsComponent MarkDeath(bool dead) noexcept {
    UnitState.Set(UnitStateFlags::Dead, dead);
    return *this;
  }

  static UnitStatsComponent FromProto(const pb::UnitStatsComponent& message);
};

struct UnitValueComponent {
  FP UnitGoldCost;
  FP AdditionalCost;  // kept when the unit is re-initialised
  FP Bounty;          // as last set by the set-bounty action

  static UnitValueComponent FromProto(const pb::UnitValueComponent& message);
};

struct UnitPropertyModifierComponent {
  BehaviorModifier HealModifier;
  BehaviorModifier UnitTargetPriority;
};

struct DamageStatsComponent {
  FP Damage;
  std::int32_t Kill = 0;
};

// The effect-tree counter of a unit (owned by the tag system; every unit carries it).
struct UnitTagComponent {
  std::int32_t LastEffectTreeId = 0;
};

// One entry of a unit's tag buffer (TagSystem owns the buffer and its operations): a tag held
// globally (EffectTreeId -1) or for one effect tree, with its bundle, duration and stack count.
struct UnitTagBufferElement {
  static constexpr std::int32_t InternalBufferCapacity = 2;

  std::int32_t EffectTreeId = -1;     // -1 for a global tag
  std::int32_t TagNameId = 0;         // id of the tag name in the level's tag list
  std::int32_t InstanceBundleUid = 0; // the group the entry was added with; 0 for none
  FP Period{};                        // the duration it was created with; FP max when untimed
  Common::Bool InfiniteDuration{};    // never expires
  FP Duration{};                      // seconds left; FP max when untimed
  std::int32_t Count = 0;             // stack count
};

// A tag name's id remembered with the revision of the tag table it was read from, so that code
// asking for the same name for every unit looks it up once (TagSystem::GetGlobalTagId). One
// cache per name.
struct TagIdCache {
  std::int32_t Id = -1;
  const void* Table = nullptr;  // the tag system it was read from; null: never read
  std::uint64_t Revision = 0;
};

}  // namespace VORN::Engine::Simulation::Components
