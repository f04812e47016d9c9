#pragma once
// The service slots of a game world: every interface and hook through which the simulation calls
// a neighbour that has a default doing nothing (an effect kind's services, the ship, the wave
// state, the path-finding queries, the ability system's callbacks, ...). A slot left at its
// default makes a feature silently do nothing, so world creation lists them all and, in
// development builds (and so in every test), fails when one is unset.
//
// The slots that only the presentation fills keep their documented no-op and are listed as
// awaiting it: the HUD's messages and feedback (UiStateSystem and the HUD manager), the minimap,
// the localised texts and the terrain (heights for cliff tests, props for navmesh cuts), none of
// which this build has, and the debug drawer of the grid's area searches, which a host with a
// debug drawer fills. The actor system's events are real wherever the presentation world has
// its actor system.

#include <string>
#include <vector>

namespace VORN::Engine::Simulation {

namespace Bootstrap {
class GameWorld;
}

struct ServiceSlot {
  enum class State { Set, AwaitingPresentation, Unset };
  std::string Name;      // "Owner.Member", e.g. "CommandEffects.Services"
  State SlotState = State::Unset;
  std::string AwaitedBy;  // what fills a slot awaiting the presentation; empty otherwise
};

// Every slot of `world` that its systems and services have, in a fixed order: the services'
// parts first, then the systems in update order. Slots of a system the world lacks are absent.
std::vector<ServiceSlot> ListServiceSlots(const Bootstrap::GameWorld& world);

// Raises std::logic_error naming every unset slot in list order ("The world's simulation service
// slot <a> is not set.", or "... slots <a>, <b> are not set."); does nothing when none is.
void CheckServiceSlots(const std::vector<ServiceSlot>& slots);

}  // namespace VORN::Engine::Simulation
