#pragma once
// SelectTargetSystem: what lies under the pointer, once per rendered frame. It tests the local
// player's pointer ray (the one the local input system stored in the previous frame) against the
// ground, every actor's selection shape and, through the preference rules, chooses the unit a
// tap or click would mean; it lists the actor definitions under the pointer sorted by name and
// writes each unit's selection column (UnitSelectionComponent) for the HUD.
//
// Ownership: the two hit queues live with the system and are only cleared each frame, so a
// steady frame allocates nothing. TargetEntity and HitActors describe the current frame's
// actors; TargetPosition keeps its last valid value while TargetPositionValid is false. It reads
// the simulation (unit records) and writes only presentation entities (the selection columns and
// the compacted body-actor buffers).

#include <functional>
#include <vector>

#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Host/Selection/SelectionStatus.h"
#include "Engine/Host/Targeting/TargetPicking.h"
#include "Engine/Simulation/World/SlotPlaceholders.h"
#include "platform/ecs/EntityQuery.h"

namespace VORN::Engine::Simulation {

class SharedDataSystem;

namespace LocalPlayer {

class SelectTargetSystem : public Simulation::SelectTargetSystem {
 public:
  // The local player's selection status (its pointer ray); null: no local input, no ray.
  using StatusSource = std::function<const SelectionStatus*()>;
  explicit SelectTargetSystem(StatusSource status);

  bool TargetPositionValid() const noexcept { return m_targetPositionValid; }
  const FVector& TargetPosition() const noexcept { return m_targetPosition; }
  Platform::Ecs::Entity TargetEntity() const noexcept { return m_targetEntity; }
  std::vector<const Data::ActorInfo*> HitActors;  // sorted by ActorName, ordinal

  // The pointer ray against the ground plane y = 0 (epsilon 0.1): the ground point, or false.
  static bool PickGround(const FVector& rayStart, const FVector& rayDirection, FVector& point);

 protected:
  void OnCreate() override;
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  void OnPresentationUpdate() override;

 private:
  void UpdateUnitSelection();
  void HitAllActors(const FVector& rayStart, const FVector& rayDirection);
  void ChooseTargetEntity();

  struct UnitRecords {
    Components::UnitComponent Unit;
    Components::UnitStatsComponent Stats;
    TdBehaviorComponent Behavior;
    bool HasBehavior = false;
  };

  StatusSource m_status;
  SharedDataSystem* m_sharedDataSystem = nullptr;
  Platform::Ecs::EntityQuery m_actors;
  Platform::Ecs::EntityQuery m_units;
  std::vector<HitResult> m_hitQueue;
  std::vector<HitActorResult> m_hitActorQueue;
  std::vector<UnitRecords> m_hitRecords;  // scratch of the choice, one per unit hit
  // The bounds UpdateUnitSelection computed this frame, by actor entity index, for the actor-hit
  // pass that follows it (the same records give the same bound); an entry counts when its frame
  // and entity version match.
  struct KnownBound {
    SelectionBound Bound;
    std::int32_t Version = 0;
    std::uint32_t Frame = 0;
  };
  std::vector<KnownBound> m_knownBounds;
  std::uint32_t m_boundFrame = 0;
  std::vector<const SelectionBound*> m_chunkBounds;  // scratch: one chunk's entries of m_knownBounds
  bool m_targetPositionValid = false;
  FVector m_targetPosition;
  Platform::Ecs::Entity m_targetEntity;
};

}  // namespace LocalPlayer
}  // namespace VORN::Engine::Simulation
