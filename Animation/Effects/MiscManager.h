#pragma once
// MiscManager: markers (effect kind 3), small animated objects placed in the world: an indicator,
// a rally point, a growing mesh and a particle restart. A marker template is a scene node tree
// with one marker behaviour (GeneralMiscAnimation); each behaviour plays a short animation on the
// direct child named "mesh", made of tweens of its local scale, rotation and position (Tween
// below), or restarts particle systems. The level HUD drives the same behaviours directly.
//
// The manager loads each marker once per level (through the loader the host gives, by address
// "Assets/BakedAssets/Effect/Misc/" + name + ".prefab"), pools deactivated copies and wraps each
// live copy in a MiscAnimator that forwards play and stop to the behaviour. Its per-frame update
// advances the tweens and waits of every copy by the frame's game time.
//
// A particle marker's template may carry particle systems on its nodes (MiscTemplate::Particles);
// given the facade's particle-system manager (MarkerParticlesOf), each copy gets live systems of
// its own on its own nodes the first time it plays, which that manager advances and draws.
//
// Drawing. Given a renderer, Render() queues the mesh renderers of every live copy each frame
// with the nodes' world matrices as the tweens left them: per template, one instanced draw per
// mesh renderer and material for all its copies (one draw a copy where the device cannot
// instance). A renderer without a mesh (the template named one the catalogue lacks, logged when
// it loaded), a disabled or inactive one and one scaled to nothing (a stopped rally point) draw
// nothing. Steady frames allocate nothing.
//
// SimpleRotation, a stand-alone component of effect templates, spins a node in place.
//
// Ownership: the frame time and the renderer are borrowed and must outlive the manager; the copies are the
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
#include "Animation/Props/SceneNode.h"
#include "Animation/Tweening/Ease.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/Renderer.h"

namespace VORN::ZQ_AnimationSystem {

// ---- Tweens ----

// The eases are the presentation tween engine's.
using Animation::Tweening::Ease;
using Animation::Tweening::Evaluate;

// One tween of a node's local scale, local Euler rotation or local position to a target. The
// start value is read when the delay ends; Euler angles count from the rotation the node has
// then (0, 0, 0 at the start). Loops < 0 repeats without end, each round going on
// from where the last ended by the same change (incremental), so a rotation keeps turning.
struct TweenSettings {
  enum class Property { LocalScale, LocalEulerAngles, LocalPosition };
  SceneNode* Target = nullptr;
  Property What = Property::LocalScale;
  Vector3 To{};
  float Duration = 0.0f;
  float Delay = 0.0f;
  Ease Curve = Ease::Linear;
  std::int32_t Loops = 1;
};

class Tween {
 public:
  explicit Tween(TweenSettings settings) : m_settings(settings) {}
  const TweenSettings& Settings() const noexcept { return m_settings; }
  // Advances by `deltaTime` seconds; false once the tween has completed.
  bool Advance(float deltaTime);

 private:
  void Apply(Vector3 value);
  TweenSettings m_settings;
  float m_elapsed = 0.0f;  // seconds since the delay ended
  float m_waited = 0.0f;
  bool m_started = false;
  Vector3 m_from{};
  Vector3 m_change{};
  Quaternion m_startRotation = Platform::Host::Identity;
};

// The tweens of one marker's nodes.
class TweenSet {
 public:
  Tween& Add(TweenSettings settings) { return m_tweens.emplace_back(settings); }
  // Advances every tween, dropping those that completed.
  void Advance(float deltaTime);
  // Drops every tween of `target` where it stands, without completing it.
  void Kill(const SceneNode* target);
  std::size_t Count() const noexcept { return m_tweens.size(); }
  void Clear() noexcept { m_tweens.clear(); }

 private:
  std::vector<Tween> m_tweens;
};

// ---- Marker behaviours ----

// MarkerParticleSystem (a particle system as a marker restarts it) is in ParticleSystemManager.h.
// The active particle systems of a hierarchy, root first; the marker that asked owns them.
using MarkerParticleFinder = std::function<std::vector<std::unique_ptr<MarkerParticleSystem>>(SceneNode& root)>;

class GeneralMiscAnimation {
 public:
  virtual ~GeneralMiscAnimation() = default;

  float ScalingUpTime = 0.5f;
  Vector3 rotateVector{0.0f, 360.0f, 0.0f};
  float rotateTimeEachRound = 3.0f;
  bool IsPlaying = false;
  float moveTime = 0.5f;
  float delay = 0.3f;
  float TotalTime = 0.0f;

  virtual void Play() {}
  virtual void Stop() {}
  // A copy of the behaviour's settings attached to `node` (its own copy of the template's root);
  // the copy finds its child on first use.
  virtual std::unique_ptr<GeneralMiscAnimation> CloneFor(SceneNode& node) const = 0;

  // Starts counting as playing for TotalTime seconds of game time.
  void WaitForAnimation();
  // Advances the tweens and the wait by `deltaTime` seconds of game time.
  void Advance(float deltaTime);
  // Drops every tween and ends a running wait (its copy goes back to a pool, so it must not
  // count as playing when it is reused).
  virtual void Halt();

  SceneNode* Node() const noexcept { return m_node; }
  const TweenSet& Tweens() const noexcept { return m_tweens; }

 protected:
  explicit GeneralMiscAnimation(SceneNode& node) : m_node(&node) {}
  // Takes the authored settings of `other`.
  void CopySettings(const GeneralMiscAnimation& other);
  // The direct child named "mesh", or null.
  SceneNode* FindChild() const;

  SceneNode* m_node;
  TweenSet m_tweens;
  std::optional<float> m_waitLeft;
};

class MiscIndicator final : public GeneralMiscAnimation {
 public:
  explicit MiscIndicator(SceneNode& node) : GeneralMiscAnimation(node) {}
  // Grows the child from 0 and spins it by rotateVector each round, without end; counts as
  // playing for TotalTime.
  void Play() override;
  std::unique_ptr<GeneralMiscAnimation> CloneFor(SceneNode& node) const override;
  SceneNode* child = nullptr;
};

class MiscRallyPoint final : public GeneralMiscAnimation {
 public:
  explicit MiscRallyPoint(SceneNode& node) : GeneralMiscAnimation(node) {}
  // Kills the earlier tweens, grows the child with an overshoot and drops it from its raised
  // place to rest after `delay`.
  void Play() override;
  // Snaps the child back to scale 0, raised by 0.2.
  void Stop() override;
  std::unique_ptr<GeneralMiscAnimation> CloneFor(SceneNode& node) const override;
  SceneNode* child = nullptr;
};

class MiscScaling final : public GeneralMiscAnimation {
 public:
  explicit MiscScaling(SceneNode& node) : GeneralMiscAnimation(node) {}
  void Play() override;
  void Stop() override;
  std::unique_ptr<GeneralMiscAnimation> CloneFor(SceneNode& node) const override;
  SceneNode* child = nullptr;
};

class MiscParticle final : public GeneralMiscAnimation {
 public:
  MiscParticle(SceneNode& node, MarkerParticleFinder findSystems)
      : GeneralMiscAnimation(node), m_findSystems(std::move(findSystems)) {}
  // Restarts every particle system of the hierarchy from time 0 and plays it.
  void Play() override;
  // Stops and hides them; before the first Play there are none.
  void Stop() override;
  // Also stops the systems and drops their particles, so that a pooled copy comes back clean.
  void Halt() override;
  std::unique_ptr<GeneralMiscAnimation> CloneFor(SceneNode& node) const override;
  bool HasFinder() const noexcept { return static_cast<bool>(m_findSystems); }
  // Used from the next first Play on (a copy made after this call takes it too).
  void SetFinder(MarkerParticleFinder findSystems) { m_findSystems = std::move(findSystems); }
  std::vector<MarkerParticleSystem*> children;

 private:
  MarkerParticleFinder m_findSystems;
  std::vector<std::unique_ptr<MarkerParticleSystem>> m_systems;  // what children points to
  bool m_found = false;
};

// Spins its node about the node's own world position: about `Axis` (in the node's local frame)
// by Speed degrees per second.
class SimpleRotation {
 public:
  explicit SimpleRotation(SceneNode& node) : m_node(&node) {}
  Vector3 Axis{0.0f, 0.0f, -1.0f};
  float Speed = -10.0f;
  // One rendered frame of `deltaTime` seconds.
  void Update(float deltaTime);

 private:
  SceneNode* m_node;
};

// ---- The manager ----

// A marker template: its node tree, the behaviour on it (null: the template has none) and the
// particle systems on its nodes (null: none), numbered by depth-first node index of Root.
struct MiscTemplate {
  std::unique_ptr<SceneNode> Root;
  std::unique_ptr<GeneralMiscAnimation> Behaviour;  // attached to *Root
  std::shared_ptr<const ParticleEffectTemplate> Particles;  // its Root is unused
};
using MiscTemplateLoader = std::function<std::optional<MiscTemplate>(const std::string& address)>;

class MiscAnimator final : public BaseAnimator {
 public:
  MiscAnimator(std::int32_t instanceId, std::string unitType);

  std::string TypeName;
  GeneralMiscAnimation* MiscInstance = nullptr;  // the pool's copy, owned by the manager

  void SetMiscInstance(GeneralMiscAnimation* behaviour);
  // TotalTime = the authored TotalTime / speed, for a speed above 0.
  void SetTrailSpeed(float speed);
  // Places the copy at the root position and rotation with scale InitialScale x Scale.
  void UpdateMatrix();

  bool IsPlaying() const override { return MiscInstance && MiscInstance->IsPlaying; }
  // Deactivates the copy and halts its behaviour.
  void Destroy() override;
  void Play(const std::string&) override { Play(); }
  void Play(std::int32_t) override { Play(); }
  void Play() override;
  void Stop() override;
  void Pause() override { Stop(); }
  void Resume() override { Play(); }
  std::int32_t GetClipCount() const override { return 1; }
  void SetEnable(bool enable) override { Enabled = enable; }
  void SetTintColor(Color) override {}

 private:
  float m_cachedSimulationTime = 0.0f;
};

struct MiscPrefabCache {
  MiscTemplate Source;
  std::vector<GeneralMiscAnimation*> InActiveInstances;  // a stack
};

class MiscManager final : public BaseAnimationManager<MiscAnimator>, public EffectUnitManager {
 public:
  static constexpr std::string_view AddressPrefix = "Assets/BakedAssets/Effect/Misc/";

  // Without a loader every name fails to load; without a frame time markers stand still;
  // without `makeSystems` a particle marker's own systems are not made; without a renderer the
  // markers' meshes are not drawn.
  MiscManager() = default;
  MiscManager(MiscTemplateLoader loadTemplate, const Platform::Host::FrameTime* time, MarkerParticleFactory makeSystems = {},
              Platform::Host::Renderer* renderer = nullptr)
      : m_loadTemplate(std::move(loadTemplate)),
        m_time(time),
        m_makeSystems(std::move(makeSystems)),
        m_renderer(renderer) {}

  void Init() override;
  // A missing template, or one without a behaviour, is logged and skipped; the rest still load.
  Platform::Routine ASyncLoadUnits(std::vector<std::string> unitNames) override;
  bool FinishLoading() const noexcept { return m_finishLoading; }
  // Throws std::runtime_error for a template without a behaviour or a second pool of one name.
  // A particle marker without a finder of its own finds the template's Particles, made for each
  // copy by the manager's factory.
  void AddMiscCache(const std::string& unitName, MiscTemplate source);
  std::int32_t GetAnimationTypeId(const std::string& unitTypeName) const;
  // The copies stay with the manager until Init.
  void Clear() override {}
  // Deactivates the live copies and returns them to their pools.
  void ClearAllUnits() override;
  // Advances every copy's tweens and wait by the frame's game time.
  void UpdateAllAnimator() override;
  // Queues the meshes of the live copies on the renderer (see Drawing above).
  void Render();

  // The marker is placed, not played. An unknown name throws std::out_of_range.
  std::int32_t SpawnNewUnit(const std::string& unitType, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 scale) override;

  // The label is recorded; markers show no tint.
  void SetUnitTintColor(std::int32_t unitId, Color tintColor, std::int32_t labelId, std::int32_t priority) override {
    BaseAnimationManager::SetUnitTintColor(unitId, tintColor, labelId, priority);
  }
  void ClearUnitTintColor(std::int32_t unitId, std::int32_t labelId) override {
    BaseAnimationManager::ClearUnitTintColor(unitId, labelId);
  }
  void SetUnitInitialScale(std::int32_t unitId, Vector3 scale) override;
  void SetUnitAnimationSpeed(std::int32_t unitId, float speed) override { Require(unitId).SetSpeed(speed); }
  bool IsFinishPlaying(std::int32_t unitId) override { return !Require(unitId).IsPlaying(); }
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation) override;
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale) override;
  void Stop(std::int32_t unitId) override { Require(unitId).Stop(); }
  void PlayClip(std::int32_t unitId, std::int32_t) override { Require(unitId).Play(); }
  void Play(std::int32_t unitId) override { Require(unitId).Play(); }
  void PlayClip(std::int32_t unitId, std::int32_t, float, float, bool) override { Require(unitId).Play(); }
  void PlayClip(std::int32_t unitId, const std::string&) override { Require(unitId).Play(); }
  Platform::Host::Matrix4 GetAttachmentMatrix(std::int32_t unitId) override;
  void GetAttachmentPositionAndRotation(std::int32_t unitId, Vector3& position, Quaternion& rotation) override;
  void RemoveUnit(std::int32_t unitId) override { RemoveAnimator(unitId); }

  AnimatorTable* AnimatorCollection() override { return m_animators.get(); }
  void SetAnimatorCollection(std::unique_ptr<AnimatorTable> table) override { m_animators = std::move(table); }
  std::unique_ptr<MiscAnimator> CreateAnimator(const std::string& unitType, std::int32_t id) override;
  void RemoveAnimator(std::int32_t id) override;

  // For tests and tools.
  MiscAnimator* Unit(std::int32_t unitId) { return GetAnimatorInstance(unitId); }
  std::size_t InstanceCount() const noexcept { return m_copies.size(); }
  std::size_t PooledCount(const std::string& name) const;

 private:
  // One mesh renderer's material of a template: the world matrices of the copies that show it
  // this frame (their capacity kept from frame to frame).
  struct MeshBatch {
    Platform::Host::MeshId Mesh = 0;
    Platform::Host::Material Material;
    Platform::Host::DrawPass Pass = Platform::Host::DrawPass::Main;
    Platform::Host::PropertyBlock Properties;  // "tintColor"
    std::vector<Matrix4> Matrices;
  };
  // A node of a copy with a mesh renderer and the batch of each of its materials.
  struct DrawnNode {
    const SceneNode* Node = nullptr;
    std::size_t FirstBatch = 0;
    std::size_t BatchCount = 0;
  };
  struct Copy {
    std::unique_ptr<SceneNode> Root;
    std::unique_ptr<GeneralMiscAnimation> Behaviour;
    std::vector<MeshBatch>* Batches = nullptr;  // its template's
    std::vector<DrawnNode> Drawn;
  };

  MiscTemplateLoader m_loadTemplate;
  const Platform::Host::FrameTime* m_time = nullptr;
  MarkerParticleFactory m_makeSystems;
  Platform::Host::Renderer* m_renderer = nullptr;
  std::unique_ptr<AnimatorTable> m_animators;
  std::map<std::string, MiscPrefabCache, std::less<>> m_prefabCaches;
  bool m_finishLoading = false;
  std::vector<std::string> m_prefabNames;
  std::vector<Copy> m_copies;
  std::map<std::string, std::vector<MeshBatch>, std::less<>> m_meshBatches;  // by marker name
  bool m_useInstancing = false;
};

}  // namespace VORN::ZQ_AnimationSystem
