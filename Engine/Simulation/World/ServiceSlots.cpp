/*
 * Takes stock of which service slots of a finished world are filled and turns the gaps into one
 * error. ListServiceSlots walks the world's services, if it has any, and then its systems, and a
 * SlotList collects one entry per slot with its state. A peer that the world doesn't have usually
 * removes the entry instead of marking it unset, so reduced worlds can pass. CheckServiceSlots
 * then reads the finished list and throws if an entry is Unset; entries that await a presentation
 * don't count. The list is a snapshot, so it must be taken after the slots have been filled.
 */
#include "Engine/Simulation/World/ServiceSlots.h"

#include <stdexcept>

#include "Engine/Simulation/Actors/ActorSystem.h"
#include "Engine/Simulation/Behaviors/PassiveBehaviorSystem.h"
#include "Engine/Simulation/Combat/AbilitySystem.h"
#include "Engine/Simulation/Combat/BehaviorSystem.h"
#include "Engine/Simulation/Effects/EffectWorldServices.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Grid/GridPartitionSystem.h"
#include "Engine/Simulation/Movement/MoveSystem.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"
#include "Engine/Simulation/Regions/RegionSystem.h"
#include "Engine/Simulation/Tags/TagSystem.h"
#include "Engine/Simulation/World/Bootstrap.h"

namespace VORN::Engine::Simulation {

namespace {

// What fills the slots that only the presentation serves.
constexpr const char* Hud = "the HUD";
constexpr const char* MiniMap = "the minimap";
constexpr const char* Localization = "the localised texts";
constexpr const char* Terrain = "the terrain";
constexpr const char* Actors = "the actor presentation";
constexpr const char* DebugDrawer = "the debug drawer";

// Collects entries in call order. The method chosen for a slot decides what a gap means: Need
// records Unset, which fails the later check, while Presentation records AwaitingPresentation,
// which passes it.
class SlotList {
 public:
  // A slot the simulation needs.
  void Need(std::string name, bool set) {
    m_slots.push_back({std::move(name), set ? ServiceSlot::State::Set : ServiceSlot::State::Unset, {}});
  }
  // A slot only the presentation fills; its no-op is documented.
  void Presentation(std::string name, bool set, const char* awaitedBy) {
    // The awaited name is stored only while the slot is empty. A filled slot carries an empty
    // text, as entries made by Need do.
    m_slots.push_back(
        {std::move(name), set ? ServiceSlot::State::Set : ServiceSlot::State::AwaitingPresentation, set ? std::string() : awaitedBy});
  }
  // A slot filled by the actor system when the presentation world has one, else awaiting it.
  void ActorEvents(std::string name, bool set, bool hasActors) {
    // The same gap is judged by the world: with an actor system present an empty slot is Unset and
    // fails the check, without one it merely awaits the actor presentation.
    if (hasActors) Need(std::move(name), set);
    else Presentation(std::move(name), set, Actors);
  }
  // Moves the entries out, so it has to be the last call on the list.
  std::vector<ServiceSlot> Take() { return std::move(m_slots); }

 private:
  std::vector<ServiceSlot> m_slots;
};

// Lists the slots of the services object. Conditions on a system keep a slot out of the list when
// the world lacks the peer behind it; a new slot that depends on an optional system needs the same
// guard, or worlds without that system fail the check.
void ListServices(SlotList& list, const EffectWorldServices& services, const Bootstrap::GameWorld& world) {
  // Without a grid, three entries are left out: the area search, the grid of unit initialisation
  // and the grid of the evaluation services.
  const bool grid = world.GetExistingSimulationSystem<GridPartitionSystem>() != nullptr;
  const EffectExecution& effects = services.Effects();
  list.Need("EffectExecution.Evaluator", effects.HasEvaluator());
  list.Need("EffectExecution.Combat", effects.HasCombat());
  list.Need("EffectExecution.Events", effects.HasEvents());
  list.Need("EffectExecution.MissileMover", effects.HasMissileMover());
  list.Need("EffectExecution.AddGold", effects.HasAddGold());
  // Area searches run over the grid and the tags: a world needs both for them.
  if (grid && world.GetExistingSimulationSystem<TagSystem>() != nullptr) list.Need("EffectExecution.AreaSearch", effects.HasAreaSearch());
  list.Need("UnitInitialization.Events", services.Units().HasEvents());
  if (grid) list.Need("UnitInitialization.Grid", services.Units().HasGrid());

  const DirectStateActions& direct = services.Direct();
  list.Need("DirectStateActions.Events", direct.HasEvents());
  list.Need("DirectStateActions.Services", direct.HasServices());
  if (world.GetExistingSimulationSystem<SpawnSystem>() != nullptr) list.Need("DirectStateActions.WaveCaller", direct.HasWaveCaller());
  if (world.GetExistingSimulationSystem<RegionSystem>() != nullptr) list.Need("DirectStateActions.Regions", direct.HasRegions());
  // The HUD's and the minimap's side of the direct state actions and of deaths: the relay in the
  // event slot passes these on to the scripts only.
  list.Presentation("DirectStateEvents.CallWaveMessage", false, Hud);
  // This entry, the one before it and the two after it pass a literal false, so they are listed as
  // awaiting whatever the host supplies.
  list.Presentation("DirectStateEvents.ShowAbilitiesUi", false, Hud);
  list.Presentation("DirectStateEvents.RemoveFromMiniMap", false, MiniMap);
  list.Presentation("EffectEvents.UnitDeathMessage", false, Hud);

  if (world.GetExistingSimulationSystem<AbilitySystem>() != nullptr) list.Need("ResourceEffects.Events", services.Resources().HasEvents());
  list.Need("SpawnEffects.Services", services.Spawns().HasServices());
  list.Need("CommandEffects.Services", services.Commands().HasServices());
  // Persistent effects come as a pointer that may be null; a world without them gets no entry
  // here.
  if (const PersistentEffects* persistent = services.Persistent()) list.Need("PersistentEffects.Events", persistent->HasEvents());
  list.Need("MissileEffects.Events", services.Missiles().HasEvents());
  list.Need("PassiveBehaviors.Events", services.Behaviors().HasEvents());
  list.Need("PassiveBehaviors.Evaluator", services.Behaviors().HasEvaluator());
  list.Need("UnitModifiers.WeaponAbilityHooks", services.Behaviors().Modifiers().HasWeaponAbilityHooks());

  const EvaluationServices& evaluation = services.Evaluation();
  if (grid) list.Need("EvaluationServices.Grid", evaluation.Grid != nullptr);
  if (world.GetExistingSimulationSystem<TagSystem>() != nullptr) list.Need("EvaluationServices.Tags", evaluation.Tags != nullptr);
  if (world.GetExistingSimulationSystem<SpawnSystem>() != nullptr) list.Need("EvaluationServices.Spawn", evaluation.Spawn != nullptr);
  list.Need("EvaluationServices.Movement", evaluation.Movement != nullptr);
  // The one pointer of the evaluation services that may stay null without failing the check.
  list.Presentation("EvaluationServices.Terrain", evaluation.Terrain != nullptr, Terrain);
}

// Lists the slots held by the systems themselves. It also runs for a world without services, and
// each block is skipped when its system doesn't exist.
void ListSystems(SlotList& list, const Bootstrap::GameWorld& world) {
  // Looked up in the presentation world, unlike the other systems here, so that world's systems
  // must already exist when the list is made. The result decides how strictly the four actor event
  // slots below are judged.
  const bool actors = world.GetExistingPresentationSystem<ActorSystem>() != nullptr;
  if (auto* spawn = world.GetExistingSimulationSystem<SpawnSystem>()) list.Need("SpawnSystem.UnitSpawner", spawn->HasUnitSpawner());
  if (auto* abilities = world.GetExistingSimulationSystem<AbilitySystem>()) {
    const AbilityServices& s = abilities->Services();
    if (world.GetExistingSimulationSystem<WeaponSystem>() != nullptr)
      list.Need("AbilitySystem.Services.CancelWeaponAttack", static_cast<bool>(s.CancelWeaponAttack));
    list.Need("AbilitySystem.Services.ExtendedRange", static_cast<bool>(s.ExtendedRange));
    // The casts here test whether a callback is present; none of them is called.
    list.ActorEvents("AbilitySystem.Services.UnitAbilityStartEvent", static_cast<bool>(s.UnitAbilityStartEvent), actors);
    list.ActorEvents("AbilitySystem.Services.UnitAbilityStopEvent", static_cast<bool>(s.UnitAbilityStopEvent), actors);
    list.Presentation("AbilitySystem.Services.ShowCommandRally", static_cast<bool>(s.ShowCommandRally), Hud);
    list.Presentation("AbilitySystem.Services.ShowCommandFail", static_cast<bool>(s.ShowCommandFail), Hud);
    list.Presentation("AbilitySystem.Services.ShowNotification", static_cast<bool>(s.ShowNotification), Hud);
    list.Presentation("AbilitySystem.Services.Translate", static_cast<bool>(s.Translate), Localization);
  }
  if (auto* passive = world.GetExistingSimulationSystem<PassiveBehaviorSystem>()) {
    list.Need("PassiveBehaviorSystem.BehaviorCatalog", passive->HasBehaviorCatalog());
    list.Need("PassiveBehaviorSystem.Evaluator", passive->HasEvaluator());
  }
  if (auto* behaviors = world.GetExistingSimulationSystem<BehaviorSystem>()) {
    list.Need("BehaviorSystem.Routines", behaviors->HasRoutines());
    if (world.GetExistingSimulationSystem<AbilitySystem>() != nullptr) list.Need("BehaviorSystem.Abilities", behaviors->HasAbilities());
  }
  if (auto* pathfinding = world.GetExistingSimulationSystem<PathfindingSystem>()) {
    const Movement::MovementHooks& hooks = pathfinding->Hooks();
    list.Need("PathfindingSystem.Hooks.UnitRecords", hooks.UnitRecords);
    list.Presentation("PathfindingSystem.PropPlacementControl", pathfinding->HasPropPlacementControl(), Terrain);
  }
  if (auto* move = world.GetExistingSimulationSystem<MoveSystem>()) {
    const Movement::MovementHooks& hooks = move->Hooks();
    list.Need("MoveSystem.Hooks.UnitRecords", hooks.UnitRecords);
    list.ActorEvents("MoveSystem.Hooks.UnitStand", static_cast<bool>(hooks.UnitStand), actors);
    list.ActorEvents("MoveSystem.Hooks.UnitWalk", static_cast<bool>(hooks.UnitWalk), actors);
  }
  // Drawn only under the developer switch, by the host's debug drawer.
  if (auto* grid = world.GetExistingSimulationSystem<GridPartitionSystem>())
    list.Presentation("GridPartitionSystem.DebugDraw", grid->HasDebugDraw(), DebugDrawer);
  if (auto* endGame = world.GetExistingSimulationSystem<EndGameSystem>()) {
    // Needed only beside a behaviour system, whereas the result sink below is needed wherever the
    // end-of-game system exists.
    if (world.GetExistingSimulationSystem<BehaviorSystem>() != nullptr) list.Need("EndGameSystem.ShipLocator", endGame->HasShipLocator());
    list.Need("EndGameSystem.EndGameResultSink", endGame->HasEndGameResultSink());
  }
}

}  // namespace

// Services come before systems, and CheckServiceSlots names the unset slots in this same order. A
// world without services yields the system entries alone.
std::vector<ServiceSlot> ListServiceSlots(const Bootstrap::GameWorld& world) {
  SlotList list;
  if (const EffectWorldServices* services = world.Services()) ListServices(list, *services, world);
  ListSystems(list, world);
  return list.Take();
}

// Gathers all unset names before throwing, so one failed start reports every gap. An empty list,
// or one with only set and awaiting slots, returns quietly.
void CheckServiceSlots(const std::vector<ServiceSlot>& slots) {
  std::string names;
  int unset = 0;
  for (const ServiceSlot& slot : slots) {
    if (slot.SlotState != ServiceSlot::State::Unset) continue;
    // The counter is read before it is raised: the first name sees 0 and gets no comma, later ones
    // do. Unset slots A and B give "<A>, <B>" and leave the counter at 2.
    names += (unset++ > 0 ? ", <" : "<") + slot.Name + ">";
  }
  if (unset == 0) return;
  // The count also picks the grammar: one gap reads "slot <A> is not set.", two read "slots <A>,
  // <B> are not set."
  throw std::logic_error("The world's simulation service " + std::string(unset == 1 ? "slot " : "slots ") + names +
                         (unset == 1 ? " is" : " are") + " not set.");
}

}  // namespace VORN::Engine::Simulation
