#pragma once
// BaseActorController: the controller of one unit or model actor definition, as far as actor
// nodes and the unit actor's event hook use it: the actor system it belongs to, the definition's
// name, the event hook in its virtual slot, and the random source and unit facts through which
// nodes evaluate expressions.
//
// Term matching, event processing and the model actors are not built yet. They complete this
// class; until then the one operation of theirs that the unit actor calls, Destroy, is a pure
// virtual function here, so a controller cannot be created without an implementation of it.
// The remaining virtual slots (CreateActor and the animation commands) come with them too.
//
// A controller lives as long as its actor system, which must outlive it, as must the unit facts.
// Main thread only.

#include <cstdint>
#include <string>

#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Simulation/Actors/ActorSystem.h"

namespace VORN::Engine::Presentation {

class ActorNode;
class ActorScope;
class ActorUnitFacts;

class BaseActorController {
 public:
  using ActorEvent = Simulation::ActorSystem::ActorEvent;

  // `unitFacts` may be null: the unit kinds of expressions then read 0.
  BaseActorController(Simulation::ActorSystem& system, const Engine::Data::ActorInfo& data, const ActorUnitFacts* unitFacts)
      : System(system), ActorName(data.ActorName), m_unitFacts(unitFacts) {}
  virtual ~BaseActorController() = default;
  BaseActorController(const BaseActorController&) = delete;
  BaseActorController& operator=(const BaseActorController&) = delete;

  Simulation::ActorSystem& System;
  const std::string ActorName;

  // Called for each event a node handles, before the event is matched against the definition's
  // terms. True: the event is consumed and the node is gone; false: matching goes on.
  virtual bool OnEvent(ActorScope& scope, ActorNode& node, const ActorEvent& e);

  // Removes the node from its scope (its children become orphans) and marks its model for removal.
  virtual void Destroy(ActorScope& scope, ActorNode& node) = 0;

  // A whole number from minValue to maxValue, both included, from the actor system's generator.
  std::int32_t RandomInt(std::int32_t minValue, std::int32_t maxValue) { return System.Random.Next(minValue, maxValue); }
  // What the unit kinds of expressions read; null when there is nothing to read.
  const ActorUnitFacts* UnitFacts() const noexcept { return m_unitFacts; }

 private:
  const ActorUnitFacts* m_unitFacts;
};

inline bool BaseActorController::OnEvent(ActorScope&, ActorNode&, const ActorEvent&) { return false; }

}  // namespace VORN::Engine::Presentation
