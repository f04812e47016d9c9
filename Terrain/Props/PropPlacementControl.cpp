/*
 * Turns a level's prop data into scene instances, grouped in layers that can be loaded, shown,
 * hidden and unloaded. An import resets the state, creates the layers, fetches the prefab
 * templates and sorts the placements into layers as PropItem records; scene objects appear when a
 * layer is loaded. Layers are stored by id, with a second table leading from name to id.
 * Destruction in this code goes through DestroyInstance, which keeps the tag table in step with
 * the scene. The list of instances may hold dead ids, so its readers test whether an id is alive
 * first.
 */
#include "Terrain/Props/PropPlacementControl.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "Terrain/Text/TerrainMatrix.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/log/Log.h"

namespace VORN::TileSystem {

using Platform::Quaternion;
using Platform::SceneObjectId;
using Platform::Vector2;
using Platform::Vector3;
namespace Host = Platform::Host;

namespace {

// Columns 0 to 2 hold the scaled axes of a placement and column 3 its translation.
Vector3 Column(const Host::Matrix4& m, int column) { return {m.At(0, column), m.At(1, column), m.At(2, column)}; }

// The rotation whose forward axis is `forward` and whose up axis leans to `up`; when they are
// parallel or either is zero, the rotation that keeps +y up and faces `forward` as far as it can.
Quaternion LookRotation(Vector3 forward, Vector3 up) {
  const Vector3 f = Platform::Normalized(forward);
  if (Dot(f, f) == 0.0f) return Host::Identity;
  Vector3 right = Cross(up, f);
  // The limit applies to a squared length, so a cross product shorter than about 1e-6 counts as
  // parallel. Because `up` is not normalized, a tiny `up` lands here too.
  if (Dot(right, right) <= 1e-12f) right = Cross(Host::Up, f);
  // Reached when `forward` is itself vertical. For forward (0, 1, 0), right becomes (1, 0, 0) and
  // the up axis computed below is (0, 0, -1).
  if (Dot(right, right) <= 1e-12f) right = Vector3{1.0f, 0.0f, 0.0f};
  right = Platform::Normalized(right);
  // Needs no normalizing, since f and right are perpendicular unit vectors. The order of the
  // factors matters: forward +z with right +x gives +y, while swapping them would give a mirrored
  // basis.
  const Vector3 u = Cross(f, right);
  const float r[3][3] = {{right.x, u.x, f.x}, {right.y, u.y, f.y}, {right.z, u.z, f.z}};
  return Host::RotationFromMatrix(r);
}

const char* const LogPrefix = "Props: ";

}  // namespace

// Splits the matrix into position, rotation and scale, and keeps the matrix itself as well. Shear
// does not survive the split: the forward axis is kept exactly, and the up axis is made
// perpendicular to it.
PropItem MakePropItem(PropTemplate prefab, const Host::Matrix4& matrix, std::string tag) {
  PropItem item;
  item.SourcePrefab = std::move(prefab);
  item.Matrix = matrix;
  item.PropTag = std::move(tag);
  item.Position = Column(matrix, 3);
  const Vector3 x = Column(matrix, 0);
  const Vector3 y = Column(matrix, 1);
  const Vector3 z = Column(matrix, 2);
  item.Scale = {Platform::Magnitude(x), Platform::Magnitude(y), Platform::Magnitude(z)};
  // Magnitudes lose the sign of a mirrored matrix, so a negative determinant is put on x,
  // whichever axis was mirrored. This fits LookRotation, which derives right from the other two
  // axes. Columns (-2,0,0), (0,3,0), (0,0,4) have determinant -24 and give scale (-2, 3, 4) with
  // no rotation.
  if (Dot(Cross(x, y), z) < 0.0f) item.Scale.x = -item.Scale.x;
  item.Rotation = LookRotation(z, y);
  return item;
}

// One map shared by all controls in the process; it is created on first use and survives
// ResetProps.
std::map<std::string, PropTemplate>& PropPlacementControl::PropsCache() {
  static std::map<std::string, PropTemplate> cache;
  return cache;
}

PropPlacementControl::PropPlacementControl(Platform::SceneGraph& scene, SceneObjectId owner, PropTemplateLoader loader)
    : m_scene(scene), m_owner(owner), m_loader(std::move(loader)) {}

// The tag listener can still be called from here, so whatever it uses has to be alive at this
// point.
PropPlacementControl::~PropPlacementControl() { ClearProps(); }

// ---- Lifecycle

void PropPlacementControl::Init() {
  // Forgets ids without destroying their objects, which is why ResetProps destroys the instances
  // before it calls this.
  Prefabs.clear();
  PropLayerDict.clear();
  m_layerOrder.clear();
  m_propLayerIdLookUpDict.clear();
  m_propInstances.clear();
  Props.clear();
  ShowGizmo = false;
  IsInit = true;
  PropLayerTransformStatus layer;
  layer.LayerName = "Default";
  layer.Display = true;
  layer.StaticGroup = FindOrCreateGroup("Default_PropsGroup");
  layer.DynamicGroup = FindOrCreateGroup("Default_DynamicPropsGroup");
  // Layer 0 has to exist before any placement, because PlaceProps falls back to it for unknown
  // layer ids.
  AddLayer(0, std::move(layer));
  m_propLayerIdLookUpDict["Default"] = 0;
}

void PropPlacementControl::ResetProps() {
  for (PropItem& item : Props) DestroyInstance(item.Instance, true);
  Props.clear();
  // An instance found in both lists is harmless, since DestroyInstance ignores an id that is
  // already dead.
  for (const SceneObjectId instance : m_propInstances) DestroyInstance(instance, true);
  m_propInstances.clear();
  Prefabs.clear();
  PropLayerDict.clear();
  m_layerOrder.clear();
  Init();
}

void PropPlacementControl::ClearProps() {
  for (PropItem& item : Props) DestroyInstance(item.Instance, true);
  Props.clear();
  Prefabs.clear();
  // After this no layer can be reached by name until Init or LoadLayerSettings fills the table
  // again.
  m_propLayerIdLookUpDict.clear();
}

// Replacing a layer keeps its place in the load order but drops the items it held, so layers must
// be set up before PlaceProps fills them. Adding ids 0, 5, 3 and then 0 again leaves the order 0,
// 5, 3.
void PropPlacementControl::AddLayer(std::int32_t id, PropLayerTransformStatus layer) {
  if (!PropLayerDict.contains(id)) m_layerOrder.push_back(id);
  PropLayerDict[id] = std::move(layer);
}

SceneObjectId PropPlacementControl::FindOrCreateGroup(const std::string& name) {
  const SceneObjectId found = m_scene.FindActiveByName(name);
  if (!found.IsNone()) return found;
  // A new group becomes a sibling of the owner, not its child.
  return m_scene.Create(name, m_scene.Parent(m_owner));
}

void PropPlacementControl::SetGroupsActive(const PropLayerTransformStatus& layer, bool active) {
  if (auto* group = m_scene.Get(layer.StaticGroup)) group->ActiveSelf = active;
  if (auto* group = m_scene.Get(layer.DynamicGroup)) group->ActiveSelf = active;
}

void PropPlacementControl::LoadLayerSettings(const ZQ::TerrainData::PropsDataContainer* propsData) {
  if (propsData == nullptr || !propsData->LayerSettings) return;
  for (const auto& [key, info] : *propsData->LayerSettings) {
    const std::int32_t id = ZQ::TerrainData::LayerIdOfKey(key);
    PropLayerTransformStatus layer;
    layer.LayerName = info.name;
    layer.Display = info.display;
    layer.StaticGroup = FindOrCreateGroup(info.name + "_PropsGroup");
    layer.DynamicGroup = FindOrCreateGroup(info.name + "_DynamicPropsGroup");
    AddLayer(id, std::move(layer));
    // When two settings share a name, the later id wins the lookup by name; the earlier layer is
    // still reachable by id. A setting with id 0 and another name leaves "Default" pointing at the
    // layer that replaced it.
    m_propLayerIdLookUpDict[info.name] = id;
  }
}

// ---- Import

Platform::Routine PropPlacementControl::ImportIntoEditor(const ZQ::TerrainData::PropsDataContainer* propsData,
                                                         bool staticCombine, bool playing) {
  // `propsData` is read again after the loader has been awaited, so the caller must keep it alive
  // until the routine ends.
  ResetProps();
  VivideUtil::LogTiming("Start loading props with cache {0}", PropsCache().size());
  LoadLayerSettings(propsData);

  std::vector<std::string> toLoad;
  // Prefabs must stay parallel to PrefabsPath because PrefabIds index into it, so empty and
  // pending addresses get a null placeholder. `slots` maps a load request back to its place: with
  // paths "a", "", "b" and "a" cached, toLoad is {"b"}, slots is {2}, and the answer for index 0
  // goes into Prefabs[2].
  std::vector<std::size_t> slots;
  if (propsData != nullptr) {
    for (const std::string& address : propsData->PrefabsPath) {
      if (address.empty()) {
        Prefabs.emplace_back();
        continue;
      }
      const auto cached = PropsCache().find(address);
      if (cached != PropsCache().end()) {
        Prefabs.push_back(cached->second);
        continue;
      }
      slots.push_back(Prefabs.size());
      toLoad.push_back(address);
      Prefabs.emplace_back();
    }
  }
  if (!toLoad.empty()) {
    VivideUtil::LogTiming("Loading prop assets from fetchables {0}", toLoad.size());
    std::vector<bool> reported(toLoad.size(), false);
    if (m_loader) {
      // The callback refers to locals of this routine and to positions in Prefabs, so the loader
      // must not call it after completing, and Prefabs must not be cleared while the load runs.
      co_await m_loader(toLoad, [&](std::size_t index, PropTemplate found) {
        if (index >= toLoad.size()) return;
        reported[index] = true;
        if (!found) Platform::Log::Warning("Missing prefab " + toLoad[index]);
        Prefabs[slots[index]] = std::move(found);
      });
    }
    // Covers addresses the loader did not answer at all, or all of them when there is no loader;
    // an answer with a null template was already reported in the callback.
    for (std::size_t index = 0; index < toLoad.size(); ++index)
      if (!reported[index]) Platform::Log::Warning("Missing prefab " + toLoad[index]);
  }
  VivideUtil::LogTiming("Loaded prop assets");

  if (propsData != nullptr) PlaceProps(*propsData);
  // Outside play the props remain records in their layers, without scene objects.
  if (playing) {
    // Loading a layer can call the tag listener; walking a copy keeps the loop valid if that adds
    // a layer.
    const std::vector<std::int32_t> order = m_layerOrder;
    for (const std::int32_t id : order) {
      const auto found = PropLayerDict.find(id);
      if (found == PropLayerDict.end()) continue;
      if (found->second.Display) LoadPropLayer(id, true, staticCombine);
      // LoadPropLayer has just shown the groups without looking at DisableProp, so the switch is
      // applied afterwards. The layer's Display flag stays true.
      SetGroupsActive(found->second, found->second.Display && !DisableProp);
    }
  }
  co_await Platform::NextFrame{};
}

void PropPlacementControl::PlaceProps(const ZQ::TerrainData::PropsDataContainer& propsData) {
  const std::size_t count = propsData.PrefabIds.size();
  const bool hasLayers = !propsData.PropLayers.empty();
  const bool hasTags = !propsData.PropTags.empty();
  // A short list leaves the props past its end without that entry: each list is reported once.
  const auto reportShort = [&](const char* list, std::size_t have) {
    // Also keeps `count - 1` from wrapping, as a count of 0 returns here.
    if (have >= count) return;
    Platform::Log::Warning(std::string(LogPrefix) + "PropsData." + list + " has " + std::to_string(have) +
                           " entries for " + std::to_string(count) + " props; props " + std::to_string(have) +
                           " to " + std::to_string(count - 1) + " are skipped");
  };
  reportShort("MatrixData", propsData.MatrixData.size());
  if (hasLayers) reportShort("PropLayers", propsData.PropLayers.size());
  if (hasTags) reportShort("PropTags", propsData.PropTags.size());

  for (std::size_t i = 0; i < count; ++i) {
    // Entries match by index, so the first missing one ends the placement. With 5 prefab ids and 3
    // matrices, props 0 to 2 are placed and the warning names props 3 to 4. Empty layer or tag
    // lists are not short: they mean layer 0 and no tag.
    if (i >= propsData.MatrixData.size()) break;
    if (hasLayers && i >= propsData.PropLayers.size()) break;
    if (hasTags && i >= propsData.PropTags.size()) break;
    const std::int32_t prefabId = propsData.PrefabIds[i];
    if (prefabId < 0 || static_cast<std::size_t>(prefabId) >= Prefabs.size()) {
      Platform::Log::Warning(std::string(LogPrefix) + "PropsData.PrefabIds[" + std::to_string(i) + "] is " +
                             std::to_string(prefabId) + ", not an index of the " +
                             std::to_string(Prefabs.size()) + " entries of PrefabsPath; the prop is skipped");
      continue;
    }
    const Host::Matrix4 matrix = ZQ::TerrainData::ToMatrix4X4(propsData.MatrixData[i]);
    // A number too large for a float reads as infinity; such a placement would carry it into the
    // navmesh cuts made from the prop.
    if (!std::all_of(std::begin(matrix.m), std::end(matrix.m), [](float v) { return std::isfinite(v); })) {
      Platform::Log::Warning(std::string(LogPrefix) + "PropsData.MatrixData[" + std::to_string(i) +
                             "] has an element that is not a finite float; the prop is skipped");
      continue;
    }
    const std::int32_t layerId = hasLayers ? propsData.PropLayers[i] : 0;
    auto layer = PropLayerDict.find(layerId);
    if (layer == PropLayerDict.end()) layer = PropLayerDict.find(0);
    if (layer == PropLayerDict.end()) continue;  // an entry with id 0 always replaces, never removes, layer 0
    // The template may be null if its asset was missing. The item is stored anyway, and
    // LoadPropLayer passes over it.
    PropItem item = MakePropItem(Prefabs[static_cast<std::size_t>(prefabId)], matrix,
                                 hasTags ? propsData.PropTags[i] : std::string());
    item.PropsId = prefabId;
    layer->second.Props.push_back(std::move(item));
  }
}

// Calling this again for a living instance returns the same one, so an item has at most one live
// object. An item without a template yields an empty id.
SceneObjectId PropPlacementControl::ImportPropItem(PropItem& item) {
  if (!item.SourcePrefab) return {};
  if (m_scene.IsAlive(item.Instance)) return item.Instance;
  const PropTemplateAsset& prefab = *item.SourcePrefab;
  const SceneObjectId instance = m_scene.Create(prefab.Name);
  Platform::SceneObject& object = *m_scene.Get(instance);
  object.Layer = prefab.RenderLayer;
  object.Drawable = prefab.Drawable;
  object.LocalPosition = item.Position;
  object.LocalScale = item.Scale;
  object.LocalRotation = item.Rotation;
  item.Instance = instance;
  m_propInstances.push_back(instance);
  return instance;
}

// Registers the props inside a duplicated object tree, so that chunk queries and resets include
// them. Returns how many were added; the copied root itself is not counted, even if the original
// is a prop.
std::size_t PropPlacementControl::AdoptCopies(SceneObjectId original, SceneObjectId copy) {
  if (!m_scene.IsAlive(original) || !m_scene.IsAlive(copy)) return 0;
  // A snapshot taken before the walk, because the loop appends to m_propInstances.
  std::set<std::pair<std::uint32_t, std::uint32_t>> props;
  for (const SceneObjectId instance : m_propInstances)
    if (m_scene.IsAlive(instance)) props.emplace(instance.Index, instance.Generation);
  const std::size_t before = m_propInstances.size();
  // The copy has the original's shape: children in the same order, level by level. A pair whose
  // child lists differ (the original changed since) is walked no further.
  std::vector<std::pair<SceneObjectId, SceneObjectId>> pending{{original, copy}};
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    if (from != original && props.contains({from.Index, from.Generation})) m_propInstances.push_back(to);
    const std::vector<SceneObjectId>& fromChildren = m_scene.Children(from);
    const std::vector<SceneObjectId>& toChildren = m_scene.Children(to);
    // The pair itself has already been handled; a mismatch only leaves out its descendants.
    if (fromChildren.size() != toChildren.size()) continue;
    // Pushed in reverse so that the first child is popped first, and the copies are added parent
    // before child, in child order.
    for (std::size_t i = fromChildren.size(); i-- > 0;) pending.emplace_back(fromChildren[i], toChildren[i]);
  }
  return m_propInstances.size() - before;
}

// ---- Layers

bool PropPlacementControl::LoadPropLayer(const std::string& layerName, bool initialDisplay, bool staticCombine) {
  const auto id = m_propLayerIdLookUpDict.find(layerName);
  if (id == m_propLayerIdLookUpDict.end()) return false;
  return LoadPropLayer(id->second, initialDisplay, staticCombine);
}

bool PropPlacementControl::LoadPropLayer(std::int32_t id, bool initialDisplay, bool staticCombine) {
  const auto found = PropLayerDict.find(id);
  if (found == PropLayerDict.end()) return false;
  PropLayerTransformStatus& layer = found->second;
  // A loaded layer is left as it is: `initialDisplay` and `staticCombine` have no effect on a
  // second call.
  if (layer.IsLoaded) return true;
  for (PropItem& item : layer.Props) {
    if (!item.SourcePrefab || m_scene.IsAlive(item.Instance)) continue;
    const SceneObjectId instance = ImportPropItem(item);
    // The tag listener runs before the instance is moved under its group.
    if (!item.PropTag.empty()) RegisterTag(item.PropTag, instance, item.SourcePrefab);
    const bool dynamic = item.SourcePrefab->RenderLayer == DynamicRenderLayer;
    m_scene.SetParent(instance, dynamic ? layer.DynamicGroup : layer.StaticGroup, true);
  }
  layer.IsLoaded = true;
  layer.Display = initialDisplay;
  if (staticCombine) {
    // Marks the direct children of the group, including objects that were there before this load.
    for (const SceneObjectId child : m_scene.Children(layer.StaticGroup))
      if (auto* object = m_scene.Get(child)) object->IsStatic = true;
  }
  SetGroupsActive(layer, initialDisplay);
  return true;
}

bool PropPlacementControl::UnloadPropLayer(const std::string& layerName) {
  const auto id = m_propLayerIdLookUpDict.find(layerName);
  if (id == m_propLayerIdLookUpDict.end()) return false;
  const auto found = PropLayerDict.find(id->second);
  if (found == PropLayerDict.end()) return false;
  PropLayerTransformStatus& layer = found->second;
  if (!layer.IsLoaded) return true;
  // The items stay in the layer with their placement, so a later load can recreate them. Their old
  // ids stay in m_propInstances as dead entries.
  for (PropItem& item : layer.Props) {
    if (!m_scene.IsAlive(item.Instance)) continue;
    DestroyInstance(item.Instance, false);
    // The instance dies at the end of the frame; forgetting it now lets a load in the same frame
    // make a fresh one instead of keeping one that is about to go.
    item.Instance = {};
  }
  layer.IsLoaded = false;
  SetGroupsActive(layer, false);
  return true;
}

bool PropPlacementControl::TogglePropLayer(const std::string& layerName, bool display) {
  const auto id = m_propLayerIdLookUpDict.find(layerName);
  if (id == m_propLayerIdLookUpDict.end()) return false;
  const auto found = PropLayerDict.find(id->second);
  if (found == PropLayerDict.end()) return false;
  // Returns true only if the state changed. With DisableProp set, a request to show counts as a
  // request to hide: a displayed layer is hidden and the result is true, a hidden one gives false.
  // Nothing is loaded here; only the groups are switched.
  const bool state = display && !DisableProp;
  if (state == found->second.Display) return false;
  found->second.Display = state;
  SetGroupsActive(found->second, state);
  return true;
}

bool PropPlacementControl::GetPropLayerLoadStatus(const std::string& layerName) const {
  const auto id = m_propLayerIdLookUpDict.find(layerName);
  // An unknown name and a layer that is not loaded give the same answer.
  if (id == m_propLayerIdLookUpDict.end()) return false;
  const auto found = PropLayerDict.find(id->second);
  return found != PropLayerDict.end() && found->second.IsLoaded;
}

// Tests the ground plane: the y parts of the corner and size are compared with world z, and height
// is ignored. Both borders are inclusive, so with size (10, 10) a prop at x = 10, z = 5 is found
// for the chunk at (0, 0) and also for the one at (10, 0).
std::vector<SceneObjectId> PropPlacementControl::GetPropsFromChunkData(Vector2 bottomLeftCorner, Vector2 size) const {
  std::vector<SceneObjectId> inside;
  for (const SceneObjectId instance : m_propInstances) {
    if (!m_scene.IsAlive(instance)) continue;
    const Vector3 p = m_scene.WorldPosition(instance);
    if (p.x >= bottomLeftCorner.x && p.x <= bottomLeftCorner.x + size.x && p.z >= bottomLeftCorner.y &&
        p.z <= bottomLeftCorner.y + size.y)
      inside.push_back(instance);
  }
  return inside;
}

// ---- The tag table

void PropPlacementControl::RegisterTag(const std::string& tag, SceneObjectId instance, const PropTemplate& prefab) {
  const auto found = m_propTagInstanceDic.find(tag);
  // An entry whose prop has died (destroyed from outside) gives way to the new one.
  if (found != m_propTagInstanceDic.end() && m_scene.IsAlive(found->second.Instance)) {
    // The first living holder keeps the tag; the second prop stays in the scene without one.
    Platform::Log::Error("Multiple Prop Tag \"" + tag + "\" detected. Prop Tag should be unique.");
    return;
  }
  PropTagEntry& entry = m_propTagInstanceDic[tag];
  entry = {instance, prefab};
  // The listener receives a pointer into the table, which it must not use once it is called with
  // null for the same tag. When a dead entry is replaced, no null call comes in between.
  if (m_tagListener) m_tagListener(tag, &entry);
}

void PropPlacementControl::DestroyInstance(SceneObjectId instance, bool now) {
  // A prop that died elsewhere stops here, so its tag entry remains until RegisterTag replaces it.
  if (!m_scene.IsAlive(instance)) return;
  // Whatever tag names this instance goes with it.
  for (auto entry = m_propTagInstanceDic.begin(); entry != m_propTagInstanceDic.end();) {
    if (entry->second.Instance == instance) {
      // Copied first, because erasing the entry destroys its key.
      const std::string tag = entry->first;
      entry = m_propTagInstanceDic.erase(entry);
      // Called in the middle of the walk, so a listener must not remove other tags from here. The
      // instance is still in the scene at this moment, as its destruction follows the loop.
      if (m_tagListener) m_tagListener(tag, nullptr);
    } else {
      ++entry;
    }
  }
  if (now)
    m_scene.Destroy(instance);
  else
    m_scene.DestroyAtEndOfFrame(instance);
}

}  // namespace VORN::TileSystem
