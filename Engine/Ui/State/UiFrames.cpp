/*
 * Fills the HUD's view data: player, wave status, camera focus, unit status and abilities. A frame
 * enters its InstanceId in one of the UI state system's key maps in InitFrame, is refreshed by
 * UpdateFrame, and erases the same key in RemoveFrame, so the fields that form the key must not
 * change in between. Gameplay values come from the simulation's entity manager, and drawn
 * positions and selection bounds from the unit's twin in the presentation manager. UpdateFrame
 * answers false when the unit a frame is bound to is gone, and for the abilities frame also when
 * it is dead.
 */
#include "Engine/Ui/State/UiFrames.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/EffectRecords.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Host/Selection/PreSelectionSystem.h"
#include "Engine/Host/Selection/SelectedSystem.h"
#include "Engine/Host/Targeting/SelectTargetSystem.h"
#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Ui/State/UiStateSystem.h"

namespace VORN::Engine::Ui {

namespace Components = Simulation::Components;

namespace {

// The unit type record of a type id; null for none.
const Data::UnitInfo* UnitRecord(const UiStateSystem& system, std::int32_t typeId) {
  // Missing catalogs, a missing unit table and an unknown id all end in null, so callers need a
  // single check.
  const Data::CatalogSet* catalogs = system.Catalogs();
  return catalogs != nullptr && catalogs->Units != nullptr ? catalogs->Units->Find(typeId) : nullptr;
}

// Returns a copy, or a default T for a null entity, one that is gone or one without the component.
// The caller can't tell a missing component from one that holds default values.
template <class T>
T ComponentOr(const Platform::Ecs::EntityManager& manager, Entity e) {
  return e != Entity() && manager.Exists(e) && manager.HasComponent<T>(e) ? manager.GetComponentData<T>(e) : T{};
}

}  // namespace

// --- Player frame

void PlayerFrame::InitFrame(UiStateSystem& system) { system.PlayerFrameKeys[PlayerId] = InstanceId; }
// The map has one entry per player, so a later frame for the same PlayerId takes the entry over.
void PlayerFrame::RemoveFrame(UiStateSystem& system) { system.PlayerFrameKeys.erase(PlayerId); }

// Gold alone is reset first, so a player without a record shows 0. The picking, clock and wave
// fields keep their last values while the system behind them is null.
bool PlayerFrame::UpdateFrame(UiStateSystem& system) {
  // The player record is looked up without creating one: the HUD never adds simulation state.
  PlayerGold = 0;
  if (const Simulation::SharedData* level = system.Level(); level != nullptr && level->PlayerData) {
    for (const auto& player : level->PlayerData->AllPlayers())
      if (player != nullptr && player->PlayerId() == PlayerId) {
        PlayerGold = player->Gold().AsInt();
        break;
      }
  }
  if (const auto* picking = system.SelectTarget()) {
    MousePosition = picking->TargetPosition();
    // Points at the targeting system's own list instead of copying it, so it must not be used
    // after that system is gone.
    HitActors = &picking->HitActors;
  }
  if (const auto* clock = system.Interpolation()) {
    TimeScale = clock->AnimationTimeScale();
    GameTime = clock->ScaledGameTime();
  }
  if (const Simulation::SpawnSystem* spawn = system.Spawn()) {
    CurrentWave = spawn->CurrentWaveId();
    TotalWave = spawn->TotalWaveCount();
  }
  return true;
}

// --- Wave status frame

void WaveStatusFrame::InitFrame(UiStateSystem& system) { system.WaveStatusFrameKeys[WaveUiId] = InstanceId; }
void WaveStatusFrame::RemoveFrame(UiStateSystem& system) { system.WaveStatusFrameKeys.erase(WaveUiId); }

bool WaveStatusFrame::UpdateFrame(UiStateSystem& system) {
  const Simulation::SpawnSystem* spawn = system.Spawn();
  // Without a spawn system the frame stays up and keeps the values it had.
  if (spawn == nullptr) return true;
  RemainingTime = spawn->CallWaveCountdown.AsFloat();
  TotalTime = spawn->CallWaveCountdownPeriod().AsFloat();
  Status = spawn->Status;
  // Borrowed from the spawn system, like HitActors in the player frame.
  WaveIndicators = &spawn->WaveIndicators;
  CurrentWave = spawn->CurrentWaveId();
  TotalWave = spawn->TotalWaveCount();
  // Pins the counter at the end: with 20 waves in total it reads 20 of 20, whatever id the spawn
  // system still reports.
  if (Status == Simulation::SpawnStatus::Finished) CurrentWave = TotalWave;
  return true;
}

// --- Camera focus frame

void CameraFocusFrame::InitFrame(UiStateSystem& system) { system.CameraFocusFrameKeys[0] = InstanceId; }
// InitFrame and RemoveFrame both use the fixed key 0, so a newer camera focus frame replaces the
// entry of an older one.
void CameraFocusFrame::RemoveFrame(UiStateSystem& system) { system.CameraFocusFrameKeys.erase(0); }

bool CameraFocusFrame::UpdateFrame(UiStateSystem& system) {
  // Existence in the simulation is tested before the twin is looked up. A null unit, a unit that
  // is gone and one without a twin all give a null twin and share the failure branch below.
  const Entity twin = !Unit.IsNull() && system.SimulationManager().Exists(Unit) ? system.PresentationEntityOf(Unit) : Entity();
  if (twin.IsNull()) {
    EntityValid = false;
    return false;
  }
  const auto selection = ComponentOr<Presentation::UnitSelectionComponent>(system.PresentationManager(), twin);
  // Position lies on the ground plane, so its y is the world z and the height is dropped. A center
  // of (10, 2, 30) with an offset of (1, -5) gives (11, 25).
  Position = Platform::Vector2(Offset.x + selection.Center.x, Offset.y + selection.Center.z);
  EntityValid = true;
  return true;
}

// --- Unit status frame

struct UnitStatusFrame::CombatViews {
  // Each view pairs a copied value with the DataVersion it was read at. A differing version marks
  // the copy as stale, and the next access through its accessor reads it again.
  LazyDynamicBuffer<Simulation::PassiveBehaviorBufferElement> UnitBehaviors;
  LazyDynamicBuffer<Simulation::WeaponBufferElement> UnitWeapons;
  LazyComponentData<Simulation::TdBehaviorComponent> TdBehavior;
  LazyComponentData<Simulation::GenericControllableUnitBehavior> GenericBehavior;
  LazyComponentData<Simulation::WanderBehavior> WanderBehavior;
  LazyComponentData<Simulation::WeaponComponent> UnitWeaponData;
  LazyComponentData<Simulation::AbilityComponent> UnitAbilityComponent;
  LazyDynamicBuffer<Simulation::AbilityBufferElement> UnitAbilities;
  LazyComponentData<Simulation::Movement::MovementComponent> UnitMovement;
  LazyComponentData<Simulation::Movement::WaypointsMoveComponent> UnitWaypoint;
};

// m_combat is created here and the accessors dereference it without a check, so it must stay set
// for the frame's whole life.
UnitStatusFrame::UnitStatusFrame(std::int32_t instanceId, std::int32_t typeId)
    : UiFrame(instanceId, UiFrameType::UnitStatusFrame, typeId), m_combat(std::make_unique<CombatViews>()) {}

// Defaulted here, where CombatViews is a complete type, because the unique_ptr has to delete it.
UnitStatusFrame::~UnitStatusFrame() = default;

// Has to run before UpdateFrame, which dereferences the EntityManager pointer set here.
void UnitStatusFrame::InitFrame(UiStateSystem& system) {
  // The key joins mode, unit and type id, so one unit can carry several status frames as long as
  // their TypeId differs.
  system.UnitStatusFrameKeys[{static_cast<std::int32_t>(Mode), UiStateSystem::KeyOf(BoundEntity), TypeId}] = InstanceId;
  SharedData = system.Level();
  EntityManager = &system.SimulationManager();
  PresentationManager = &system.PresentationManager();
  // A fixed unit is resolved once, here. The other two modes can change units at any time and
  // resolve theirs in each UpdateFrame.
  if (Mode == UnitStatusMode::Unit && !BoundEntity.IsNull() && EntityManager->Exists(BoundEntity)) {
    UnitCount = 1;
    Resolve(system, BoundEntity);
  }
}

void UnitStatusFrame::RemoveFrame(UiStateSystem& system) {
  system.UnitStatusFrameKeys.erase({static_cast<std::int32_t>(Mode), UiStateSystem::KeyOf(BoundEntity), TypeId});
}

// Sets the entity that the accessors read from, along with its record and twin. It leaves
// DataVersion alone: UpdateFrame raises that before it resolves another unit, or the accessors
// would go on returning the previous unit's copies.
void UnitStatusFrame::Resolve(UiStateSystem& system, Entity unit) {
  UnitEntity = unit;
  Unit = ComponentOr<Components::UnitComponent>(*EntityManager, unit);
  Info = UnitRecord(system, Unit.TypeId());
  PresentationEntity = system.PresentationEntityOf(unit);
}

bool UnitStatusFrame::UpdateFrame(UiStateSystem& system) {
  switch (Mode) {
    case UnitStatusMode::Unit:
      if (BoundEntity.IsNull() || !EntityManager->Exists(BoundEntity)) return false;
      // Makes all cached views stale at once without reading anything. When this goes from 7 to 8,
      // a view stamped 7 is read again on its first access, and further accesses in the same
      // update return that copy.
      ++DataVersion;
      DataView = system.DataView();
      return true;
    case UnitStatusMode::Selected: {
      DataView = system.DataView();
      ++DataVersion;
      // Cleared so that an empty or multiple selection makes the accessors return defaults and not
      // the last unit's values. With three units selected, UnitCount is 3 and UnitEntity stays
      // null.
      UnitEntity = Entity();
      const auto* selected = system.Selected();
      UnitCount = selected != nullptr ? static_cast<std::int32_t>(selected->SelectedEntities().size()) : 0;
      if (UnitCount == 1) Resolve(system, selected->SelectedEntities().front());
      return true;
    }
    case UnitStatusMode::PreSelected: {
      DataView = system.DataView();
      ++DataVersion;
      UnitEntity = Entity();
      const auto* preSelection = system.PreSelection();
      const Entity unit = preSelection != nullptr ? preSelection->PreSelectedEntity() : Entity();
      // The entity under the pointer may have left the simulation since it was picked; it then
      // counts as no unit.
      if (!unit.IsNull() && EntityManager->Exists(unit)) {
        UnitCount = 1;
        Resolve(system, unit);
        DebugOverlays::DrawPreSelectedWaypoints(system, unit);
      } else {
        UnitCount = 0;
      }
      return true;
    }
  }
  // Reached for a number cast to the enum that matches no enumerator. The switch has no default
  // label, which lets compilers warn when a new mode is not handled.
  throw std::logic_error("Unhandled unit status mode: " + std::to_string(static_cast<std::int32_t>(Mode)));
}

// The returned reference is to the copy inside the view. The first access after the next
// UpdateFrame overwrites it, so callers should not hold it across updates.
template <class T>
const T& UnitStatusFrame::ReadSimulation(LazyComponentData<T>& view) {
  if (view.Version != DataVersion) {
    view.Value = EntityManager != nullptr ? ComponentOr<T>(*EntityManager, UnitEntity) : T{};
    view.Version = DataVersion;
  }
  return view.Value;
}

template <class T>
const std::vector<T>& UnitStatusFrame::ReadBuffer(LazyDynamicBuffer<T>& view) {
  if (view.Version != DataVersion) {
    // Emptied before the checks, so a unit without this buffer gives an empty list and not the
    // elements of the unit shown before.
    view.Value.clear();
    if (EntityManager != nullptr && UnitEntity != Entity() && EntityManager->Exists(UnitEntity) &&
        EntityManager->HasBuffer<T>(UnitEntity)) {
      view.Value = EntityManager->GetBufferLookup<T>(true)[UnitEntity].ToVector();
    }
    view.Version = DataVersion;
  }
  return view.Value;
}

template <class T>
const T& UnitStatusFrame::ReadPresentation(LazyComponentData<T>& view) {
  if (view.Version != DataVersion) {
    // UnitEntity is tested as well because PresentationEntity is not cleared with it: after a
    // deselection it still names the last unit's twin.
    view.Value = PresentationManager != nullptr && !UnitEntity.IsNull() ? ComponentOr<T>(*PresentationManager, PresentationEntity) : T{};
    view.Version = DataVersion;
  }
  return view.Value;
}

// The member pointer picks which of DataView's lookups to read, so one template serves several
// component types. While DataView is unset the value is a default T.
template <class T>
const T& UnitStatusFrame::ReadLookup(LazyComponentData<T>& view, const Platform::Ecs::ComponentLookup<T> SimulationDataView::*lookup) {
  if (view.Version != DataVersion) {
    // The lookup answers false for the null entity and for entities that are gone.
    const bool present = DataView && ((*DataView).*lookup).HasComponent(UnitEntity);
    view.Value = present ? ((*DataView).*lookup)[UnitEntity] : T{};
    view.Version = DataVersion;
  }
  return view.Value;
}

// Stats, health, mana and shield go through the DataView fetched by UpdateFrame; the accessors
// after them ask an entity manager directly.
const Components::UnitStatsComponent& UnitStatusFrame::UnitStats() { return ReadLookup(m_unitStats, &SimulationDataView::UnitStats); }
const Components::UnitHealthComponent& UnitStatusFrame::UnitHealth() { return ReadLookup(m_unitHealth, &SimulationDataView::UnitHealth); }
const Components::UnitManaComponent& UnitStatusFrame::UnitMana() { return ReadLookup(m_unitMana, &SimulationDataView::UnitMana); }
const Components::UnitShieldComponent& UnitStatusFrame::UnitShield() { return ReadLookup(m_unitShield, &SimulationDataView::UnitShield); }
const Components::UnitValueComponent& UnitStatusFrame::UnitValue() { return ReadSimulation(m_unitValue); }
const Simulation::SelectableComponent& UnitStatusFrame::Selectable() { return ReadSimulation(m_selectable); }
const Components::DamageStatsComponent& UnitStatusFrame::DamageStats() { return ReadSimulation(m_damageStats); }
const std::vector<Simulation::PassiveBehaviorBufferElement>& UnitStatusFrame::UnitBehaviors() { return ReadBuffer(m_combat->UnitBehaviors); }
const std::vector<Simulation::WeaponBufferElement>& UnitStatusFrame::UnitWeapons() { return ReadBuffer(m_combat->UnitWeapons); }
const Simulation::TdBehaviorComponent& UnitStatusFrame::TdBehavior() { return ReadSimulation(m_combat->TdBehavior); }
const Simulation::GenericControllableUnitBehavior& UnitStatusFrame::GenericBehavior() { return ReadSimulation(m_combat->GenericBehavior); }
const Simulation::WanderBehavior& UnitStatusFrame::WanderBehavior() { return ReadSimulation(m_combat->WanderBehavior); }
const Simulation::WeaponComponent& UnitStatusFrame::UnitWeaponData() { return ReadSimulation(m_combat->UnitWeaponData); }
const Simulation::AbilityComponent& UnitStatusFrame::UnitAbilityComponent() { return ReadSimulation(m_combat->UnitAbilityComponent); }
const std::vector<Simulation::AbilityBufferElement>& UnitStatusFrame::UnitAbilities() { return ReadBuffer(m_combat->UnitAbilities); }
const std::vector<Components::UnitTagBufferElement>& UnitStatusFrame::UnitTags() { return ReadBuffer(m_unitTags); }
const Simulation::Movement::MovementComponent& UnitStatusFrame::UnitMovement() { return ReadSimulation(m_combat->UnitMovement); }
const Simulation::Movement::WaypointsMoveComponent& UnitStatusFrame::UnitWaypoint() { return ReadSimulation(m_combat->UnitWaypoint); }
const Presentation::InterpolatedPosition& UnitStatusFrame::UnitPosition() { return ReadPresentation(m_unitPosition); }
const Presentation::InterpolatedRotation& UnitStatusFrame::UnitRotation() { return ReadPresentation(m_unitRotation); }
const Presentation::UnitSelectionComponent& UnitStatusFrame::Selection() { return ReadPresentation(m_selection); }

// --- Abilities frame

namespace {

// The morph effect of an ability; null when its effect is none or not a morph.
const Data::EffectMorph* MorphOf(const Data::CatalogSet& catalogs, const Data::AbilityInfo& ability) {
  // An effect id of 0 or less means that the ability has no effect, so the catalog is not asked.
  if (catalogs.Effects == nullptr || ability.EffectRef.Id() <= 0) return nullptr;
  const Data::EffectBase* effect = catalogs.Effects->GetEffect(ability.EffectRef.Id());
  if (effect == nullptr || effect->GetEffectType() != Data::EffectType::Morph) return nullptr;
  // The type test above is what makes this static_cast valid; the cast itself checks nothing.
  return static_cast<const Data::EffectMorph*>(effect);
}

// Dereferences catalogs.Units, so the caller must have checked it, as BuildLists does.
FP GoldCostOf(const Data::CatalogSet& catalogs, std::int32_t typeId) {
  return Components::UnitValueComponent::FromProto(catalogs.Units->GetUnitComponentData<vorn::engine::proto::UnitValueComponent>(typeId))
      .UnitGoldCost;
}

// Builds four parallel lists in which index i stands for the same ability, so an entry has to be
// added to or left out of all four together. They are cleared before the early return, which
// leaves them empty when the record or the ability catalog is missing.
void BuildLists(AbilitiesFrame& frame, const Data::CatalogSet& catalogs) {
  frame.Abilities.clear();
  frame.AbilityCosts.clear();
  frame.AbilityLocalStates.clear();
  frame.AbilityStates.clear();
  if (frame.Info == nullptr || catalogs.Abilities == nullptr) return;
  const std::int32_t ownCard = frame.Info->Proto != nullptr ? frame.Info->Proto->card_id() : 0;
  for (const Data::DataReference& reference : frame.Info->Reference.AbilityList) {
    const Data::AbilityInfo* ability = catalogs.Abilities->GetAbility(reference.Id());
    if (ability == nullptr) continue;
    AbilityLocalState local;
    FP cost = FP(ability->GoldCost);
    if (const Data::EffectMorph* morph = MorphOf(catalogs, *ability); morph != nullptr && catalogs.Units != nullptr) {
      const Data::UnitInfo* target = catalogs.Units->Find(morph->TargetEntityRef.Id());
      const std::int32_t targetCard = target != nullptr && target->Proto != nullptr ? target->Proto->card_id() : 0;
      // A target's card is noted when it differs from the unit's own. With own card 12, a morph to
      // card 15 stores 15 and its affinity index, while a morph within card 12 stores nothing and
      // so gets no build limit in UpdateFrame.
      if (targetCard != 0 && targetCard != ownCard) {
        local.CardId = targetCard;
        local.AffinityIndex = target->Proto->affinity_index();
      }
      // The difference replaces the ability's own GoldCost: a unit worth 100 that morphs into one
      // worth 250 costs 150, and the reverse gives -150.
      if (ability->UseUnitCostDifference)
        cost = GoldCostOf(catalogs, morph->TargetEntityRef.Id()) - GoldCostOf(catalogs, frame.UnitType);
    }
    frame.Abilities.push_back(ability);
    // A default state keeps the list lengths equal until UpdateFrame copies the real one in.
    frame.AbilityStates.emplace_back();
    frame.AbilityLocalStates.push_back(local);
    frame.AbilityCosts.push_back(cost);
  }
}

}  // namespace

AbilitiesFrame::AbilitiesFrame(std::int32_t instanceId, std::int32_t typeId)
    : UiFrame(instanceId, UiFrameType::AbilitiesFrame, typeId) {}

AbilitiesFrame::~AbilitiesFrame() = default;

// The key is entered before the checks, so a frame whose unit can't be read is still registered
// and RemoveFrame can erase it. UnitDataRevision is not set here, so the first visible update may
// build the lists again.
void AbilitiesFrame::InitFrame(UiStateSystem& system) {
  system.AbilityFrameKeys[{UiStateSystem::KeyOf(BindingEntity), TypeId}] = InstanceId;
  const Platform::Ecs::EntityManager& simulation = system.SimulationManager();
  const Data::CatalogSet* catalogs = system.Catalogs();
  if (catalogs == nullptr || BindingEntity.IsNull() || !simulation.Exists(BindingEntity) ||
      !simulation.HasComponent<Components::UnitComponent>(BindingEntity))
    return;
  UnitType = simulation.GetComponentData<Components::UnitComponent>(BindingEntity).TypeId();
  Info = UnitRecord(system, UnitType);
  BuildLists(*this, *catalogs);
}

void AbilitiesFrame::RemoveFrame(UiStateSystem& system) { system.AbilityFrameKeys.erase({UiStateSystem::KeyOf(BindingEntity), TypeId}); }

bool AbilitiesFrame::UpdateFrame(UiStateSystem& system) {
  Platform::Ecs::EntityManager& simulation = system.SimulationManager();
  if (BindingEntity.IsNull() || !simulation.Exists(BindingEntity)) return false;
  if (!ComponentOr<Components::UnitStatsComponent>(simulation, BindingEntity).Alive()) return false;
  // Tested after the two checks above, so a hidden panel still ends with its unit but skips the
  // rest of the refresh.
  if (!Visible) return true;
  const Data::CatalogSet* catalogs = system.Catalogs();
  const std::int32_t typeId = ComponentOr<Components::UnitComponent>(simulation, BindingEntity).TypeId();
  const Data::UnitInfo* record = UnitRecord(system, typeId);
  const std::int32_t revision = record != nullptr ? record->Revision : 0;
  // The type id changes when the unit morphs, and the revision when its record does. Either one
  // makes the lists out of date; a missing record counts as revision 0. The rebuild also resets
  // AbilityStates, which the loop below refills in the same update.
  if (catalogs != nullptr && (typeId != UnitType || revision != UnitDataRevision)) {
    UnitType = typeId;
    UnitDataRevision = revision;
    Info = record;
    BuildLists(*this, *catalogs);
  }
  UnitMana = ComponentOr<Components::UnitManaComponent>(simulation, BindingEntity);
  EntityPosition = ComponentOr<Components::PositionComponent>(simulation, BindingEntity).Value;
  const std::int32_t aimed = system.LocalInput() != nullptr ? system.LocalInput()->GetTargetingAbility(BindingEntity) : 0;
  const Simulation::TowerBuildLimitSystem* limits = system.BuildLimits();
  if (simulation.HasBuffer<Simulation::AbilityBufferElement>(BindingEntity)) {
    const auto buffer = simulation.GetBuffer<Simulation::AbilityBufferElement>(BindingEntity, true);
    // The lists come from the catalog and the buffer from the simulation, so their lengths can
    // differ. With 5 abilities and 3 buffer elements, 3 entries are refreshed and the last 2 keep
    // their state.
    const std::size_t count = std::min(Abilities.size(), static_cast<std::size_t>(buffer.Length()));
    for (std::size_t i = 0; i < count; ++i) {
      AbilityStates[i] = buffer[static_cast<std::int32_t>(i)];
      AbilityLocalState& local = AbilityLocalStates[i];
      // 0 stands for no ability being aimed; without the first test an ability with Id 0 would
      // show as activated.
      local.IsActivated = aimed != 0 && aimed == Abilities[i]->Id;
      // Points into the limit system's map, so it is dropped and looked up again each update. It
      // stays null for an ability without a noted card, when limits are off, and when the card has
      // no entry.
      local.BuildLimit = nullptr;
      if (local.CardId != 0 && limits != nullptr && !limits->NoLimits && limits->Limits()) {
        const auto& map = *limits->Limits();
        if (const auto it = map.find(local.CardId); it != map.end()) local.BuildLimit = &it->second;
      }
    }
  }
  // While the unit has no twin, UnitSelection keeps its last value.
  if (const Entity twin = system.PresentationEntityOf(BindingEntity); !twin.IsNull())
    UnitSelection = ComponentOr<Presentation::UnitSelectionComponent>(system.PresentationManager(), twin);
  return true;
}

// --- Anchor points

namespace UiStateSystemExtensions {

// Center and Top come from the selection bounds, and Origin from the position passed in. Top is a
// world height that replaces the center's y, not an offset added to it: a center of (4, 1, 6) with
// Top 3 gives (4, 3, 6).
Platform::Vector3 GetPosition(UnitAttachmentPosition attachment, const Presentation::UnitSelectionComponent& selection,
                              FVector position) {
  switch (attachment) {
    case UnitAttachmentPosition::Center:
      return selection.Center;
    case UnitAttachmentPosition::Top:
      return Platform::Vector3(selection.Center.x, selection.Top, selection.Center.z);
    case UnitAttachmentPosition::Origin:
      return Platform::Vector3(position.x.AsFloat(), position.y.AsFloat(), position.z.AsFloat());
  }
  throw std::logic_error("Unhandled attachment type: " + std::to_string(static_cast<std::int32_t>(attachment)));
}

// Unwraps the interpolated position, so an Origin anchor follows the unit where it is drawn
// between simulation steps.
Platform::Vector3 GetPosition(UnitAttachmentPosition attachment, const Presentation::UnitSelectionComponent& selection,
                              const Presentation::InterpolatedPosition& position) {
  return GetPosition(attachment, selection, position.Value);
}

}  // namespace UiStateSystemExtensions

}  // namespace VORN::Engine::Ui
