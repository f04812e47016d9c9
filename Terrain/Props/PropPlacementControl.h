#pragma once
// PropPlacementControl: the level's props, stamped from their templates as the props section of
// the terrain text places them, grouped in prop layers that scripts load, unload, show and hide.
//
// Ownership: the control lives on the scene object "PropPlacementController" (its owner object)
// and makes its prop instances and layer groups in that scene; the scene owns them. Groups are
// children of the owner object's parent, so they outlive the control; prop instances are
// destroyed by ResetProps, by unloading their layer, and by ClearProps (when the control is
// destroyed) only where they came from the editing list.
//
// The tag table maps a prop tag to its instance (a checked scene id) and its template. A tag is
// registered when its prop is instantiated and dropped when that instance is destroyed here
// (layer unload, reset), so the table never names a destroyed prop; TagListener hears each change
// (the path-finding side keeps its own copy of the table in step).
//
// Layers are walked in the order they were added (layer 0 first, then the text's layers in text
// order); a layer that replaces one with the same id keeps that place. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Terrain/Props/PropTemplate.h"
#include "Terrain/TileMap/TerrainData.h"
#include "platform/host/HostMath.h"
#include "platform/routines/Routine.h"
#include "platform/scene/SceneGraph.h"

namespace VORN::TileSystem {

struct PropItem {
  PropTemplate SourcePrefab;
  Platform::SceneObjectId Instance;  // none, or an id that may have died (then: no instance)
  std::int32_t PropsId = 0;
  Platform::Vector2 BoxSize;
  Platform::Vector3 Position;
  Platform::Quaternion Rotation{0.0f, 0.0f, 0.0f, 1.0f};
  Platform::Vector3 Scale{1.0f, 1.0f, 1.0f};
  Platform::Host::Matrix4 Matrix;
  std::string PropTag;
};

// A prop item from a placement matrix: the translation column as position; the lengths of the
// first three columns as scale; the rotation that looks along column 2 with column 1 as up. A
// mirrored matrix (negative determinant) gets a negative x scale, so rotation and scale still
// rebuild it.
PropItem MakePropItem(PropTemplate prefab, const Platform::Host::Matrix4& matrix, std::string tag);

struct PropLayerTransformStatus {
  std::string LayerName;
  bool Display = false;  // the layer is meant to be shown
  Platform::SceneObjectId StaticGroup;
  Platform::SceneObjectId DynamicGroup;
  std::vector<PropItem> Props;  // text order
  bool IsLoaded = false;
};

struct PropTagEntry {
  Platform::SceneObjectId Instance;
  PropTemplate Template;
};

class PropPlacementControl {
 public:
  // Hears the tag table change: the entry of a newly registered tag, or null when it was dropped.
  using TagListener = std::function<void(const std::string& tag, const PropTagEntry* entry)>;

  PropPlacementControl(Platform::SceneGraph& scene, Platform::SceneObjectId owner, PropTemplateLoader loader);
  ~PropPlacementControl();
  PropPlacementControl(const PropPlacementControl&) = delete;
  PropPlacementControl& operator=(const PropPlacementControl&) = delete;

  // Resets, then loads the templates and places the props (the routine waits for the template
  // loads and for one final frame). `playing` instantiates the displayed layers; `staticCombine`
  // static-batches their static groups. `propsData` may be null.
  Platform::Routine ImportIntoEditor(const ZQ::TerrainData::PropsDataContainer* propsData, bool staticCombine,
                                     bool playing = true);

  bool LoadPropLayer(const std::string& layerName, bool initialDisplay, bool staticCombine);
  bool LoadPropLayer(std::int32_t id, bool initialDisplay, bool staticCombine);
  bool UnloadPropLayer(const std::string& layerName);
  bool TogglePropLayer(const std::string& layerName, bool display);
  bool GetPropLayerLoadStatus(const std::string& layerName) const;
  // The living prop instances whose world position lies in the rectangle (x from corner.x over
  // size.x, z from corner.y over size.y, bounds included), in creation order.
  std::vector<Platform::SceneObjectId> GetPropsFromChunkData(Platform::Vector2 bottomLeftCorner,
                                                             Platform::Vector2 size) const;
  Platform::SceneObjectId ImportPropItem(PropItem& item);
  // Takes the props inside `copy`, a deep copy of `original` (SceneGraph::Instantiate), as prop
  // instances of their own: every object of the copy whose counterpart in the original is a prop
  // instance is appended to the instances (so it is drawn and a reset destroys it). The copies get
  // no tags (a tag names one prop) and belong to no layer. Returns how many were taken.
  std::size_t AdoptCopies(Platform::SceneObjectId original, Platform::SceneObjectId copy);
  const std::map<std::string, PropTagEntry>& GetPropTagInstanceDic() const noexcept { return m_propTagInstanceDic; }

  void Init();
  void ResetProps();
  void ClearProps();
  void LoadLayerSettings(const ZQ::TerrainData::PropsDataContainer* propsData);

  void SetTagListener(TagListener listener) { m_tagListener = std::move(listener); }
  // The debug toggle "disable_prop": layers load but their groups stay hidden.
  bool DisableProp = false;
  // Templates by address, consulted before loading (nothing in the engine fills it).
  static std::map<std::string, PropTemplate>& PropsCache();

  // ---- State ----
  std::vector<PropTemplate> Prefabs;  // one slot per PrefabsPath entry; null for none
  std::vector<PropItem> Props;        // the editing operations' props
  std::map<std::int32_t, PropLayerTransformStatus> PropLayerDict;
  bool IsInit = false;
  bool ShowGizmo = true;

  // The layer ids in the order the layers were added.
  const std::vector<std::int32_t>& LayerOrder() const noexcept { return m_layerOrder; }
  const std::vector<Platform::SceneObjectId>& PropInstances() const noexcept { return m_propInstances; }
  Platform::SceneObjectId Owner() const noexcept { return m_owner; }

 private:
  void AddLayer(std::int32_t id, PropLayerTransformStatus layer);
  Platform::SceneObjectId FindOrCreateGroup(const std::string& name);
  void SetGroupsActive(const PropLayerTransformStatus& layer, bool active);
  void RegisterTag(const std::string& tag, Platform::SceneObjectId instance, const PropTemplate& prefab);
  // Destroys the instance (now or at the end of the frame), dropping every tag that names it.
  void DestroyInstance(Platform::SceneObjectId instance, bool now);
  // The prop list of the text, every bad index logged with where it sits and skipped.
  void PlaceProps(const ZQ::TerrainData::PropsDataContainer& propsData);

  Platform::SceneGraph& m_scene;
  Platform::SceneObjectId m_owner;
  PropTemplateLoader m_loader;
  TagListener m_tagListener;
  std::map<std::string, std::int32_t> m_propLayerIdLookUpDict;
  std::vector<std::int32_t> m_layerOrder;
  std::vector<Platform::SceneObjectId> m_propInstances;
  std::map<std::string, PropTagEntry> m_propTagInstanceDic;
};

}  // namespace VORN::TileSystem
