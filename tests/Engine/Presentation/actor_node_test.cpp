// Actor nodes: construction, the names a node answers to through its aliases, the depth-first
// host-site search of a tree in which each node maps the name for its own subtree, and the ids
// of custom events; and the node's event queue against a reference queue.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "Engine/Presentation/Actors/ActorNode.h"
#include "Engine/Presentation/Actors/ActorScope.h"
#include "tests/Engine/Presentation/ActorTesting.h"

namespace VORN::Engine::Presentation {
namespace {

using Platform::Ecs::Entity;
using Testing::AddChild;
using Testing::MakeNode;

TEST(ActorNode, ConstructionStoresItsArgumentsAndDoesNotJoinTheParent) {
  ActorScope scope(ActorScopeSource::FromUnit({1, 1}));
  Simulation::ActorSystem system;
  const Engine::Data::ActorInfo info(4, "Archer", Engine::Data::ActorType::UnitActor);
  Testing::RecordingController controller(system, info);
  ActorNode parent(&controller, Entity{3, 1}, nullptr, "Archer", &scope);
  const ActorNode child(&controller, Entity{4, 1}, &parent, "Bow", &scope);

  EXPECT_EQ(child.Parent, &parent);
  EXPECT_EQ(child.Name, "Bow");
  EXPECT_EQ(child.Controller, &controller);
  EXPECT_EQ(child.Actor, (Entity{4, 1}));
  EXPECT_EQ(child.Scope, &scope);
  EXPECT_TRUE(parent.Children.empty());
  EXPECT_TRUE(child.HostSites.empty());
  EXPECT_TRUE(child.PendingEvents.empty());
  EXPECT_EQ(child.LastTimerId, 0);
  EXPECT_EQ(child.RunningClipKey, AnimationClipKey());
  EXPECT_EQ(controller.ActorName, "Archer");
}

TEST(ActorNode, HasNameMapsOneAliasStepThenLooksAtTheHostSites) {
  auto node = MakeNode(nullptr, nullptr, "Tower", {{"Tower", 0}, {"Top", 2}},
                       {{"Crown", "Top"}, {"Gone", "Missing"}, {"Chain", "Crown"}, {"Tower", "Missing"}});
  struct Case {
    const char* name;
    bool has;
  };
  const Case cases[] = {
      {"Top", true},
      {"Crown", true},     // an alias of a host site
      {"Gone", false},     // an alias of a name the node lacks
      {"Chain", false},    // aliases do not chain: Chain -> Crown, which is no host site
      {"Tower", false},    // an alias shadows the host site of its own name
      {"Nothing", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(node->HasName(c.name), c.has);
  }
}

TEST(ActorNode, FindHostSiteInTreeSearchesTheFirstChildsWholeSubtreeBeforeTheSecond) {
  auto root = MakeNode(nullptr, nullptr, "Root", {{"Root", 0}});
  ActorNode& first = AddChild(*root, "First", {{"First", 0}});
  ActorNode& grandchild = AddChild(first, "Grandchild", {{"Flag", 7}});
  ActorNode& second = AddChild(*root, "Second", {{"Flag", 3}, {"Banner", 1}});
  ActorNode& third = AddChild(*root, "Third", {{"Banner", 9}});

  struct Case {
    const char* name;
    const ActorNode* node;
    std::int32_t index;
  };
  const Case cases[] = {
      {"Flag", &grandchild, 7},  // the grandchild under the first child wins over the second child
      {"Banner", &second, 1},
      {"Root", root.get(), 0},   // the node itself first
      {"First", &first, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActorNode* node = nullptr;
    std::int32_t index = -1;
    EXPECT_TRUE(root->FindHostSiteInTree(c.name, node, index));
    EXPECT_EQ(node, c.node);
    EXPECT_EQ(index, c.index);
  }
  // A subtree is searched on its own.
  ActorNode* node = nullptr;
  std::int32_t index = -1;
  EXPECT_TRUE(third.FindHostSiteInTree("Banner", node, index));
  EXPECT_EQ(node, &third);
  EXPECT_FALSE(second.FindHostSiteInTree("Root", node, index));
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(index, 0);
}

TEST(ActorNode, FindHostSiteInTreeHandsEachSubtreeTheNameItsParentMapped) {
  // Root maps Weapon -> Hand; the first child maps Hand -> Grip, which its child holds; the second
  // child holds Hand itself; the third holds Weapon, which no longer reaches it.
  auto root = MakeNode(nullptr, nullptr, "Root", {}, {{"Weapon", "Hand"}});
  ActorNode& first = AddChild(*root, "First", {}, {{"Hand", "Grip"}});
  ActorNode& grip = AddChild(first, "GripHolder", {{"Grip", 4}, {"Hand", 8}});
  ActorNode& second = AddChild(*root, "Second", {{"Hand", 2}});
  AddChild(*root, "Third", {{"Weapon", 6}});

  ActorNode* node = nullptr;
  std::int32_t index = -1;
  EXPECT_TRUE(root->FindHostSiteInTree("Weapon", node, index));
  EXPECT_EQ(node, &grip);
  EXPECT_EQ(index, 4);

  // Without the first child's subtree, the second child answers to the mapped name.
  root->Children.erase(root->Children.begin());
  EXPECT_TRUE(root->FindHostSiteInTree("Weapon", node, index));
  EXPECT_EQ(node, &second);
  EXPECT_EQ(index, 2);
}

TEST(ActorNode, EventIdsStartAtOneOnEachNodeAndAreKept) {
  auto node = MakeNode(nullptr, nullptr, "A", {});
  auto other = MakeNode(nullptr, nullptr, "B", {});
  EXPECT_EQ(node->AllocateEventId("fire"), 1);
  EXPECT_EQ(node->AllocateEventId("stop"), 2);
  EXPECT_EQ(node->AllocateEventId("fire"), 1);
  EXPECT_EQ(node->AllocateEventId(""), 3);
  EXPECT_EQ(other->AllocateEventId("stop"), 1);
  EXPECT_EQ(node->EventIds.size(), 3u);
  EXPECT_EQ(node->EventIds.at("stop"), 2);
}

// --- The event queue

std::vector<std::int32_t> Ids(const ActorEventQueue& queue) {
  std::vector<std::int32_t> ids;
  for (const ActorNode::ActorEvent& e : queue) ids.push_back(e.EventId);
  return ids;
}

TEST(ActorEventQueue, KeepsFirstInFirstOutThroughInterleavedPushesAndPops) {
  // Pushes and pops interleaved so that the queue fills with handled events at its front,
  // reuses their room, grows while partly drained and drains completely, checked against a
  // deque after every step.
  ActorEventQueue queue;
  std::deque<std::int32_t> expected;
  std::int32_t next = 1;
  const int pushes[] = {1, 3, 2, 5, 1, 8, 0, 4, 2, 16, 3};
  const int pops[] = {0, 2, 2, 1, 5, 3, 4, 0, 6, 10, 9};
  for (std::size_t step = 0; step < std::size(pushes); ++step) {
    SCOPED_TRACE(step);
    for (int i = 0; i < pushes[step]; ++i) {
      ActorNode::ActorEvent e;
      e.EventId = next++;
      queue.push_back(e);
      expected.push_back(e.EventId);
      ASSERT_EQ(queue.back().EventId, e.EventId);
    }
    for (int i = 0; i < pops[step] && !expected.empty(); ++i) {
      ASSERT_EQ(queue.front().EventId, expected.front());
      queue.pop_front();
      expected.pop_front();
    }
    ASSERT_EQ(queue.size(), expected.size());
    ASSERT_EQ(queue.empty(), expected.empty());
    ASSERT_EQ(Ids(queue), std::vector<std::int32_t>(expected.begin(), expected.end()));
  }
  queue.clear();
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.size(), 0u);
}

TEST(ActorEventQueue, AssignmentReplacesTheContentAndADrainedQueueReusesItsStorage) {
  ActorNode::ActorEvent a, b, c;
  a.EventId = 1, b.EventId = 2, c.EventId = 3;
  ActorEventQueue queue{a, b};
  queue.pop_front();
  queue = {c, a};  // the handled front goes too
  EXPECT_EQ(Ids(queue), (std::vector<std::int32_t>{3, 1}));

  // A frame's worth of events, drained and queued again, lands in the same storage.
  for (int i = 0; i < 6; ++i) queue.push_back(b);
  const ActorNode::ActorEvent* storage = &queue.front();
  for (int frame = 0; frame < 3; ++frame) {
    while (!queue.empty()) queue.pop_front();
    for (int i = 0; i < 8; ++i) queue.push_back(c);
    EXPECT_EQ(&queue.front(), storage) << "frame " << frame;
  }
}

}  // namespace
}  // namespace VORN::Engine::Presentation
