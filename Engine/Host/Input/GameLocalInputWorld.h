#pragma once
// The local input system's view of a running game: unit facts read from the simulation world's
// entities and catalogs (never written), the presentation's answers through hooks the level
// host fills (selection, picking, targeting, actor notices, HUD markers, camera). A hook left
// empty answers nothing: no selection, no target, and its notices are dropped.

#include <functional>
#include <string>
#include <vector>

#include "Engine/Host/Input/LocalInputSeams.h"

namespace VORN::Platform::Ecs {
class EntityManager;
}
namespace VORN::Engine::Data {
struct CatalogSet;
}

namespace VORN::Engine::Host {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;
using Platform::Ecs::Entity;

class GameLocalInputWorld final : public Simulation::LocalInputWorld {
 public:
  struct Hooks {
    std::function<const std::vector<Entity>&()> SelectedEntities;
    std::function<Simulation::PickingResults()> Picking;
    std::function<Simulation::TargetingResults()> Targeting;
    std::function<void(Entity, std::int32_t)> TargetingOn, TargetingOff, PreAbilityCastTargeted;
    std::function<void(FVector)> ShowCommandMove, ShowCommandFail;
    std::function<void(float, float, float)> AddPanMoveForce;
    std::function<bool()> OutputDebugLog;
    // What the "Cast Spell" event reports: the current wave id and the level the HUD plays.
    std::function<std::int32_t()> CurrentWaveId;
    std::function<std::string()> StageName;
  };

  // `catalogs` may be null (no ability is then a rally ability, none preserves the menu, and
  // every ability aims at a unit). The current player is read each time it is asked.
  GameLocalInputWorld(Platform::Ecs::EntityManager& simulation, const Data::CatalogSet* catalogs,
                      std::function<std::int32_t()> currentPlayerId, Hooks hooks);

  bool Exists(Entity e) const override;
  bool CanBeSelected(Entity e) const override;
  bool IsTouchMoveable(Entity e) const override;
  bool IsSelected(Entity e) const override;
  Entity Parent(Entity e) const override;
  std::vector<AbilitySlot> Abilities(Entity e) const override;
  bool CanMove(Entity e) const override;
  std::int32_t CurrentPlayerId() const override { return m_currentPlayerId ? m_currentPlayerId() : 0; }
  const vorn::engine::proto::Effect* AbilityEffect(std::int32_t abilityId) const override;
  bool AbilityPreservesMenu(std::int32_t abilityId) const override;
  const std::vector<Entity>& SelectedEntities() const override;
  Simulation::PickingResults Picking() const override { return m_hooks.Picking ? m_hooks.Picking() : Simulation::PickingResults{}; }
  Simulation::TargetingResults Targeting() const override {
    return m_hooks.Targeting ? m_hooks.Targeting() : Simulation::TargetingResults{};
  }
  void UnitAbilityTargetingOn(Entity e, std::int32_t id) override { Call(m_hooks.TargetingOn, e, id); }
  void UnitAbilityTargetingOff(Entity e, std::int32_t id) override { Call(m_hooks.TargetingOff, e, id); }
  void PreAbilityCastTargeted(Entity e, std::int32_t id) override { Call(m_hooks.PreAbilityCastTargeted, e, id); }
  void ShowCommandMove(FVector p) override { Call(m_hooks.ShowCommandMove, p); }
  void ShowCommandFail(FVector p) override { Call(m_hooks.ShowCommandFail, p); }
  void AddPanMoveForce(float x, float y, float z) override { Call(m_hooks.AddPanMoveForce, x, y, z); }
  bool OutputDebugLog() const override { return m_hooks.OutputDebugLog && m_hooks.OutputDebugLog(); }
  std::string AbilityName(std::int32_t abilityId) const override;
  std::int32_t CurrentWaveId() const override { return m_hooks.CurrentWaveId ? m_hooks.CurrentWaveId() : 0; }
  std::string StageName() const override { return m_hooks.StageName ? m_hooks.StageName() : std::string(); }

 private:
  template <class F, class... A>
  static void Call(const F& f, A... args) {
    if (f) f(args...);
  }

  Platform::Ecs::EntityManager& m_entities;
  const Data::CatalogSet* m_catalogs;
  std::function<std::int32_t()> m_currentPlayerId;
  Hooks m_hooks;
  std::vector<Entity> m_noSelection;
};

}  // namespace VORN::Engine::Host
