/*
 * Checks the boxes and the quadtree built on them, from plain box arithmetic to queries on
 * hundreds of random elements. A tree is made from its box, a bucket size and a depth limit, and
 * takes shared elements whose Parent points to the node that holds them. The tests follow that
 * pointer to see where an element settles when a node splits, and that it is cleared when the
 * element leaves. Query results are compared as lists of names, so the order of the visit counts
 * as well as the content. The random test sets the tree against a plain scan and against a second
 * tree filled in the same order.
 */
#include "Terrain/Geometry/QuadTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace VORN::GraphicUtils {
namespace {

using Platform::Vector2;
using Tree = QuadTree<std::string>;
using Item = Tree::ElementPtr;

// Each call makes a separate element, even for a repeated name. That matters because a tree
// refuses an element that is already stored.
Item Make(const std::string& name, Vector2 min, Vector2 max) {
  return std::make_shared<Element<std::string>>(name, AABB(min, max));
}

// Keeps the order of the input, so comparing the result also checks the order in which a query
// visited the nodes.
std::vector<std::string> Names(const std::vector<Item>& items) {
  std::vector<std::string> names;
  for (const Item& item : items) names.push_back(item->Value);
  return names;
}

void ExpectBox(const AABB& box, Vector2 min, Vector2 max) {
  EXPECT_EQ(box.LowerBound, min);
  EXPECT_EQ(box.UpperBound, max);
}

TEST(AABB, DerivedValuesAndQuadrants) {
  // Wider than high, so that mixing up the axes changes the results.
  const AABB box({0, 0}, {64, 32});
  EXPECT_EQ(box.Center(), (Vector2{32, 16}));
  EXPECT_EQ(box.HalfDim(), (Vector2{32, 16}));
  EXPECT_EQ(box.Size(), (Vector2{64, 32}));
  // Quadrants count counter-clockwise from the upper right: Q2 is upper left, Q3 lower left, Q4
  // lower right.
  ExpectBox(box.Q1(), {32, 16}, {64, 32});
  ExpectBox(box.Q2(), {0, 16}, {32, 32});
  ExpectBox(box.Q3(), {0, 0}, {32, 16});
  ExpectBox(box.Q4(), {32, 0}, {64, 16});
  // The second constructor takes a centre and full sizes, not half sizes: 10 ± 2 and 20 ± 3.
  ExpectBox(AABB({10, 20}, 4.0f, 6.0f), {8, 17}, {12, 23});
}

TEST(AABB, EdgesCountForContainmentButNotForIntersection) {
  const AABB a({0, 0}, {2, 2});
  struct Case {
    AABB other;
    bool intersects;
    bool contains;
  } cases[] = {
      {AABB({2, 0}, {4, 2}), false, false},          // shares an edge
      {AABB({2, 2}, {3, 3}), false, false},          // shares a corner
      {AABB({1.5f, 1}, {4, 1.5f}), true, false},     // overlaps
      {AABB({0, 0}, {2, 2}), true, true},            // itself
      {AABB({0, 0.5f}, {1, 2}), true, true},         // inside, touching two edges
      {AABB({-1, -1}, {3, 3}), true, false},         // around it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(a.Intersects(c.other), c.intersects);
    // Intersection must not depend on which box asks; containment is checked one way only, since
    // it is not symmetric.
    EXPECT_EQ(c.other.Intersects(a), c.intersects);
    EXPECT_EQ(a.Contains(c.other), c.contains);
  }
  EXPECT_TRUE(a.ContainsPoint({2, 1}));
  EXPECT_TRUE(a.ContainsPoint({0, 0}));
  EXPECT_FALSE(a.ContainsPoint({2.001f, 1}));
  // A box of no size is valid. The next one is not, because its upper x of 0 lies below its lower
  // x of 1, although its y range is in order.
  EXPECT_TRUE(AABB({1, 1}, {1, 1}).IsValid());
  EXPECT_FALSE(AABB({1, 1}, {0, 3}).IsValid());
}

TEST(AABB, CombineMakesTheUnionEvenWithItself) {
  AABB a({0, 1}, {2, 3});
  a.Combine(AABB({-1, 2}, {1, 5}));
  ExpectBox(a, {-1, 1}, {2, 5});
  // The two-argument form takes `a` as target and source at once, so the old bounds must be read
  // before they are replaced: the upper y of 5 comes from the old `a`.
  a.Combine(a, AABB({4, -2}, {4, -1}));
  ExpectBox(a, {-1, -2}, {4, 5});
  a.Combine(a);
  ExpectBox(a, {-1, -2}, {4, 5});
  AABB c;
  // The result is the union of the two arguments alone; what `c` held before plays no part.
  c.Combine(AABB({1, 1}, {2, 2}), AABB({5, 0}, {6, 1}));
  ExpectBox(c, {1, 0}, {6, 2});
}

TEST(QuadTree, SplittingKeepsStraddlersAtTheNodeAndSendsTheRestDown) {
  Tree tree(AABB({0, 0}, {64, 32}), 10, 5);
  std::vector<Item> straddlers;
  for (int i = 0; i < 11; ++i) {
    // Boxes growing around the root's centre (32, 16), so none of them fits into a quadrant.
    straddlers.push_back(Make("s" + std::to_string(i), {30.0f - i, 14}, {34.0f + i, 18}));
    tree.AddNode(straddlers.back());
    // The bucket holds 10, so the split comes with the eleventh element. All eleven stay at the
    // root even so, because a node keeps its straddlers beyond the bucket size.
    EXPECT_EQ(tree.IsPartitioned(), i == 10) << i;
  }
  ASSERT_EQ(tree.Nodes.size(), 11u);
  for (const Item& item : straddlers) EXPECT_EQ(item->Parent, &tree);
  // Returns the quadrant number from 1 to 4, or 0 when the box crosses a centre line, as x from 30
  // to 50 crosses 32.
  EXPECT_EQ(Tree::Partition(tree.Span, AABB({40, 2}, {50, 10})), 4);
  EXPECT_EQ(Tree::Partition(tree.Span, AABB({30, 2}, {50, 10})), 0);
  const Item low = Make("low-right", {40, 2}, {50, 10});
  tree.AddNode(low);
  // SubTrees counts from 0, so quadrant 4 is at index 3.
  EXPECT_EQ(low->Parent, tree.SubTrees[3].get());
  ExpectBox(low->Parent->Span, {32, 0}, {64, 16});
  // A child gets one level less than its parent, 5 - 1 = 4, and the same bucket size.
  EXPECT_EQ(low->Parent->MaxDepth, 4);
  EXPECT_EQ(low->Parent->MaxBucket, 10);
  // Outside the root's box: kept at the root.
  const Item outside = Make("outside", {100, 100}, {101, 101});
  tree.AddNode(outside);
  EXPECT_EQ(outside->Parent, &tree);
}

TEST(QuadTree, DepthLimitBoundsTheLevels) {
  Tree flat(AABB({0, 0}, {16, 16}), 1, 0);
  // With a depth limit of 0 the node cannot split, however far the bucket of 1 is exceeded.
  for (int i = 0; i < 20; ++i) flat.AddNode(Make("p", {1, 1}, {1.5f, 1.5f}));
  EXPECT_FALSE(flat.IsPartitioned());
  EXPECT_EQ(flat.Nodes.size(), 20u);
  // Bucket 1, depth 2: identical small boxes sink at most two levels.
  Tree deep(AABB({0, 0}, {16, 16}), 1, 2);
  std::vector<Item> items;
  for (int i = 0; i < 5; ++i) {
    items.push_back(Make("p", {1, 1}, {1.5f, 1.5f}));
    deep.AddNode(items.back());
  }
  // The box at (1, 1) lies in the lower left quadrant, index 2, both of the 16 x 16 root and of
  // its 8 x 8 child. There the depth is used up and all five elements pile up.
  const Tree* bottom = deep.SubTrees[2]->SubTrees[2].get();
  EXPECT_FALSE(bottom->IsPartitioned());
  EXPECT_EQ(bottom->Nodes.size(), 5u);
  for (const Item& item : items) EXPECT_EQ(item->Parent, bottom);
}

// A root straddler, one element per quadrant, and a second-level element under Q1 whose arrival
// splits Q1 while Q1's own element straddles Q1's centre: the fixture of the traversal order.
struct OrderFixture {
  Tree tree{AABB({0, 0}, {8, 8}), 1, 2};
  OrderFixture() {
    // The order of the calls shapes the tree: "q1" fills the root's bucket of 1, and "root" then
    // overflows it, which sends "q1" down while "root" stays on the centre (4, 4).
    tree.AddNode(Make("q1", {5, 5}, {7, 7}));
    tree.AddNode(Make("root", {3, 3}, {5, 5}));
    tree.AddNode(Make("q2", {1, 5}, {3, 7}));
    tree.AddNode(Make("q3", {1, 1}, {3, 3}));
    tree.AddNode(Make("q4", {5, 1}, {7, 3}));
    tree.AddNode(Make("q1-inner", {4.5f, 4.5f}, {5.5f, 5.5f}));  // splits Q1, goes to its Q3
  }
};

TEST(QuadTree, QueriesVisitANodeBeforeItsChildrenAndTheLastQuadrantFirst) {
  OrderFixture f;
  const AABB all({-1, -1}, {9, 9});
  // This walk goes from the last quadrant to the first, whereas GetAllNodesR below goes from the
  // first to the last. Both take a node's own elements before those of its children.
  EXPECT_EQ(Names(f.tree.GetAllAABBIntersects(all)), (std::vector<std::string>{"root", "q4", "q3", "q2", "q1", "q1-inner"}));
  std::vector<Item> recursive;
  f.tree.GetAllNodesR(recursive);
  EXPECT_EQ(Names(recursive), (std::vector<std::string>{"root", "q1", "q1-inner", "q2", "q3", "q4"}));
  // The first hit ends the query when the callback says so.
  int calls = 0;
  // The comma expression counts the call and then returns false, which stops the query.
  f.tree.QueryAABB([&calls](const Item&) { return ++calls, false; }, all);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(f.tree.CheckAABBIntersect(AABB({6, 6}, {6.5f, 6.5f})));
  // The search box lies in the gap between "q2", which ends at x = 3, and "q1", which starts at x
  // = 5; "q1-inner" ends below it at y = 5.5.
  EXPECT_FALSE(f.tree.CheckAABBIntersect(AABB({3.5f, 6}, {4.5f, 7})));
  // A point covered by the root's element and by a child's: the root's.
  ASSERT_NE(f.tree.GetNodeContains({4.75f, 4.75f}), nullptr);
  EXPECT_EQ(f.tree.GetNodeContains({4.75f, 4.75f})->Value, "root");
  // Both "q1" and "q1-inner" cover this point, and the one at the higher node wins.
  EXPECT_EQ(f.tree.GetNodeContains({5.25f, 5.25f})->Value, "q1");
  EXPECT_EQ(f.tree.GetNodeContains({4.75f, 5.25f})->Value, "q1-inner");
  EXPECT_EQ(f.tree.GetNodeContains({0.5f, 7.5f}), nullptr);
  // Centres inside the search box only.
  EXPECT_EQ(Names(f.tree.GetAllAABBContainsNode(AABB({0, 0}, {4, 4}))), (std::vector<std::string>{"root", "q3"}));
}

TEST(QuadTree, AgreesWithABruteForceScanAndReconstructsAfterRemovals) {
  std::mt19937 random(52);
  // Reaches beyond the tree's box of 0 to 64 on both sides, so some elements and queries lie
  // partly or wholly outside it.
  std::uniform_real_distribution<float> position(-4.0f, 68.0f);
  std::uniform_real_distribution<float> size(0.1f, 6.0f);
  Tree tree(AABB({0, 0}, {64, 64}), 10, 5);
  std::vector<Item> items;
  for (int i = 0; i < 400; ++i) {
    const Vector2 min{position(random), position(random)};
    items.push_back(Make(std::to_string(i), min, {min.x + size(random), min.y + size(random)}));
    tree.AddNode(items.back());
  }
  for (std::size_t i = 0; i < items.size(); i += 3) tree.RemoveNode(items[i]);
  std::vector<Item> remaining;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i % 3 != 0) remaining.push_back(items[i]);
  }
  std::vector<Item> order;
  // Taken before Reconstruct, since the second tree has to be filled in the order of the tree as
  // it stood after the removals.
  tree.GetAllNodesR(order);
  Tree fresh(AABB({0, 0}, {64, 64}), 10, 5);
  for (const Item& item : order) {
    // New elements with the same name and box, because a stored element cannot be added to a
    // second tree.
    fresh.AddNode(std::make_shared<Element<std::string>>(item->Value, item->Span));
  }
  tree.Reconstruct();
  for (int q = 0; q < 60; ++q) {
    const Vector2 min{position(random), position(random)};
    const AABB box(min, {min.x + size(random) * 3, min.y + size(random) * 3});
    std::vector<std::string> expected;
    for (const Item& item : remaining) {
      // Elements outside the root's box live at the root, which the walk skips when the root
      // box misses the query; the scan does the same.
      if (item->Span.Intersects(box) && (tree.Span.Intersects(box) || item->Parent != &tree)) expected.push_back(item->Value);
    }
    std::vector<std::string> found = Names(tree.GetAllAABBIntersects(box));
    // Compared before sorting: the reconstructed tree must match the fresh one in visiting order
    // too. The scan has no such order, so both lists are sorted for that comparison.
    EXPECT_EQ(found, Names(fresh.GetAllAABBIntersects(box)));
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    const Vector2 point{position(random), position(random)};
    const Item a = tree.GetNodeContains(point);
    const Item b = fresh.GetNodeContains(point);
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (a != nullptr) {
      // By name, as the two trees hold different objects.
      EXPECT_EQ(a->Value, b->Value);
    }
  }
}

TEST(QuadTree, RefusesBadElementsAndNeverLeavesADanglingParent) {
  Tree tree(AABB({0, 0}, {8, 8}), 1, 3);
  const Item never = Make("never", {1, 1}, {2, 2});
  EXPECT_THROW(tree.RemoveNode(never), std::invalid_argument);
  EXPECT_THROW(tree.RemoveNode(nullptr), std::invalid_argument);
  EXPECT_THROW(tree.AddNode(nullptr), std::invalid_argument);
  const Item a = Make("a", {1, 1}, {2, 2});
  const Item b = Make("b", {5, 5}, {6, 6});
  tree.AddNode(a);
  // The second element overflows the bucket of 1, so the root splits and both elements move into
  // children. Removing "b" later therefore has to work at a child node.
  tree.AddNode(b);
  EXPECT_THROW(tree.AddNode(a), std::invalid_argument) << "an element is stored at one node only";
  tree.RemoveNode(b);
  EXPECT_EQ(b->Parent, nullptr);
  EXPECT_TRUE(tree.GetAllAABBIntersects(AABB({4, 4}, {7, 7})).empty());
  EXPECT_TRUE(tree.IsPartitioned()) << "empty children stay";
  ASSERT_NE(a->Parent, nullptr);
  tree.Clear();
  EXPECT_FALSE(tree.IsPartitioned());
  EXPECT_EQ(a->Parent, nullptr);
  // Possible only because Clear reset the Parent; otherwise "a" would be refused as already
  // stored.
  tree.AddNode(a);
  {
    Tree other(AABB({0, 0}, {8, 8}), 1, 3);
    other.AddNode(b);
    // Forces a split, so that "b" sits in a child when `other` is destroyed. The release has to
    // reach elements below the root as well.
    other.AddNode(Make("c", {5, 1}, {6, 2}));
    EXPECT_NE(b->Parent, nullptr);
  }
  EXPECT_EQ(b->Parent, nullptr) << "a destroyed tree lets its elements go";
  tree.AddNode(b);
  EXPECT_EQ(Names(tree.GetAllAABBIntersects(AABB({0, 0}, {8, 8}))).size(), 2u);
}

}  // namespace
}  // namespace VORN::GraphicUtils
