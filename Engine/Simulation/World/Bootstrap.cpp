/*
 * Builds the two worlds of a game, simulation and presentation, and implements the bases their
 * systems derive from. BuildWorld creates the listed systems, initialises them with the game
 * world, collects them in groups, loads the shared data and finally hangs the groups under the top
 * groups of both worlds. The bases wrap each update hook in a trace slice and a counter, and the
 * deterministic ones run only when the input system reports a new frame. Host factories can fill
 * just the slots that are made with the factory list. GameWorld owns both worlds and the services
 * and takes them down in order.
 */
#include "Engine/Simulation/World/Bootstrap.h"

#include <stdexcept>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Effects/EffectWorldServices.h"
#include "Engine/Simulation/Evaluation/WorldView.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/World/ServiceSlots.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "Engine/Simulation/World/SystemSlots.h"
#include "math/Utilities/PerfettoHelper.h"
#include "math/Utilities/TypeName.h"
#include "platform/build/Build.h"

namespace VORN::Engine::Simulation::Bootstrap {

namespace {

// Ends a trace slice on every way out of an update, an error included.
struct SimulationSlice {
  // The name id comes from RegisterTraceName. A slice must be a named local variable, since an
  // unnamed temporary would end it at once.
  explicit SimulationSlice(std::int32_t name) { PerfettoHelper::PerfettoSimulationEventBegin(name); }
  ~SimulationSlice() { PerfettoHelper::PerfettoSimulationEventEnd(); }
};
struct PresentationSlice {
  explicit PresentationSlice(std::int32_t name) { PerfettoHelper::PerfettoPresentationEventBegin(name); }
  ~PresentationSlice() { PerfettoHelper::PerfettoPresentationEventEnd(); }
};

// The bases pass themselves as T, but typeid on a polymorphic reference yields the most derived
// class, so each trace name shows the concrete system. This works from OnCreate; inside a base
// constructor it would still name the base.
template <class T>
std::int32_t RegisterTraceName(const T& system, std::string_view suffix) {
  return PerfettoHelper::PerfettoRegisterName(Common::ReadableTypeName(typeid(system)) + std::string(suffix));
}

// For systems the host cannot replace. The world owns the system, and the pointer serves only to
// build the lists.
template <class T>
Ecs::ComponentSystemBase* Make(Ecs::World& world) {
  return &world.GetOrCreateSystem<T>();
}

// The world's T: the host's system for the slot when it fills it, the placeholder otherwise.
template <class T>
Ecs::ComponentSystemBase* Make(Ecs::World& world, const SlotFactories& factories) {
  // A second request for the same slot returns the first instance and does not ask the factory
  // again.
  if (T* existing = world.GetExistingSystem<T>()) return existing;
  for (const SlotFactory& factory : factories) {
    // The first factory registered for the slot decides; later ones for the same slot are not
    // reached.
    if (factory.Slot != std::type_index(typeid(T))) continue;
    std::unique_ptr<Ecs::ComponentSystemBase> made = factory.Make();
    auto* system = dynamic_cast<T*>(made.get());
    // Also covers a factory that returned null. `made` still owns a system of the wrong type here
    // and destroys it as the exception leaves.
    if (system == nullptr) throw std::logic_error("The factory of " + Common::ReadableTypeName(typeid(T)) + " made no such system.");
    // Ownership moves from the base pointer to a typed one. The release must wait until the cast
    // has succeeded, and nothing between the two steps can throw.
    made.release();
    return &world.CreateSystemAs<T>(std::unique_ptr<T>(system));
  }
  return &world.GetOrCreateSystem<T>();
}

// Calls Initialize on every system of `list` that has one (barriers have none).
void InitializeAll(const SystemList& list, GameWorld& gameWorld) {
  for (Ecs::ComponentSystemBase* system : list) {
    if (auto* withInitializer = dynamic_cast<SystemWithInitializer*>(system)) withInitializer->Initialize(gameWorld);
  }
}

// Creates the group in the same world as its systems and fills it in list order. The group itself
// runs only after BuildWorld has added it to a top group.
template <class Group>
Group& AddAll(Ecs::World& world, const SystemList& list) {
  Group& group = world.GetOrCreateSystem<Group>();
  for (Ecs::ComponentSystemBase* system : list) group.AddSystemToUpdateList(*system);
  return group;
}

// Nothing is returned until both worlds are complete; if a step throws, the unique pointer
// destroys the partly built game world, which disposes of both worlds.
std::unique_ptr<GameWorld> BuildWorld(const std::string& worldName, const HostServices& services, bool simple) {
  auto gameWorld = std::make_unique<GameWorld>(worldName);
  Ecs::World& simulation = gameWorld->SimulationWorld();
  Ecs::World& presentation = gameWorld->PresentationWorld();

  const SlotFactories& factories = services.SlotFactories;
  const SystemList simulationList =
      simple ? GetOrCreateSimpleSimulationGroup(simulation, factories) : GetOrCreateSimulationGroup(simulation, factories);
  const SystemList localPlayerList = GetOrCreateLocalPlayerSystems(presentation, factories);
  const SystemList presentationList = simple ? GetOrCreateSimplePresentationSystems(presentation, factories)
                                             : GetOrCreatePresentationSystems(presentation, factories);

  // Starts only after all three lists exist, because a system may look up any other, even one in
  // the other world, while it sets its cross references.
  InitializeAll(simulationList, *gameWorld);
  InitializeAll(localPlayerList, *gameWorld);
  InitializeAll(presentationList, *gameWorld);

  SimulationGroup& simulationGroup = AddAll<SimulationGroup>(simulation, simulationList);
  LocalPlayerGroup& localPlayerGroup = AddAll<LocalPlayerGroup>(presentation, localPlayerList);
  PresentationGroup& presentationGroup = AddAll<PresentationGroup>(presentation, presentationList);

  // Finds the instance made for the simulation list. It must receive the host's services before
  // the tag names and actor data below are read from it.
  SharedDataSystem& sharedData = simulation.GetOrCreateSystem<SharedDataSystem>();
  sharedData.Initialize(services);
  if (auto* grid = simulation.GetExistingSystem<GridPartitionSystem>()) grid->SetDebugDraw(services.AreaSearchDebugDraw);
  // The simple world's list has no tag system, and GetOrCreateSystem would add one that belongs to
  // no group.
  if (!simple) simulation.GetOrCreateSystem<TagSystem>().LoadTagNames(sharedData);
  presentation.GetOrCreateSystem<ActorSystem>().LoadActorData(sharedData);

  // The end of game's results go to the input proxy (a multiplayer match keeps them).
  if (auto* endGame = simulation.GetExistingSystem<EndGameSystem>()) {
    if (auto* input = simulation.GetExistingSystem<InputSystem>())
      endGame->SetEndGameResultSink([input](const PlayerEndResults& results) { input->RecordEndGameResult(results); });
  }
  // Every game made from a level gets the simulation's real services here.
  const auto level = std::static_pointer_cast<const SharedData>(sharedData.SharedData());
  // Without level data, or with a level that lacks a unit catalog, the game world keeps no
  // services.
  if (level && level->Catalogs().Units != nullptr) {
    gameWorld->AdoptServices(std::make_unique<EffectWorldServices>(*gameWorld));
    // Other builds compile this block out, so there the slots are neither listed nor checked. The
    // check runs after the services are adopted, so that it sees the slots as they were filled.
    if constexpr (Platform::Build::IsDevelopmentBuild) {
      std::vector<ServiceSlot> slots = ListServiceSlots(*gameWorld);
      CheckServiceSlots(slots);
      gameWorld->SetServiceSlots(std::move(slots));
    }
  }

  // The groups are attached once their systems are initialised and the data is loaded, and sorted
  // only when each top group has all its members.
  gameWorld->GetSimulationSystemGroup().AddSystemToUpdateList(simulationGroup);
  gameWorld->GetPresentationSystemGroup().AddSystemToUpdateList(localPlayerGroup);
  gameWorld->GetPresentationSystemGroup().AddSystemToUpdateList(presentationGroup);
  gameWorld->GetSimulationSystemGroup().SortSystems();
  gameWorld->GetPresentationSystemGroup().SortSystems();
  return gameWorld;
}

}  // namespace

// --- GameWorld

GameWorld::GameWorld(const std::string& worldName)
    : m_simulationWorld(std::make_unique<Ecs::World>(worldName + " Simulation")),
      m_presentationWorld(std::make_unique<Ecs::World>(worldName + " Presentation")) {}

// An explicit Dispose beforehand does no harm, since a second call finds nothing left to do.
GameWorld::~GameWorld() { Dispose(); }

// Takes ownership; services adopted earlier are destroyed by the assignment.
void GameWorld::AdoptServices(std::unique_ptr<EffectWorldServices> services) { m_services = std::move(services); }

void GameWorld::SetServiceSlots(std::vector<ServiceSlot> slots) { m_serviceSlots = std::move(slots); }

// Creates the top group on first use, so callers never have to test for it.
Ecs::SimulationSystemGroup& GameWorld::GetSimulationSystemGroup() const {
  return m_simulationWorld->GetOrCreateSystem<Ecs::SimulationSystemGroup>();
}

Ecs::PresentationSystemGroup& GameWorld::GetPresentationSystemGroup() const {
  return m_presentationWorld->GetOrCreateSystem<Ecs::PresentationSystemGroup>();
}

void GameWorld::Dispose() {
  // The services detach from the systems they wired (and the evaluation from the entity
  // manager) while both still exist.
  m_services.reset();
  // The IsCreated tests allow repeated calls. The simulation world goes first, so presentation
  // systems must not rely on its entities in their OnDestroy.
  if (m_simulationWorld->IsCreated()) m_simulationWorld->Dispose();
  if (m_presentationWorld->IsCreated()) m_presentationWorld->Dispose();
}

// --- Presentation bases

Ecs::EntityManager& PresentationSystemCore::SimulationEntityManager() const {
  // Gives presentation systems the entities of the other world. Valid only after Initialize, which
  // sets m_gameWorld.
  return m_gameWorld->SimulationWorld().EntityManager();
}

void ComponentSystemWithInitializer::OnCreate() { m_perfettoEventNameId = RegisterTraceName(*this, ".OnPresentationUpdate"); }
// The game world is stored before the hook runs, so InitializeCrossReferences can already use
// members that depend on it.
void ComponentSystemWithInitializer::Initialize(GameWorld& world) {
  m_gameWorld = &world;
  InitializeCrossReferences(world);
}
// May run on a system whose Initialize was never called, for example when building the world
// failed, so CleanupCrossReferences must cope with references that were not set.
void ComponentSystemWithInitializer::OnDestroy() { CleanupCrossReferences(); }
// Derived systems put their work in OnPresentationUpdate. Unlike the deterministic bases, this one
// runs on every call, whether or not there is a new simulation frame.
void ComponentSystemWithInitializer::OnUpdate() {
  PresentationSlice slice(m_perfettoEventNameId);
  ++m_updateCount;
  OnPresentationUpdate();
}

void JobComponentSystemWithInitializer::OnCreate() { m_perfettoEventNameId = RegisterTraceName(*this, ".OnPresentationUpdate"); }
void JobComponentSystemWithInitializer::Initialize(GameWorld& world) {
  m_gameWorld = &world;
  InitializeCrossReferences(world);
}
void JobComponentSystemWithInitializer::OnDestroy() { CleanupCrossReferences(); }
// The slice closes when the hook returns, so it measures the hook itself and not jobs that are
// still running behind the returned handle.
Ecs::JobHandle JobComponentSystemWithInitializer::OnUpdate(Ecs::JobHandle inputDeps) {
  PresentationSlice slice(m_perfettoEventNameId);
  ++m_updateCount;
  return OnPresentationUpdate(inputDeps);
}

// --- Deterministic bases

bool DeterministicSystemCore::AdmitUpdate() const noexcept { return m_inputSystem != nullptr && m_inputSystem->NewFrame(); }

void DeterministicComponentSystemWithInitializer::OnCreate() {
  m_perfettoEventNameId = RegisterTraceName(*this, ".OnDeterministicUpdate");
}
// Looks the input system up once and keeps it for the frame test. Before this call the pointer is
// null and every update is refused.
void DeterministicComponentSystemWithInitializer::Initialize(GameWorld& world) {
  m_inputSystem = world.GetExistingSimulationSystem<InputSystem>();
  InitializeCrossReferences(world);
}
void DeterministicComponentSystemWithInitializer::OnDestroy() { CleanupCrossReferences(); }
void DeterministicComponentSystemWithInitializer::OnUpdate() {
  // Refused calls leave no trace slice and do not raise the update count, so the count follows
  // admitted frames rather than calls.
  if (!AdmitUpdate()) return;
  // Dropped before each system's work, so that no system evaluates against a view cached before
  // its own update began.
  WorldView::InvalidateCache();
  SimulationSlice slice(m_perfettoEventNameId);
  ++m_updateCount;
  OnDeterministicUpdate();
}

void DeterministicJobComponentSystemWithInitializer::OnCreate() {
  m_perfettoEventNameId = RegisterTraceName(*this, ".OnDeterministicUpdate");
}
void DeterministicJobComponentSystemWithInitializer::Initialize(GameWorld& world) {
  m_inputSystem = world.GetExistingSimulationSystem<InputSystem>();
  InitializeCrossReferences(world);
}
void DeterministicJobComponentSystemWithInitializer::OnDestroy() { CleanupCrossReferences(); }
Ecs::JobHandle DeterministicJobComponentSystemWithInitializer::OnUpdate(Ecs::JobHandle inputDeps) {
  // Hands the incoming dependencies on unchanged, so that later systems still wait for jobs
  // scheduled before this one.
  if (!AdmitUpdate()) return inputDeps;
  WorldView::InvalidateCache();
  SimulationSlice slice(m_perfettoEventNameId);
  ++m_updateCount;
  return OnDeterministicUpdate(inputDeps);
}

// --- Lists

SystemList GetOrCreateSimulationGroup(Ecs::World& world, const SlotFactories& factories) {
  // Braced lists are evaluated from left to right, so this is also the order in which the systems
  // are created, and later that in which they are initialised and added to the group.
  SystemList list{Make<SharedDataSystem>(world),   Make<InputSystem>(world),        Make<SpawnSystem>(world),
                  Make<WeaponSystem>(world),       Make<AbilitySystem>(world),      Make<EffectSystem>(world),
                  Make<EffectSystemBarrier>(world), Make<HitSystem>(world),         Make<PassiveBehaviorSystem>(world),
                  Make<TimerSystem>(world),        Make<RegionSystem>(world)};
  // The two checkpoint systems enclose the action system and its barrier. With them the list holds
  // 29 systems, otherwise 27.
  const bool checkpoints = Platform::Build::EnableDebugDeterministicLog;
  if (checkpoints) list.push_back(Make<BeforeActionCheckPointSystem>(world));
  list.push_back(Make<ActionSystem>(world));
  list.push_back(Make<ActionSystemBarrier>(world));
  if (checkpoints) list.push_back(Make<AfterActionCheckPointSystem>(world));
  // Of these, only the interpolation initialisation and minimap slots can be filled by the host.
  for (Ecs::ComponentSystemBase* system :
       {Make<UpgradeSystem>(world), Make<InterpolationInitializationSystem>(world, factories), Make<BehaviorSystem>(world),
        Make<BehaviorSystemBarrier>(world), Make<RegenerationSystem>(world), Make<PathfindingSystem>(world),
        Make<MoveSystem>(world), Make<TurningSystem>(world), Make<MoverSystem>(world), Make<GridPartitionSystem>(world),
        Make<MiniMapSystem>(world, factories), Make<TagSystem>(world), Make<TowerBuildLimitSystem>(world), Make<EndGameSystem>(world)}) {
    list.push_back(system);
  }
  return list;
}

// Six systems that take input, run actions and keep the grid. Tags, movement, combat and the end
// of game are absent, so code that serves both kinds of world must test for those systems.
SystemList GetOrCreateSimpleSimulationGroup(Ecs::World& world, const SlotFactories& factories) {
  return {Make<SharedDataSystem>(world),  Make<InputSystem>(world),
          Make<ActionSystem>(world),      Make<ActionSystemBarrier>(world),
          Make<InterpolationInitializationSystem>(world, factories), Make<GridPartitionSystem>(world)};
}

// These live in the presentation world, and the host may fill all eight slots.
SystemList GetOrCreateLocalPlayerSystems(Ecs::World& world, const SlotFactories& factories) {
  return {Make<InterpolationSystem>(world, factories), Make<SelectedSystem>(world, factories),
          Make<SelectTargetSystem>(world, factories),  Make<TargetingSystem>(world, factories),
          Make<PreSelectionSystem>(world, factories),  Make<LocalInputSystem>(world, factories),
          Make<KeyboardInputSystem>(world, factories), Make<PerformanceTrackingSystem>(world, factories)};
}

// The actor system and the two barriers are fixed, while the other five slots accept host
// factories. Each barrier stands directly behind the system it belongs to.
SystemList GetOrCreatePresentationSystems(Ecs::World& world, const SlotFactories& factories) {
  return {Make<UiStateSystem>(world, factories),
          Make<ActorSystem>(world),
          Make<ActorSystemBarrier>(world),
          Make<ActorCleanupSystem>(world, factories),
          Make<ActorCleanupBarrier>(world),
          Make<ActorTimerSystem>(world, factories),
          Make<ActorTimerBarrier>(world),
          Make<ModelActorAnimationSystem>(world, factories)};
}

SystemList GetOrCreateSimplePresentationSystems(Ecs::World& world, const SlotFactories& factories) {
  // The local player list has already made this system when BuildWorld gets here, so Make returns
  // that same instance.
  SystemList list{Make<InterpolationSystem>(world, factories)};
  for (Ecs::ComponentSystemBase* system : GetOrCreatePresentationSystems(world, factories)) list.push_back(system);
  return list;
}

// The full game, with every simulation system and the tag names loaded.
std::unique_ptr<GameWorld> CreateAndInitializeWorld(const std::string& worldName, const HostServices& services) {
  return BuildWorld(worldName, services, false);
}

// The reduced game: the short simulation list, but the same local player systems and actor data as
// the full one.
std::unique_ptr<GameWorld> CreateAndInitializeSimpleWorld(const std::string& worldName, const HostServices& services) {
  return BuildWorld(worldName, services, true);
}

}  // namespace VORN::Engine::Simulation::Bootstrap
