#pragma once
// The passive-behaviour and tag side of unit initialisation: the behaviours a unit definition
// lists are applied to the new unit, a morph carries the persisting ones over, and the tags the
// definition lists are added through the tag system. Every lifecycle event then goes on to
// `next` (none: nothing), so the other subsystems chain theirs behind.

#include "Engine/Simulation/Behaviors/PassiveBehaviors.h"
#include "Engine/Simulation/Tags/TagSystem.h"
#include "Engine/Simulation/Units/UnitInitialization.h"

namespace VORN::Engine::Simulation {

class PassiveBehaviorLifecycle final : public UnitLifecycleEvents {
 public:
  // `tags` may be null (a world without a tag system): the listed tags are then only passed on.
  explicit PassiveBehaviorLifecycle(PassiveBehaviors& behaviors, TagSystem* tags = nullptr, UnitLifecycleEvents* next = nullptr)
      : m_behaviors(behaviors), m_tags(tags) {
    SetNext(next);
  }
  void SetNext(UnitLifecycleEvents* next) noexcept { m_next = next ? next : &m_none; }

  void ApplyPassiveBehavior(Entity unit, std::int32_t behaviorId) override { m_behaviors.ApplyPassiveBehaviorCount(behaviorId, unit, 1); }
  void RemovePassiveBehaviorsForMorph(Entity unit) override { m_behaviors.RemovePassiveBehaviorsForMorph(unit); }
  void RestorePassiveBehaviorsAfterMorph(Entity unit) override { m_behaviors.RestorePassiveBehaviorsAfterMorph(unit); }

  void AddToGrid(Entity unit, FVector position, FP radius) override { m_next->AddToGrid(unit, position, radius); }
  void UnitSpawnEvent(Entity unit, const Components::UnitComponent& component) override { m_next->UnitSpawnEvent(unit, component); }
  void UnitMorphEvent(Entity unit, const Components::UnitComponent& component) override { m_next->UnitMorphEvent(unit, component); }
  void OnUnitSpawn(Entity unit) override { m_next->OnUnitSpawn(unit); }
  void AddTag(Entity unit, std::int32_t effectTreeId, const std::string& name, FP duration, std::int32_t count,
              std::int32_t bundleUid) override {
    if (m_tags != nullptr) m_tags->AddTag(unit, effectTreeId, name, duration, count, bundleUid);
    m_next->AddTag(unit, effectTreeId, name, duration, count, bundleUid);
  }
  void ShowOnMiniMap(Entity unit, const ::vorn::engine::proto::Unit& definition) override { m_next->ShowOnMiniMap(unit, definition); }
  void LinkTroop(Entity troop, Entity parent) override { m_next->LinkTroop(troop, parent); }

 private:
  PassiveBehaviors& m_behaviors;
  TagSystem* m_tags = nullptr;
  UnitLifecycleEvents m_none;
  UnitLifecycleEvents* m_next = &m_none;
};

}  // namespace VORN::Engine::Simulation
