#pragma once
// The UI frames: the live records behind the elements of the built-in HUD. The UI state system
// creates them on show commands, refreshes each once per rendered frame from the simulation and
// removes them on hide commands or when a refresh reports that the frame's subject is gone. The
// HUD reads them by frame type and TypeId and keys its views by InstanceId.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Presentation/Interpolation/InterpolationComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Flow/UpgradeSystem.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "Engine/Ui/State/UiCommand.h"
#include "math/FP.h"
#include "math/FVector.h"
#include "platform/ecs/ComponentLookup.h"
#include "platform/ecs/EntityManager.h"
#include "platform/types/Vector.h"

namespace VORN::Engine::Simulation {
class SharedData;
// The combat components a unit status frame reads (CombatComponents.h): declared here so that
// the frames' readers do not all parse the schema headers those components hold.
struct PassiveBehaviorBufferElement;
struct WeaponBufferElement;
struct TdBehaviorComponent;
struct GenericControllableUnitBehavior;
struct WanderBehavior;
struct WeaponComponent;
struct AbilityComponent;
struct AbilityBufferElement;
}

namespace VORN::Engine::Simulation::Movement {
struct MovementComponent;
struct WaypointsMoveComponent;
}

namespace VORN::Engine::Data {
class AbilityInfo;
class ActorInfo;
class UnitInfo;
}

namespace VORN::Engine::Ui {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;
using Platform::Ecs::Entity;

class UiStateSystem;

enum class UiFrameType : std::int32_t {
  Invalid = 0,
  PlayerFrame = 1,
  AbilitiesFrame = 2,
  UnitStatusFrame = 3,
  WaveStatusFrame = 4,
  CameraFocusFrame = 5,
};

// The TypeId vocabulary the HUD dispatches frames by.
namespace UiTypeIds {
// Abilities frames.
inline constexpr std::int32_t AbilityFrameTowerMenu = 0;
inline constexpr std::int32_t AbilityFrameShipSpell = 1;
inline constexpr std::int32_t AbilityFrameHero = 2;
inline constexpr std::int32_t AbilityFrameUpgradable = 3;
inline constexpr std::int32_t AbilityJoystickButtons = 4;
// Unit status frames.
inline constexpr std::int32_t UnitStatusTypeGeneral = 0;
inline constexpr std::int32_t UnitStatusTypeSelected = 1;
inline constexpr std::int32_t UnitStatusTypeShip = 2;
inline constexpr std::int32_t UnitStatusTypeHero = 3;
inline constexpr std::int32_t UnitStatusTypeClickHelper = 4;
inline constexpr std::int32_t UnitStatusTypeBoss = 5;
inline constexpr std::int32_t UnitStatusTypeSpeechBubble = 6;
inline constexpr std::int32_t UnitStatusTypeDamageStats = 7;
inline constexpr std::int32_t UnitStatusTypeDotManaBar = 8;
inline constexpr std::int32_t UnitStatusTypeDotHealthBar = 9;
inline constexpr std::int32_t UnitStatusTypeUnitLabel = 10;
inline constexpr std::int32_t UnitStatusTypeBossBig = 11;
inline constexpr std::int32_t UnitStatusTypeUiBinding = 12;
inline constexpr std::int32_t UnitStatusTypeHealthWithMana = 13;
// The player frame and the wave status frame.
inline constexpr std::int32_t PlayerFrameMain = 0;
inline constexpr std::int32_t WaveStatusMain = 2;
}  // namespace UiTypeIds

class UiFrame {
 public:
  UiFrame(std::int32_t instanceId, UiFrameType type, std::int32_t typeId) : InstanceId(instanceId), Type(type), TypeId(typeId) {}
  virtual ~UiFrame() = default;
  UiFrame(const UiFrame&) = delete;
  UiFrame& operator=(const UiFrame&) = delete;

  // Refreshes the frame from the simulation; false: the frame has ended.
  virtual bool UpdateFrame(UiStateSystem& system) = 0;
  // Unregisters the frame's key; called just before the frame leaves the frame table.
  virtual void RemoveFrame(UiStateSystem& system) = 0;

  const std::int32_t InstanceId;
  const UiFrameType Type;
  const std::int32_t TypeId;
  bool Visible = true;
};

// --- Player frame: the player's gold, the wave counter, the pointer and the clock.
class PlayerFrame final : public UiFrame {
 public:
  PlayerFrame(std::int32_t instanceId, std::int32_t typeId) : UiFrame(instanceId, UiFrameType::PlayerFrame, typeId) {}
  void InitFrame(UiStateSystem& system);
  bool UpdateFrame(UiStateSystem& system) override;
  void RemoveFrame(UiStateSystem& system) override;

  std::int32_t PlayerId = 0;
  std::int32_t CurrentWave = 0;
  std::int32_t TotalWave = 0;
  std::int32_t PlayerGold = 0;
  FVector MousePosition;
  float TimeScale = 0.0f;
  float GameTime = 0.0f;
  // The target picking's list, shared; null without target picking.
  const std::vector<const Data::ActorInfo*>* HitActors = nullptr;
};

// --- Wave status frame: the call-wave countdown and the wave indicators.
class WaveStatusFrame final : public UiFrame {
 public:
  WaveStatusFrame(std::int32_t instanceId, std::int32_t typeId) : UiFrame(instanceId, UiFrameType::WaveStatusFrame, typeId) {}
  void InitFrame(UiStateSystem& system);
  bool UpdateFrame(UiStateSystem& system) override;
  void RemoveFrame(UiStateSystem& system) override;

  std::int32_t WaveUiId = 0;
  float RemainingTime = 0.0f;
  float TotalTime = 0.0f;
  Simulation::SpawnStatus Status = Simulation::SpawnStatus::None;
  std::int32_t CurrentWave = 0;
  std::int32_t TotalWave = 0;
  // The spawn system's own list, shared; null without a spawn system.
  const std::vector<Simulation::SpawnSystem::WaveIndicator>* WaveIndicators = nullptr;
};

// --- Camera focus frame: the ground point the camera keeps in view.
class CameraFocusFrame final : public UiFrame {
 public:
  explicit CameraFocusFrame(std::int32_t instanceId) : UiFrame(instanceId, UiFrameType::CameraFocusFrame, 0) {}
  void InitFrame(UiStateSystem& system);
  bool UpdateFrame(UiStateSystem& system) override;
  void RemoveFrame(UiStateSystem& system) override;

  Entity Unit;
  Platform::Vector2 Position;  // (x, z)
  Platform::Vector2 Offset;    // (x, z)
  FP Delay;
  bool EntityValid = false;
};

// The four simulation lookups every unit status frame shares for one update.
struct SimulationDataView {
  Platform::Ecs::ComponentLookup<Simulation::Components::UnitStatsComponent> UnitStats;
  Platform::Ecs::ComponentLookup<Simulation::Components::UnitHealthComponent> UnitHealth;
  Platform::Ecs::ComponentLookup<Simulation::Components::UnitManaComponent> UnitMana;
  Platform::Ecs::ComponentLookup<Simulation::Components::UnitShieldComponent> UnitShield;
};

// A view's cached copy and the data version it was read at.
template <class T>
struct LazyComponentData {
  std::int32_t Version = 0;
  T Value{};
};

// A buffer view's cached copy and the data version it was read at.
template <class T>
struct LazyDynamicBuffer {
  std::int32_t Version = 0;
  std::vector<T> Value;
};

struct UiTextAttributes {
  std::string Title;
  std::string Text;
};

// --- Unit status frame: one fixed unit, or whatever is selected or pre-selected, with views of
// its components that are read at most once per rendered frame and only when asked for.
class UnitStatusFrame final : public UiFrame {
 public:
  UnitStatusFrame(std::int32_t instanceId, std::int32_t typeId);
  ~UnitStatusFrame() override;
  void InitFrame(UiStateSystem& system);
  bool UpdateFrame(UiStateSystem& system) override;
  void RemoveFrame(UiStateSystem& system) override;

  // The views (zeroed while the frame has no unit or before its first refresh).
  const Simulation::Components::UnitStatsComponent& UnitStats();
  const Simulation::Components::UnitHealthComponent& UnitHealth();
  const Simulation::Components::UnitManaComponent& UnitMana();
  const Simulation::Components::UnitShieldComponent& UnitShield();
  const Simulation::Components::UnitValueComponent& UnitValue();
  const Simulation::SelectableComponent& Selectable();
  const Simulation::Components::DamageStatsComponent& DamageStats();
  const std::vector<Simulation::PassiveBehaviorBufferElement>& UnitBehaviors();
  const std::vector<Simulation::WeaponBufferElement>& UnitWeapons();
  const Simulation::TdBehaviorComponent& TdBehavior();
  const Simulation::GenericControllableUnitBehavior& GenericBehavior();
  const Simulation::WanderBehavior& WanderBehavior();
  const Simulation::WeaponComponent& UnitWeaponData();
  const Simulation::AbilityComponent& UnitAbilityComponent();
  const std::vector<Simulation::AbilityBufferElement>& UnitAbilities();
  const std::vector<Simulation::Components::UnitTagBufferElement>& UnitTags();
  const Simulation::Movement::MovementComponent& UnitMovement();
  const Simulation::Movement::WaypointsMoveComponent& UnitWaypoint();
  const Presentation::InterpolatedPosition& UnitPosition();
  const Presentation::InterpolatedRotation& UnitRotation();
  const Presentation::UnitSelectionComponent& Selection();

  std::int32_t SpeechBubbleWidth() const noexcept { return Property; }

  std::int32_t UiSlotKey = 0;
  std::optional<UiTextAttributes> TextAttributes;  // null for the built-in pass's frames
  Platform::Vector3 Offset;
  UnitAttachmentPosition AttachmentPosition = UnitAttachmentPosition::Center;
  UnitStatusMode Mode = UnitStatusMode::Unit;
  Entity BoundEntity;  // the command's unit; part of the key
  std::int32_t UnitCount = 0;
  Entity UnitEntity;  // the resolved unit; null for none or more than one
  Simulation::Components::UnitComponent Unit;
  const Data::UnitInfo* Info = nullptr;
  const Simulation::SharedData* SharedData = nullptr;
  const Platform::Ecs::EntityManager* EntityManager = nullptr;
  std::optional<SimulationDataView> DataView;
  const Platform::Ecs::EntityManager* PresentationManager = nullptr;
  Entity PresentationEntity;
  std::int32_t DataVersion = 0;
  float RespawnDuration = -1.0f;
  std::int32_t Property = 0;

 private:
  void Resolve(UiStateSystem& system, Entity unit);
  template <class T>
  const T& ReadSimulation(LazyComponentData<T>& view);
  template <class T>
  const std::vector<T>& ReadBuffer(LazyDynamicBuffer<T>& view);
  template <class T>
  const T& ReadPresentation(LazyComponentData<T>& view);
  template <class T>
  const T& ReadLookup(LazyComponentData<T>& view, const Platform::Ecs::ComponentLookup<T> SimulationDataView::*lookup);

  LazyComponentData<Simulation::Components::UnitStatsComponent> m_unitStats;
  LazyComponentData<Simulation::Components::UnitHealthComponent> m_unitHealth;
  LazyComponentData<Simulation::Components::UnitManaComponent> m_unitMana;
  LazyComponentData<Simulation::Components::UnitShieldComponent> m_unitShield;
  LazyComponentData<Simulation::Components::UnitValueComponent> m_unitValue;
  LazyComponentData<Simulation::SelectableComponent> m_selectable;
  LazyComponentData<Simulation::Components::DamageStatsComponent> m_damageStats;
  // The views of the combat and movement components, whose types this header only declares.
  struct CombatViews;
  std::unique_ptr<CombatViews> m_combat;
  LazyDynamicBuffer<Simulation::Components::UnitTagBufferElement> m_unitTags;
  LazyComponentData<Presentation::InterpolatedPosition> m_unitPosition;
  LazyComponentData<Presentation::InterpolatedRotation> m_unitRotation;
  LazyComponentData<Presentation::UnitSelectionComponent> m_selection;
};

// --- Abilities frame: one unit's ability menu, with the gold cost to show for each ability.
struct AbilityLocalState {
  bool IsActivated = false;  // the ability is the one the player is aiming now
  std::int32_t CardId = 0;   // card of the unit type this ability morphs the unit into; 0: none
  std::int32_t AffinityIndex = 0;
  // The build limit system's record of CardId, shared; null for none.
  const Simulation::TowerBuildLimitSystem::BuildLimit* BuildLimit = nullptr;
};

class AbilitiesFrame final : public UiFrame {
 public:
  AbilitiesFrame(std::int32_t instanceId, std::int32_t typeId);
  ~AbilitiesFrame() override;
  void InitFrame(UiStateSystem& system);
  bool UpdateFrame(UiStateSystem& system) override;
  void RemoveFrame(UiStateSystem& system) override;

  std::int32_t UiSlotKey = 0;
  // The four lists have the same length and order: the unit type's ability list.
  std::vector<const Data::AbilityInfo*> Abilities;
  std::vector<FP> AbilityCosts;
  std::vector<AbilityLocalState> AbilityLocalStates;
  std::vector<Simulation::AbilityBufferElement> AbilityStates;
  Entity BindingEntity;
  FVector EntityPosition;
  std::int32_t UnitType = 0;
  const Data::UnitInfo* Info = nullptr;
  std::int32_t UnitDataRevision = 0;
  Simulation::Components::UnitManaComponent UnitMana;
  Presentation::UnitSelectionComponent UnitSelection;
};

// The anchor point of a unit-bound element in world space.
namespace UiStateSystemExtensions {
// Raises std::logic_error "Unhandled attachment type: {0}" for an unknown attachment.
Platform::Vector3 GetPosition(UnitAttachmentPosition attachment, const Presentation::UnitSelectionComponent& selection,
                              FVector position);
Platform::Vector3 GetPosition(UnitAttachmentPosition attachment, const Presentation::UnitSelectionComponent& selection,
                              const Presentation::InterpolatedPosition& position);
}  // namespace UiStateSystemExtensions

}  // namespace VORN::Engine::Ui
