#pragma once
// The longest scan range of a unit's dependent weapons, kept per unit (by entity index) with
// exactly the inputs it was computed from, and reused while they stay the same. A creep on its
// lane asks for it every tick, and its weapons, their modifiers and its radius almost never change
// between two asks.
//
// The inputs: every weapon of the unit's weapon buffer (its id, whether it is enabled, its
// scan-range modifier) and, when one of the weapons extends its range by the unit's radius,
// whether the unit has stats and that radius. The weapon records the ids name come from one set of
// level blobs, which Use() ties the memo to. A unit with more weapons than a slot holds is
// computed afresh every time. Inputs are compared by their raw bits, so a reused result is bit for
// bit what the computation would give again; a stale slot (a destroyed unit, a reused index) can
// only miss. The memo is no game state and never enters a hash or a snapshot.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Engine/Data/Catalogs/BehaviorModifier.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "math/FP.h"
#include "platform/ecs/Entity.h"

namespace VORN::Engine::Simulation {

class ScanRangeMemo {
 public:
  static constexpr std::size_t MaxWeapons = 2;  // units with more weapons are not memoised

  // What a computation gives: the range, and whether it read the unit's radius.
  struct Result {
    FP Range;
    bool UsesRadius = false;
  };
  // The unit's radius as the computation reads it: whether it has stats, and their radius.
  struct RadiusInput {
    bool HasStats = false;
    FP Radius;
    friend bool operator==(const RadiusInput&, const RadiusInput&) = default;
  };

  // Ties the memo to the level blobs the weapon ids are looked up in: another set forgets every
  // result. The memo holds the set, so no later set can take its address while results of it
  // are kept.
  void Use(std::shared_ptr<const void> blobs) {
    if (blobs == m_blobs) return;
    m_slots.clear();
    m_blobs = std::move(blobs);
  }

  // The range for `unit` with `weapons`: compute() when the inputs differ from the last ones
  // (radius() is read only where the last result depended on it).
  template <class Radius, class Compute>
  FP Get(Platform::Ecs::Entity unit, std::span<const WeaponBufferElement> weapons, Radius&& radius, Compute&& compute) {
    if (weapons.size() > MaxWeapons) return compute().Range;
    Slot& slot = SlotOf(unit);
    if (slot.Count == weapons.size() && SameWeapons(slot, weapons) && (!slot.UsesRadius || slot.Radius == radius())) return slot.Range;
    const Result result = compute();
    slot.Count = weapons.size();
    for (std::size_t i = 0; i < weapons.size(); ++i) slot.Weapons[i] = Key(weapons[i]);
    slot.UsesRadius = result.UsesRadius;
    slot.Radius = result.UsesRadius ? radius() : RadiusInput{};
    slot.Range = result.Range;
    return result.Range;
  }

 private:
  struct WeaponKey {
    std::int32_t Id = 0;
    bool Enabled = false;
    Data::BehaviorModifier ScanRangeModifier;
    friend bool operator==(const WeaponKey&, const WeaponKey&) = default;
  };
  struct Slot {
    std::size_t Count = MaxWeapons + 1;  // weapons in use; more than a slot holds while empty
    std::array<WeaponKey, MaxWeapons> Weapons{};
    bool UsesRadius = false;
    RadiusInput Radius;
    FP Range;
  };

  static WeaponKey Key(const WeaponBufferElement& weapon) noexcept {
    return {weapon.Id, static_cast<bool>(weapon.Enabled), weapon.WeaponModifiers.WeaponScanRangeModifier};
  }
  // Compared field by field in place (no key is built for a hit).
  static bool SameWeapons(const Slot& slot, std::span<const WeaponBufferElement> weapons) noexcept {
    for (std::size_t i = 0; i < weapons.size(); ++i) {
      const WeaponKey& key = slot.Weapons[i];
      const WeaponBufferElement& weapon = weapons[i];
      if (key.Id != weapon.Id || key.Enabled != static_cast<bool>(weapon.Enabled) ||
          !(key.ScanRangeModifier == weapon.WeaponModifiers.WeaponScanRangeModifier))
        return false;
    }
    return true;
  }
  Slot& SlotOf(Platform::Ecs::Entity unit) {
    const auto index = static_cast<std::size_t>(unit.Index);
    if (index >= m_slots.size()) m_slots.resize(index + 1 + index / 2);
    return m_slots[index];
  }

  std::vector<Slot> m_slots;
  std::shared_ptr<const void> m_blobs;
};

}  // namespace VORN::Engine::Simulation
