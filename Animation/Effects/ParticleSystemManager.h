#pragma once
// Particle-system effects (effect kind 1). An effect is a template scene tree (Props/SceneNode)
// whose nodes carry particle systems (ParticleSimulation.h) and, optionally, trail renderers.
// The manager loads each effect once, keeps a pool of deactivated copies per effect and wraps
// the copy of each live unit in a ParticleAnimator, which adds a tint over the authored colours,
// a fade-out of one third of a second, playback speed, real-time playback, visibility and the
// clearing of a nested trail when the unit jumps.
//
// An effect whose root has a direct child named "delay" keeps its copy alive for the duration of
// that child's particle system after RemoveUnit, so its live particles can finish; a second
// RemoveUnit while that wait runs is ignored, so a copy never enters its pool twice.
// ClearAllUnits returns every live copy to its pool. The per-frame update (UpdateAllAnimator,
// once loading has finished) advances the fade-outs, the delayed removals and the particles of
// every live copy.
//
// Templates come from a loader the host fills, asked for "Assets/BakedAssets/Effect/<name>.prefab";
// trails are made by a factory the trail renderer supplies (none: effects carry no trail). A
// copy's trail is cleared when the copy goes back to its pool, so a reused copy starts clean.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stack>
#include <string>
#include <vector>

#include "Animation/Effects/EffectUnitManager.h"
#include "Animation/Effects/ParticleSimulation.h"
#include "Animation/Managers/BaseAnimationManager.h"
#include "Animation/Props/SceneNode.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/Material.h"
#include "platform/host/Mesh.h"
#include "platform/host/Renderer.h"

namespace VORN::ZQ_AnimationSystem {

class ParticleManager;
class TrailRenderer;

// A trail renderer inside an effect copy, as far as particle effects drive it.
class NestedTrail {
 public:
  virtual ~NestedTrail() = default;
  // Forgets the trail's history (its points so far).
  virtual void Clear() = 0;
};
// Makes the trail of one copy: `node` is the copy's node that carries the trail renderer and
// `authored` the ribbon as the template has it (null: the template gives none). May return null.
using NestedTrailFactory = std::function<std::unique_ptr<NestedTrail>(SceneNode& node, const TrailRenderer* authored)>;

// A loaded effect: its scene tree and the components on its nodes, each node named by its index
// in the tree's depth-first order (parents before children, children in order).
struct ParticleEffectTemplate {
  struct System {
    std::size_t Node = 0;
    ParticleSystemSettings Settings;
    bool RendererEnabled = true;
    // What draws its particles: one quad each in the world's xy plane, StartSize wide, in the
    // particle's colour ("tintColor"); a flipbook material ("Effects/QuadSprite") shows its
    // first cell.
    // None: the system simulates but draws nothing.
    std::optional<Platform::Host::Material> Material;
  };
  std::unique_ptr<SceneNode> Root;
  std::vector<System> Systems;
  std::vector<std::size_t> Trails;  // nodes with a trail renderer
  // Per entry of Trails, the ribbon as authored (missing or null: a default ribbon).
  std::vector<std::shared_ptr<const TrailRenderer>> TrailRenderers;
};
// A particle system as a marker restarts it; the host's particle systems provide it.
class MarkerParticleSystem {
 public:
  virtual ~MarkerParticleSystem() = default;
  virtual SceneNode& Node() = 0;
  // Simulates back to time 0, children included.
  virtual void Restart() = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual float Duration() const = 0;  // the main module's duration, seconds
};

// The template at an address, or null when there is none (logged by the manager).
using ParticleTemplateLoader = std::function<std::shared_ptr<const ParticleEffectTemplate>(const std::string& address)>;

// The nodes of a tree in depth-first order.
std::vector<SceneNode*> NodesInOrder(SceneNode& root);

// One copy of an effect: its scene tree, the particle system of each system node and the first
// trail.
struct ParticleEffectInstance {
  std::unique_ptr<SceneNode> Root;
  std::vector<ParticleSystem> Systems;  // in node order; Systems[0] is the root system
  std::vector<SceneNode*> SystemNodes;
  std::vector<std::optional<Platform::Host::Material>> Materials;  // per system, ready to draw instanced
  std::unique_ptr<NestedTrail> Trail;
  bool Exists() const noexcept { return Root != nullptr; }
};

struct ParticleInfo {
  bool UseDelayDestroy = false;
  float DelayDestroyTime = 0.0f;  // seconds
  bool HasNestedTrails = false;
};

class ParticleAnimator final : public BaseAnimator {
 public:
  ParticleAnimator(std::int32_t instanceId, std::string unitType);

  static constexpr std::int32_t FadeoutClipId = 98;

  bool IsPlaying() const override;
  void Destroy() override;
  // "fadeout" starts the fade-out; any other name plays the systems.
  void Play(const std::string& clipName) override;
  // Clip 98 starts the fade-out; any other plays the systems.
  void Play(std::int32_t clipId) override;
  void Play() override;
  // A playing root system restarts alone; otherwise every system plays. The range is not used.
  void Play(float start, float end, bool isLooping);
  void Stop() override;
  // No new particles; the live ones finish.
  void StopEmitting();
  void Pause() override;
  void Resume() override;
  std::int32_t GetClipCount() const override { return 1; }
  void SetEnable(bool enable) override { Enabled = enable; }
  // Start colours and gradient colour keys become `color` x their authored values.
  void SetTintColor(Color color) override;
  // Start and gradient alphas become `alpha` x their authored values.
  void SetAlpha(float alpha);

  void SetTrail(NestedTrail* trail);
  // Takes the copy; the first call caches its active systems' authored colours and renderers.
  void SetParticleInstance(ParticleEffectInstance* instance);
  void SetParticleSpeed(float speed);
  void SetUseUnscaledTime(bool flag);
  void SetVisibility(bool visible);
  void ClearTrail();
  // Places the copy at the root position, rotation and InitialScale x Scale; a move of 2 units
  // or more clears the trail.
  void UpdateMatrix();
  // Advances a running fade-out by the frame's game time; its end stops the effect.
  void UpdateAnimation(float deltaTime);
  // Back to the spawn state (white, opaque, speed 1, visible, game time) and deactivated.
  void Reset();

  ParticleEffectInstance* ParticleSystemInstance() const noexcept { return m_instance; }
  bool UseUnscaledTime() const noexcept { return m_useUnscaledTime; }
  bool IsPlayingFadeout() const noexcept { return m_isPlayingFadeout; }
  const std::vector<ParticleSystem*>& AllParticleSystems() const noexcept { return m_allParticleSystems; }

  std::string TypeName;
  std::int32_t Lod = 0;

 private:
  void StartFadeout();
  void PlayAll();

  ParticleEffectInstance* m_instance = nullptr;
  std::vector<ParticleSystem*> m_allParticleSystems;
  NestedTrail* m_trail = nullptr;
  bool m_hasTrail = false;
  float m_maxiumDist = 2.0f;
  std::int32_t m_totalFrame = 10;
  float m_baseFrameRate = 30.0f;
  float m_currentFrame = 0.0f;
  bool m_isPlayingFadeout = false;
  bool m_cachesBuilt = false;
  std::vector<Color> m_cachedStartColor;
  std::vector<std::vector<Color>> m_cachedGradientColorKeys;
  std::vector<std::vector<float>> m_cachedGradientAlphaKeys;
  std::vector<ParticleSystem*> m_activeRenderers;
  bool m_useUnscaledTime = false;
};

class ParticleSystemManager final : public BaseAnimationManager<ParticleAnimator>, public EffectUnitManager {
 public:
  // `renderer` and `time` are borrowed (no renderer: nothing is drawn; no time: nothing
  // advances); the loader and the trail factory may be empty.
  ParticleSystemManager(ParticleManager& parent, Platform::Host::Renderer* renderer, const Platform::Host::FrameTime* time,
                        ParticleTemplateLoader loadTemplate, NestedTrailFactory makeTrail = {});
  ~ParticleSystemManager() override;

  static constexpr const char* AddressPrefix = "Assets/BakedAssets/Effect/";

  // Forgets every unit, copy and loaded effect; ids start again at 1.
  void Init() override;
  Platform::Routine ASyncLoadUnits(std::vector<std::string> unitNames) override;
  bool FinishLoading() const noexcept { return m_finishLoading; }
  // Adds the effect's pool unless one exists for the name (the name is listed again either way).
  // Throws std::invalid_argument for a template without a particle system.
  void AddParticleCache(const std::string& unitName, std::shared_ptr<const ParticleEffectTemplate> source);
  std::int32_t GetAnimationTypeId(const std::string& unitTypeName) const;
  const std::vector<std::string>& PrefabNames() const noexcept { return m_prefabNames; }

  // Destroys every unit and copy and forgets the loaded effects.
  void Clear() override;
  // Ends every live unit (delayed removals included) and returns its copy to its pool.
  void ClearAllUnits() override;
  void UpdateAllAnimator() override;

  // Throws std::out_of_range for a name without a pool.
  std::int32_t SpawnNewUnit(const std::string& unitType, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 scale) override;
  // As above with the unit's detail level; the trail is cleared before the copy is placed.
  std::int32_t SpawnNewUnit(const std::string& unitType, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 scale, std::int32_t lod);

  void SetUnitTintColor(std::int32_t unitId, Color tintColor, std::int32_t labelId, std::int32_t priority) override {
    BaseAnimationManager::SetUnitTintColor(unitId, tintColor, labelId, priority);
  }
  void ClearUnitTintColor(std::int32_t unitId, std::int32_t labelId) override {
    BaseAnimationManager::ClearUnitTintColor(unitId, labelId);
  }
  void SetUnitInitialScale(std::int32_t unitId, Vector3 scale) override;
  void SetUnitAnimationSpeed(std::int32_t unitId, float speed) override { Require(unitId).SetParticleSpeed(speed); }
  bool IsFinishPlaying(std::int32_t unitId) override { return !Require(unitId).IsPlaying(); }
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation) override;
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale) override;
  void Stop(std::int32_t unitId) override { Require(unitId).Stop(); }
  void PlayClip(std::int32_t unitId, std::int32_t clipId) override;
  void PlayClipWithRealTimer(std::int32_t unitId, std::int32_t clipId) override;
  void Play(std::int32_t unitId) override { Require(unitId).Play(); }
  void PlayClip(std::int32_t unitId, std::int32_t, float start, float end, bool isLooping) override {
    Require(unitId).Play(start, end, isLooping);
  }
  void PlayClip(std::int32_t unitId, const std::string& clipName) override { Require(unitId).Play(clipName); }
  Platform::Host::Matrix4 GetAttachmentMatrix(std::int32_t unitId) override;
  void GetAttachmentPositionAndRotation(std::int32_t unitId, Vector3& position, Quaternion& rotation) override;
  void RemoveUnit(std::int32_t unitId) override { RemoveAnimator(unitId); }
  // Draws the particles of every visible system of every live copy: one instanced draw per
  // system and 100 particles (the per-frame update ends with it).
  void Render();
  void SetVisible(std::int32_t unitId, bool visible) override { Require(unitId).SetVisibility(visible); }

  AnimatorTable* AnimatorCollection() override { return m_animators.get(); }
  void SetAnimatorCollection(std::unique_ptr<AnimatorTable> table) override { m_animators = std::move(table); }
  std::unique_ptr<ParticleAnimator> CreateAnimator(const std::string& unitType, std::int32_t id) override;
  void RemoveAnimator(std::int32_t id) override;

  // The sphere the effect's particles stay in when it is spawned at the origin unscaled and
  // unturned: about the origin, reaching every system's node, plus the distance its particles
  // fly in their lifetime, plus half their size. False (nothing written) for a name without a
  // pool, or for settings whose reach is not a finite number.
  bool GetUnitBoundsInfo(const std::string& unitType, Vector3& centre, float& radius) const;

  // Live particle systems on the nodes of another effect's copy (a marker's): one per system of
  // `systems` whose node is active in its hierarchy, root first, on the node of `root` at the
  // same depth-first index (the copy's tree mirrors the template's; a system whose node the
  // tree lacks is left out). The manager advances them with its units while their node is active
  // in its hierarchy and draws them with its units. They belong to the caller and leave the
  // manager when they go; they may outlive it.
  std::vector<std::unique_ptr<MarkerParticleSystem>> MakeMarkerSystems(SceneNode& root,
                                                                      const ParticleEffectTemplate& systems);
  class AttachedSystem;
  // The marker systems alive, in the order they were made.
  const std::vector<AttachedSystem*>& AttachedSystems() const noexcept { return *m_attached; }

  // Copies waiting in the effect's pool (0 for an unknown name); every copy ever made.
  std::size_t PooledCount(const std::string& unitType) const;
  std::size_t InstanceCount() const noexcept { return m_allInstances.size(); }

 private:
  struct PrefabCache {
    std::shared_ptr<const ParticleEffectTemplate> Source;
    std::size_t SourceNode = 0;  // the node of the first particle system: what is copied
    std::stack<ParticleEffectInstance*> InActiveInstances;
    ParticleInfo ParticleSystemInfo;
  };
  struct PendingRemoval {
    std::int32_t Id;
    float Remaining;
  };

  Platform::Routine AsynicLoadUnitData(std::vector<std::string> unitNames);
  // The effect's pool; throws std::out_of_range for a name without one, before any id is used.
  PrefabCache& RequirePool(const std::string& unitType);
  // Both spawns: a level also clears the trail before the copy is placed.
  std::int32_t Spawn(const std::string& unitType, Vector3 position, Quaternion rotation, Vector3 scale,
                     std::optional<std::int32_t> lod);
  std::unique_ptr<ParticleEffectInstance> Instantiate(const PrefabCache& cache);
  void Recycle(std::int32_t id);
  void ApplyLod(ParticleAnimator& animator);

  Platform::Host::MeshId QuadMesh();
  // One system's particles: an instanced draw per MaxInstancesPerDraw particles.
  void DrawSystem(const ParticleSystem& system, const Platform::Host::Material& material);

  ParticleManager* m_parentManager;
  Platform::Host::Renderer* m_renderer;
  std::unique_ptr<Platform::Host::Mesh> m_quadMesh;
  std::vector<Platform::Host::Matrix4> m_drawMatrices;  // reused every frame
  std::vector<Platform::Vector4> m_drawTints;
  Platform::Host::PropertyBlock m_drawBlock;
  const Platform::Host::FrameTime* m_time;
  ParticleTemplateLoader m_loadTemplate;
  NestedTrailFactory m_makeTrail;
  std::unique_ptr<AnimatorTable> m_animators;
  std::map<std::string, PrefabCache, std::less<>> m_prefabCaches;
  bool m_finishLoading = false;
  std::vector<std::string> m_prefabNames;
  std::vector<std::unique_ptr<ParticleEffectInstance>> m_allInstances;
  std::vector<PendingRemoval> m_pendingRemovals;
  std::uint32_t m_nextSeed = 1;
  // Shared with the marker systems, which take themselves out when they go.
  std::shared_ptr<std::vector<AttachedSystem*>> m_attached = std::make_shared<std::vector<AttachedSystem*>>();
};

// One marker system: its simulation, what draws it and the node it rides on.
class ParticleSystemManager::AttachedSystem final : public MarkerParticleSystem {
 public:
  AttachedSystem(SceneNode& node, const ParticleEffectTemplate::System& authored, std::uint32_t seed,
                 std::shared_ptr<std::vector<AttachedSystem*>> registry);
  ~AttachedSystem() override;
  AttachedSystem(const AttachedSystem&) = delete;
  AttachedSystem& operator=(const AttachedSystem&) = delete;

  SceneNode& Node() override { return *m_node; }
  // Back to time 0 with no particles; the next Play starts the cycle again.
  void Restart() override { System.Stop(true); }
  void Play() override { System.Play(); }
  // Emission ends and the particles go.
  void Stop() override { System.Stop(true); }
  float Duration() const override { return System.Main.Duration; }

  ParticleSystem System;
  std::optional<Platform::Host::Material> Material;

 private:
  SceneNode* m_node;
  std::shared_ptr<std::vector<AttachedSystem*>> m_registry;
};

// Makes the marker systems through the facade's particle-system manager (none: no systems).
using MarkerParticleFactory =
    std::function<std::vector<std::unique_ptr<MarkerParticleSystem>>(SceneNode& root, const ParticleEffectTemplate& systems)>;
MarkerParticleFactory MarkerParticlesOf(ParticleManager& facade);

}  // namespace VORN::ZQ_AnimationSystem
