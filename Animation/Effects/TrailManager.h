#pragma once
// TrailManager: trails (effect kind 2). A trail is a ribbon that follows its unit and fades
// behind it. Each loaded trail name keeps its template ribbon and a pool of deactivated copies;
// every live unit wraps one copy in a TrailAnimator, which moves it with the unit, scales its
// widths by the unit's Scale.x, multiplies its authored colours by the tint and wipes it when the
// unit jumps MaxiumDist world units or more in one update. Playing means emitting, stopping means
// no longer emitting; the laid ribbon fades over its Time either way.
//
// Templates are asked of the loader the host gives, by address
// ("Assets/BakedAssets/Effect/Trails/" + name + ".prefab"); a name that could leave the folder is
// refused before an address is made. A missing template, or one without a ribbon, is logged and
// skipped; the rest of the batch still loads.
//
// Ownership: the frame time is borrowed and must outlive the manager; the copies are the
// manager's. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Animation/Effects/EffectUnitManager.h"
#include "Animation/Effects/ParticleSystemManager.h"
#include "Animation/Managers/BaseAnimationManager.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/Material.h"
#include "platform/host/Mesh.h"
#include "platform/host/Renderer.h"

namespace VORN::ZQ_AnimationSystem {

struct TrailColorKey {
  Color color{};
  float time = 0.0f;
  friend constexpr bool operator==(const TrailColorKey&, const TrailColorKey&) = default;
};
struct TrailAlphaKey {
  float alpha = 1.0f;
  float time = 0.0f;
  friend constexpr bool operator==(const TrailAlphaKey&, const TrailAlphaKey&) = default;
};
struct TrailGradient {
  std::vector<TrailColorKey> colorKeys;
  std::vector<TrailAlphaKey> alphaKeys;
  friend bool operator==(const TrailGradient&, const TrailGradient&) = default;
};

// One ribbon: while emitting, every position it is moved to lays a point, and each point lives
// `time` seconds. Consecutive points form the strip's segments.
class TrailRenderer {
 public:
  struct Point {
    Vector3 position{};
    double birth = 0.0;  // seconds on the ribbon's clock
  };

  // Authored settings.
  float time = 1.0f;  // seconds a point lives
  float startWidth = 1.0f;
  float endWidth = 0.0f;
  Color startColor = Platform::Host::Colors::White;
  Color endColor = Platform::Host::Colors::White;
  TrailGradient colorGradient;
  bool emitting = true;
  bool enabled = true;  // the renderer draws (and takes tints)
  bool active = true;   // the copy's scene object is active
  std::optional<Platform::Host::Material> material;  // what the strip is drawn with; none: not drawn

  // Moves the ribbon's head; lays a point there while emitting and active.
  void MoveTo(Vector3 position);
  // Advances the ribbon's clock and drops the points older than `time`.
  void Advance(float deltaTime);
  // Wipes every laid point.
  void Clear() { m_points.clear(); }

  Vector3 Head() const noexcept { return m_head; }
  const std::vector<Point>& Points() const noexcept { return m_points; }
  double Now() const noexcept { return m_now; }
  // The width and colour of a point of `age` seconds (start at 0, end at `time`); the colour
  // also takes the gradient's colour and alpha at that share of the life.
  float WidthAt(float age) const;
  Color ColorAt(float age) const;
  // The triangle strip of the laid ribbon, two vertices per point, each offset by half the width
  // along `side` (a unit vector across the ribbon). Empty below two points.
  // The texture is stretched once along the ribbon: u is the share of the ribbon's length from
  // the oldest point (0) to the newest (1), measured along the laid points; v is 0 on the -side
  // edge and 1 on the +side edge. A ribbon of no length (every point in one place) runs u by
  // point index instead.
  struct StripVertex {
    Vector3 position{};
    Color color{};
    Platform::Vector2 uv{};
  };
  std::vector<StripVertex> BuildStrip(Vector3 side) const;

 private:
  Vector3 m_head{};
  double m_now = 0.0;
  std::vector<Point> m_points;
};

// Loads a trail template by address; nullopt when there is none. The template is the ribbon as
// authored (null: the template has no ribbon).
using TrailTemplateLoader =
    std::function<std::optional<std::unique_ptr<TrailRenderer>>(const std::string& address)>;

class TrailAnimator final : public BaseAnimator {
 public:
  TrailAnimator(std::int32_t instanceId, std::string unitType);

  std::string TypeName;
  TrailRenderer* TrailRendererInstance = nullptr;  // the pool's copy, owned by the manager

  // Attaches the copy; the source's colours, lifetime and widths become the authored values.
  void SetTrailInstance(TrailRenderer* instance, const TrailRenderer& source);
  // Speed only changes the unit's speed value: the ribbon's lifetime stays as authored.
  void SetTrailSpeed(float speed);
  // Places the ribbon at the root position, sets its widths to Scale.x x authored, and clears it
  // when the root moved MaxiumDist or more since the last update.
  void UpdateMatrix();
  Platform::Host::Matrix4 LocalToWorldMatrix() const;

  bool IsPlaying() const override;
  // Clears the ribbon, restores its authored colours and deactivates it.
  void Destroy() override;
  void Play(const std::string&) override { Play(); }
  void Play(std::int32_t) override { Play(); }
  void Play() override;
  void Stop() override;
  void Pause() override { Stop(); }
  void Resume() override { Play(); }
  std::int32_t GetClipCount() const override { return 1; }
  void SetEnable(bool enable) override { Enabled = enable; }
  // Authored colours x `tintColor`; ignored while the ribbon's renderer is disabled.
  void SetTintColor(Color tintColor) override;

  static constexpr float MaxiumDist = 2.0f;

 private:
  Color m_cachedStartColor{};
  Color m_cachedEndColor{};
  std::vector<Color> m_cachedGradientColorKeys;
  std::vector<float> m_cachedGradientAlphaKeys;
  float m_cachedSimulationTime = 0.0f;
  float m_defaultStartWidth = 1.0f;
  float m_defaultEndWidth = 0.0f;
  float m_maxiumDist = MaxiumDist;
  std::optional<Vector3> m_lastPosition;
};

// A ribbon nested in another effect's copy: it rides on `node` and draws with the trails.
struct NestedTrailRibbon {
  SceneNode* node = nullptr;
  TrailRenderer ribbon;
  std::unique_ptr<Platform::Host::Mesh> mesh;  // made on its first draw
};

struct TrailPrefabCache {
  std::unique_ptr<TrailRenderer> SourceTrailRenderer;
  std::vector<TrailRenderer*> InActiveInstances;  // a stack
};

class TrailManager final : public BaseAnimationManager<TrailAnimator>, public EffectUnitManager {
 public:
  static constexpr std::string_view AddressPrefix = "Assets/BakedAssets/Effect/Trails/";
  // The queue of a ribbon whose material keeps the default one: with the other blended effects.
  static constexpr int TrailRenderQueue = 3000;

  // Without a loader every name fails to load; without a frame time ribbons do not age; without
  // a renderer nothing is drawn.
  TrailManager() = default;
  TrailManager(TrailTemplateLoader loadTemplate, const Platform::Host::FrameTime* time,
               Platform::Host::Renderer* renderer = nullptr)
      : m_loadTemplate(std::move(loadTemplate)), m_time(time), m_renderer(renderer) {}

  // Ends every unit and forgets every loaded trail and copy; ids start again at 1.
  void Init() override;
  Platform::Routine ASyncLoadUnits(std::vector<std::string> unitNames) override;
  bool FinishLoading() const noexcept { return m_finishLoading; }
  // Throws std::runtime_error for a second pool of one name. A material lacking them gets a white
  // "_Tint", alpha blending without depth writes and the TrailRenderQueue.
  void AddTrailCache(const std::string& unitName, std::unique_ptr<TrailRenderer> source);
  std::int32_t GetAnimationTypeId(const std::string& unitTypeName) const;
  // Destroys every copy (the facade's destroy handler).
  void Clear() override;
  // Deactivates the live copies and returns them to their pools.
  void ClearAllUnits() override;
  // Ages every ribbon by the frame's delta time.
  void UpdateAllAnimator() override;
  // Draws every active, enabled ribbon with a material and at least two points as one strip
  // mesh, its width laid across `viewForward` (the camera's forward axis). Each copy keeps its
  // mesh and refills it.
  void Render(Vector3 viewForward);

  // Spawning: the unit emits as its copy was left; it is wiped clean and tinted white. An unknown
  // name throws std::out_of_range (the facade only passes loaded names).
  std::int32_t SpawnNewUnit(const std::string& unitType, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 scale) override;
  std::int32_t SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 scale, Color tintColor);

  void SetUnitTintColor(std::int32_t unitId, Color tintColor, std::int32_t labelId, std::int32_t priority) override {
    BaseAnimationManager::SetUnitTintColor(unitId, tintColor, labelId, priority);
  }
  void ClearUnitTintColor(std::int32_t unitId, std::int32_t labelId) override {
    BaseAnimationManager::ClearUnitTintColor(unitId, labelId);
  }
  // Ignored for an id not present.
  void SetUnitInitialScale(std::int32_t unitId, Vector3 scale) override;
  void SetUnitAnimationSpeed(std::int32_t unitId, float speed) override { Require(unitId).SetSpeed(speed); }
  bool IsFinishPlaying(std::int32_t unitId) override { return !Require(unitId).IsPlaying(); }
  // Ignored for an id not present.
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation) override;
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale) override;
  void Stop(std::int32_t unitId) override { Require(unitId).Stop(); }
  void PlayClip(std::int32_t unitId, std::int32_t) override { Require(unitId).Play(); }
  void Play(std::int32_t unitId) override { Require(unitId).Play(); }
  void PlayClip(std::int32_t unitId, std::int32_t, float, float, bool) override { Require(unitId).Play(); }
  void PlayClip(std::int32_t unitId, const std::string&) override { Require(unitId).Play(); }
  Platform::Host::Matrix4 GetAttachmentMatrix(std::int32_t unitId) override { return Require(unitId).LocalToWorldMatrix(); }
  void GetAttachmentPositionAndRotation(std::int32_t unitId, Vector3& position, Quaternion& rotation) override;
  void RemoveUnit(std::int32_t unitId) override { RemoveAnimator(unitId); }

  AnimatorTable* AnimatorCollection() override { return m_animators.get(); }
  void SetAnimatorCollection(std::unique_ptr<AnimatorTable> table) override { m_animators = std::move(table); }
  std::unique_ptr<TrailAnimator> CreateAnimator(const std::string& unitType, std::int32_t id) override;
  void RemoveAnimator(std::int32_t id) override;

  // A ribbon riding on `node`, a node of another effect's copy (a trail renderer nested in a
  // particle effect), made from `authored` (null: a default ribbon) with the material set-up of
  // AddTrailCache. Every update ages it and, while the node is active in its hierarchy, lays a
  // point at the node's world position; Render draws it with the other ribbons. The ribbon is
  // the handle's: it leaves the manager with the handle, and a handle may outlive the manager.
  std::unique_ptr<NestedTrail> MakeNestedTrail(SceneNode& node, const TrailRenderer* authored);

  // For tests and tools.
  TrailAnimator* Unit(std::int32_t unitId) { return GetAnimatorInstance(unitId); }
  // The nested ribbons alive, in the order they were made.
  const std::vector<NestedTrailRibbon*>& NestedRibbons() const noexcept { return *m_nested; }
  std::size_t InstanceCount() const noexcept { return m_allInstances.size(); }
  std::size_t PooledCount(const std::string& name) const;

 private:
  TrailTemplateLoader m_loadTemplate;
  const Platform::Host::FrameTime* m_time = nullptr;
  std::unique_ptr<AnimatorTable> m_animators;
  std::map<std::string, TrailPrefabCache, std::less<>> m_prefabCaches;
  bool m_finishLoading = false;
  std::vector<std::string> m_prefabNames;
  std::vector<std::unique_ptr<TrailRenderer>> m_allInstances;
  Platform::Host::Renderer* m_renderer = nullptr;
  std::map<const TrailRenderer*, std::unique_ptr<Platform::Host::Mesh>> m_meshes;
  // Shared with the handles, which take their ribbon out when they go.
  std::shared_ptr<std::vector<NestedTrailRibbon*>> m_nested = std::make_shared<std::vector<NestedTrailRibbon*>>();

  // Fills `mesh` (made when missing) with the ribbon's strip and draws it.
  void DrawRibbon(const TrailRenderer& trail, std::unique_ptr<Platform::Host::Mesh>& mesh, Vector3 viewForward);
};

class ParticleManager;
// The nested-trail factory for the particle effects of `facade`: ribbons of its trail manager,
// found when a copy is made (none while the facade has no TrailManager).
NestedTrailFactory NestedTrailsOf(ParticleManager& facade);

}  // namespace VORN::ZQ_AnimationSystem
