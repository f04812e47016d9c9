#pragma once
// The built-in unit status pass: without any script, every unit gets the HUD elements its data
// asks for. Once per unit (on its first sight) it decides the health bar from the unit type's
// health-bar option; every update it keeps the damage-statistics frames in step with the
// developer toggle; once per structure of this device's player it requests the upgradable-ability
// frame. What it has decided lives in the UiStateComponent of the unit's interpolated twin, so
// after a unit's first sight the pass costs one flag test and one comparison per unit.
//
// The pass runs inside the UI state system's update, after the commands and before the frames
// refresh. It reads the simulation world through read-only lookups and writes only the twins'
// UiStateComponent and the UI state system's frame table. Requests are issued after the entity
// walk, in the order the walk met the units (chunk order of the presentation world). Main thread
// only.

#include <cstdint>
#include <optional>
#include <vector>

#include "Engine/Presentation/Interpolation/InterpolationComponents.h"
#include "platform/ecs/EntityQuery.h"

namespace VORN::Engine::Ui {

class UiStateSystem;

// Developer switches of the HUD's own read-outs; each stays off unless the developer panel, a
// tool or a test sets it.
struct UiDebugToggle {
  // Damage-statistics frames (TypeId 7) follow every unit but missiles and the default enemy's.
  static inline bool ShowDamageStats = false;
  // The script-built UI's inspector overlay names the frames under the pointer.
  static inline bool CustomUiInspector = false;
};

// The flags of UiStateComponent.State.
enum class UiStateType : std::int32_t {
  UnitStatus = 1,   // the health-bar decision has been made
  DamageStats = 2,  // the damage-statistics frame is requested
  UpgradeIcon = 4,  // the upgradable-ability frame has been requested
};

// True when any of the given flags is set.
inline bool Has(const Presentation::UiStateComponent& state, UiStateType type) noexcept {
  return (state.State & static_cast<std::int32_t>(type)) != 0;
}
inline void Set(Presentation::UiStateComponent& state, UiStateType type) noexcept { state.State |= static_cast<std::int32_t>(type); }
inline void Clear(Presentation::UiStateComponent& state, UiStateType type) noexcept {
  state.State &= ~static_cast<std::int32_t>(type);
}
inline void Set(Presentation::UiStateComponent& state, UiStateType type, bool value) noexcept {
  value ? Set(state, type) : Clear(state, type);
}

// The Property (bar kind) of the TypeId 0 frame for a unit type's HealthBarType: GENERAL 0,
// SHIP 2, HERO 3, DOT_MANA 8, DOT_HEALTH 9, HEALTH_WITH_MANA 13. Any other value logs the warning
// "Unsupported health bar option: {0}" and gives the general bar. DEFAULT and NONE are decided
// before this mapping.
std::int32_t HealthBarOptionToUnitStatusType(std::int32_t healthBarType);

// A health bar to request: the simulation unit and the bar kind.
struct ShowUnitStatusAction {
  Platform::Ecs::Entity Entity;
  std::int32_t Property = 0;
};

class BuiltInUnitStatusPass {
 public:
  // One pass over the twins of `system`'s presentation world. `noBrackMoor`: the level runs
  // outside the game's meta layer, and no upgradable-ability frames are requested.
  void Run(UiStateSystem& system, bool noBrackMoor);

 private:
  std::optional<Platform::Ecs::EntityQuery> m_twins;
  // This update's requests, kept for their capacity.
  std::vector<ShowUnitStatusAction> m_healthBars;
  std::vector<Platform::Ecs::Entity> m_damageStats;
  std::vector<Platform::Ecs::Entity> m_upgradeIcons;
};

}  // namespace VORN::Engine::Ui
