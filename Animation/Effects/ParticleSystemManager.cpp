/*
 * Runs pooled particle effects from loading to drawing. Loaded templates fill one pool per name; a
 * spawn takes a waiting copy or builds one and hands it to a new animator, which tints, fades,
 * places and times it through raw pointers. Each frame UpdateAllAnimator advances fades, recycles
 * units whose delay has run out, simulates the particles, including those of marker systems that
 * callers own, and ends by drawing them in instanced batches. Depth-first node indices tie a
 * template's components to the copied trees, so both must keep the same shape. The frame work does
 * nothing until a unit table exists and ASyncLoadUnits has finished.
 */
#include "Animation/Effects/ParticleSystemManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "Animation/Effects/MiscManager.h"
#include "Animation/Effects/ParticleManager.h"
#include "Animation/Effects/QuadBatch.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/log/Log.h"

namespace VORN::ZQ_AnimationSystem {

namespace {

constexpr Color White{1.0f, 1.0f, 1.0f, 1.0f};

Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// The node's own origin pushed through its full matrix, so the transforms of its parents count
// too.
Vector3 WorldPosition(const SceneNode& node) {
  return Platform::Host::MultiplyPoint(node.LocalToWorldMatrix(), Vector3{0.0f, 0.0f, 0.0f});
}

float Distance(Vector3 a, Vector3 b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A system's material made ready to draw instanced (none: the system draws nothing).
std::optional<Platform::Host::Material> InstancedMaterial(const ParticleEffectTemplate::System& system) {
  if (!system.Material) return std::nullopt;
  // Works on a material of its own: the template is shared by every copy and stays as authored.
  Platform::Host::Material material = MakeQuadPackage(*system.Material, true, 1, false).Material[0];
  PrepareEffectMaterial(material, true, true);
  return material;
}

}  // namespace

// Positions in this list are the node indices that templates use for systems and trails. The
// pointers belong to the tree and last only as long as its nodes.
std::vector<SceneNode*> NodesInOrder(SceneNode& root) {
  std::vector<SceneNode*> nodes;
  root.ForEachInHierarchy([&nodes](SceneNode& node) { nodes.push_back(&node); });
  return nodes;
}

// ---- ParticleAnimator ----

ParticleAnimator::ParticleAnimator(std::int32_t instanceId, std::string unitType)
    : BaseAnimator(instanceId, unitType), TypeName(unitType) {
  SetSpeed(1.0f);
}

// Only the root system decides. Systems[0] exists in every copy the manager makes, because
// AddParticleCache refuses a template without a system.
bool ParticleAnimator::IsPlaying() const { return m_instance && m_instance->Exists() && m_instance->Systems[0].IsPlaying(); }

// Only switches the copy off, which also takes it out of simulation and drawing; the memory
// belongs to the manager's m_allInstances.
void ParticleAnimator::Destroy() {
  if (m_instance && m_instance->Exists()) m_instance->Root->Active = false;
}

// Only rewinds the counter and raises the flag; UpdateAnimation does the fading. Calling it during
// a fade starts that fade again from the first frame.
void ParticleAnimator::StartFadeout() {
  m_currentFrame = 0.0f;
  m_isPlayingFadeout = true;
}

void ParticleAnimator::PlayAll() {
  if (!m_instance) return;
  m_instance->Systems[0].Play();
  // In a copy the manager made, the root system is in this list as well, so it gets the call twice
  // here and in Stop and Pause.
  for (ParticleSystem* system : m_allParticleSystems) system->Play();
}

void ParticleAnimator::Play(const std::string& clipName) {
  if (clipName == "fadeout") {
    StartFadeout();
  } else {
    PlayAll();
  }
}

void ParticleAnimator::Play(std::int32_t clipId) {
  if (clipId == FadeoutClipId) {
    StartFadeout();
  } else {
    PlayAll();
  }
}

void ParticleAnimator::Play() { PlayAll(); }

void ParticleAnimator::Play(float, float, bool) {
  if (!m_instance) return;
  ParticleSystem& root = m_instance->Systems[0];
  if (root.IsPlaying()) {
    root.Stop();
    root.Play();
  } else {
    PlayAll();
  }
}

void ParticleAnimator::Stop() {
  if (m_instance) {
    m_instance->Systems[0].Stop();
    for (ParticleSystem* system : m_allParticleSystems) system->Stop();
  }
  m_isPlayingFadeout = false;
}

void ParticleAnimator::StopEmitting() {
  if (!m_instance) return;
  // Goes through all systems of the copy, also those on nodes that were inactive when the caches
  // were built, and leaves a running fade-out alone, unlike Stop.
  for (ParticleSystem& system : m_instance->Systems) system.Stop(false);
}

void ParticleAnimator::Pause() {
  if (!m_instance) return;
  m_instance->Systems[0].Pause();
  for (ParticleSystem* system : m_allParticleSystems) system->Pause();
}

void ParticleAnimator::Resume() { PlayAll(); }

void ParticleAnimator::SetTintColor(Color color) {
  for (std::size_t i = 0; i < m_allParticleSystems.size(); ++i) {
    ParticleSystemSettings& main = m_allParticleSystems[i]->Main;
    // Always multiplies the cached authored colour, never the current one, so repeated tints do
    // not pile up: authored (0.8, 0.8, 0.8, 0.5) under tint (1, 0.5, 0.5, 1) gives (0.8, 0.4, 0.4,
    // 0.5). SetAlpha writes the start alpha too, so the later of the two calls decides it.
    main.StartColor = Multiply(color, m_cachedStartColor[i]);
    if (main.ColorOverLifetimeEnabled) {
      std::vector<GradientColorKey>& keys = main.ColorOverLifetime.ColorKeys;
      const std::vector<Color>& authored = m_cachedGradientColorKeys[i];
      // The second bound covers a gradient that was off when the caches were built: its cached
      // list is empty, so its keys stay untouched.
      for (std::size_t j = 0; j < keys.size() && j < authored.size(); ++j) keys[j].Color = Multiply(color, authored[j]);
    }
  }
}

void ParticleAnimator::SetAlpha(float alpha) {
  for (std::size_t i = 0; i < m_allParticleSystems.size(); ++i) {
    ParticleSystemSettings& main = m_allParticleSystems[i]->Main;
    // Starts from the authored alpha, so a fade can set a new value each frame without compounding
    // the earlier ones. The colour channels keep their tint.
    main.StartColor.a = m_cachedStartColor[i].a * alpha;
    if (main.ColorOverLifetimeEnabled) {
      std::vector<GradientAlphaKey>& keys = main.ColorOverLifetime.AlphaKeys;
      const std::vector<float>& authored = m_cachedGradientAlphaKeys[i];
      for (std::size_t j = 0; j < keys.size() && j < authored.size(); ++j) keys[j].Alpha = authored[j] * alpha;
    }
  }
}

void ParticleAnimator::SetTrail(NestedTrail* trail) {
  // The first trail that is not null stays for the animator's life; later calls change nothing.
  if (m_hasTrail || !trail) return;
  m_trail = trail;
  m_hasTrail = true;
}

// The cached pointers aim into instance->Systems, so that vector must not grow or move its
// elements afterwards. The caches are built for the first copy only, hence one animator serves one
// copy.
void ParticleAnimator::SetParticleInstance(ParticleEffectInstance* instance) {
  m_instance = instance;
  if (!m_cachesBuilt && instance) {
    m_cachesBuilt = true;
    for (std::size_t i = 0; i < instance->Systems.size(); ++i) {
      // The root must already be active here, or every system would be skipped and tint, alpha,
      // speed and visibility would reach none of them. CreateAnimator activates it first for this
      // reason.
      if (!instance->SystemNodes[i]->ActiveInHierarchy()) continue;
      ParticleSystem& system = instance->Systems[i];
      m_allParticleSystems.push_back(&system);
      m_cachedStartColor.push_back(system.Main.StartColor);
      // Renderers that are off at this point stay out of the list, so SetVisibility(true) cannot
      // reveal a system authored as hidden.
      if (system.RendererEnabled) m_activeRenderers.push_back(&system);
      std::vector<Color> colors;
      std::vector<float> alphas;
      if (system.Main.ColorOverLifetimeEnabled) {
        for (const GradientColorKey& key : system.Main.ColorOverLifetime.ColorKeys) colors.push_back(key.Color);
        for (const GradientAlphaKey& key : system.Main.ColorOverLifetime.AlphaKeys) alphas.push_back(key.Alpha);
      }
      // Pushed even when empty: entry i of the colour caches must belong to entry i of
      // m_allParticleSystems.
      m_cachedGradientColorKeys.push_back(std::move(colors));
      m_cachedGradientAlphaKeys.push_back(std::move(alphas));
    }
  }
  // Both calls write through m_allParticleSystems, so they have to follow the loop that fills it.
  SetUseUnscaledTime(false);
  SetParticleSpeed(1.0f);
}

void ParticleAnimator::SetParticleSpeed(float speed) {
  // The base speed is set as well because the fade-out counter multiplies by Speed(); at speed 2 a
  // fade takes half the time.
  SetSpeed(speed);
  if (!m_instance) return;
  for (ParticleSystem* system : m_allParticleSystems) system->SimulationSpeed = speed;
}

void ParticleAnimator::SetUseUnscaledTime(bool flag) {
  m_useUnscaledTime = flag;
  for (ParticleSystem* system : m_allParticleSystems) system->UseUnscaledTime = flag;
}

void ParticleAnimator::SetVisibility(bool visible) {
  for (ParticleSystem* system : m_activeRenderers) system->RendererEnabled = visible;
}

void ParticleAnimator::ClearTrail() {
  if (m_trail) m_trail->Clear();
}

void ParticleAnimator::UpdateMatrix() {
  if (!m_instance || !m_instance->Exists()) return;
  SceneNode& root = *m_instance->Root;
  // Taken before the new transform is written; afterwards the old place is lost and the jump could
  // not be measured.
  const Vector3 before = WorldPosition(root);
  root.LocalPosition = RootPosition();
  root.LocalRotation = RootRotation();
  root.LocalScale = {InitialScale.x * Scale.x, InitialScale.y * Scale.y, InitialScale.z * Scale.z};
  // With the limit of 2, a move from x = 0 to x = 1.5 keeps the ribbon, while one to x = 2 clears
  // it so that no streak is drawn across the gap.
  if (m_hasTrail && Distance(before, WorldPosition(root)) >= m_maxiumDist) ClearTrail();
}

// The counter runs in frames of a 30 per second clip that is 10 frames long. After 0.1 s at speed
// 1 it stands at 3 and the alpha is 0.7. The manager passes game time, so a fade follows game time
// even for a unit whose particles run on real time.
void ParticleAnimator::UpdateAnimation(float deltaTime) {
  const float total = static_cast<float>(m_totalFrame);
  if (!m_isPlayingFadeout || !(m_currentFrame < total)) return;
  m_currentFrame += deltaTime * Speed() * m_baseFrameRate;
  // Reaching the last frame ends it: waiting for a frame beyond would leave a fade that lands
  // exactly on it invisible but playing for ever.
  if (m_currentFrame >= total) {
    m_isPlayingFadeout = false;
    Stop();
  } else {
    SetAlpha(std::max(0.0f, 1.0f - m_currentFrame / total));
  }
}

// Writes the authored values back into the copy itself, which outlives this animator in the pool.
// The next animator caches whatever it finds there as authored, so a leftover tint, fade or hidden
// renderer would become permanent for that copy.
void ParticleAnimator::Reset() {
  SetTintColor(White);
  SetAlpha(1.0f);
  SetParticleSpeed(1.0f);
  SetVisibility(true);
  SetUseUnscaledTime(false);
  m_isPlayingFadeout = false;
  if (m_instance && m_instance->Exists()) m_instance->Root->Active = false;
}

// ---- ParticleSystemManager ----

ParticleSystemManager::ParticleSystemManager(ParticleManager& parent, Platform::Host::Renderer* renderer,
                                             const Platform::Host::FrameTime* time, ParticleTemplateLoader loadTemplate,
                                             NestedTrailFactory makeTrail)
    : m_parentManager(&parent), m_renderer(renderer), m_time(time), m_loadTemplate(std::move(loadTemplate)), m_makeTrail(std::move(makeTrail)) {}

ParticleSystemManager::~ParticleSystemManager() = default;

void ParticleSystemManager::Init() {
  // The old animators go first because they point into the copies released below. Marker systems
  // and m_nextSeed are left alone, so markers held by callers carry on and seeds continue from
  // where they were.
  m_animators = std::make_unique<AnimatorTable>();
  m_prefabCaches.clear();
  m_allInstances.clear();
  m_prefabNames.clear();
  m_pendingRemovals.clear();
  m_finishLoading = false;
  m_currentId = 0;
}

// The names are taken by value so that they live in the coroutine and survive a suspension; a
// reference could dangle once the caller has returned.
Platform::Routine ParticleSystemManager::ASyncLoadUnits(std::vector<std::string> unitNames) {
  co_await AsynicLoadUnitData(std::move(unitNames));
  // Set once the batch is through, even if some names failed. Until then UpdateAllAnimator returns
  // at once.
  m_finishLoading = true;
  VivideUtil::LogTiming("Finishing loading particle system prefabs");
}

Platform::Routine ParticleSystemManager::AsynicLoadUnitData(std::vector<std::string> unitNames) {
  for (const std::string& name : unitNames) {
    // Only names that stay inside the effect folder become addresses.
    if (!IsSafeEffectName(name)) {
      Platform::Log::Error("Failed to load the particle effect \"" + name + "\": the name is not a file name");
      continue;
    }
    const std::string address = AddressPrefix + name + ".prefab";
    std::shared_ptr<const ParticleEffectTemplate> source = m_loadTemplate ? m_loadTemplate(address) : nullptr;
    if (!source || !source->Root) {
      Platform::Log::Error("Failed to load the particle effect " + address);
      continue;
    }
    try {
      AddParticleCache(name, std::move(source));
    } catch (const std::invalid_argument& error) {
      // One bad template is reported; the rest of the batch still loads.
      Platform::Log::Error(error.what());
    }
  }
  co_return;
}

// Needs a source that is not null, since its systems are read first. The lowest node index that
// carries a system becomes the node that copies start from; the largest size_t stands for "none
// found" because every real index is smaller.
void ParticleSystemManager::AddParticleCache(const std::string& unitName,
                                             std::shared_ptr<const ParticleEffectTemplate> source) {
  std::size_t first = static_cast<std::size_t>(-1);
  for (const ParticleEffectTemplate::System& system : source->Systems) first = std::min(first, system.Node);
  if (!source->Root || first == static_cast<std::size_t>(-1)) {
    throw std::invalid_argument("There's no particlesystem attached to the gameobject for \"" + unitName + "\"");
  }
  // Listed before the duplicate check, so loading "a", "a", "b" puts "b" at position 2 of the list
  // that GetAnimationTypeId searches. The repeated load keeps the first pool and template.
  m_prefabNames.push_back(unitName);
  if (m_prefabCaches.contains(unitName)) return;

  ParticleInfo info;
  std::vector<SceneNode*> nodes = NodesInOrder(*source->Root);
  // Only direct children of the template's root count, and only the first one named "delay". If
  // that child carries no system, the effect is removed without a wait.
  for (const auto& child : source->Root->Children()) {
    if (child->Name != "delay") continue;
    const std::size_t index =
        static_cast<std::size_t>(std::find(nodes.begin(), nodes.end(), child.get()) - nodes.begin());
    for (const ParticleEffectTemplate::System& system : source->Systems) {
      if (system.Node == index) {
        info.UseDelayDestroy = true;
        info.DelayDestroyTime = system.Settings.Duration;
      }
    }
    break;
  }
  info.HasNestedTrails = !source->Trails.empty();
  PrefabCache& cache = m_prefabCaches[unitName];
  cache.Source = std::move(source);
  cache.SourceNode = first;
  cache.ParticleSystemInfo = info;
}

std::int32_t ParticleSystemManager::GetAnimationTypeId(const std::string& unitTypeName) const {
  return IndexOfName(m_prefabNames, unitTypeName);
}

std::unique_ptr<ParticleEffectInstance> ParticleSystemManager::Instantiate(const PrefabCache& cache) {
  // The copied subtree starts at the first system's node; its nodes keep their depth-first order.
  std::vector<SceneNode*> nodes = NodesInOrder(*cache.Source->Root);
  const SceneNode& sourceNode = *nodes[cache.SourceNode];
  std::size_t subtreeSize = 0;
  sourceNode.ForEachInHierarchy([&subtreeSize](const SceneNode&) { ++subtreeSize; });
  // Depth-first order keeps a subtree in one unbroken run of indices. With SourceNode 2 and three
  // nodes, the run is 2 to 4, and a system on node 4 lands on copied[2]. Systems and trails
  // outside the run have no node in the copy and are dropped.
  const std::size_t begin = cache.SourceNode, end = cache.SourceNode + subtreeSize;

  auto copy = std::make_unique<ParticleEffectInstance>();
  copy->Root = sourceNode.Clone();
  std::vector<SceneNode*> copied = NodesInOrder(*copy->Root);
  std::vector<const ParticleEffectTemplate::System*> systems;
  for (const ParticleEffectTemplate::System& system : cache.Source->Systems) {
    if (system.Node >= begin && system.Node < end) systems.push_back(&system);
  }
  // Brings the system on the copy's root to the front, which is what lets the animator treat
  // Systems[0] as the root system. Systems sharing a node keep their template order.
  std::stable_sort(systems.begin(), systems.end(), [](auto* a, auto* b) { return a->Node < b->Node; });
  for (const ParticleEffectTemplate::System* system : systems) {
    // A fresh seed per system gives each copy its own random sequence.
    copy->Systems.emplace_back(system->Settings, m_nextSeed++);
    copy->Systems.back().RendererEnabled = system->RendererEnabled;
    copy->SystemNodes.push_back(copied[system->Node - begin]);
    copy->Materials.push_back(InstancedMaterial(*system));
  }
  if (m_makeTrail) {
    const ParticleEffectTemplate& source = *cache.Source;
    for (std::size_t i = 0; i < source.Trails.size(); ++i) {
      const std::size_t trail = source.Trails[i];
      if (trail >= begin && trail < end) {
        // TrailRenderers may be shorter than Trails; a missing entry is passed on as null.
        const TrailRenderer* authored = i < source.TrailRenderers.size() ? source.TrailRenderers[i].get() : nullptr;
        copy->Trail = m_makeTrail(*copied[trail - begin], authored);
        // A copy holds one trail: the first entry of Trails that lies inside the subtree.
        break;
      }
    }
  }
  return copy;
}

// The reference stays valid while other effects are added, since std::map does not move its
// elements; Init and Clear end it.
ParticleSystemManager::PrefabCache& ParticleSystemManager::RequirePool(const std::string& unitType) {
  const auto found = m_prefabCaches.find(unitType);
  if (found == m_prefabCaches.end()) {
    throw std::out_of_range("Particle systems: the effect " + unitType + " is not loaded");
  }
  return found->second;
}

std::unique_ptr<ParticleAnimator> ParticleSystemManager::CreateAnimator(const std::string& unitType, std::int32_t id) {
  PrefabCache& cache = RequirePool(unitType);
  ParticleEffectInstance* copy;
  if (!cache.InActiveInstances.empty()) {
    copy = cache.InActiveInstances.top();
    cache.InActiveInstances.pop();
  } else {
    // The copy is held through a unique_ptr, so the raw pointers kept by pools and animators
    // survive growth of m_allInstances.
    m_allInstances.push_back(Instantiate(cache));
    copy = m_allInstances.back().get();
  }
  // May be null even for an effect with trails, when the factory gave none or no trail lies in the
  // copied subtree; SetTrail ignores null.
  NestedTrail* trail = cache.ParticleSystemInfo.HasNestedTrails ? copy->Trail.get() : nullptr;
  copy->Root->Active = true;
  auto animator = std::make_unique<ParticleAnimator>(id, unitType);
  animator->SetTrail(trail);
  animator->SetParticleInstance(copy);
  animator->SetParticleSpeed(1.0f);
  return animator;
}

std::int32_t ParticleSystemManager::SpawnNewUnit(const std::string& unitType, std::int32_t, Vector3 position,
                                                 Quaternion rotation, Vector3 scale) {
  return Spawn(unitType, position, rotation, scale, std::nullopt);
}

std::int32_t ParticleSystemManager::SpawnNewUnit(const std::string& unitType, std::int32_t, Vector3 position,
                                                 Quaternion rotation, Vector3 scale, std::int32_t lod) {
  return Spawn(unitType, position, rotation, scale, lod);
}

std::int32_t ParticleSystemManager::Spawn(const std::string& unitType, Vector3 position, Quaternion rotation,
                                          Vector3 scale, std::optional<std::int32_t> lod) {
  // Called for its exception alone, so that an unknown name fails before a unit is added.
  RequirePool(unitType);
  const std::int32_t id = AddAnimator(unitType);
  ParticleAnimator& animator = Require(id);
  animator.Name = unitType;
  if (lod) animator.Lod = *lod;
  animator.SetTintColor(White);
  animator.SetRootPosition(position);
  animator.SetRootRotation(rotation);
  animator.Scale = scale;
  // A reused copy still stands where its last unit left it.
  if (lod) animator.ClearTrail();
  animator.UpdateMatrix();
  ApplyLod(animator);
  return id;
}

void ParticleSystemManager::ApplyLod(ParticleAnimator& animator) {
  // With a current level of 1, units of level 1 and 2 show and a unit left at the default 0 is
  // hidden. The test is made at spawn only; this class does not repeat it when the level changes,
  // and a later SetVisible overrides it.
  animator.SetVisibility(animator.Lod >= m_parentManager->CurrentLod());
}

void ParticleSystemManager::SetUnitInitialScale(std::int32_t unitId, Vector3 scale) {
  ParticleAnimator& animator = Require(unitId);
  animator.InitialScale = scale;
  animator.UpdateMatrix();
}

void ParticleSystemManager::UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation) {
  ParticleAnimator& animator = Require(unitId);
  animator.SetRootPosition(position);
  animator.SetRootRotation(rotation);
  animator.UpdateMatrix();
}

void ParticleSystemManager::UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation,
                                                Vector3 scale) {
  ParticleAnimator& animator = Require(unitId);
  animator.SetRootPosition(position);
  animator.SetRootRotation(rotation);
  animator.Scale = scale;
  animator.UpdateMatrix();
}

void ParticleSystemManager::PlayClip(std::int32_t unitId, std::int32_t clipId) {
  ParticleAnimator& animator = Require(unitId);
  animator.SetUseUnscaledTime(false);
  animator.Play(clipId);
}

void ParticleSystemManager::PlayClipWithRealTimer(std::int32_t unitId, std::int32_t clipId) {
  ParticleAnimator& animator = Require(unitId);
  // Each clip start picks its clock before playing, so a real-time play does not carry over to the
  // next PlayClip.
  animator.SetUseUnscaledTime(true);
  animator.Play(clipId);
}

Platform::Host::Matrix4 ParticleSystemManager::GetAttachmentMatrix(std::int32_t unitId) {
  ParticleAnimator& animator = Require(unitId);
  ParticleEffectInstance* copy = animator.ParticleSystemInstance();
  return copy && copy->Exists() ? copy->Root->LocalToWorldMatrix() : Platform::Host::Matrix4{};
}

void ParticleSystemManager::GetAttachmentPositionAndRotation(std::int32_t unitId, Vector3& position,
                                                             Quaternion& rotation) {
  ParticleAnimator& animator = Require(unitId);
  // The position and rotation last set on the animator, not read back from the copy's node.
  position = animator.RootPosition();
  rotation = animator.RootRotation();
}

void ParticleSystemManager::RemoveAnimator(std::int32_t id) {
  ParticleAnimator* animator = GetAnimatorInstance(id);
  if (!animator) return;
  // A removal already waiting for its delay is not started twice.
  for (const PendingRemoval& pending : m_pendingRemovals) {
    if (pending.Id == id) return;
  }
  const auto found = m_prefabCaches.find(animator->TypeName);
  if (found != m_prefabCaches.end() && found->second.ParticleSystemInfo.UseDelayDestroy) {
    // The unit stays in the table during the wait, so its particles are still simulated and drawn
    // until Recycle takes it.
    animator->Stop();
    m_pendingRemovals.push_back({id, found->second.ParticleSystemInfo.DelayDestroyTime});
    return;
  }
  Recycle(id);
}

void ParticleSystemManager::Recycle(std::int32_t id) {
  ParticleAnimator* animator = GetAnimatorInstance(id);
  if (!animator) return;
  ParticleEffectInstance* copy = animator->ParticleSystemInstance();
  const auto found = m_prefabCaches.find(animator->TypeName);
  if (copy && copy->Exists() && found != m_prefabCaches.end()) {
    // The pool is found by the animator's TypeName, so the copy returns to the effect it was made
    // from.
    copy->Root->Active = false;
    found->second.InActiveInstances.push(copy);
  }
  // The ribbon of the unit that leaves must not join the next unit's.
  animator->ClearTrail();
  // Has to run before Remove, which ends the animator and with it the cached authored values that
  // Reset needs.
  animator->Reset();
  m_animators->Remove(id);
}

void ParticleSystemManager::ClearAllUnits() {
  m_pendingRemovals.clear();
  if (!m_animators) return;
  // Ids are gathered first because Recycle takes entries out of the table, which must not happen
  // while ForEach walks it.
  std::vector<std::int32_t> ids;
  m_animators->ForEach([&ids](std::int32_t id, std::unique_ptr<ParticleAnimator>&) { ids.push_back(id); });
  for (std::int32_t id : ids) {
    if (ParticleAnimator* animator = GetAnimatorInstance(id)) animator->Stop();
    Recycle(id);
  }
}

void ParticleSystemManager::Clear() {
  m_pendingRemovals.clear();
  // Animators and pools hold raw pointers to the copies, so both go before m_allInstances frees
  // them.
  if (m_animators) DestoryAllAnimator();
  m_prefabCaches.clear();
  m_prefabNames.clear();
  m_allInstances.clear();
}

void ParticleSystemManager::UpdateAllAnimator() {
  if (!m_finishLoading || !m_animators || !m_time) return;
  const float gameDelta = m_time->DeltaTime, realDelta = m_time->UnscaledDeltaTime;
  m_animators->ForEach([gameDelta](std::int32_t, std::unique_ptr<ParticleAnimator>& animator) {
    animator->UpdateAnimation(gameDelta);
  });
  // Delayed removals wait on game time; a finished wait recycles its unit.
  std::vector<std::int32_t> due;
  for (PendingRemoval& pending : m_pendingRemovals) {
    pending.Remaining -= gameDelta;
    // With a delay of 1 s and frames of 0.25 s, the unit is recycled in the fourth update. The
    // erase below repeats the same test, so exactly the ids collected here leave the list.
    if (!(pending.Remaining > 0.0f)) due.push_back(pending.Id);
  }
  std::erase_if(m_pendingRemovals, [](const PendingRemoval& p) { return !(p.Remaining > 0.0f); });
  // Done outside the loops above and before the simulation, so a unit whose wait has ended is
  // neither advanced nor drawn in this frame.
  for (std::int32_t id : due) Recycle(id);
  // The particles of every live copy.
  m_animators->ForEach([gameDelta, realDelta](std::int32_t, std::unique_ptr<ParticleAnimator>& animator) {
    ParticleEffectInstance* copy = animator->ParticleSystemInstance();
    if (!copy || !copy->Exists() || !copy->Root->Active) return;
    for (std::size_t i = 0; i < copy->Systems.size(); ++i) {
      // Each system gets both clocks and picks by its UseUnscaledTime flag; its emission point is
      // the node's current world position, so it follows a moving unit.
      copy->Systems[i].Advance(gameDelta, realDelta, WorldPosition(*copy->SystemNodes[i]));
    }
  });
  // The systems of the markers' copies.
  for (AttachedSystem* attached : *m_attached) {
    // A marker system on an inactive node is frozen rather than stopped: it keeps its particles
    // and goes on when the node is active again.
    if (attached->Node().ActiveInHierarchy()) attached->System.Advance(gameDelta, realDelta, WorldPosition(attached->Node()));
  }
  Render();
}

Platform::Host::MeshId ParticleSystemManager::QuadMesh() {
  // Made on first use and then shared by every draw. Needs a renderer, which Render checks before
  // any system gets this far.
  if (!m_quadMesh) {
    m_quadMesh = std::make_unique<Platform::Host::Mesh>(*m_renderer);
    m_quadMesh->Data() = UnitQuadData();
    m_quadMesh->Upload(true);
  }
  return m_quadMesh->Id();
}

void ParticleSystemManager::Render() {
  if (!m_renderer || !m_animators) return;
  m_animators->ForEach([this](std::int32_t, std::unique_ptr<ParticleAnimator>& animator) {
    ParticleEffectInstance* copy = animator->ParticleSystemInstance();
    if (!copy || !copy->Exists() || !copy->Root->Active) return;
    for (std::size_t i = 0; i < copy->Systems.size(); ++i) {
      if (copy->Materials[i]) DrawSystem(copy->Systems[i], *copy->Materials[i]);
    }
  });
  for (AttachedSystem* attached : *m_attached) {
    if (attached->Material && attached->Node().ActiveInHierarchy()) DrawSystem(attached->System, *attached->Material);
  }
}

void ParticleSystemManager::DrawSystem(const ParticleSystem& system, const Platform::Host::Material& material) {
  const ParticleArrays& particles = system.Particles();
  if (!system.RendererEnabled || particles.Size() == 0) return;
  const float size = system.Main.StartSize;
  // With a limit of 100, 250 particles take three draws of 100, 100 and 50. Matrices and tints are
  // refilled together for each draw, so index k of one belongs to index k of the other.
  for (std::size_t first = 0; first < particles.Size(); first += Platform::Host::MaxInstancesPerDraw) {
    const std::size_t count = std::min<std::size_t>(Platform::Host::MaxInstancesPerDraw, particles.Size() - first);
    m_drawMatrices.clear();
    m_drawTints.clear();
    for (std::size_t k = first; k < first + count; ++k) {
      // No rotation is applied, so quads do not turn to the camera, and all particles of a system
      // share StartSize.
      m_drawMatrices.push_back(TrsMatrix(particles.Position[k], Platform::Host::Identity, {size, size, size}));
      const Color c = particles.Color[k];
      m_drawTints.push_back({c.r, c.g, c.b, c.a});
    }
    m_drawBlock.SetVectorArray("tintColor", m_drawTints);
    m_renderer->DrawMeshInstanced(QuadMesh(), material, Platform::Host::DrawPass::Main, m_drawMatrices, m_drawBlock);
  }
}

// ---- Marker systems ----

ParticleSystemManager::AttachedSystem::AttachedSystem(SceneNode& node, const ParticleEffectTemplate::System& authored,
                                                     std::uint32_t seed,
                                                     std::shared_ptr<std::vector<AttachedSystem*>> registry)
    : System(authored.Settings, seed), Material(InstancedMaterial(authored)), m_node(&node), m_registry(std::move(registry)) {
  System.RendererEnabled = authored.RendererEnabled;
  // Registers a raw pointer, which is why the object cannot be copied. The node is borrowed too
  // and has to outlive this system.
  m_registry->push_back(this);
}

// The shared registry stays alive as long as any marker system holds it, so this works even after
// the manager has gone.
ParticleSystemManager::AttachedSystem::~AttachedSystem() { std::erase(*m_registry, this); }

std::vector<std::unique_ptr<MarkerParticleSystem>> ParticleSystemManager::MakeMarkerSystems(
    SceneNode& root, const ParticleEffectTemplate& systems) {
  const std::vector<SceneNode*> nodes = NodesInOrder(root);
  std::vector<const ParticleEffectTemplate::System*> ordered;
  for (const ParticleEffectTemplate::System& system : systems.Systems) ordered.push_back(&system);
  std::stable_sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->Node < b->Node; });
  std::vector<std::unique_ptr<MarkerParticleSystem>> made;
  for (const ParticleEffectTemplate::System* system : ordered) {
    // Activity is checked when the systems are made: a node switched on later gets none from this
    // call. Skipped systems use up no seed.
    if (system->Node >= nodes.size() || !nodes[system->Node]->ActiveInHierarchy()) continue;
    made.push_back(std::make_unique<AttachedSystem>(*nodes[system->Node], *system, m_nextSeed++, m_attached));
  }
  return made;
}

MarkerParticleFactory MarkerParticlesOf(ParticleManager& facade) {
  return [&facade](SceneNode& root, const ParticleEffectTemplate& systems) {
    // Looked up at each call, so the facade must outlive the returned function. A null or
    // differently typed manager gives an empty list.
    auto* manager = dynamic_cast<ParticleSystemManager*>(facade.PsManager());
    return manager ? manager->MakeMarkerSystems(root, systems) : std::vector<std::unique_ptr<MarkerParticleSystem>>{};
  };
}

bool ParticleSystemManager::GetUnitBoundsInfo(const std::string& unitType, Vector3& centre, float& radius) const {
  const auto found = m_prefabCaches.find(unitType);
  if (found == m_prefabCaches.end()) return false;
  const PrefabCache& cache = found->second;
  // A copy starts at the first system's node and is placed at the unit's root: measure the
  // systems' nodes in such a copy standing at the origin.
  std::vector<SceneNode*> nodes = NodesInOrder(*cache.Source->Root);
  // Measured on a clone so that the shared template keeps its own transform.
  const std::unique_ptr<SceneNode> copy = nodes[cache.SourceNode]->Clone();
  copy->LocalPosition = Vector3{0.0f, 0.0f, 0.0f};
  copy->LocalRotation = Platform::Host::Identity;
  copy->LocalScale = Vector3{1.0f, 1.0f, 1.0f};
  std::vector<SceneNode*> copied = NodesInOrder(*copy);
  const std::size_t subtreeSize = copied.size();
  double reach = 0.0;
  for (const ParticleEffectTemplate::System& system : cache.Source->Systems) {
    if (system.Node < cache.SourceNode || system.Node >= cache.SourceNode + subtreeSize) continue;
    const ParticleSystemSettings& settings = system.Settings;
    const Vector3 at = WorldPosition(*copied[system.Node - cache.SourceNode]);
    // Speed counts by size alone, since particles with a negative speed fly just as far, and a
    // negative lifetime counts as 0. A node at (3, 4, 0) with speed 2, lifetime 1.5 and size 1
    // reaches 5 + 3 + 0.5 = 8.5. Doubles keep large products from overflowing before the check
    // below.
    const double flight = std::abs(static_cast<double>(settings.StartSpeed)) * std::max(0.0, static_cast<double>(settings.StartLifetime));
    reach = std::max(reach, Distance(at, Vector3{0.0f, 0.0f, 0.0f}) + flight + std::abs(settings.StartSize) * 0.5);
  }
  // A finite double can still exceed what a float holds, so this is tested before the cast and
  // before either output is written.
  if (!std::isfinite(reach) || reach > std::numeric_limits<float>::max()) return false;
  centre = Vector3{0.0f, 0.0f, 0.0f};
  radius = static_cast<float>(reach);
  return true;
}

std::size_t ParticleSystemManager::PooledCount(const std::string& unitType) const {
  const auto found = m_prefabCaches.find(unitType);
  return found == m_prefabCaches.end() ? 0 : found->second.InActiveInstances.size();
}

}  // namespace VORN::ZQ_AnimationSystem
