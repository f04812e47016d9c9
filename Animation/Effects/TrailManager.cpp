/*
 * Draws ribbons that follow moving units or scene nodes, built on the CPU as textured strips.
 * Loading stores one template per prefab name; spawning takes a pooled copy of it or makes a new
 * one, and an animator drives that copy through a raw pointer while the manager owns it. Transform
 * updates append points, the per-frame update ages them out, and rendering turns what is left into
 * a mesh facing the camera. Nested ribbons skip the pool: their handles register them in a shared
 * list, and the update moves them from their scene nodes. Ribbons must therefore outlive the
 * animators and pool entries that point at them.
 */
#include "Animation/Effects/TrailManager.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Animation/Effects/ParticleManager.h"
#include "Animation/Effects/QuadBatch.h"
#include "Animation/Props/SceneNode.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/log/Log.h"

namespace VORN::ZQ_AnimationSystem {

namespace {

Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
Color Lerp(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The value of piecewise-linear keys at `t`; `fallback` without keys.
template <class Key, class Value, class Get>
Value SampleKeys(const std::vector<Key>& keys, float t, Value fallback, Get get) {
  // Before the first key and after the last the end values hold. Between keys at 0.2 and 0.6, t =
  // 0.5 gives share 0.75. Keys must be in ascending time order. The span test avoids dividing by
  // zero.
  if (keys.empty()) return fallback;
  if (t <= keys.front().time) return get(keys.front());
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (t <= keys[i].time) {
      const float span = keys[i].time - keys[i - 1].time;
      const float share = span > 0.0f ? (t - keys[i - 1].time) / span : 1.0f;
      if constexpr (std::is_same_v<Value, Color>) {
        return Lerp(get(keys[i - 1]), get(keys[i]), share);
      } else {
        return get(keys[i - 1]) + (get(keys[i]) - get(keys[i - 1])) * share;
      }
    }
  }
  return get(keys.back());
}

// A ribbon that is drawn after the opaque scene, blended by its alpha, untinted and without
// writing depth, unless its material says otherwise: it fades out along its length.
void PrepareTrailMaterial(TrailRenderer& trail) {
  if (!trail.material) return;
  Platform::Host::Material& material = *trail.material;
  if (!material.Find("_Tint")) material.SetColor("_Tint", Platform::Host::Colors::White);
  // The blend pair is replaced unless both factors are present, so a lone one is overwritten too.
  // Depth writing is only touched in that same case: a material with its own blending keeps its
  // own depth setting.
  if (!(material.Find("_Src") && material.Find("_Dst"))) {
    material.SetFloat("_Src", 5.0f);   // source alpha
    material.SetFloat("_Dst", 10.0f);  // one minus source alpha
    if (!material.Find("_ZWrite")) material.SetFloat("_ZWrite", 0.0f);
  }
  // Only the default queue is moved, so a queue chosen by the material stays.
  if (material.RenderQueue() == Platform::Host::DefaultRenderQueue) {
    material.SetRenderQueue(TrailManager::TrailRenderQueue);
  }
}

// Owns one nested ribbon and keeps its address in the manager's list for as long as the handle
// lives. Copying is deleted because the list holds a pointer to this very member. The node is kept
// by pointer and read in each timed update, so it must outlive the handle.
class NestedRibbonHandle final : public NestedTrail {
 public:
  NestedRibbonHandle(SceneNode& node, const TrailRenderer& authored,
                     const std::shared_ptr<std::vector<NestedTrailRibbon*>>& registry)
      : m_registry(registry) {
    m_ribbon.node = &node;
    m_ribbon.ribbon = authored;
    m_ribbon.ribbon.Clear();
    PrepareTrailMaterial(m_ribbon.ribbon);
    registry->push_back(&m_ribbon);
  }
  ~NestedRibbonHandle() override {
    // The list is held weakly, so a handle may be destroyed after the manager; there is then
    // nothing left to unregister from.
    if (const auto registry = m_registry.lock()) std::erase(*registry, &m_ribbon);
  }
  NestedRibbonHandle(const NestedRibbonHandle&) = delete;
  NestedRibbonHandle& operator=(const NestedRibbonHandle&) = delete;
  void Clear() override { m_ribbon.ribbon.Clear(); }

 private:
  NestedTrailRibbon m_ribbon;
  std::weak_ptr<std::vector<NestedTrailRibbon*>> m_registry;
};

}  // namespace

// ---- TrailRenderer ----

void TrailRenderer::MoveTo(Vector3 position) {
  // The head is recorded even while the ribbon is stopped or inactive; only the point is withheld.
  // Points are stamped with the ribbon's own clock, which moves in Advance alone.
  m_head = position;
  if (!emitting || !active) return;
  m_points.push_back({position, m_now});
}

void TrailRenderer::Advance(float deltaTime) {
  m_now += deltaTime;
  // A point exactly `time` old survives, since the comparison is strict.
  const double oldest = m_now - time;
  std::erase_if(m_points, [oldest](const Point& point) { return point.birth < oldest; });
}

float TrailRenderer::WidthAt(float age) const {
  // With a lifetime of zero or less the share is 1, so the end width applies. With widths 2 to 0
  // and a lifetime of 4, a point aged 1 has share 0.25 and width 1.5.
  const float share = time > 0.0f ? std::clamp(age / time, 0.0f, 1.0f) : 1.0f;
  return startWidth + (endWidth - startWidth) * share;
}

Color TrailRenderer::ColorAt(float age) const {
  const float share = time > 0.0f ? std::clamp(age / time, 0.0f, 1.0f) : 1.0f;
  // Start-to-end colour and gradient are multiplied together. A gradient without keys counts as
  // white with alpha 1 and changes nothing.
  Color color = Lerp(startColor, endColor, share);
  const Color key = SampleKeys(colorGradient.colorKeys, share, Platform::Host::Colors::White,
                               [](const TrailColorKey& k) { return k.color; });
  const float alpha =
      SampleKeys(colorGradient.alphaKeys, share, 1.0f, [](const TrailAlphaKey& k) { return k.alpha; });
  color = Multiply(color, key);
  color.a *= alpha;
  return color;
}

// Emits two vertices per point, oldest first, offset half the width to either side. One `side`
// serves the whole strip. Fewer than two points give an empty strip.
std::vector<TrailRenderer::StripVertex> TrailRenderer::BuildStrip(Vector3 side) const {
  std::vector<StripVertex> strip;
  if (m_points.size() < 2) return strip;
  strip.reserve(m_points.size() * 2);
  // Distance along the ribbon to each point, summed in double so long ribbons keep their share.
  std::vector<double> along(m_points.size(), 0.0);
  for (std::size_t i = 1; i < m_points.size(); ++i) {
    along[i] = along[i - 1] + Platform::Magnitude(m_points[i].position - m_points[i - 1].position);
  }
  const double length = along.back();
  // u normally follows distance: points at 0, 1 and 4 along the ribbon get 0, 0.25 and 1. If the
  // points coincide or the length is not finite, dividing by it would be meaningless, so u is
  // spread evenly by index.
  const bool byIndex = !(length > 0.0) || !std::isfinite(length);
  for (std::size_t i = 0; i < m_points.size(); ++i) {
    const Point& point = m_points[i];
    const float age = static_cast<float>(m_now - point.birth);
    const Vector3 half = side * (WidthAt(age) * 0.5f);
    const Color color = ColorAt(age);
    const float u = byIndex ? static_cast<float>(i) / static_cast<float>(m_points.size() - 1)
                            : static_cast<float>(along[i] / length);
    strip.push_back({point.position - half, color, {u, 0.0f}});
    strip.push_back({point.position + half, color, {u, 1.0f}});
  }
  return strip;
}

// ---- TrailAnimator ----

TrailAnimator::TrailAnimator(std::int32_t instanceId, std::string unitType)
    : BaseAnimator(instanceId, unitType), TypeName(std::move(unitType)) {}

// Authored values are taken from the template, not from the copy, because a reused copy may still
// carry a former unit's scale or tint. Forgetting the last position keeps the first move from
// counting as a jump.
void TrailAnimator::SetTrailInstance(TrailRenderer* instance, const TrailRenderer& source) {
  TrailRendererInstance = instance;
  m_cachedStartColor = source.startColor;
  m_cachedEndColor = source.endColor;
  m_cachedGradientColorKeys.clear();
  for (const TrailColorKey& key : source.colorGradient.colorKeys) m_cachedGradientColorKeys.push_back(key.color);
  m_cachedGradientAlphaKeys.clear();
  for (const TrailAlphaKey& key : source.colorGradient.alphaKeys) m_cachedGradientAlphaKeys.push_back(key.alpha);
  m_cachedSimulationTime = source.time;
  m_defaultStartWidth = source.startWidth;
  m_defaultEndWidth = source.endWidth;
  m_lastPosition.reset();
}

void TrailAnimator::SetTrailSpeed(float speed) { SetSpeed(speed); }

void TrailAnimator::UpdateMatrix() {
  if (!TrailRendererInstance) return;
  TrailRenderer& trail = *TrailRendererInstance;
  // Widths are recomputed from the authored ones, so repeated calls do not compound the scale.
  // Only the x component matters.
  trail.startWidth = Scale.x * m_defaultStartWidth;
  trail.endWidth = Scale.x * m_defaultEndWidth;
  const Vector3 position = RootPosition();
  // A jump wipes the ribbon first, so no segment spans it; the new place starts the ribbon anew.
  if (m_lastPosition && Platform::Magnitude(position - *m_lastPosition) >= m_maxiumDist) trail.Clear();
  m_lastPosition = position;
  trail.MoveTo(position);
}

Platform::Host::Matrix4 TrailAnimator::LocalToWorldMatrix() const {
  return TrsMatrix(RootPosition(), RootRotation(), {1.0f, 1.0f, 1.0f});
}

bool TrailAnimator::IsPlaying() const { return TrailRendererInstance && TrailRendererInstance->emitting; }

// Leaves the renderer emptied and inactive for its next user. The pointer stays set, and the
// renderer itself is not freed here.
void TrailAnimator::Destroy() {
  if (!TrailRendererInstance) return;
  TrailRendererInstance->Clear();
  SetTintColor(Platform::Host::Colors::White);
  TrailRendererInstance->active = false;
}

void TrailAnimator::Play() {
  if (TrailRendererInstance) TrailRendererInstance->emitting = true;
}

void TrailAnimator::Stop() {
  if (TrailRendererInstance) TrailRendererInstance->emitting = false;
}

void TrailAnimator::SetTintColor(Color tintColor) {
  if (!TrailRendererInstance || !TrailRendererInstance->enabled) return;
  TrailRenderer& trail = *TrailRendererInstance;
  // Tints multiply the cached authored colours, so a new tint replaces the old one: 0.8 tinted by
  // 0.5 gives 0.4, and a later white tint gives 0.8 again.
  trail.startColor = Multiply(m_cachedStartColor, tintColor);
  trail.endColor = Multiply(m_cachedEndColor, tintColor);
  TrailGradient gradient = trail.colorGradient;
  for (std::size_t j = 0; j < gradient.colorKeys.size() && j < m_cachedGradientColorKeys.size(); ++j) {
    gradient.colorKeys[j].color = Multiply(m_cachedGradientColorKeys[j], tintColor);
  }
  trail.colorGradient = std::move(gradient);
}

// ---- TrailManager ----

void TrailManager::Init() {
  // Animators go first because they point into the instances. Pools and instances are dropped
  // together, since pools hold bare pointers to them. Nested ribbons stay registered.
  m_animators.reset();
  ClearAnimators();
  m_prefabCaches.clear();
  m_meshes.clear();
  m_allInstances.clear();
  m_prefabNames.clear();
  m_finishLoading = false;
}

Platform::Routine TrailManager::ASyncLoadUnits(std::vector<std::string> unitNames) {
  for (const std::string& name : unitNames) {
    if (m_prefabCaches.contains(name)) continue;
    std::optional<std::unique_ptr<TrailRenderer>> loaded;
    // An empty optional means the prefab did not load; a null pointer inside it means it loaded
    // without a trail. Either way the name is logged and skipped, and the rest continue. A
    // rejected name never reaches the loader.
    if (IsSafeEffectName(name) && m_loadTemplate) loaded = m_loadTemplate(std::string(AddressPrefix) + name + ".prefab");
    if (!loaded) {
      Platform::Log::Error("Failed to load trail prefab " + name);
      continue;
    }
    if (!*loaded) {
      Platform::Log::Error("Failed to load trail prefab " + name +
                           ": There's no trail renderer attached to the game object");
      continue;
    }
    Platform::Log::Info("Load particle prefab " + name);
    // The position in this list is the type id, so names are added only for prefabs that get a
    // cache entry.
    m_prefabNames.push_back(name);
    AddTrailCache(name, std::move(*loaded));
  }
  m_finishLoading = true;
  VivideUtil::LogTiming("Finishing loading all particle effects");
  co_return;
}

void TrailManager::AddTrailCache(const std::string& unitName, std::unique_ptr<TrailRenderer> source) {
  if (!source) throw std::runtime_error("There's no trail renderer attached to the game object");
  if (m_prefabCaches.contains(unitName)) throw std::runtime_error("Trail " + unitName + " is loaded twice");
  PrepareTrailMaterial(*source);
  m_prefabCaches[unitName].SourceTrailRenderer = std::move(source);
}

std::int32_t TrailManager::GetAnimationTypeId(const std::string& unitTypeName) const {
  return IndexOfName(m_prefabNames, unitTypeName);
}

// Drops units and ribbon copies but keeps the templates, so spawning works again without
// reloading. Animators are detached and the pools emptied before the instances are freed, so no
// pointer to a dead ribbon remains.
void TrailManager::Clear() {
  if (m_animators) {
    m_animators->ForEach([](std::int32_t, std::unique_ptr<TrailAnimator>& animator) {
      animator->TrailRendererInstance = nullptr;
    });
    m_animators->Clear();
  }
  for (auto& [name, cache] : m_prefabCaches) cache.InActiveInstances.clear();
  m_meshes.clear();
  m_allInstances.clear();
}

void TrailManager::ClearAllUnits() {
  // Every live copy goes back to its pool, so a new world start reuses them instead of making
  // new ones.
  std::vector<std::int32_t> ids;
  // Ids are gathered first because removal changes the table being walked.
  if (m_animators) m_animators->ForEach([&ids](std::int32_t id, std::unique_ptr<TrailAnimator>&) { ids.push_back(id); });
  for (std::int32_t id : ids) RemoveAnimator(id);
}

void TrailManager::UpdateAllAnimator() {
  if (!m_time) return;
  // Pooled ribbons are advanced too. Units gain points through their transform updates, not here.
  for (const auto& instance : m_allInstances) instance->Advance(m_time->DeltaTime);
  for (NestedTrailRibbon* nested : *m_nested) {
    TrailRenderer& ribbon = nested->ribbon;
    ribbon.active = nested->node->ActiveInHierarchy();
    // Ageing precedes the move, so the new point is stamped with this frame's time. An inactive
    // ribbon still ages but gains no points.
    ribbon.Advance(m_time->DeltaTime);
    if (ribbon.active) {
      ribbon.MoveTo(Platform::Host::MultiplyPoint(nested->node->LocalToWorldMatrix(), Vector3{0.0f, 0.0f, 0.0f}));
    }
  }
}

std::unique_ptr<NestedTrail> TrailManager::MakeNestedTrail(SceneNode& node, const TrailRenderer* authored) {
  // Without an authored trail the ribbon starts from a default renderer.
  return std::make_unique<NestedRibbonHandle>(node, authored ? *authored : TrailRenderer{}, m_nested);
}

NestedTrailFactory NestedTrailsOf(ParticleManager& facade) {
  // The factory keeps a reference to the facade, which must outlive it. The trail manager is
  // looked up at each call, and the result is null if the facade's manager is of another type.
  return [&facade](SceneNode& node, const TrailRenderer* authored) -> std::unique_ptr<NestedTrail> {
    auto* trails = dynamic_cast<TrailManager*>(facade.TlManager());
    return trails ? trails->MakeNestedTrail(node, authored) : nullptr;
  };
}

void TrailManager::Render(Vector3 viewForward) {
  if (!m_renderer) return;
  // Indexing creates an empty mesh slot on first sight of an instance; the mesh itself is made
  // once there is something to draw.
  for (const auto& instance : m_allInstances) DrawRibbon(*instance, m_meshes[instance.get()], viewForward);
  for (NestedTrailRibbon* nested : *m_nested) DrawRibbon(nested->ribbon, nested->mesh, viewForward);
}

void TrailManager::DrawRibbon(const TrailRenderer& trail, std::unique_ptr<Platform::Host::Mesh>& mesh,
                              Vector3 viewForward) {
  if (!trail.active || !trail.enabled || !trail.material || trail.Points().size() < 2) return;
  // Across the ribbon: square to its newest segment and to the view, so it faces the camera.
  const auto& points = trail.Points();
  const Vector3 along = points.back().position - points[points.size() - 2].position;
  Vector3 side = Platform::Cross(viewForward, along);
  // The cross product vanishes when the newest segment has no length or runs along the view; the x
  // axis then stands in, as normalizing would fail.
  side = Platform::Magnitude(side) > 1e-6f ? Platform::Normalized(side) : Vector3{1.0f, 0.0f, 0.0f};
  const std::vector<TrailRenderer::StripVertex> strip = trail.BuildStrip(side);

  if (!mesh) mesh = std::make_unique<Platform::Host::Mesh>(*m_renderer);
  Platform::Host::MeshData& data = mesh->Data();
  data.Positions.clear();
  data.Colors.clear();
  data.Uv0.clear();
  data.Indices.clear();
  for (const TrailRenderer::StripVertex& vertex : strip) {
    data.Positions.push_back(vertex.position);
    data.Colors.push_back(vertex.color);
    data.Uv0.push_back(vertex.uv);
  }
  // Each pair of neighbouring points gives two triangles. Three points make 6 vertices: i = 0 and
  // 2 pass, 4 stops, giving 12 indices.
  for (std::uint32_t i = 0; i + 3 < strip.size(); i += 2) {
    data.Indices.insert(data.Indices.end(), {i, i + 1, i + 2, i + 2, i + 1, i + 3});
  }
  if (!mesh->Upload(false)) return;
  // The vertices are built from the recorded positions, so no unit transform is applied here.
  m_renderer->DrawMesh(mesh->Id(), *trail.material, Platform::Host::DrawPass::Main, Platform::Host::Matrix4{}, {});
}

std::unique_ptr<TrailAnimator> TrailManager::CreateAnimator(const std::string& unitType, std::int32_t id) {
  // Throws std::out_of_range for a name that was not loaded.
  TrailPrefabCache& pool = m_prefabCaches.at(unitType);
  TrailRenderer* copy = nullptr;
  if (!pool.InActiveInstances.empty()) {
    copy = pool.InActiveInstances.back();
    pool.InActiveInstances.pop_back();
  } else {
    // Instances are held by pointer, so growing the list does not move the renderers that
    // animators and pools refer to.
    m_allInstances.push_back(std::make_unique<TrailRenderer>(*pool.SourceTrailRenderer));
    copy = m_allInstances.back().get();
    copy->Clear();
  }
  copy->active = true;
  auto animator = std::make_unique<TrailAnimator>(id, unitType);
  animator->SetTrailInstance(copy, *pool.SourceTrailRenderer);
  animator->SetTrailSpeed(1.0f);
  return animator;
}

std::int32_t TrailManager::SpawnNewUnit(const std::string& unitType, std::int32_t, Vector3 position, Quaternion rotation,
                                        Vector3 scale) {
  if (!m_prefabCaches.contains(unitType)) throw std::out_of_range("Trail " + unitType + " is not loaded");
  const std::int32_t id = AddAnimator(unitType);
  TrailAnimator& animator = Require(id);
  animator.Name = unitType;
  animator.SetRootPosition(position);
  animator.SetRootRotation(rotation);
  animator.Scale = scale;
  animator.SetTintColor(Platform::Host::Colors::White);
  // This sets widths and the last position but may also add a point. Clearing and moving again
  // leaves one starting point at most.
  animator.UpdateMatrix();
  animator.TrailRendererInstance->Clear();
  animator.TrailRendererInstance->MoveTo(position);
  return id;
}

std::int32_t TrailManager::SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position,
                                        Quaternion rotation, Vector3 scale, Color tintColor) {
  // A negative id becomes a huge index and throws like one past the end. The tint comes after the
  // spawn, which resets the colours to white.
  const std::int32_t id = SpawnNewUnit(m_prefabNames.at(static_cast<std::size_t>(unitTypeId)), unitNum, position,
                                       rotation, scale);
  SetUnitTintColor(id, tintColor, 0, 50);
  return id;
}

void TrailManager::SetUnitInitialScale(std::int32_t unitId, Vector3 scale) {
  TrailAnimator* animator = GetAnimatorInstance(unitId);
  if (!animator) return;
  animator->InitialScale = scale;
  animator->UpdateMatrix();
}

// An unknown id is ignored here, while the form with a scale goes through Require. The unit's
// current scale is kept.
void TrailManager::UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation) {
  TrailAnimator* animator = GetAnimatorInstance(unitId);
  if (!animator) return;
  animator->SetRootPosition(position);
  animator->SetRootRotation(rotation);
  animator->UpdateMatrix();
}

void TrailManager::UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale) {
  TrailAnimator& animator = Require(unitId);
  animator.SetRootPosition(position);
  animator.SetRootRotation(rotation);
  animator.Scale = scale;
  animator.UpdateMatrix();
}

void TrailManager::GetAttachmentPositionAndRotation(std::int32_t unitId, Vector3& position, Quaternion& rotation) {
  TrailAnimator& animator = Require(unitId);
  position = animator.RootPosition();
  rotation = animator.RootRotation();
}

// Returns the ribbon to the pool of its type, then resets it. Destroy must run before Remove,
// which ends the animator's life. An unknown id does nothing, so a second removal cannot pool the
// same ribbon twice.
void TrailManager::RemoveAnimator(std::int32_t id) {
  TrailAnimator* animator = GetAnimatorInstance(id);
  if (!animator) return;
  const auto pool = m_prefabCaches.find(animator->TypeName);
  if (animator->TrailRendererInstance && pool != m_prefabCaches.end()) {
    animator->TrailRendererInstance->active = false;
    pool->second.InActiveInstances.push_back(animator->TrailRendererInstance);
  }
  animator->Destroy();
  m_animators->Remove(id);
}

std::size_t TrailManager::PooledCount(const std::string& name) const {
  const auto pool = m_prefabCaches.find(name);
  return pool == m_prefabCaches.end() ? 0 : pool->second.InActiveInstances.size();
}

}  // namespace VORN::ZQ_AnimationSystem
