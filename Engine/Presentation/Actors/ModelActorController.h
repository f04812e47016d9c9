#pragma once
// ModelActorController: the controller of a model actor definition, as far as the unit actor's
// event hook builds on it. The model actors (their components, resources and animation commands)
// are not built yet: what the unit actor needs of them, the walk state of a node's model and the
// reset of its animation command, is declared here as pure virtual functions for them to fill.

#include <cstdint>

#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Presentation/Actors/BaseActorController.h"
#include "math/FP.h"

namespace VORN::Engine::Presentation {

// Whether a unit's model stands or walks; picks its base clip.
enum class ModelActorBaseState : std::int32_t { Stand = 0, Walk = 1 };

// The walk state of a unit's model: the base state and the walk clip's speed offset, written
// together.
struct ModelActorWalkState {
  ModelActorBaseState BaseState = ModelActorBaseState::Stand;
  Common::FixedPointMath::FP WalkAnimationSpeedOffset;

  friend constexpr bool operator==(const ModelActorWalkState&, const ModelActorWalkState&) noexcept = default;
};

class ModelActorController : public BaseActorController {
 public:
  // `data` is the definition, which must outlive the controller (the catalog keeps it).
  ModelActorController(Simulation::ActorSystem& system, const Engine::Data::ActorInfo& data, const ActorUnitFacts* unitFacts)
      : BaseActorController(system, data, unitFacts), Data(data) {}

  const Engine::Data::ActorInfo& Data;

  // Model actors consume no event themselves.
  bool OnEvent(ActorScope&, ActorNode&, const ActorEvent&) override { return false; }

  // --- The model's state (filled in by the model actors)
  // The walk state of the node's model as it was last written (standing, offset 0, at first).
  virtual ModelActorWalkState WalkState(const ActorNode& node) const = 0;
  virtual void SetWalkState(ActorNode& node, const ModelActorWalkState& state) = 0;
  // Puts the node back on its base clip when it plays no clip of its own.
  virtual void ResetAnimationCommand(ActorNode& node) = 0;
};

}  // namespace VORN::Engine::Presentation
