/*
 * Decides which built-in HUD frames a unit gets and passes those decisions to the UI state system
 * as show and hide requests. Run walks the presentation twins, reads each twin's simulation unit
 * through read-only lookups, and records its decisions as bits in the twin's UiStateComponent, so
 * a decision made in one update is remembered in the next. Requests gather in member lists during
 * a walk and are issued once it ends. The icon step walks the twins a second time and is skipped
 * when noBrackMoor is set.
 */
#include "Engine/Ui/State/BuiltInUnitStatusPass.h"

#include <span>
#include <string>

#include "Engine/Data/Blobs/DataView.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Ui/State/UiStateSystem.h"
#include "platform/ecs/ArchetypeChunk.h"
#include "platform/log/Log.h"
#include "vorn/engine/unit.pb.h"

namespace VORN::Engine::Ui {

namespace {

namespace Ecs = Platform::Ecs;
namespace Components = Simulation::Components;
using vorn::engine::proto::UnitComponent_UnitType_MISSILE;
using vorn::engine::proto::UnitComponent_UnitType_STRUCTURE;

constexpr std::int32_t DefaultEnemyPlayerId = -1;

}  // namespace

// Run marks a unit as decided before it calls this, so an unsupported value logs one warning per
// unit, not one per update.
std::int32_t HealthBarOptionToUnitStatusType(std::int32_t healthBarType) {
  switch (healthBarType) {
    case vorn::engine::proto::Unit_HealthBarOption_HealthBarType_GENERAL: return UiTypeIds::UnitStatusTypeGeneral;
    case vorn::engine::proto::Unit_HealthBarOption_HealthBarType_SHIP: return UiTypeIds::UnitStatusTypeShip;
    case vorn::engine::proto::Unit_HealthBarOption_HealthBarType_HERO: return UiTypeIds::UnitStatusTypeHero;
    case vorn::engine::proto::Unit_HealthBarOption_HealthBarType_DOT_MANA: return UiTypeIds::UnitStatusTypeDotManaBar;
    case vorn::engine::proto::Unit_HealthBarOption_HealthBarType_DOT_HEALTH: return UiTypeIds::UnitStatusTypeDotHealthBar;
    case vorn::engine::proto::Unit_HealthBarOption_HealthBarType_HEALTH_WITH_MANA: return UiTypeIds::UnitStatusTypeHealthWithMana;
    default:
      Platform::Log::Warning("Unsupported health bar option: " + std::to_string(healthBarType));
      return UiTypeIds::UnitStatusTypeGeneral;
  }
}

void BuiltInUnitStatusPass::Run(UiStateSystem& system, bool noBrackMoor) {
  // The query is built on the first call and reused afterwards, so later calls still walk the
  // twins of the system passed first.
  if (!m_twins)
    m_twins = system.GetEntityQuery({Ecs::ComponentType::ReadWrite<Presentation::UiStateComponent>(),
                                     Ecs::ComponentType::ReadOnly<Presentation::InterpolatedEntity>()});
  const Ecs::EntityManager& simulation = system.SimulationManager();
  const auto units = simulation.GetComponentLookup<Components::UnitComponent>(true);
  const auto stats = simulation.GetComponentLookup<Components::UnitStatsComponent>(true);
  const Simulation::SharedData* level = system.Level();
  const Data::DataView blobs = level != nullptr ? level->View() : Data::DataView();
  // Read once, so the walk that flips the flags and the loop that issues the requests act on the
  // same value.
  const bool showDamageStats = UiDebugToggle::ShowDamageStats;
  const auto stateHandle = system.GetComponentTypeHandle<Presentation::UiStateComponent>(false);
  const auto twinHandle = system.GetComponentTypeHandle<Presentation::InterpolatedEntity>(true);

  // 1. Collect, in chunk order.
  m_healthBars.clear();
  m_damageStats.clear();
  for (const Ecs::ArchetypeChunk& chunk : m_twins->Chunks()) {
    // The two spans run in parallel: index i in both belongs to the same twin.
    const std::span<Presentation::UiStateComponent> states = chunk.GetNativeArray(stateHandle);
    const std::span<Presentation::InterpolatedEntity> twins = chunk.GetNativeArray(twinHandle);
    for (std::size_t i = 0; i < states.size(); ++i) {
      const Entity unit = twins[i].SimulationEntity;
      // A twin whose simulation entity has no UnitComponent is passed over with its flags
      // untouched, so it is still undecided if it comes up again with one.
      if (!units.HasComponent(unit)) continue;
      Presentation::UiStateComponent& state = states[i];
      const Components::UnitComponent& info = units[unit];
      // The health bar is decided once, at the unit's first sight: a unit first seen dead or not
      // yet in play never gets the built-in bar.
      if (!Has(state, UiStateType::UnitStatus)) {
        // Set ahead of the tests below, so that a unit which ends up without a bar is not
        // considered again.
        Set(state, UiStateType::UnitStatus);
        if (stats.HasComponent(unit) && stats[unit].Alive()) {
          const auto* type = Data::DataView::Item<Data::UnitInfoBlob>(blobs.UnitInfoBlobAssetReference, info.TypeId());
          // A type missing from the level data counts as DEFAULT and so gets the general bar.
          const std::int32_t healthBar = type != nullptr ? type->HealthBar : vorn::engine::proto::Unit_HealthBarOption_HealthBarType_DEFAULT;
          if (healthBar == vorn::engine::proto::Unit_HealthBarOption_HealthBarType_DEFAULT) {
            // HideUnitStatusBar matters for DEFAULT alone; a type with an explicit bar option gets
            // its bar whatever this flag says.
            if (type == nullptr || !type->HideUnitStatusBar)
              m_healthBars.push_back({unit, UiTypeIds::UnitStatusTypeGeneral});
          } else if (healthBar != vorn::engine::proto::Unit_HealthBarOption_HealthBarType_NONE) {
            // The mapped kind travels as the request's Property while the frame's type id stays
            // general: a HERO unit asks for type 0 with Property 3.
            m_healthBars.push_back({unit, HealthBarOptionToUnitStatusType(healthBar)});
          }
        }
      }
      // This skip must stay below the health-bar decision, which missiles and the default enemy's
      // units do go through.
      if (info.UnitType() == UnitComponent_UnitType_MISSILE || info.PlayerId == DefaultEnemyPlayerId) continue;
      // Acts when flag and toggle differ. With the toggle on, a state of 1 becomes 3 and the unit
      // is queued; the next update finds them equal and does nothing. Turning the toggle off takes
      // 3 back to 1 and queues the unit again, this time to hide the frame.
      if (Has(state, UiStateType::DamageStats) != showDamageStats) {
        Set(state, UiStateType::DamageStats, showDamageStats);
        m_damageStats.push_back(unit);
      }
    }
  }

  // 2. Health bars, in collection order.
  for (const ShowUnitStatusAction& action : m_healthBars)
    system.ShowUnitStatusUi(UnitStatusMode::Unit, action.Entity, UiTypeIds::UnitStatusTypeGeneral, 0, action.Property, {},
                            UnitAttachmentPosition::Center, std::nullopt);
  // 3. Damage statistics follow the toggle both ways.
  for (const Entity unit : m_damageStats) {
    if (showDamageStats)
      system.ShowUnitStatusUi(UnitStatusMode::Unit, unit, UiTypeIds::UnitStatusTypeDamageStats, 0, 0, {},
                              UnitAttachmentPosition::Center, std::nullopt);
    else
      system.HideUnitStatusUi(UnitStatusMode::Unit, unit, UiTypeIds::UnitStatusTypeDamageStats);
  }

  // 4. The upgradable-ability icon of each of this device's player's structures, once.
  if (noBrackMoor) return;
  // Without a level the player id falls back to 0.
  const std::int32_t currentPlayer = level != nullptr ? level->CurrentPlayerId : 0;
  m_upgradeIcons.clear();
  for (const Ecs::ArchetypeChunk& chunk : m_twins->Chunks()) {
    const std::span<Presentation::UiStateComponent> states = chunk.GetNativeArray(stateHandle);
    const std::span<Presentation::InterpolatedEntity> twins = chunk.GetNativeArray(twinHandle);
    for (std::size_t i = 0; i < states.size(); ++i) {
      Presentation::UiStateComponent& state = states[i];
      // Tested first to spare finished structures the lookups. Units that fail the tests below
      // stay unflagged and are looked at again in later updates, so a structure that comes to the
      // current player later still gets its icon.
      if (Has(state, UiStateType::UpgradeIcon)) continue;
      const Entity unit = twins[i].SimulationEntity;
      if (!units.HasComponent(unit)) continue;
      const Components::UnitComponent& info = units[unit];
      if (info.UnitType() != UnitComponent_UnitType_STRUCTURE || info.PlayerId != currentPlayer) continue;
      Set(state, UiStateType::UpgradeIcon);
      m_upgradeIcons.push_back(unit);
    }
  }
  for (const Entity unit : m_upgradeIcons) system.ShowAbilitiesUi(unit, UiTypeIds::AbilityFrameUpgradable, 0);
}

}  // namespace VORN::Engine::Ui
