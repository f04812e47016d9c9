#pragma once
// A region quadtree of boxed values.
//
// Ownership: elements are shared objects (std::shared_ptr<Element<T>>) that the caller makes and
// may keep; a node holds its own elements in `Nodes` and owns its four children. An element is
// stored at exactly one node, the deepest existing one whose box contains the element's box
// whole (an element outside the root's box stays at the root), and its `Parent` names that node
// while it is stored there. Removing an element, clearing the tree or destroying a node resets
// the `Parent` of the elements it lets go, so an element never refers to a node that is gone.
//
// Traversal order of the queries (all but GetAllNodesR): an explicit stack, root first; a node
// whose box does not meet the query is skipped; otherwise its elements are tested in list order
// and its children pushed Q1, Q2, Q3, Q4, so Q4 is visited first. A node's own elements come
// before its children's, children last quadrant first.
//
// Not thread-safe: the tree is used on the main thread. Not copyable or movable: elements point
// at their nodes.

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Terrain/Geometry/AABB.h"

namespace VORN::GraphicUtils {

template <class T>
class QuadTree;

template <class T>
class Element {
 public:
  Element(T value, AABB span) : Span(span), Value(std::move(value)) {}

  QuadTree<T>* Parent = nullptr;  // the node holding this element; null while it is in no tree
  AABB Span;
  T Value;
};

template <class T>
class QuadTree {
 public:
  using ElementPtr = std::shared_ptr<Element<T>>;

  // maxbucket: elements a leaf takes before it splits; maxdepth: how many more times this node
  // may split (a node with 0 never splits and takes any number of elements).
  QuadTree(AABB span, int maxbucket, int maxdepth) : MaxBucket(maxbucket), MaxDepth(maxdepth), Span(span) {}
  ~QuadTree() { ReleaseElements(); }
  QuadTree(const QuadTree&) = delete;
  QuadTree& operator=(const QuadTree&) = delete;

  int MaxBucket;
  int MaxDepth;
  std::vector<ElementPtr> Nodes;  // the elements stored at this node, in insertion order
  AABB Span;
  std::unique_ptr<std::unique_ptr<QuadTree>[]> SubTrees;  // four children (Q1..Q4 of Span), or none

  bool IsPartitioned() const noexcept { return SubTrees != nullptr; }

  // 1, 2, 3 or 4 for the first of Q1..Q4 of `span` containing `test` whole; 0 when none does.
  static int Partition(const AABB& span, const AABB& test) noexcept {
    if (span.Q1().Contains(test)) return 1;
    if (span.Q2().Contains(test)) return 2;
    if (span.Q3().Contains(test)) return 3;
    if (span.Q4().Contains(test)) return 4;
    return 0;
  }

  // ---- Changes ----
  // Stores the element (splitting nodes as needed). Throws std::invalid_argument for a null
  // element or one already stored in a tree.
  void AddNode(const ElementPtr& element) {
    if (element == nullptr) throw std::invalid_argument("QuadTree::AddNode: no element");
    if (element->Parent != nullptr) throw std::invalid_argument("QuadTree::AddNode: the element is already in a tree");
    Insert(element);
  }
  // Takes the element out of the node holding it (empty children stay). Throws
  // std::invalid_argument for a null element or one that is in no tree.
  void RemoveNode(const ElementPtr& element) {
    if (element == nullptr || element->Parent == nullptr) {
      throw std::invalid_argument("QuadTree::RemoveNode: the element is in no tree");
    }
    std::vector<ElementPtr>& list = element->Parent->Nodes;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (*it == element) {
        list.erase(it);
        break;
      }
    }
    element->Parent = nullptr;
  }
  // Collects every element (GetAllNodesR order), clears the tree and adds them again in that order.
  void Reconstruct() {
    std::vector<ElementPtr> all;
    GetAllNodesR(all);
    Clear();
    for (const ElementPtr& element : all) Insert(element);
  }
  // Empties Nodes and drops the children.
  void Clear() {
    ReleaseElements();
    Nodes.clear();
    SubTrees.reset();
  }

  // ---- Queries ----
  // Calls `callback` for every element whose box intersects `box`, in traversal order, and
  // stops the whole query at the first call that returns false.
  void QueryAABB(const std::function<bool(const ElementPtr&)>& callback, const AABB& box) const {
    Walk([&box](const QuadTree& node) { return node.Span.Intersects(box); },
         [&](const ElementPtr& element) { return !element->Span.Intersects(box) || callback(element); });
  }
  bool CheckAABBIntersect(const AABB& box) const {
    bool found = false;
    QueryAABB([&found](const ElementPtr&) { return !(found = true); }, box);
    return found;
  }
  std::vector<ElementPtr> GetAllAABBIntersects(const AABB& box) const {
    std::vector<ElementPtr> result;
    QueryAABB([&result](const ElementPtr& element) { return result.push_back(element), true; }, box);
    return result;
  }
  // Elements whose box intersects `box` and whose box centre lies in it (edges included).
  std::vector<ElementPtr> GetAllAABBContainsNode(const AABB& box) const {
    std::vector<ElementPtr> result;
    QueryAABB(
        [&](const ElementPtr& element) {
          if (box.ContainsPoint(element->Span.Center())) result.push_back(element);
          return true;
        },
        box);
    return result;
  }
  // The first element (traversal order) whose box contains the point, edges included; null when none.
  ElementPtr GetNodeContains(Platform::Vector2 point) const {
    ElementPtr found;
    Walk([point](const QuadTree& node) { return node.Span.ContainsPoint(point); },
         [&](const ElementPtr& element) {
           if (!element->Span.ContainsPoint(point)) return true;
           found = element;
           return false;
         });
    return found;
  }
  // Appends this node's elements, then each child's, recursively in child order Q1..Q4.
  void GetAllNodesR(std::vector<ElementPtr>& list) const {
    list.insert(list.end(), Nodes.begin(), Nodes.end());
    if (!IsPartitioned()) return;
    for (int i = 0; i < 4; ++i) SubTrees[i]->GetAllNodesR(list);
  }

 private:
  void Insert(const ElementPtr& element) {
    QuadTree* node = this;
    // Down the partitioned levels without recursion.
    while (node->IsPartitioned()) {
      const int quadrant = Partition(node->Span, element->Span);
      if (quadrant == 0) break;
      node = node->SubTrees[quadrant - 1].get();
    }
    if (node->IsPartitioned() || static_cast<int>(node->Nodes.size()) < node->MaxBucket || node->MaxDepth < 1) {
      node->Store(element);
      return;
    }
    node->Split(element);
  }

  void Store(const ElementPtr& element) {
    element->Parent = this;
    Nodes.push_back(element);
  }

  void Split(const ElementPtr& element) {
    element->Parent = this;
    Nodes.push_back(element);
    SubTrees = std::make_unique<std::unique_ptr<QuadTree>[]>(4);
    const AABB quadrants[4] = {Span.Q1(), Span.Q2(), Span.Q3(), Span.Q4()};
    for (int i = 0; i < 4; ++i) SubTrees[i] = std::make_unique<QuadTree>(quadrants[i], MaxBucket, MaxDepth - 1);
    std::vector<ElementPtr> stay;
    std::vector<ElementPtr> moving = std::move(Nodes);
    Nodes.clear();
    for (const ElementPtr& item : moving) {
      const int quadrant = Partition(Span, item->Span);
      if (quadrant == 0) {
        item->Parent = this;
        stay.push_back(item);
      } else {
        SubTrees[quadrant - 1]->Insert(item);
      }
    }
    Nodes = std::move(stay);
  }

  template <class NodeTest, class ElementVisit>
  void Walk(NodeTest meets, ElementVisit visit) const {
    std::vector<const QuadTree*> stack{this};
    while (!stack.empty()) {
      const QuadTree* node = stack.back();
      stack.pop_back();
      if (!meets(*node)) continue;
      for (const ElementPtr& element : node->Nodes) {
        if (!visit(element)) return;
      }
      if (node->IsPartitioned()) {
        for (int i = 0; i < 4; ++i) stack.push_back(node->SubTrees[i].get());
      }
    }
  }

  void ReleaseElements() noexcept {
    for (const ElementPtr& element : Nodes) {
      if (element->Parent == this) element->Parent = nullptr;
    }
    // Children release their own elements as they are destroyed.
  }
};

}  // namespace VORN::GraphicUtils
