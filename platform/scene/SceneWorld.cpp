/*
 * Adds components, named scenes and a frame step on top of the object tree in m_graph. Components
 * sit in one list in the order they were attached, and destroying an object moves those of its
 * subtree to m_destroyed, which holds their memory until the frame ends. Scene loads are only
 * queued on request; Frame carries them out, then pumps routines, then lets the graph remove
 * marked objects, and last frees the destroyed components.
 */
#include "platform/scene/SceneWorld.h"

#include <algorithm>

#include "platform/log/Log.h"

namespace VORN::Platform {

// Destroy sets the flag before it calls the hooks, so a routine started from OnDestroy is dropped.
void SceneComponent::StartRoutine(Routine routine) {
  if (m_destroyed) return;
  m_routines.Start(std::move(routine));
}

SceneWorld::~SceneWorld() {
  // Top-level objects in creation order; destroy hooks may look at what is left.
  for (const SceneObjectId root : Roots()) Destroy(root);
  m_destroyed.clear();
}

// Returns a separate list, so callers can destroy objects while going through it. Order follows
// m_objects, which is appended to on creation and trimmed without reordering.
std::vector<SceneObjectId> SceneWorld::Roots() const {
  std::vector<SceneObjectId> roots;
  for (const SceneObjectId id : m_objects) {
    if (m_graph.IsAlive(id) && m_graph.Parent(id).IsNone()) roots.push_back(id);
  }
  return roots;
}

// The trim keeps the list in proportion to the living objects: 64 entries with 31 alive are
// trimmed, with 32 alive they are not.
SceneObjectId SceneWorld::CreateObject(std::string name, SceneObjectId parent) {
  // Forget objects that are gone once they make up half of the list.
  if (m_objects.size() >= 64 && m_objects.size() > 2 * m_graph.Count()) {
    std::erase_if(m_objects, [this](SceneObjectId id) { return !m_graph.IsAlive(id); });
  }
  const SceneObjectId id = m_graph.Create(std::move(name), parent);
  m_objects.push_back(id);
  return id;
}

void SceneWorld::SetActive(SceneObjectId id, bool active) {
  if (SceneObject* object = m_graph.Get(id)) object->ActiveSelf = active;
}

// Lists a parent before its children and recurses once per level of the tree.
void SceneWorld::CollectSubtree(SceneObjectId id, std::vector<SceneObjectId>& out) const {
  out.push_back(id);
  for (const SceneObjectId child : m_graph.Children(id)) CollectSubtree(child, out);
}

void SceneWorld::Destroy(SceneObjectId id) {
  if (!m_graph.IsAlive(id)) return;
  std::vector<SceneObjectId> subtree;
  CollectSubtree(id, subtree);
  std::unordered_set<std::uint64_t> keys;
  for (const SceneObjectId object : subtree) keys.insert(Key(object));

  // Take the components out first: a destroy hook may add or destroy others.
  std::vector<std::unique_ptr<SceneComponent>> leaving;
  // The stable partition keeps attachment order on both sides, so the remaining components stay in
  // order and the hooks run in order.
  auto kept = std::stable_partition(m_components.begin(), m_components.end(),
                                    [&keys](const Entry& entry) { return !keys.contains(Key(entry.object)); });
  for (auto it = kept; it != m_components.end(); ++it) leaving.push_back(std::move(it->component));
  m_components.erase(kept, m_components.end());
  // Every leaving component is flagged before the first hook runs, so a hook sees its neighbours
  // as destroyed too. The objects are still alive in the graph at that point, because the graph
  // removes them last.
  for (auto& component : leaving) component->m_destroyed = true;
  for (auto& component : leaving) component->OnDestroy();
  for (auto& component : leaving) m_destroyed.push_back(std::move(component));
  for (const SceneObjectId object : subtree) m_surviving.erase(Key(object));
  m_graph.Destroy(id);
}

SceneObjectId SceneWorld::RootOf(SceneObjectId id) const {
  SceneObjectId root = id;
  for (SceneObjectId parent = m_graph.Parent(root); !parent.IsNone(); parent = m_graph.Parent(root)) root = parent;
  return root;
}

// The mark goes on the top-level ancestor, so marking C in A/B/C keeps the whole tree of A.
// Survival is looked up through the current root, so a part later moved under an unmarked root is
// no longer kept.
void SceneWorld::DontDestroyOnLoad(SceneObjectId id) {
  if (m_graph.IsAlive(id)) m_surviving.insert(Key(RootOf(id)));
}

bool SceneWorld::SurvivesSceneLoads(SceneObjectId id) const {
  return m_graph.IsAlive(id) && m_surviving.contains(Key(RootOf(id)));
}

// Looks at direct children only and, unlike Find, accepts inactive ones.
SceneObjectId SceneWorld::FindChild(SceneObjectId parent, std::string_view name) const {
  for (const SceneObjectId child : m_graph.Children(parent)) {
    if (m_graph.Get(child)->Name == name) return child;
  }
  return {};
}

// For "A/B/C" it takes the first active root A, then its first active child B, then C. The first
// match at each level is final: if that B has no C, a second B is not tried. A trailing slash is
// ignored, so "A/" gives A.
SceneObjectId SceneWorld::Find(std::string_view path) const {
  const std::size_t slash = path.find('/');
  const std::string_view first = path.substr(0, slash);
  SceneObjectId current;
  for (const SceneObjectId root : Roots()) {
    if (m_graph.Get(root)->Name == first && m_graph.ActiveInHierarchy(root)) {
      current = root;
      break;
    }
  }
  if (current.IsNone()) return {};
  std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  while (!rest.empty()) {
    const std::size_t next = rest.find('/');
    const std::string_view segment = rest.substr(0, next);
    SceneObjectId found;
    for (const SceneObjectId child : m_graph.Children(current)) {
      if (m_graph.Get(child)->Name == segment && m_graph.ActiveInHierarchy(child)) {
        found = child;
        break;
      }
    }
    if (found.IsNone()) return {};
    current = found;
    rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
  }
  return current;
}

// The component is linked and stored before Awake, so Awake can already use its world and object.
// The reference points at the component itself, so it holds even if Awake attaches others and the
// list grows.
void SceneWorld::Attach(SceneObjectId object, std::unique_ptr<SceneComponent> component) {
  component->m_world = this;
  component->m_object = object;
  SceneComponent& added = *component;
  m_components.push_back({object, std::move(component)});
  added.Awake();
}

void SceneWorld::RegisterScene(std::string name, SceneBuilder builder) {
  m_scenes[std::move(name)] = std::move(builder);
}

std::shared_ptr<const SceneLoad> SceneWorld::LoadSceneAsync(std::string name) {
  auto load = std::make_shared<SceneLoad>();
  load->m_name = std::move(name);
  m_pendingLoads.push_back(load);
  return load;
}

// The load counts as done even when it fails, and an unknown name leaves the current scene and its
// objects untouched.
void SceneWorld::FinishLoad(SceneLoad& load) {
  load.m_done = true;
  const auto found = m_scenes.find(load.m_name);
  if (found == m_scenes.end()) {
    load.m_failed = true;
    Log::Error("Scene '" + load.m_name + "' couldn't be loaded: no scene of that name is registered");
    return;
  }
  // Every top-level object that does not survive, in creation order.
  std::vector<SceneObjectId> leaving;
  for (const SceneObjectId root : Roots()) {
    if (!m_surviving.contains(Key(root))) leaving.push_back(root);
  }
  for (const SceneObjectId root : leaving) Destroy(root);
  // Set before the builder runs, so the builder already sees the new scene as active.
  m_activeScene = load.m_name;
  const SceneBuilder builder = found->second;  // a builder may register scenes
  if (builder) builder(*this);
}

void SceneWorld::Frame() {
  ++m_frames;
  // The queue is emptied first, so a load requested by a builder or a destroy hook waits for the
  // next frame.
  auto loads = std::move(m_pendingLoads);
  m_pendingLoads.clear();
  for (const auto& load : loads) FinishLoad(*load);

  // Pumping may attach or destroy components and so change m_components, hence the list of
  // pointers. A component with no routine running at this point is first pumped next frame.
  std::vector<SceneComponent*> running;
  running.reserve(m_components.size());
  for (const Entry& entry : m_components) {
    if (entry.component->m_routines.RunningCount() > 0) running.push_back(entry.component.get());
  }
  // A component destroyed during this pump stays in memory until the end of the frame.
  for (SceneComponent* component : running) {
    if (!component->m_destroyed) component->m_routines.Pump();
  }
  m_graph.EndFrame();
  m_destroyed.clear();
}

}  // namespace VORN::Platform
