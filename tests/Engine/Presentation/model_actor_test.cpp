// Model actors over a real presentation entity manager and the recording renderers: which
// resource each new actor shows, what CreateActor writes into the entity and the node, how the
// animation requests become the entity's clip command, and how resource names resolve to
// renderer ids.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Animation/Recording/RecordingManagers.h"
#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Presentation/Actors/ActorDispatch.h"
#include "Engine/Presentation/Actors/ActorNode.h"
#include "Engine/Presentation/Actors/ActorScope.h"
#include "Engine/Presentation/Actors/ModelActorComponents.h"
#include "Engine/Presentation/Actors/ModelActorController.h"
#include "Engine/Presentation/Actors/UnitActorController.h"
#include "Engine/Presentation/Interpolation/InterpolationInitializationSystem.h"
#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "Engine/Simulation/World/SystemSlots.h"
#include "platform/ecs/EntityManager.h"
#include "platform/log/Log.h"
#include "proto/support/Json.h"
#include "tests/Engine/Simulation/SimulationTesting.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Presentation {
namespace {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FQuaternion;
using Common::FixedPointMath::FRandom;
using Common::FixedPointMath::FVector;
using Data::ActorResource;
using Data::ActorResourceType;
using Platform::LogLevel;
using Platform::Ecs::Entity;
using Event = Simulation::ActorSystem::ActorEvent;
using EventType = Data::ActorEventType;

// The level's actors: a tower with host sites, aliases and host site operations (one of them
// missing from the catalog), a flag that hangs on the tower's banner by default, a bare model,
// a unit actor, the site operation "Lift", and a model whose resource no renderer has.
constexpr const char* kActors = R"({"actors": {
  "Tower": {"modelActor": {
    "resource": {"type": "GpuAnimation", "name": "tower.anim"},
    "hostSites": {"muzzle": {"offset": {"forward": 1}}, "banner": {"offset": {"up": 3}}},
    "aliases": ["Keep"],
    "hostSiteOperations": ["Lift", "Missing"],
    "selectable": true, "modelScale": 2, "selectionBonusRadius": 0.5, "hideShadow": true,
    "selectionShape": "CUBE", "selectionScale": {"x": 2, "y": 0, "z": -1}}},
  "Flag": {"modelActor": {"resource": {"type": "Sprite", "name": "flag.png"}, "hostSite": "banner"}},
  "Bare": {"modelActor": {"resource": {"type": "GpuAnimation", "name": "bare.anim"}}},
  "Ghost": {"modelActor": {"resource": {"type": "GpuAnimation", "name": "ghost.anim"}}},
  "Footman": {"unitActor": {"resource": {"type": "GpuAnimation", "name": "footman.anim"}, "unselectable": true,
                            "aliases": ["Body"]}},
  "Lift": {"siteOperation": {"offset": {"y": 1, "xRange": 2}}}
}})";

// Shared setup for the tests. The JSON becomes the catalog, the recording renderers are given
// their names, and the dispatch is built last over both. Member order matters: the dispatch is
// handed the system, the manager and the renderers, which are declared before it and so are
// destroyed after it. The scope, declared later still, goes before the dispatch does.
struct World {
  World() {
    const Proto::JsonResult parsed = Proto::ParseJson(kActors, file);
    EXPECT_TRUE(parsed.ok()) << parsed.message;
    {
      // The inner block ends the capture as soon as the load is done, so a sink opened later by a
      // test starts without the load's messages and can compare its log entries exactly.
      Platform::CapturingLogSink quiet;
      actors.Load(file);
    }
    // The position in this list is the renderer id the tests expect: tower.anim is 0, bare.anim 1,
    // footman.anim 2 and the placeholder 3. Append new names at the end, or the expected ids
    // shift. ghost.anim is left out on purpose so that the Ghost actor's lookup misses.
    gpu.LoadModels({"tower.anim", "bare.anim", "footman.anim", "invisible_unit_helper"});
    // Attachments are set for model 0, the tower, and are numbered by position: weapon 0, muzzle
    // 1. The order is not alphabetical, and muzzle is also a site in Tower's definition, which
    // lets the creation test tell renderer order from name order and see which of the two muzzles
    // wins.
    gpu.SetAttachmentNames(0, {"weapon", "muzzle"});
    gpu.SetUnitBounds("tower.anim", {0.0f, 2.0f, 0.0f}, 3.0f);
    sprite.LoadModels({"flag.png"});
    sprite.SetUnitBounds("flag.png", {0.0f, 0.5f, 0.0f}, 0.25f);
    // Just the GPU and sprite slots are filled. A kind whose slot is null finds no resource, which
    // the lookup test relies on; a test that needs another renderer puts it into
    // dispatch->Renderers afterwards.
    dispatch = std::make_unique<ActorDispatch>(system, manager, ActorRenderers{&gpu, nullptr, nullptr, nullptr, nullptr, &sprite}, nullptr);
    dispatch->LoadActorData(actors);
  }

  // The result of Find is dereferenced without a check, so the name has to be an actor of kActors.
  const Data::ActorInfo& Info(const char* name) const { return *actors.Find(name); }
  template <class Controller = ModelActorController>
  std::unique_ptr<Controller> Make(const char* name) {
    // Construction already picks the first resource and looks it up, so anything in the dispatch
    // that affects the lookup has to be set before this call. The caller owns the controller, and
    // created nodes point back to it through Controller, so keep it for as long as its nodes are
    // in use.
    return std::make_unique<Controller>(system, dispatch.get(), Info(name), nullptr);
  }
  template <class T>
  T Get(const ActorNode& node) const {
    // Returns a copy taken at the time of the call. Later changes to the entity do not show in it,
    // so the tests read the component again after each action they want to check.
    return manager.GetComponentData<T>(node.Actor);
  }
  std::int32_t Tier(const ActorNode& node) const { return manager.GetSharedComponentData<ModelActorTierComponent>(node.Actor).Tier; }
  template <class T>
  std::vector<T> Buffer(const ActorNode& node) {
    // The elements are copied into a plain vector, so the result stays usable when later creations
    // change the entity manager's storage.
    auto buffer = manager.GetBuffer<T>(node.Actor);
    std::vector<T> elements;
    for (std::int32_t i = 0; i < buffer.Length(); ++i) elements.push_back(buffer[i]);
    return elements;
  }

  ::vorn::engine::proto::DataFile file;
  Data::ActorData actors;
  Simulation::ActorSystem system;
  Platform::Ecs::EntityManager manager;
  ZQ_AnimationSystem::RecordingGpuAnimationManager gpu;
  ZQ_AnimationSystem::RecordingSpriteManager sprite;
  std::unique_ptr<ActorDispatch> dispatch;
  // Just an identifier: no entity is created for it in this manager. The test that needs a real
  // unit with a twin builds its own world. It is declared before scope because scope's initializer
  // reads it.
  const Entity unit{5, 1};
  ActorScope scope{ActorScopeSource::FromUnit(unit)};
  // The two context values differ from what an untouched event would be expected to hold, so a
  // test can see that the creation event took over this event's context. No target is set, and the
  // root actor test relies on that too.
  Event spawn = [] {
    Event e;
    e.Type = EventType::UnitSpawn;
    e.EventContext.AreaSearchRadius = FP(4);
    e.EventContext.IsCriticalHit = true;
    return e;
  }();
};

// --- The resource cycle

ActorResource Gpu(const char* name) { return {ActorResourceType::GpuAnimation, name}; }

// A model actor definition with a main resource and `additional` further ones, named m, a0, a1...
Data::ActorInfo WithResources(int additional) {
  // The list of additional resources is created even for 0, so that case covers a list that is
  // present but empty, not one that is absent. With 2, the entries are a0, a1 and the main
  // resource m.
  Data::ActorInfo info(1, "Cycle", Data::ActorType::ModelActor);
  info.Resource = Gpu("m");
  info.AdditionalResources.emplace();
  for (int i = 0; i < additional; ++i) info.AdditionalResources->push_back(Gpu(("a" + std::to_string(i)).c_str()));
  return info;
}

// Advances before it reads, so the entry taken by the constructor is not in the result. Callers
// that need the full sequence put controller.Resource->Name in front themselves. A null resource
// is recorded as "-".
std::vector<std::string> Shown(ModelActorController& controller, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    controller.NextResource();
    names.push_back(controller.Resource ? controller.Resource->Name : "-");
  }
  return names;
}

// Comparing the next number of the system's generator with that of a fresh one of seed 0 shows
// that no draw was made: a single draw would have moved the system's generator one step ahead.
// This rests on a new ActorSystem starting from seed 0 as well.
TEST(ModelActorResources, WithoutAdditionalResourcesTheMainOneIsShownAndNothingIsDrawn) {
  Simulation::ActorSystem system;
  const Data::ActorInfo info = WithResources(0);
  ModelActorController controller(system, nullptr, info, nullptr);
  EXPECT_EQ(Shown(controller, 3), (std::vector<std::string>{"m", "m", "m"}));
  FRandom fresh(0);
  EXPECT_EQ(system.Random.Next(), fresh.Next());
}

// The additional entry comes before the main one in the list, and the constructor takes it. The
// first NextResource call therefore gives m, and five calls give m, a0, m, a0, m.
TEST(ModelActorResources, TwoEntriesAlternateStartingWithTheMainOne) {
  Simulation::ActorSystem system;
  const Data::ActorInfo info = WithResources(1);
  ModelActorController controller(system, nullptr, info, nullptr);
  EXPECT_EQ(controller.Resource->Name, "a0");  // taken at construction
  EXPECT_EQ(Shown(controller, 5), (std::vector<std::string>{"m", "a0", "m", "a0", "m"}));
  FRandom fresh(0);
  EXPECT_EQ(system.Random.Next(), fresh.Next());  // two entries are never shuffled
}

TEST(ModelActorResources, EachCycleShowsEveryEntryOnceAndNeverRepeatsAcrossCycles) {
  // These counts give 3, 4 and 6 entries, all of them large enough to be shuffled. One and two
  // entries follow other rules and have tests of their own above.
  for (int additional : {2, 3, 5}) {
    SCOPED_TRACE(additional);
    const int entries = additional + 1;
    for (std::int32_t seed : {0, 1, 2, 3, 42}) {
      Simulation::ActorSystem system;
      system.Random = FRandom(seed);
      const Data::ActorInfo info = WithResources(additional);
      ModelActorController controller(system, nullptr, info, nullptr);
      // The construction takes the first entry of the first cycle, which is never the main one.
      std::vector<std::string> sequence{controller.Resource->Name};
      EXPECT_NE(sequence[0], "m");
      // One name came from the constructor, so entries * 40 - 1 further calls make exactly 40
      // whole cycles. With 2 additional resources that is 1 + 119 = 120 names, or 40 cycles of 3.
      // Without the -1 the windows below would still line up, but a stray name would follow the
      // last one.
      for (const std::string& name : Shown(controller, entries * 40 - 1)) sequence.push_back(name);
      for (int cycle = 0; cycle < 40; ++cycle) {
        // The window of one cycle holds as many names as there are entries, so a set of that size
        // means that none is repeated and none is missing. For 3 entries, cycle 1 covers the
        // indexes 3 to 5.
        const std::set<std::string> seen(sequence.begin() + cycle * entries, sequence.begin() + (cycle + 1) * entries);
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(entries)) << "cycle " << cycle;
      }
      // The set check cannot see across a border between two cycles. This one compares neighbours
      // over the whole sequence, for example index 2, the last of cycle 0, with index 3, the first
      // of cycle 1.
      for (std::size_t i = 1; i < sequence.size(); ++i) EXPECT_NE(sequence[i], sequence[i - 1]) << "at " << i;
    }
  }
}

TEST(ModelActorResources, ShuffleIsTheBackwardSwapWalkOverTheGenerator) {
  // Four entries [a0, a1, a2, main]: j = Next(0, 3), swap(j, 3); Next(0, 2), swap(., 2);
  // Next(0, 1), swap(., 1); no draw for k = 0; then the old last value (main) may not lead.
  Simulation::ActorSystem system;
  system.Random = FRandom(9);
  // A second generator with the same seed, to be drawn from in the same order and with the same
  // ranges as the controller does. One extra, missing or reordered draw on either side makes the
  // names or the final comparison differ.
  FRandom reference(9);
  std::vector<std::int32_t> expected{0, 1, 2, 3};
  for (std::int32_t k = 3; k >= 1; --k) {
    std::swap(expected[static_cast<std::size_t>(reference.Next(0, k))], expected[static_cast<std::size_t>(k)]);
  }
  // Index 3 stands for the main resource. It was last in the unshuffled list, so if it leads, it
  // trades places with whatever is last now: [3, 1, 0, 2] becomes [2, 1, 0, 3], shown as a2, a1,
  // a0, m. The trade takes no draw from the generator.
  if (expected[0] == 3) std::swap(expected[0], expected[3]);
  std::vector<std::string> expectedNames;
  for (std::int32_t v : expected) expectedNames.push_back(v < 3 ? "a" + std::to_string(v) : "m");

  const Data::ActorInfo info = WithResources(3);
  ModelActorController controller(system, nullptr, info, nullptr);
  std::vector<std::string> names{controller.Resource->Name};
  // The constructor's entry and three more calls make up the four entries of one cycle. A further
  // call here would already return an entry of the next shuffle, which expectedNames does not
  // cover.
  for (const std::string& name : Shown(controller, 3)) names.push_back(name);
  EXPECT_EQ(names, expectedNames);
  // Taking the cycle's last entry shuffled the next cycle at once: three more draws, and no more.
  for (std::int32_t k = 3; k >= 1; --k) reference.Next(0, k);
  // The results of the three extra draws are dropped because just the generator's position counts.
  // Both generators have made six draws by now, three for each shuffle, so their seventh must
  // agree.
  EXPECT_EQ(system.Random.Next(), reference.Next());
}

TEST(ModelActorResources, AResourceOfTypeNoneShowsThePlaceholderOnlyInTheEditor) {
  for (bool editor : {false, true}) {
    SCOPED_TRACE(editor);
    World w;
    Simulation::SharedData shared;
    shared.IsEditorMode = editor;
    // Has to happen before the controller is built, since the constructor already chooses a
    // resource and looks it up.
    w.dispatch->Shared = &shared;
    Data::ActorInfo info(9, "Empty", Data::ActorType::ModelActor);
    info.Resource = ActorResource{};
    info.AdditionalResources.emplace();
    ModelActorController controller(w.system, w.dispatch.get(), info, nullptr);
    ActorNode* node = controller.CreateActor(w.scope, nullptr, w.spawn, nullptr, "", nullptr, false);
    const auto actor = w.Get<ActorComponent>(*node);
    if (editor) {
      EXPECT_EQ(controller.Resource->Name, "invisible_unit_helper");
      EXPECT_EQ(actor.AnimationType, ActorResourceType::GpuAnimation);
      // 3 is the position of invisible_unit_helper in the list World loads into the GPU renderer.
      EXPECT_EQ(actor.AnimationId, 3);
    } else {
      EXPECT_EQ(controller.Resource->ResourceType, ActorResourceType::None);
      EXPECT_EQ(actor.AnimationType, ActorResourceType::None);
    }
  }
}

// --- Resource lookup

TEST(ActorResourceLookup, FindsEachKindByItsRendererAndExplainsAMiss) {
  World w;
  ZQ_AnimationSystem::RecordingPropModelManager prop;
  prop.LoadModels({"rock", "tree"});
  // World leaves this slot null. The dispatch reads its renderers when a lookup runs, so filling
  // the slot after construction is enough. rock then has id 0 and tree id 1.
  w.dispatch->Renderers.PropModel = &prop;
  Simulation::SharedData shared;
  // spare.anim is named here but not loaded in the GPU renderer. That difference is what selects
  // the "load dependency" message instead of the plain "could not be found" one.
  shared.Available.GpuAnimationNames = {"spare.anim"};
  struct Case {
    ActorResource resource;
    bool withShared;
    AnimationTypeIdResult expected;
  };
  // A hit returns the id within its own renderer: bare.anim is 1 in the GPU list, tree 1 among the
  // prop models, flag.png 0 among the sprites. A miss returns type None, id 0 and a message. Type
  // None and the undeclared value 7 return the same type and id with an empty message, even though
  // a name is given.
  const Case cases[] = {
      {Gpu("bare.anim"), false, {ActorResourceType::GpuAnimation, 1, ""}},
      {{ActorResourceType::PropModel, "tree"}, false, {ActorResourceType::PropModel, 1, ""}},
      {{ActorResourceType::Sprite, "flag.png"}, false, {ActorResourceType::Sprite, 0, ""}},
      {Gpu("nope.anim"), false, {ActorResourceType::None, 0, "Gpu resource nope.anim could not be found (used in actor Hero)."}},
      {Gpu(""), false, {ActorResourceType::None, 0, "Gpu resource [None] could not be found (used in actor Hero)."}},
      {{ActorResourceType::Sprite, "x"}, false, {ActorResourceType::None, 0, "Sprite resource x could not be found (used in actor Hero)."}},
      // Kinds without a renderer find nothing.
      {{ActorResourceType::BeamAnimation, "ray"}, false,
       {ActorResourceType::None, 0, "Beam resource ray could not be found (used in actor Hero)."}},
      {{ActorResourceType::ParticleAnimation, "fx"}, false,
       {ActorResourceType::None, 0, "Particle resource fx could not be found (used in actor Hero)."}},
      {{ActorResourceType::Sound, "boom"}, false,
       {ActorResourceType::None, 0, "Sound resource boom could not be found (used in actor Hero)."}},
      {{ActorResourceType::PropModel, "bush"}, false,
       {ActorResourceType::None, 0, "Prop model resource bush could not be found (used in actor Hero)."}},
      // The app has it, but the level's used-resource analysis missed it.
      {Gpu("spare.anim"), true,
       {ActorResourceType::None, 0, "Gpu resource spare.anim used in actor Hero is missing from load dependency analyze."}},
      {Gpu("nope.anim"), true, {ActorResourceType::None, 0, "Gpu resource nope.anim could not be found (used in actor Hero)."}},
      {{ActorResourceType::None, "x"}, false, {ActorResourceType::None, 0, ""}},
      {{static_cast<ActorResourceType>(7), "x"}, false, {ActorResourceType::None, 0, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resource.Name + " of type " + std::to_string(static_cast<int>(c.resource.ResourceType)));
    // Set again for every case, so a case without shared data does not inherit it from the one
    // before. nope.anim runs both ways and gets the same message, because the shared list does not
    // contain it either.
    w.dispatch->Shared = c.withShared ? &shared : nullptr;
    const AnimationTypeIdResult result = w.dispatch->GetAnimationTypeId(c.resource, "Hero");
    EXPECT_EQ(result.Type, c.expected.Type);
    EXPECT_EQ(result.Id, c.expected.Id);
    EXPECT_EQ(result.Message, c.expected.Message);
  }
}

TEST(ActorResourceLookup, AFailedLookupIsLoggedOnceByTheNextCreations) {
  World w;
  Platform::CapturingLogSink log;
  // The sink is opened before this line so that it covers construction and both creations. The
  // failed lookup belongs to the controller, not to a node, which is why two created nodes lead to
  // one entry.
  auto ghost = w.Make("Ghost");
  EXPECT_TRUE(log.Entries().empty());  // construction only stores the message
  ActorNode* first = ghost->CreateActor(w.scope, nullptr, w.spawn, nullptr, "", nullptr, false);
  // first is a raw pointer to a node that scope.Root owns. Without this second owner the next
  // creation could free the node, and the last check would read it through a dangling pointer.
  const std::shared_ptr<ActorNode> keep = w.scope.Root;  // the second root replaces the first
  ghost->CreateActor(w.scope, nullptr, w.spawn, nullptr, "", nullptr, false);
  EXPECT_EQ(log.Messages(LogLevel::Error),
            (std::vector<std::string>{"Gpu resource ghost.anim could not be found (used in actor Ghost)."}));
  EXPECT_EQ(w.Get<ActorComponent>(*first).AnimationType, ActorResourceType::None);  // still created
}

// --- Creation

TEST(ModelActorCreation, ARootActorGetsItsComponentsHostSitesAndNames) {
  World w;
  auto tower = w.Make("Tower");
  // Copied after the controller is built and before the actor is created, so its next draw equals
  // the one creation makes for Lift's random offset. Copying it any later would compare against a
  // different number.
  FRandom reference = w.system.Random;
  const std::vector<std::string> aliases{"Gate"};
  Platform::CapturingLogSink log;
  // The arguments after the event are: aliases added for this one actor, the name of the parent's
  // site to hang on, the site operations, and whether the actor starts detached from its host. A
  // null list of operations means the definition's own, here Lift and Missing. With a null parent
  // the new node becomes scope.Root, which owns it.
  ActorNode* node = tower->CreateActor(w.scope, nullptr, w.spawn, &aliases, "", nullptr, false);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(log.Messages(LogLevel::Error), (std::vector<std::string>{"Cannot find actor Missing"}));

  EXPECT_EQ(w.scope.Root.get(), node);
  EXPECT_EQ(node->Parent, nullptr);
  EXPECT_EQ(node->Name, "Tower");
  EXPECT_EQ(node->Controller, tower.get());

  const auto actor = w.Get<ActorComponent>(*node);
  EXPECT_EQ(actor.ActorId, w.Info("Tower").ActorId);
  EXPECT_EQ(actor.AnimationType, ActorResourceType::GpuAnimation);
  EXPECT_EQ(actor.AnimationId, 0);
  EXPECT_EQ(actor.RemoveState, ActorRemoveState::None);
  EXPECT_EQ(actor.SourceEntity, w.unit);
  // Tower is a plain model actor and counts as part of the unit's body because its definition says
  // selectable. The same flag is false for Bare.
  EXPECT_TRUE(actor.IsUnitBody);
  EXPECT_FALSE(actor.IsUnselectableUnitActor);
  EXPECT_EQ(actor.SelectionShape, ActorSelectionShape::CUBE);
  EXPECT_EQ(actor.SelectionScale, (Platform::Vector3{2.0f, 1.0f, 1.0f}));  // 0 and below count as 1
  EXPECT_EQ(actor.BoundOffset, (Platform::Vector3{0.0f, 2.0f, 0.0f}));
  EXPECT_EQ(actor.BoundRadius, 3.0f);

  const auto model = w.Get<ModelActorComponent>(*node);
  EXPECT_EQ(model.HostType, ModelActorHostType::Single);
  EXPECT_EQ(model.Host, ModelHost::FromActorScopeSource(w.scope.Source));
  EXPECT_EQ(model.ModelScale, 2.0f);
  EXPECT_EQ(model.SelectionBonusRadius, FP(0.5));
  EXPECT_TRUE(model.HideShadow);
  EXPECT_EQ(model.ScaleMultiplier, FVector::one());
  EXPECT_EQ(model.TargetModelScale, 0.0f);
  EXPECT_EQ(w.Tier(*node), 0);

  // Host sites: the origin, the definition's sites by name, then the new attachments in the
  // renderer's order; an attachment named like a definition site takes that site's place.
  const auto sites = w.Buffer<ModelActorHostSiteComponent>(*node);
  ASSERT_EQ(sites.size(), 4u);
  EXPECT_EQ(sites[0].Site.Type, Data::HostSiteType::Offset);
  EXPECT_EQ(sites[0].Site.Offset, FVector());
  EXPECT_EQ(sites[1].Site.Offset, FVector(FP::Zero, FP(3), FP::Zero));  // banner
  EXPECT_EQ(sites[2].Site.Type, Data::HostSiteType::Attachment);         // muzzle
  EXPECT_EQ(sites[2].Site.AttachmentId, 1);
  EXPECT_EQ(sites[2].Site.Offset, FVector());
  EXPECT_EQ(sites[3].Site.Type, Data::HostSiteType::Attachment);  // weapon
  EXPECT_EQ(sites[3].Site.AttachmentId, 0);
  // Site names, the actor's own name and its aliases share one map. Tower, the definition's alias
  // Keep and the alias Gate passed to CreateActor all lead to index 0, the origin, so a child can
  // be hung there by any of these names.
  EXPECT_EQ(node->HostSites, (ActorNode::NameMap<std::int32_t>{
                                 {"Tower", 0}, {"banner", 1}, {"muzzle", 2}, {"weapon", 3}, {"Gate", 0}, {"Keep", 0}}));

  // The found site operation with its random offset, weight 0; the missing one is skipped.
  const auto operations = w.Buffer<SiteOperationBufferElement>(*node);
  ASSERT_EQ(operations.size(), 1u);
  EXPECT_EQ(operations[0].SiteOperation.Type, SiteOperationType::Offset);
  // Lift has y = 1 and an x range of 2, so x is one draw between 0 and 2, y is 1 and z stays 0.
  // The copied generator repeats that draw.
  EXPECT_EQ(operations[0].SiteOperation.Offset, FVector(reference.Next(FP::Zero, FP(2)), FP(1), FP::Zero));
  EXPECT_EQ(operations[0].Weight, FP::Zero);
  EXPECT_FALSE(operations[0].Reset);
  EXPECT_TRUE(operations[0].SiteOperation.ActionTarget.IsNull());  // the spawn names no target
  // The operations form a linked list inside the buffer, addressed by index. With a single element
  // the first and the last are both 0.
  EXPECT_EQ(model.HostSiteOperations.SiteOperationList.FirstElement.Value, 0);
  EXPECT_EQ(model.HostSiteOperations.SiteOperationList.LastElement.Value, 0);
  EXPECT_FALSE(model.HostSiteOperations.DetachedFromHost);

  // The idle clip, and the creation event with the creating event's context.
  EXPECT_EQ(node->RunningClipKey.ClipId, -1);
  const auto command = w.Get<ModelActorAnimationCommandComponent>(*node);
  EXPECT_EQ(command.ClipId, 2);
  EXPECT_FALSE(command.Reset);
  EXPECT_EQ(command.Key, AnimationClipKey());
  // Creation leaves the event waiting on the node. Its type is ActorCreate and not the spawn's
  // UnitSpawn, while the context is the one of the spawn.
  ASSERT_EQ(node->PendingEvents.size(), 1u);
  const Event& created = node->PendingEvents.front();
  EXPECT_EQ(created.Type, EventType::ActorCreate);
  EXPECT_EQ(created.EventContext.AreaSearchRadius, FP(4));
  EXPECT_TRUE(created.EventContext.IsCriticalHit);
  EXPECT_EQ(created.SourceEntity, Entity());
  EXPECT_EQ(w.Get<ModelActorStateComponent>(*node).BaseState, ModelActorBaseState::Stand);
}

TEST(ModelActorCreation, WithoutSiteOperationsTheActorGetsOneIdentityOfWeightOne) {
  World w;
  auto bare = w.Make("Bare");
  const std::vector<std::string> none;
  auto tower = w.Make("Tower");
  // Two ways to end up without operations: a null list for Bare, whose definition has none, and an
  // empty list for Tower, whose definition has two. Null falls back to the definition, while an
  // empty list replaces it.
  for (const std::vector<std::string>* names : {static_cast<const std::vector<std::string>*>(nullptr), &none}) {
    ModelActorController& controller = names == nullptr ? *bare : *tower;  // Tower's own list is overridden by an empty one
    // The last argument is true here and shows up as DetachedFromHost in the component. In the
    // second round this creation replaces the first root, so all reads of a node happen within its
    // own round.
    ActorNode* node = controller.CreateActor(w.scope, nullptr, w.spawn, nullptr, "", names, true);
    const auto operations = w.Buffer<SiteOperationBufferElement>(*node);
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0].SiteOperation.Type, SiteOperationType::Identity);
    EXPECT_EQ(operations[0].Weight, FP::One);
    EXPECT_TRUE(w.Get<ModelActorComponent>(*node).HostSiteOperations.DetachedFromHost);
  }
}

TEST(ModelActorCreation, SiteOperationsTakeTheEventsTargetAndDirection) {
  World w;
  auto tower = w.Make("Tower");
  Event hit;
  hit.Type = EventType::ActionCreate;
  hit.ActionTarget = Simulation::Target::FromLocation(FVector(FP(1), FP::Zero, FP(2)));
  hit.Direction = FVector(FP::One, FP::Zero, FP::Zero);
  // The same operation twice gives two elements, the smallest number for which the links between
  // them can be checked. The list also replaces Tower's own, so the name Missing is not looked up,
  // and that is why the log is expected to stay empty at the end.
  const std::vector<std::string> names{"Lift", "Lift"};
  Platform::CapturingLogSink quiet;
  ActorNode* node = tower->CreateActor(w.scope, nullptr, hit, nullptr, "", &names, false);
  const auto operations = w.Buffer<SiteOperationBufferElement>(*node);
  ASSERT_EQ(operations.size(), 2u);
  for (const auto& element : operations) {
    EXPECT_EQ(element.SiteOperation.ActionTarget.Type, Simulation::TargetType::Location);
    EXPECT_EQ(element.SiteOperation.ActionTarget.Location, hit.ActionTarget.Location);
    // The event carries a direction vector, and the operation stores it as the rotation that looks
    // along it.
    EXPECT_EQ(element.SiteOperation.EventDirection, FQuaternion::LookRotation(hit.Direction));
  }
  EXPECT_EQ(operations[0].NextElement.Value, 1);  // in order, one list
  EXPECT_EQ(operations[1].PreviousElement.Value, 0);
  EXPECT_TRUE(quiet.Entries().empty());
}

TEST(ModelActorCreation, AChildHangsOnTheSiteItFindsAndOneTierHigher) {
  // One way of naming a site, and the host and index that must result. The name is searched in the
  // parent's tree, then among the scope's orphans; after that the definition's own site is tried,
  // and last comes the parent's origin.
  struct Case {
    const char* name;
    const char* controller;
    const char* siteName;
    bool onOrphan;      // the site's node: the orphan instead of the tower
    std::int32_t site;  // expected site index
  };
  // The indexes are those of Tower's sites: origin 0, banner 1, muzzle 2, weapon 3, with Keep as
  // an alias of 0. Flag's definition names banner, hence 1 in both of its cases, whereas Bare
  // names no site and ends at 0.
  const Case cases[] = {
      {"a site of the parent's tree", "Bare", "weapon", false, 3},
      {"an alias of the parent", "Bare", "Keep", false, 0},
      {"a site only an orphan of the scope has", "Bare", "flagpole", true, 1},
      {"an unknown site falls back to the definition's site", "Flag", "nowhere", false, 1},
      {"no site name: the definition's site", "Flag", "", false, 1},
      {"an unknown site without a definition site: the parent's origin", "Bare", "nowhere", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    Platform::CapturingLogSink quiet;
    auto tower = w.Make("Tower");
    // An orphan (the root of a tree that lost its parent) with a site "flagpole" at index 1.
    auto stray = w.Make("Bare");
    ActorNode* orphan = stray->CreateActor(w.scope, nullptr, w.spawn, nullptr, "", nullptr, false);
    // Just the name map is changed; no element is added to the orphan's site buffer. That is
    // enough here, because the test checks the index written into the child's Host and does not
    // resolve a position from it.
    orphan->HostSites.emplace("flagpole", 1);
    // Must come before the tower is created, since that creation replaces scope.Root. The copy in
    // Orphans keeps the stray node alive and makes it part of the site search.
    w.scope.Orphans.push_back(w.scope.Root);
    ActorNode* root = tower->CreateActor(w.scope, nullptr, w.spawn, nullptr, "", nullptr, false);
    ActorNode& expectedHost = c.onOrphan ? *orphan : *root;

    auto child = w.Make(c.controller);
    ActorNode* node = child->CreateActor(w.scope, root, w.spawn, nullptr, c.siteName, nullptr, false);
    EXPECT_EQ(node->Parent, &expectedHost);
    ASSERT_EQ(expectedHost.Children.size(), 1u);
    EXPECT_EQ(expectedHost.Children.back().get(), node);
    EXPECT_EQ(w.scope.Root.get(), root);
    EXPECT_EQ(w.Get<ModelActorComponent>(*node).Host, ModelHost::FromActor(expectedHost.Actor, c.site));
    // The tower and the orphan are both roots of tier 0, so the child is at tier 1 whichever of
    // them hosts it.
    EXPECT_EQ(w.Tier(*node), 1);
    // Sprites have bounds of their own.
    if (std::string(c.controller) == "Flag") {
      EXPECT_EQ(w.Get<ActorComponent>(*node).BoundRadius, 0.25f);
    }
  }
}

TEST(ModelActorCreation, TiersCountTheChainAndASecondRootReplacesTheFirst) {
  World w;
  Platform::CapturingLogSink quiet;
  auto tower = w.Make("Tower");
  auto bare = w.Make("Bare");
  ActorNode* root = tower->CreateActor(w.scope, nullptr, w.spawn, nullptr, "", nullptr, false);
  ActorNode* child = bare->CreateActor(w.scope, root, w.spawn, nullptr, "", nullptr, false);
  ActorNode* grandchild = bare->CreateActor(w.scope, child, w.spawn, nullptr, "", nullptr, false);
  // Each parent adds one: the root is 0, its child 1 and the child's child 2.
  EXPECT_EQ(w.Tier(*grandchild), 2);
  EXPECT_FALSE(w.Get<ActorComponent>(*child).IsUnitBody);  // a model actor not marked selectable

  // A null parent makes this a new root although the scope already has one. The old tree loses its
  // owner in the scope, so root, child and grandchild must not be used from here on; their checks
  // are done above.
  ActorNode* second = bare->CreateActor(w.scope, nullptr, w.spawn, nullptr, "", nullptr, false);
  EXPECT_EQ(w.scope.Root.get(), second);
  EXPECT_EQ(w.Tier(*second), 0);
}

TEST(ModelActorCreation, AUnitActorIsPartOfTheBodyWithItsOwnFlagsAndAliases) {
  World w;
  // The definition has no selectable flag. Being a unit actor is what makes it part of the body,
  // and unselectable is carried over as a flag of its own.
  auto footman = w.Make<UnitActorController>("Footman");
  // A scope that starts from a place and not from a unit, so the actor has no source entity to
  // record, while its host is still taken from the scope's source.
  ActorScope location{ActorScopeSource::FromLocation(FVector(FP(3), FP::Zero, FP(4)))};
  ActorNode* node = footman->CreateActor(location, nullptr, w.spawn, nullptr, "", nullptr, false);
  const auto actor = w.Get<ActorComponent>(*node);
  EXPECT_TRUE(actor.IsUnitBody);
  EXPECT_TRUE(actor.IsUnselectableUnitActor);
  EXPECT_EQ(actor.SourceEntity, Entity::Null());  // not a unit's scope
  EXPECT_EQ(actor.SelectionScale, (Platform::Vector3{1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(w.Get<ModelActorComponent>(*node).Host, ModelHost::FromActorScopeSource(location.Source));
  EXPECT_EQ(node->HostSites, (ActorNode::NameMap<std::int32_t>{{"Footman", 0}, {"Body", 0}}));
}

// A GPU renderer whose model lists an attachment it then cannot resolve.
class BrokenAttachmentGpu final : public ZQ_AnimationSystem::IGpuAnimationUnits {
 public:
  using Vector3 = ZQ_AnimationSystem::Vector3;
  using Quaternion = ZQ_AnimationSystem::Quaternion;
  using Color = ZQ_AnimationSystem::Color;
  std::int32_t GetAnimationTypeId(const std::string&) override { return 0; }
  void GetUnitBoundsInfo(const std::string&, Vector3& centre, float& radius) override { centre = {1.0f, 0.0f, 0.0f}, radius = 2.0f; }
  // The unresolvable name stands between two good ones, so the test can see that the loop goes on
  // after the failure and that the failure leaves no gap in the site indexes.
  std::vector<std::string> GetAttachmentNames(std::int32_t) override { return {"hand", "ghost", "head"}; }
  // The ids 4 and 5 differ on purpose from the positions in the name list, 0 and 2. A site that
  // stored the position instead of the id returned here would be noticed.
  std::int32_t GetAttachmentId(std::int32_t, const std::string& name) override { return name == "ghost" ? -1 : name == "hand" ? 4 : 5; }
  // The test needs no effect from this and the following overrides, so they do nothing or return a
  // constant.
  std::int32_t SpawnNewUnit(std::int32_t, std::int32_t, Vector3, Quaternion, Vector3, bool, Vector3) override { return 1; }
  void PlayClip(std::int32_t, std::int32_t) override {}
  void PlayClipUseRealTimer(std::int32_t, std::int32_t) override {}
  void SetUnitAnimationSpeed(std::int32_t, float) override {}
  void Stop(std::int32_t) override {}
  void Pause(std::int32_t) override {}
  void Resume(std::int32_t) override {}
  bool IsFinishPlaying(std::int32_t) override { return false; }
  void SetUnitTintColor(std::int32_t, Color, std::int32_t, std::int32_t) override {}
  void ClearUnitTintColor(std::int32_t, std::int32_t) override {}
  void SetVisible(std::int32_t, bool) override {}
  void UpdateUnitTransform(std::int32_t, Vector3, Quaternion, Vector3, bool, Vector3) override {}
  void RemoveUnit(std::int32_t) override {}
  void SetMeshEffect(std::int32_t, std::int32_t) override {}
  void ApplyMeshEffect(std::int32_t, std::int32_t) override {}
  void RemoveMeshEffect(std::int32_t, std::int32_t) override {}
  std::int32_t GetMeshEffectId(const std::string&) override { return -1; }
  void SetUnitTeamColor(std::int32_t, Color, Color) override {}
  void SetUnitShadowHeight(std::int32_t, float) override {}
  void SetOutlineRender(std::int32_t, bool, float, Color) override {}
  void SetWalkAnimationClipId(std::int32_t, std::int32_t) override {}
  void SetIdleAnimationClipId(std::int32_t, std::int32_t) override {}
  void GetAttachmentPositionAndRotation(std::int32_t, std::int32_t, Vector3&, Quaternion&) override {}
  float GetAnimationClipDuration(std::int32_t, std::int32_t) override { return 1.0f; }
};

TEST(ModelActorCreation, AnAttachmentTheRendererCannotResolveGetsNoHostSite) {
  World w;
  BrokenAttachmentGpu gpu;
  // Swapped in before the controller is constructed, because the attachments are read during
  // construction; afterwards it would be too late for this controller.
  w.dispatch->Renderers.Gpu = &gpu;
  Platform::CapturingLogSink log;
  ModelActorController bare(w.system, w.dispatch.get(), w.Info("Bare"), nullptr);
  EXPECT_EQ(log.Messages(LogLevel::Error), (std::vector<std::string>{"Unable to get attachment ghost for gpu animation bare.anim"}));
  ActorNode* node = bare.CreateActor(w.scope, nullptr, w.spawn, nullptr, "", nullptr, false);
  // ghost takes no index: hand is 1 and head 2, directly after the origin, although head is third
  // in the renderer's list.
  EXPECT_EQ(node->HostSites, (ActorNode::NameMap<std::int32_t>{{"Bare", 0}, {"hand", 1}, {"head", 2}}));
  const auto sites = w.Buffer<ModelActorHostSiteComponent>(*node);
  ASSERT_EQ(sites.size(), 3u);
  EXPECT_EQ(sites[1].Site.AttachmentId, 4);
  EXPECT_EQ(sites[2].Site.AttachmentId, 5);
  EXPECT_EQ(w.Get<ActorComponent>(*node).BoundRadius, 2.0f);
  EXPECT_EQ(log.Messages(LogLevel::Error).size(), 1u);  // the lookup ran once, at construction
}

TEST(ModelActorCreation, BodyActorsOfAUnitScopeAreListedOnTheUnitsTwin) {
  namespace Sim = Simulation;
  // A world whose presentation has twins: one unit ticked once gets one.
  Sim::HeadlessFixedStepPlatform platform;
  Sim::Testing::GatedProxy proxy;
  Sim::HostServices services;
  services.SlotFactories = {
      Sim::Bootstrap::FillSlot<Sim::InterpolationInitializationSystem>([] { return std::make_unique<InterpolationInitializationSystem>(); }),
      Sim::Bootstrap::FillSlot<Sim::InterpolationSystem>([] { return std::make_unique<InterpolationSystem>(); })};
  const auto game = Sim::Bootstrap::CreateAndInitializeWorld("W", services);
  auto* input = game->GetExistingSimulationSystem<Sim::InputSystem>();
  input->SetPlatform(&platform);
  input->SetInputProxy(&proxy);
  // The slot is asked for by its simulation type, and the cast yields the presentation class. A
  // null result would mean that the factory registered above did not fill the slot.
  auto* interpolation = dynamic_cast<InterpolationSystem*>(game->GetExistingPresentationSystem<Sim::InterpolationSystem>());
  ASSERT_NE(interpolation, nullptr);
  Platform::Ecs::EntityManager& simulation = game->SimulationWorld().EntityManager();
  const Entity unit = simulation.CreateEntity({Platform::Ecs::ComponentType::ReadWrite<Sim::Components::PositionComponent>(),
                                               Platform::Ecs::ComponentType::ReadWrite<Sim::Components::RotationComponent>(),
                                               Platform::Ecs::ComponentType::ReadWrite<Sim::InterpolationInitializationData>()});
  simulation.SetComponentData(unit, Sim::Components::PositionComponent(FVector()));
  simulation.SetComponentData(unit, Sim::Components::RotationComponent(FQuaternion::identity));
  // One tick. The gate is opened and the platform advanced before the simulation group runs, and
  // the presentation group follows it. The unit's twin is looked up only after both have run.
  proxy.Open = true;
  platform.Advance();
  game->GetSimulationSystemGroup().Update();
  game->GetPresentationSystemGroup().Update();
  ASSERT_TRUE(interpolation->SimulationEntityToInterpolated().contains(unit));
  const Entity twin = interpolation->SimulationEntityToInterpolated().at(unit);

  // Supplies the catalog, the renderers and the actor system. Its own manager and dispatch are not
  // used for creation here: the twin lives in the game's presentation world, so the actors must
  // too, and a second dispatch is built over that world's manager.
  World w;
  Platform::Ecs::EntityManager& presentation = game->PresentationWorld().EntityManager();
  ActorDispatch dispatch(w.system, presentation, w.dispatch->Renderers, nullptr);
  dispatch.LoadActorData(w.actors);
  // Gives the dispatch the mapping from simulation entities to their twins. It is set before the
  // first creation, as that is when a body actor is entered in the twin's list.
  dispatch.Interpolation = interpolation;
  ActorScope scope{ActorScopeSource::FromUnit(unit)};
  scope.Key = ActorScopeKey::FromSimulationEntity(unit);
  Platform::CapturingLogSink quiet;
  ModelActorController tower(w.system, &dispatch, w.Info("Tower"), nullptr);  // selectable
  ModelActorController bare(w.system, &dispatch, w.Info("Bare"), nullptr);    // not selectable
  ActorNode* body = tower.CreateActor(scope, nullptr, w.spawn, nullptr, "", nullptr, false);
  bare.CreateActor(scope, body, w.spawn, nullptr, "", nullptr, false);
  // The same unit under a presentation-entity key is not the unit's body.
  ActorScope other{ActorScopeSource::FromUnit(unit)};
  // Source and entity are the same as in the first scope and only the kind of key differs, so this
  // case shows that the key decides about the entry and not the source.
  other.Key = ActorScopeKey::FromPresentationEntity(unit);
  tower.CreateActor(other, nullptr, w.spawn, nullptr, "", nullptr, false);

  auto listed = presentation.GetBuffer<UnitActorBufferElement>(twin);
  // Of three actors created, one is listed. Bare is left out because it is not selectable, and the
  // second tower because of its scope's key.
  ASSERT_EQ(listed.Length(), 1);
  EXPECT_EQ(listed[0].Actor, body->Actor);
}

// --- Animation commands

struct Animated : World {
  // Starts the animation tests with a tower that stands and has no clip of its own. The local sink
  // takes the error about the operation Missing, which this creation logs.
  Animated() {
    tower = Make("Tower");
    Platform::CapturingLogSink quiet;
    node = tower->CreateActor(scope, nullptr, spawn, nullptr, "", nullptr, false);
    // Forgets the calls made during setup, so a test that counts renderer calls sees just those of
    // its own requests.
    gpu.ClearCalls();
  }
  ModelActorAnimationCommandComponent Command() const { return Get<ModelActorAnimationCommandComponent>(*node); }

  std::unique_ptr<ModelActorController> tower;
  // Owned by scope.Root. It stays valid until another root is created in the same scope, so a test
  // that does so must not use it afterwards.
  ActorNode* node = nullptr;
  // Says on whose behalf a clip plays. Together with the clip id it forms the key that a later
  // stop has to match.
  const AnimationClipKeyData weapon{AnimationClipKeyDataType::Weapon, 4};
};

TEST(ModelActorAnimation, PlayStretchesAClipToItsDurationWithSaturation) {
  struct Case {
    const char* name;
    float clipLength;
    FP speedMultiplier;
    FP duration;
    FP speedOffset;
  };
  // The stored offset is the speed minus 1, and the speed is the multiplier times clip length /
  // duration, or the multiplier alone for duration 0. A 2 s clip in 1 s at multiplier 3 runs at 2
  // * 3 = 6, so the offset is 5. In the last case the quotient exceeds the number range and stays
  // at the maximum, from which 1 is still subtracted.
  const Case cases[] = {
      {"no duration: the multiplier alone", 2.0f, FP(1.5), FP::Zero, FP(0.5)},
      {"a 2 s clip in 4 s plays at half speed", 2.0f, FP::One, FP(4), FP(-0.5)},
      {"the multiplier applies to the stretched speed", 2.0f, FP(3), FP(1), FP(5)},
      {"a tiny duration saturates", 1000.0f, FP::One, FP::FromRaw(1), FP::MaxValue - FP::One},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Animated a;
    // Model 0 is tower.anim and 7 is the clip that is played below.
    a.gpu.SetClipDuration(0, 7, c.clipLength);
    a.tower->PlayAnimation(a.scope, *a.node, 7, a.weapon, c.speedMultiplier, c.duration, true);
    const auto command = a.Command();
    EXPECT_EQ(command.Key, (AnimationClipKey{7, a.weapon}));
    EXPECT_EQ(command.ClipId, 7);
    EXPECT_EQ(command.AnimationSpeedOffset, c.speedOffset);
    EXPECT_TRUE(command.Reset);
    EXPECT_FALSE(command.Pause);
    EXPECT_FALSE(command.Resume);
    EXPECT_TRUE(command.UseRealTimer);
    EXPECT_EQ(a.node->RunningClipKey, (AnimationClipKey{7, a.weapon}));
    // The node keeps the offset next to the key, so the speed of the running clip is known later,
    // when a pause or a resume writes a new command.
    EXPECT_EQ(a.node->RunningClipValue.SpeedOffset, c.speedOffset);
  }
}

TEST(ModelActorAnimation, ClipLengthsAreAskedOnceAndANonPositiveOneIsReportedOnce) {
  Animated a;
  Platform::CapturingLogSink log;
  a.gpu.SetClipDuration(0, 5, 0.0f);
  // Length 0 over duration 2 is speed 0, stored as offset -1. Playing it twice shows that the zero
  // is remembered like any other length: the second request neither asks the renderer nor logs
  // again.
  for (int i = 0; i < 2; ++i) {
    a.tower->PlayAnimation(a.scope, *a.node, 5, {}, FP::One, FP(2), false);
    EXPECT_EQ(a.Command().AnimationSpeedOffset, -FP::One);  // a zero length holds the clip still
  }
  a.gpu.SetClipDuration(0, 6, 1.5f);
  a.tower->PlayAnimation(a.scope, *a.node, 6, {}, FP::One, FP(3), false);
  a.tower->PlayAnimation(a.scope, *a.node, 6, {}, FP::One, FP(3), false);
  EXPECT_EQ(a.Command().AnimationSpeedOffset, FP(-0.5));
  EXPECT_EQ(log.Messages(LogLevel::Error), (std::vector<std::string>{"Gpu animation length for tower.anim is 0!"}));
  std::size_t asked = 0;
  // rfind with position 0 tests whether the call begins with this name, and the resulting bool
  // counts as 0 or 1. Four requests for the two clips 5 and 6 must lead to two questions.
  for (const std::string& call : a.gpu.Calls()) asked += call.rfind("GetAnimationClipDuration", 0) == 0;
  EXPECT_EQ(asked, 2u);
}

TEST(ModelActorAnimation, OnlyGpuModelsStretchTheirClips) {
  World w;
  auto flag = w.Make("Flag");
  ActorNode* node = flag->CreateActor(w.scope, nullptr, w.spawn, nullptr, "", nullptr, false);
  Platform::CapturingLogSink log;
  flag->PlayAnimation(w.scope, *node, 7, {}, FP(2), FP(10), false);
  // The duration of 10 has no effect on a sprite. Just the multiplier counts, so the offset is 2 -
  // 1 = 1, and no clip length is asked for that could be reported as 0.
  EXPECT_EQ(w.Get<ModelActorAnimationCommandComponent>(*node).AnimationSpeedOffset, FP::One);
  EXPECT_TRUE(log.Entries().empty());
}

TEST(ModelActorAnimation, StopReturnsToTheBaseClipOnlyForTheKeyThatPlays) {
  Animated a;
  a.tower->PlayAnimation(a.scope, *a.node, 7, a.weapon, FP::One, FP::Zero, false);
  const auto playing = a.Command();
  // Another key, another clip: nothing changes.
  a.tower->StopAnimation(a.scope, *a.node, 7, AnimationClipKeyData{AnimationClipKeyDataType::Ability, 4});
  // A stop must match both parts of the key. The call before this one has the right clip and
  // number but the type Ability; this one has the right key data but clip 8. Neither may end clip
  // 7, otherwise a late stop from one source would cut off another's animation.
  a.tower->StopAnimation(a.scope, *a.node, 8, a.weapon);
  EXPECT_EQ(a.node->RunningClipKey.ClipId, 7);
  EXPECT_EQ(a.Command().Key, playing.Key);
  EXPECT_TRUE(a.Command().Reset);

  // A walking model goes back to its walk clip at the walk speed offset, without a restart.
  a.tower->SetWalkState(*a.node, {ModelActorBaseState::Walk, FP(0.25)});
  // Now the clip and the key data both match. The node's key returns to -1 and the command is
  // rewritten from the walk state set just before: clip 3, offset 0.25 and an empty key.
  a.tower->StopAnimation(a.scope, *a.node, 7, a.weapon);
  EXPECT_EQ(a.node->RunningClipKey.ClipId, -1);
  const auto base = a.Command();
  EXPECT_EQ(base.ClipId, 3);
  EXPECT_EQ(base.AnimationSpeedOffset, FP(0.25));
  EXPECT_EQ(base.Key, AnimationClipKey());
  EXPECT_FALSE(base.Reset);
  EXPECT_FALSE(base.UseRealTimer);

  // Standing: the idle clip at speed offset 0, whatever offset the walk left.
  a.tower->SetWalkState(*a.node, {ModelActorBaseState::Stand, FP(0.25)});
  // Writes the base clip that belongs to the state just set. The 0.25 passed with Stand must not
  // slow down or speed up the idle clip.
  a.tower->ResetAnimationCommand(*a.node);
  EXPECT_EQ(a.Command().ClipId, 2);
  EXPECT_EQ(a.Command().AnimationSpeedOffset, FP::Zero);
}

TEST(ModelActorAnimation, ResetLeavesAClipOfTheNodesOwnPlaying) {
  Animated a;
  a.tower->PlayAnimation(a.scope, *a.node, 7, a.weapon, FP(2), FP::Zero, false);
  a.tower->SetWalkState(*a.node, {ModelActorBaseState::Walk, FP::Zero});
  // The node still holds the key of clip 7, so the command stays as the play request wrote it,
  // including its Reset flag. Without that check a change between walking and standing would break
  // off an attack clip and show clip 3.
  a.tower->ResetAnimationCommand(*a.node);
  EXPECT_EQ(a.Command().ClipId, 7);
  EXPECT_TRUE(a.Command().Reset);
}

TEST(ModelActorAnimation, PauseAndResumeHoldTheShownClipWithoutRestartingIt) {
  for (bool pause : {true, false}) {
    SCOPED_TRACE(pause ? "pause" : "resume");
    Animated a;
    // Clip 99 is played nowhere in this test. Passing it shows that pause and resume act on what
    // the model shows at the moment, not on the clip or key they are given.
    const auto apply = [&] {
      if (pause) {
        a.tower->PauseAnimation(a.scope, *a.node, 99, a.weapon);
      } else {
        a.tower->ResumeAnimation(a.scope, *a.node, 99, a.weapon);
      }
    };
    // The base clip.
    a.tower->SetWalkState(*a.node, {ModelActorBaseState::Walk, FP(0.5)});
    apply();
    auto command = a.Command();
    EXPECT_EQ(command.ClipId, 3);
    EXPECT_EQ(command.AnimationSpeedOffset, FP(0.5));
    EXPECT_EQ(static_cast<bool>(command.Pause), pause);
    EXPECT_EQ(static_cast<bool>(command.Resume), !pause);
    EXPECT_FALSE(command.Reset);

    // A clip of its own: that clip at its running offset, under no key.
    a.tower->PlayAnimation(a.scope, *a.node, 7, a.weapon, FP(2), FP::Zero, true);
    apply();
    command = a.Command();
    EXPECT_EQ(command.ClipId, 7);
    // The play request had multiplier 2, so its running offset is 2 - 1 = 1. The new command
    // repeats it; an offset of 0 would change the clip's speed along with the pause.
    EXPECT_EQ(command.AnimationSpeedOffset, FP::One);
    EXPECT_EQ(command.Key, AnimationClipKey());
    EXPECT_FALSE(command.Reset);
    // The clip was started on the real timer, but the command written by a pause or resume does
    // not carry that flag on.
    EXPECT_FALSE(command.UseRealTimer);
    EXPECT_EQ(static_cast<bool>(command.Pause), pause);
    // The command's key is empty while the node's is kept. A later stop is compared with the
    // node's key, so clearing it here would leave the clip impossible to stop by its owner.
    EXPECT_EQ(a.node->RunningClipKey.ClipId, 7);  // still its own clip
  }
}

TEST(ModelActorAnimation, WalkAndIdleClipsAreQueuedAndHoldForLaterActorsOfTheDefinition) {
  Animated a;
  // Each call adds one change to the dispatch's queue, with exactly one of the two flags set. The
  // order of the calls is the order of the entries read below: idle at 0, walk at 1.
  a.tower->SetIdleAnimation(*a.node, 12);
  a.tower->SetWalkAnimation(*a.node, 13);
  ASSERT_EQ(a.dispatch->AnimationClipChanges.size(), 2u);
  const auto& idle = a.dispatch->AnimationClipChanges[0];
  EXPECT_EQ(idle.Actor, a.node->Actor);
  EXPECT_TRUE(idle.SetIdleAnimationClipId);
  EXPECT_FALSE(idle.SetWalkAnimationClipId);
  EXPECT_EQ(idle.ClipId, 12);
  const auto& walk = a.dispatch->AnimationClipChanges[1];
  EXPECT_TRUE(walk.SetWalkAnimationClipId);
  EXPECT_FALSE(walk.SetIdleAnimationClipId);
  EXPECT_EQ(walk.ClipId, 13);
  // The command component does not carry the change.
  EXPECT_FALSE(a.Command().SetIdleAnimationClipId);
  // The actor that already exists keeps clip 2 in its command; its change travels through the
  // queue alone.
  EXPECT_EQ(a.Command().ClipId, 2);

  Platform::CapturingLogSink quiet;
  // Made by the same controller, which remembers the new clips, so this actor starts on 12 instead
  // of 2. It also replaces a.node as the scope's root, and that is why the rest of the test uses
  // later.
  ActorNode* later = a.tower->CreateActor(a.scope, nullptr, a.spawn, nullptr, "", nullptr, false);
  EXPECT_EQ(a.Get<ModelActorAnimationCommandComponent>(*later).ClipId, 12);
  a.tower->SetWalkState(*later, {ModelActorBaseState::Walk, FP::Zero});
  a.tower->ResetAnimationCommand(*later);
  EXPECT_EQ(a.Get<ModelActorAnimationCommandComponent>(*later).ClipId, 13);
}

TEST(ModelActorAnimation, AUnitWalkOverTheRealComponentsPutsTheModelOnItsWalkClip) {
  World w;
  auto footman = w.Make<UnitActorController>("Footman");
  ActorNode* node = footman->CreateActor(w.scope, nullptr, w.spawn, nullptr, "", nullptr, false);
  Event walk;
  walk.Type = EventType::UnitWalk;
  walk.UnitWalkSpeed = FP(1.5);
  // A walk speed of 1.5 is stored as offset 0.5, again the speed minus 1. The footman plays no
  // clip of its own, so the event changes both the state and the command: clip 3 at that offset,
  // without a restart.
  EXPECT_FALSE(footman->OnEvent(w.scope, *node, walk));
  const auto state = w.Get<ModelActorStateComponent>(*node);
  EXPECT_EQ(state.BaseState, ModelActorBaseState::Walk);
  EXPECT_EQ(state.WalkAnimationSpeedOffset, FP(0.5));
  // Reads the state back through the controller, which must agree with the component checked
  // above.
  EXPECT_EQ(footman->WalkState(*node), (ModelActorWalkState{ModelActorBaseState::Walk, FP(0.5)}));
  const auto command = w.Get<ModelActorAnimationCommandComponent>(*node);
  EXPECT_EQ(command.ClipId, 3);
  EXPECT_EQ(command.AnimationSpeedOffset, FP(0.5));
  EXPECT_FALSE(command.Reset);
}

}  // namespace
}  // namespace VORN::Engine::Presentation
