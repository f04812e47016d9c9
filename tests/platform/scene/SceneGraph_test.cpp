/*
 * Checks the scene graph through its public calls, with a fresh graph in each test so that no
 * state passes between them. Objects are named by id and reached through Get, whose pointer is
 * used to write local placement, layer and active flag directly. World values are then read back
 * from the graph, which composes them from the parent chain. An id may outlive its object, so much
 * of the checking is about what a dead id answers.
 */
#include "platform/scene/SceneGraph.h"

#include <gtest/gtest.h>

namespace VORN::Platform {
namespace {

// The tolerance is absolute and per component, since a 90 degree turn in floats need not give
// exact zeros. Near 20, the largest values here, neighbouring floats are about 2e-6 apart, so 1e-5
// leaves roughly five steps of rounding.
void ExpectNear(Vector3 actual, Vector3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f);
  EXPECT_NEAR(actual.y, expected.y, 1e-5f);
  EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

TEST(SceneGraph, StaleIdsReadAsNoneEvenAfterTheirSlotIsReused) {
  SceneGraph scene;
  const SceneObjectId parent = scene.Create("parent");
  const SceneObjectId child = scene.Create("child", parent);
  scene.Destroy(parent);
  EXPECT_FALSE(scene.IsAlive(parent));
  EXPECT_FALSE(scene.IsAlive(child));  // the subtree goes with it
  EXPECT_EQ(scene.Get(child), nullptr);
  EXPECT_EQ(scene.Count(), 0u);
  // The graph is empty now, so this object can take a freed slot. The old ids must stay dead all
  // the same, which a slot index alone could not tell.
  const SceneObjectId reused = scene.Create("new");
  EXPECT_TRUE(scene.IsAlive(reused));
  EXPECT_FALSE(scene.IsAlive(parent));
  EXPECT_FALSE(scene.IsAlive(child));
  EXPECT_TRUE(scene.Children(parent).empty());
  // Ids never handed out, or from another scene's larger slot count, are none too.
  EXPECT_EQ(scene.Get(SceneObjectId{999, 1}), nullptr);
  EXPECT_EQ(scene.Get(SceneObjectId{}), nullptr);
}

TEST(SceneGraph, EndOfFrameDestructionWaitsForEndFrame) {
  SceneGraph scene;
  const SceneObjectId object = scene.Create("prop");
  scene.DestroyAtEndOfFrame(object);
  scene.DestroyAtEndOfFrame(object);  // twice is harmless
  EXPECT_TRUE(scene.IsAlive(object));
  scene.EndFrame();
  EXPECT_FALSE(scene.IsAlive(object));
  // Nothing is left to destroy, so a second end of frame must pass quietly.
  scene.EndFrame();
}

TEST(SceneGraph, ReparentingKeepsTheWorldPlacementWhenAsked) {
  SceneGraph scene;
  const SceneObjectId group = scene.Create("group");
  // Every write through this reference comes before the next Create, so the test does not rely on
  // it staying valid while objects are added.
  SceneObject& g = *scene.Get(group);
  g.LocalPosition = {10.0f, 0.0f, 0.0f};
  g.LocalRotation = Host::AngleAxis(90.0f, Host::Up);
  g.LocalScale = {2.0f, 2.0f, 2.0f};
  const SceneObjectId prop = scene.Create("prop");
  scene.Get(prop)->LocalPosition = {1.0f, 2.0f, 3.0f};

  // With true, the local values are recomputed. The prop is (-9, 2, 3) from the group; turned back
  // 90 degrees and halved, that is local (-1.5, 1, -4.5), with local scale 0.5 to cancel the
  // group's 2.
  ASSERT_TRUE(scene.SetParent(prop, group, true));
  ExpectNear(scene.WorldPosition(prop), {1.0f, 2.0f, 3.0f});
  ExpectNear(scene.LossyScale(prop), {1.0f, 1.0f, 1.0f});
  // Moving the group carries the prop.
  scene.SetWorldPosition(group, {20.0f, 0.0f, 0.0f});
  ExpectNear(scene.WorldPosition(prop), {11.0f, 2.0f, 3.0f});

  const SceneObjectId other = scene.Create("other");
  scene.Get(other)->LocalPosition = {1.0f, 0.0f, 0.0f};
  // With false, the local values stay as they are and are read in the group's space, so the object
  // jumps in the world.
  ASSERT_TRUE(scene.SetParent(other, group, false));
  // Local (1,0,0) scaled by 2 and turned 90 degrees about y lands on -z.
  ExpectNear(scene.WorldPosition(other), {20.0f, 0.0f, -2.0f});
  // Its matrix carries its own points the same way: (1, 0, 0) lands two units further along -z.
  const Host::Matrix4 toWorld = scene.LocalToWorld(other);
  ExpectNear(Host::MultiplyPoint(toWorld, {0.0f, 0.0f, 0.0f}), {20.0f, 0.0f, -2.0f});
  ExpectNear(Host::MultiplyPoint(toWorld, {1.0f, 0.0f, 0.0f}), {20.0f, 0.0f, -4.0f});
  // No cycles.
  EXPECT_FALSE(scene.SetParent(group, other, true));
  EXPECT_FALSE(scene.SetParent(group, group, true));
}

TEST(SceneGraph, InstantiateCopiesTheSubtreeAtTheGivenPlace) {
  SceneGraph scene;
  const SceneObjectId root = scene.Create("root");
  const SceneObjectId chunk = scene.Create("Bridge", root);
  scene.Get(chunk)->LocalPosition = {5.0f, 0.0f, 5.0f};
  const SceneObjectId tile = scene.Create("tile", chunk);
  scene.Get(tile)->LocalPosition = {1.0f, 0.0f, 0.0f};
  scene.Get(tile)->Layer = "terrain";

  // The given place replaces the source's own (5, 0, 5) and is not added to it. The root stands at
  // the origin, so the place is the same in world space and in the root's.
  const SceneObjectId copy = scene.Instantiate(chunk, root, {0.0f, 0.0f, 20.0f}, Host::Identity);
  ASSERT_TRUE(scene.IsAlive(copy));
  EXPECT_EQ(scene.Parent(copy), root);
  ExpectNear(scene.WorldPosition(copy), {0.0f, 0.0f, 20.0f});
  ASSERT_EQ(scene.Children(copy).size(), 1u);
  const SceneObjectId copiedTile = scene.Children(copy)[0];
  EXPECT_NE(copiedTile, tile);
  EXPECT_EQ(scene.Get(copiedTile)->Layer, "terrain");
  // The copied tile keeps its local (1, 0, 0), now under a parent at (0, 0, 20).
  ExpectNear(scene.WorldPosition(copiedTile), {1.0f, 0.0f, 20.0f});
  // The original is untouched and the copy is independent of it.
  scene.Destroy(copy);
  EXPECT_TRUE(scene.IsAlive(tile));
  ExpectNear(scene.WorldPosition(tile), {6.0f, 0.0f, 5.0f});
  // The source is the copy destroyed above; a dead source gives the none id.
  EXPECT_TRUE(scene.Instantiate(copy, root, {}, Host::Identity).IsNone());
}

TEST(SceneGraph, FindActiveByNameTakesTheOldestActiveObject) {
  SceneGraph scene;
  const SceneObjectId hiddenParent = scene.Create("hidden");
  // Switching off the parent hides the child below from the search, though the child's own flag is
  // never touched.
  scene.Get(hiddenParent)->ActiveSelf = false;
  scene.Create("Group", hiddenParent);  // inactive in the hierarchy
  const SceneObjectId first = scene.Create("Group");
  const SceneObjectId freed = scene.Create("x");
  scene.Destroy(freed);
  scene.Create("Group");  // reuses an earlier slot but is newer
  EXPECT_EQ(scene.FindActiveByName("Group"), first);
  EXPECT_TRUE(scene.FindActiveByName("missing").IsNone());
  scene.Get(first)->ActiveSelf = false;
  EXPECT_FALSE(scene.FindActiveByName("Group") == first);
}

TEST(SceneGraph, DeepChainsAreDestroyedWithoutRecursion) {
  SceneGraph scene;
  const SceneObjectId root = scene.Create("root");
  SceneObjectId last = root;
  // Each object is the child of the one before, 100,001 levels in all. A destroy that called
  // itself once per level could run out of stack here.
  for (int i = 0; i < 100000; ++i) last = scene.Create("n", last);
  scene.Destroy(root);
  EXPECT_EQ(scene.Count(), 0u);
  EXPECT_FALSE(scene.IsAlive(last));
}

}  // namespace
}  // namespace VORN::Platform
