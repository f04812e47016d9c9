/*
 * Runs small marker animations and pools and draws the scene copies they play on. A loaded
 * template is stored with a behaviour and a list of mesh batches; spawning takes a pooled copy or
 * clones one, wraps it in an animator and places it, and a later Play adds tweens to the copy's
 * "mesh" child or restarts its particle systems. Each frame UpdateAllAnimator moves the tweens on,
 * then Render reads the resulting world matrices, so it should follow the update. Animators, pools
 * and copies are linked by raw pointers into m_copies and m_meshBatches, which stay filled until
 * Init.
 */
#include "Animation/Effects/MiscManager.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "Animation/Effects/QuadBatch.h"
#include "Animation/Props/PropModelManager.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/device/Device.h"
#include "platform/log/Log.h"

namespace VORN::ZQ_AnimationSystem {

using Platform::Host::Euler;
using Platform::Host::Inverse;

namespace {

constexpr Vector3 Raised{0.0f, 0.2f, 0.0f};
constexpr Vector3 Zero{0.0f, 0.0f, 0.0f};
constexpr Vector3 Full{1.0f, 1.0f, 1.0f};

// Whether the matrix squashes space flat along one of its axes (a node scaled to 0 on it).
bool Collapsed(const Matrix4& matrix) {
  // Columns 0 to 2 hold the images of the local axes; the translation column is left out because a
  // node at the origin is still visible. The test is for exact zeros, so a very small scale is
  // still drawn.
  for (int column = 0; column < 3; ++column) {
    if (matrix.At(0, column) == 0.0f && matrix.At(1, column) == 0.0f && matrix.At(2, column) == 0.0f) return true;
  }
  return false;
}

// A root has no parent to undo, so identity lets callers invert the result without a special case.
Quaternion ParentWorldRotation(const SceneNode& node) {
  return node.Parent() ? node.Parent()->WorldRotation() : Platform::Host::Identity;
}

}  // namespace

// ---- Tweens ----

void Tween::Apply(Vector3 value) {
  switch (m_settings.What) {
    case TweenSettings::Property::LocalScale:
      m_settings.Target->LocalScale = value;
      break;
    case TweenSettings::Property::LocalPosition:
      m_settings.Target->LocalPosition = value;
      break;
    case TweenSettings::Property::LocalEulerAngles:
      // Angles turn on from the rotation the tween started at, so a target beyond 360 degrees
      // keeps turning instead of folding back.
      m_settings.Target->LocalRotation = m_startRotation * Euler(value.x, value.y, value.z);
      break;
  }
}

// The return value means "keep me": TweenSet erases a tween as soon as this gives false. A null
// target ends the tween at once.
bool Tween::Advance(float deltaTime) {
  if (!m_settings.Target) return false;
  if (!m_started) {
    m_waited += deltaTime;
    if (m_waited < m_settings.Delay) return true;
    // Time beyond the delay counts towards the motion, so the timing does not depend on frame
    // length. With a delay of 0.3 and steps of 0.2, the second step brings m_waited to 0.4 and the
    // tween starts 0.1 seconds in.
    deltaTime = m_waited - m_settings.Delay;
    m_started = true;
    switch (m_settings.What) {
      case TweenSettings::Property::LocalScale:
        m_from = m_settings.Target->LocalScale;
        break;
      case TweenSettings::Property::LocalPosition:
        m_from = m_settings.Target->LocalPosition;
        break;
      case TweenSettings::Property::LocalEulerAngles:
        m_startRotation = m_settings.Target->LocalRotation;
        m_from = Zero;
        break;
    }
    // The change is fixed once, at the start. Later rounds add this same amount to m_from instead
    // of heading for To again.
    m_change = m_settings.To - m_from;
  }
  m_elapsed += deltaTime;
  // This must come before the loop and the division below: with a zero duration an endless tween
  // would never leave the loop. Such a tween jumps to its end value and finishes, whatever its
  // Loops.
  if (m_settings.Duration <= 0.0f) {
    Apply(m_from + m_change);
    return false;
  }
  // One long step may cover several rounds. For an endless spin of 360 degrees in 3 seconds, a
  // step of 7 seconds removes two rounds and leaves 1 second, which is 120 degrees on a linear
  // curve. A finite count falls to 1 here, and that last round ends in the check below.
  while (m_elapsed >= m_settings.Duration && (m_settings.Loops < 0 || m_settings.Loops > 1)) {
    m_elapsed -= m_settings.Duration;
    m_from = m_from + m_change;
    if (m_settings.What == TweenSettings::Property::LocalEulerAngles) {
      // Whole turns change no rotation: folding them away keeps an endless spin precise.
      m_from = {std::fmod(m_from.x, 360.0f), std::fmod(m_from.y, 360.0f), std::fmod(m_from.z, 360.0f)};
    }
    if (m_settings.Loops > 1) --m_settings.Loops;
  }
  // The final value is applied without the curve, so the node lands on it however far the last
  // step overshot.
  if (m_elapsed >= m_settings.Duration) {
    Apply(m_from + m_change);
    return false;
  }
  Apply(m_from + m_change * Evaluate(m_settings.Curve, m_elapsed / m_settings.Duration));
  return true;
}

void TweenSet::Advance(float deltaTime) {
  std::erase_if(m_tweens, [deltaTime](Tween& tween) { return !tween.Advance(deltaTime); });
}

// Matching is by node alone, so scale, rotation and position tweens of the target all go together,
// including those still waiting out their delay.
void TweenSet::Kill(const SceneNode* target) {
  std::erase_if(m_tweens, [target](const Tween& tween) { return tween.Settings().Target == target; });
}

// ---- Behaviours ----

void GeneralMiscAnimation::CopySettings(const GeneralMiscAnimation& other) {
  // The child pointer, the tweens and the running wait are left out on purpose: they belong to the
  // other behaviour's node tree, and a copy that took them would animate the wrong nodes.
  ScalingUpTime = other.ScalingUpTime;
  rotateVector = other.rotateVector;
  rotateTimeEachRound = other.rotateTimeEachRound;
  IsPlaying = other.IsPlaying;
  moveTime = other.moveTime;
  delay = other.delay;
  TotalTime = other.TotalTime;
}

SceneNode* GeneralMiscAnimation::FindChild() const {
  for (const auto& child : m_node->Children()) {
    if (child->Name == "mesh") return child.get();
  }
  return nullptr;
}

void GeneralMiscAnimation::WaitForAnimation() {
  IsPlaying = true;
  // TotalTime is read now, so changing it later affects the next wait, not this one. Calling again
  // during a wait starts the count afresh.
  m_waitLeft = TotalTime;
}

void GeneralMiscAnimation::Advance(float deltaTime) {
  m_tweens.Advance(deltaTime);
  // Only a wait that runs out clears IsPlaying. The tweens are independent of it, so an indicator
  // goes on spinning after it has stopped counting as playing.
  if (m_waitLeft) {
    *m_waitLeft -= deltaTime;
    if (*m_waitLeft <= 0.0f) {
      m_waitLeft.reset();
      IsPlaying = false;
    }
  }
}

void GeneralMiscAnimation::Halt() {
  m_tweens.Clear();
  if (m_waitLeft) {
    m_waitLeft.reset();
    IsPlaying = false;
  }
}

void MiscIndicator::Play() {
  if (!child) child = FindChild();
  if (!child) return;
  // Without this a second Play would leave the earlier endless spin running, and two tweens would
  // write the same rotation every frame.
  m_tweens.Kill(child);
  child->LocalScale = Zero;
  // Cancelling the parent's world rotation starts the child aligned with the world axes, however
  // the marker was placed. It has to be set before the spin's first Advance, which takes this
  // rotation as its starting point.
  child->LocalRotation = Inverse(ParentWorldRotation(*child));
  child->Active = true;
  m_tweens.Add({.Target = child, .What = TweenSettings::Property::LocalScale, .To = Full, .Duration = ScalingUpTime,
                .Curve = Ease::OutSine});
  // The tween counts from zero angles, so rotateVector is the turn per round: the default of 360
  // about y in 3 seconds gives 120 degrees a second. A linear curve keeps the speed even where
  // rounds meet.
  m_tweens.Add({.Target = child, .What = TweenSettings::Property::LocalEulerAngles, .To = rotateVector,
                .Duration = rotateTimeEachRound, .Curve = Ease::Linear, .Loops = -1});
  WaitForAnimation();
}

std::unique_ptr<GeneralMiscAnimation> MiscIndicator::CloneFor(SceneNode& node) const {
  auto copy = std::make_unique<MiscIndicator>(node);
  copy->CopySettings(*this);
  return copy;
}

void MiscRallyPoint::Play() {
  // The hidden, raised pose is set only when the child is first found. Later plays start from
  // wherever the child stands, so Stop is what readies it for another full entrance.
  if (!child) {
    child = FindChild();
    if (!child) return;
    child->LocalScale = Zero;
    child->LocalPosition = Raised;
  }
  m_tweens.Kill(child);
  child->Active = true;
  m_tweens.Add({.Target = child, .What = TweenSettings::Property::LocalScale, .To = Full, .Duration = ScalingUpTime,
                .Curve = Ease::OutBack});
  // With the defaults the child grows from 0 to 0.5 seconds and drops from 0.3 to 0.8, so the two
  // motions overlap. They can run together because they write different properties.
  m_tweens.Add({.Target = child, .What = TweenSettings::Property::LocalPosition, .To = Zero, .Duration = moveTime,
                .Delay = delay, .Curve = Ease::InSine});
}

void MiscRallyPoint::Stop() {
  if (!child) return;
  child->LocalScale = Zero;
  child->LocalPosition = Raised;
  m_tweens.Kill(child);
}

std::unique_ptr<GeneralMiscAnimation> MiscRallyPoint::CloneFor(SceneNode& node) const {
  auto copy = std::make_unique<MiscRallyPoint>(node);
  copy->CopySettings(*this);
  return copy;
}

void MiscScaling::Play() {
  // As with the rally point, the zero scale is set on the first Play only; Stop restores it for
  // the next one.
  if (!child) {
    child = FindChild();
    if (!child) return;
    child->LocalScale = Zero;
  }
  m_tweens.Kill(child);
  child->Active = true;
  m_tweens.Add({.Target = child, .What = TweenSettings::Property::LocalScale, .To = Full, .Duration = ScalingUpTime,
                .Curve = Ease::OutBack});
}

void MiscScaling::Stop() {
  if (!child) return;
  child->LocalScale = Zero;
  m_tweens.Kill(child);
}

std::unique_ptr<GeneralMiscAnimation> MiscScaling::CloneFor(SceneNode& node) const {
  auto copy = std::make_unique<MiscScaling>(node);
  copy->CopySettings(*this);
  return copy;
}

void MiscParticle::Play() {
  if (!m_found) {
    // Set before the search, so it happens once per copy even when it yields no systems. The raw
    // pointers in children stay valid because m_systems keeps the owning pointers.
    m_found = true;
    if (m_findSystems) m_systems = m_findSystems(*m_node);
    for (const auto& system : m_systems) children.push_back(system.get());
    // The first system's duration replaces any TotalTime that was copied or scaled earlier.
    if (!children.empty()) TotalTime = children.front()->Duration();
  }
  for (MarkerParticleSystem* system : children) {
    system->Restart();
    system->Node().Active = true;
    system->Play();
  }
}

void MiscParticle::Stop() {
  for (MarkerParticleSystem* system : children) {
    system->Stop();
    system->Node().Active = false;
    m_tweens.Kill(&system->Node());
  }
}

void MiscParticle::Halt() {
  // The base call is needed for the tweens and the wait. Unlike Stop, this leaves the system
  // nodes' Active flags alone, as the copy's root is what gets deactivated.
  GeneralMiscAnimation::Halt();
  for (MarkerParticleSystem* system : children) system->Stop();
}

std::unique_ptr<GeneralMiscAnimation> MiscParticle::CloneFor(SceneNode& node) const {
  // The finder is passed on rather than the systems found, so the copy searches its own nodes on
  // its first Play.
  auto copy = std::make_unique<MiscParticle>(node, m_findSystems);
  copy->CopySettings(*this);
  return copy;
}

void SimpleRotation::Update(float deltaTime) {
  const Matrix4 toWorld = m_node->LocalToWorldMatrix();
  // Only the 3x3 part of the matrix is used, since a direction must not pick up the node's
  // position.
  const Vector3 axis{toWorld.At(0, 0) * Axis.x + toWorld.At(0, 1) * Axis.y + toWorld.At(0, 2) * Axis.z,
                     toWorld.At(1, 0) * Axis.x + toWorld.At(1, 1) * Axis.y + toWorld.At(1, 2) * Axis.z,
                     toWorld.At(2, 0) * Axis.x + toWorld.At(2, 1) * Axis.y + toWorld.At(2, 2) * Axis.z};
  // A zero Axis or a node scaled to nothing leaves no direction to turn about, so the rotation is
  // kept as it is.
  if (Platform::Magnitude(axis) <= 1e-6f) return;
  // The node turns about its own world position, which therefore stays where it is.
  const Quaternion world = Platform::Host::AngleAxis(deltaTime * Speed, axis) * m_node->WorldRotation();
  // The turn was made in world space; removing the parent's rotation turns the result back into a
  // local one.
  m_node->LocalRotation = Inverse(ParentWorldRotation(*m_node)) * world;
}

// ---- MiscAnimator ----

MiscAnimator::MiscAnimator(std::int32_t instanceId, std::string unitType)
    : BaseAnimator(instanceId, unitType), TypeName(std::move(unitType)) {}

void MiscAnimator::SetMiscInstance(GeneralMiscAnimation* behaviour) {
  MiscInstance = behaviour;
  if (behaviour) m_cachedSimulationTime = behaviour->TotalTime;
}

void MiscAnimator::SetTrailSpeed(float speed) {
  // Dividing the cached time rather than the current one keeps repeated calls from compounding:
  // from 2 seconds, speed 2 gives 1 and then speed 4 gives 0.5, not 0.25. Zero and negative speeds
  // are ignored.
  if (speed > 0.0f && MiscInstance) MiscInstance->TotalTime = m_cachedSimulationTime / speed;
}

void MiscAnimator::UpdateMatrix() {
  if (!MiscInstance) return;
  SceneNode& node = *MiscInstance->Node();
  node.LocalPosition = RootPosition();
  node.LocalRotation = RootRotation();
  // The scales multiply per axis, so an initial scale of (2, 2, 2) with a Scale of (0.5, 1, 1)
  // gives (1, 2, 2). Setters that change either one must call this method for it to show.
  node.LocalScale = {InitialScale.x * Scale.x, InitialScale.y * Scale.y, InitialScale.z * Scale.z};
}

void MiscAnimator::Destroy() {
  if (!MiscInstance) return;
  MiscInstance->Node()->Active = false;
  // Halting matters because UpdateAllAnimator also advances pooled copies, whose tweens would
  // otherwise go on running unseen.
  MiscInstance->Halt();
}

void MiscAnimator::Play() {
  if (MiscInstance) MiscInstance->Play();
}

void MiscAnimator::Stop() {
  if (MiscInstance) MiscInstance->Stop();
}

// ---- MiscManager ----

void MiscManager::Init() {
  // Animators go first, since they point at behaviours owned by m_copies; the copies in turn go
  // before the mesh batches they point to.
  m_animators.reset();
  ClearAnimators();
  m_prefabCaches.clear();
  m_prefabNames.clear();
  m_copies.clear();
  m_meshBatches.clear();
  m_finishLoading = false;
  m_useInstancing = Platform::Device::Facts().SupportsInstancing;
}

Platform::Routine MiscManager::ASyncLoadUnits(std::vector<std::string> unitNames) {
  for (const std::string& name : unitNames) {
    if (m_prefabCaches.contains(name)) continue;
    std::optional<MiscTemplate> loaded;
    // The name is checked before it becomes part of an address. A rejected name, or a manager
    // without a loader, leaves the optional empty and is reported like a failed load.
    if (IsSafeEffectName(name) && m_loadTemplate) loaded = m_loadTemplate(std::string(AddressPrefix) + name + ".prefab");
    if (!loaded || !loaded->Root || !loaded->Behaviour) {
      Platform::Log::Error("Failed to load marker prefab " + name +
                           (loaded ? ": it has no marker behaviour" : std::string()));
      continue;
    }
    Platform::Log::Info("Load particle prefab " + name);
    // Only names that loaded enter this list, which GetAnimationTypeId searches. If the second of
    // three names fails, the third takes the second place.
    m_prefabNames.push_back(name);
    AddMiscCache(name, std::move(*loaded));
  }
  // This is set even when some names failed, so it means that loading has ended, not that every
  // marker is available.
  m_finishLoading = true;
  VivideUtil::LogTiming("Finishing loading all particle effects");
  co_return;
}

void MiscManager::AddMiscCache(const std::string& unitName, MiscTemplate source) {
  // Both checks run before anything is stored, so a throw leaves the existing pools and batches as
  // they were.
  if (!source.Root || !source.Behaviour) throw std::runtime_error("Marker " + unitName + " has no marker behaviour");
  if (m_prefabCaches.contains(unitName)) throw std::runtime_error("Marker " + unitName + " is loaded twice");
  auto* particle = dynamic_cast<MiscParticle*>(source.Behaviour.get());
  if (particle && !particle->HasFinder() && source.Particles && m_makeSystems) {
    // The finder is set on the template's behaviour because CloneFor hands it to each copy. The
    // lambda holds its own factory and a shared pointer to the particle data, so neither depends
    // on this call's arguments.
    particle->SetFinder([make = m_makeSystems, systems = source.Particles](SceneNode& root) { return make(root, *systems); });
  }
  // One batch per material of each of the template's mesh renderers, in node order; every copy's
  // renderers are drawn through them.
  std::vector<MeshBatch>& batches = m_meshBatches[unitName];
  batches.clear();
  // This order fixes the batch numbers that CreateAnimator works out again by the same walk.
  // Renderers with 2, 0 and 1 materials take batches 0 and 1, none, and 2; changing one walk
  // without the other would draw copies with the wrong mesh or material.
  static_cast<const SceneNode&>(*source.Root).ForEachInHierarchy([&batches](const SceneNode& node) {
    if (!node.MeshRenderer) return;
    for (const Platform::Host::Material& material : node.MeshRenderer->Materials) {
      MeshBatch& batch = batches.emplace_back();
      batch.Mesh = node.MeshRenderer->Mesh;
      batch.Material = material;
      batch.Pass = PropDrawValues(material, batch.Properties);
    }
  });
  m_prefabCaches[unitName].Source = std::move(source);
}

std::int32_t MiscManager::GetAnimationTypeId(const std::string& unitTypeName) const {
  return IndexOfName(m_prefabNames, unitTypeName);
}

void MiscManager::ClearAllUnits() {
  std::vector<std::int32_t> ids;
  // Ids are collected first because RemoveAnimator takes entries out of the table, which must not
  // happen while ForEach is walking it.
  if (m_animators) m_animators->ForEach([&ids](std::int32_t id, std::unique_ptr<MiscAnimator>&) { ids.push_back(id); });
  for (std::int32_t id : ids) RemoveAnimator(id);
}

void MiscManager::UpdateAllAnimator() {
  if (!m_time) return;
  for (Copy& copy : m_copies) copy.Behaviour->Advance(m_time->DeltaTime);
}

void MiscManager::Render() {
  if (!m_renderer) return;
  for (auto& [name, batches] : m_meshBatches) {
    // Clearing keeps each vector's capacity, so a steady number of copies needs no new memory.
    for (MeshBatch& batch : batches) batch.Matrices.clear();
  }
  for (const Copy& copy : m_copies) {
    if (!copy.Root->Active || !copy.Batches) continue;  // pooled
    for (const DrawnNode& drawn : copy.Drawn) {
      const MeshRendererComponent& renderer = *drawn.Node->MeshRenderer;
      if (!renderer.Enabled || renderer.Mesh == 0 || !drawn.Node->ActiveInHierarchy()) continue;
      const Matrix4 world = drawn.Node->LocalToWorldMatrix();
      if (Collapsed(world)) continue;
      // A mesh with several materials is drawn once per material, so the same matrix goes into
      // each of its consecutive batches.
      for (std::size_t k = 0; k < drawn.BatchCount; ++k) (*copy.Batches)[drawn.FirstBatch + k].Matrices.push_back(world);
    }
  }
  for (const auto& [name, batches] : m_meshBatches) {
    for (const MeshBatch& batch : batches) {
      if (!m_useInstancing) {
        for (const Matrix4& world : batch.Matrices) m_renderer->DrawMesh(batch.Mesh, batch.Material, batch.Pass, world, batch.Properties);
        continue;
      }
      const std::span<const Matrix4> all(batch.Matrices);
      // The matrices are cut into runs no longer than the limit for one draw: if that were 100,
      // then 250 copies would go out as 100, 100 and 50. An empty batch draws nothing.
      for (std::size_t first = 0; first < all.size(); first += Platform::Host::MaxInstancesPerDraw) {
        const std::size_t count = std::min<std::size_t>(Platform::Host::MaxInstancesPerDraw, all.size() - first);
        m_renderer->DrawMeshInstanced(batch.Mesh, batch.Material, batch.Pass, all.subspan(first, count), batch.Properties);
      }
    }
  }
}

std::unique_ptr<MiscAnimator> MiscManager::CreateAnimator(const std::string& unitType, std::int32_t id) {
  MiscPrefabCache& pool = m_prefabCaches.at(unitType);
  GeneralMiscAnimation* copy = nullptr;
  if (!pool.InActiveInstances.empty()) {
    // The most recently returned copy is reused first. It keeps its node tree, its found child and
    // any particle systems, so none of the setup below is repeated.
    copy = pool.InActiveInstances.back();
    pool.InActiveInstances.pop_back();
  } else {
    Copy made;
    made.Root = pool.Source.Root->Clone();
    made.Behaviour = pool.Source.Behaviour->CloneFor(*made.Root);
    copy = made.Behaviour.get();
    // The address stays good because map entries do not move when others are added. Render relies
    // on it until Init clears both sides.
    made.Batches = &m_meshBatches[unitType];
    std::size_t nextBatch = 0;
    static_cast<const SceneNode&>(*made.Root).ForEachInHierarchy([&made, &nextBatch](const SceneNode& node) {
      if (!node.MeshRenderer) return;
      const std::size_t count = node.MeshRenderer->Materials.size();
      if (count > 0) made.Drawn.push_back({&node, nextBatch, count});
      nextBatch += count;
    });
    // Moving the copy, or growing the vector later, does not move the nodes or the behaviour,
    // which live on the heap; the pointers held by Drawn and the animator therefore stay valid.
    m_copies.push_back(std::move(made));
  }
  copy->Node()->Active = true;
  auto animator = std::make_unique<MiscAnimator>(id, unitType);
  animator->SetMiscInstance(copy);
  animator->SetTrailSpeed(1.0f);
  return animator;
}

std::int32_t MiscManager::SpawnNewUnit(const std::string& unitType, std::int32_t, Vector3 position, Quaternion rotation,
                                       Vector3 scale) {
  // Checked before AddAnimator, so an unknown name leaves no unit behind.
  if (!m_prefabCaches.contains(unitType)) throw std::out_of_range("Marker " + unitType + " is not loaded");
  const std::int32_t id = AddAnimator(unitType);
  MiscAnimator& animator = Require(id);
  animator.Name = unitType;
  animator.SetRootPosition(position);
  animator.SetRootRotation(rotation);
  animator.Scale = scale;
  // Called once, after position, rotation and scale are all set, so the copy is in place before
  // anything plays or draws it.
  animator.UpdateMatrix();
  return id;
}

void MiscManager::SetUnitInitialScale(std::int32_t unitId, Vector3 scale) {
  MiscAnimator& animator = Require(unitId);
  animator.InitialScale = scale;
  animator.UpdateMatrix();
}

void MiscManager::UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation) {
  MiscAnimator& animator = Require(unitId);
  animator.SetRootPosition(position);
  animator.SetRootRotation(rotation);
  animator.UpdateMatrix();
}

void MiscManager::UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale) {
  MiscAnimator& animator = Require(unitId);
  animator.SetRootPosition(position);
  animator.SetRootRotation(rotation);
  animator.Scale = scale;
  animator.UpdateMatrix();
}

Platform::Host::Matrix4 MiscManager::GetAttachmentMatrix(std::int32_t unitId) {
  MiscAnimator& animator = Require(unitId);
  // This is the node's full world matrix, scale included, whereas the method below returns the
  // stored root pose without scale.
  return animator.MiscInstance ? animator.MiscInstance->Node()->LocalToWorldMatrix() : Platform::Host::Matrix4{};
}

void MiscManager::GetAttachmentPositionAndRotation(std::int32_t unitId, Vector3& position, Quaternion& rotation) {
  MiscAnimator& animator = Require(unitId);
  position = animator.RootPosition();
  rotation = animator.RootRotation();
}

void MiscManager::RemoveAnimator(std::int32_t id) {
  MiscAnimator* animator = GetAnimatorInstance(id);
  if (!animator) return;
  const auto pool = m_prefabCaches.find(animator->TypeName);
  if (animator->MiscInstance && pool != m_prefabCaches.end()) {
    animator->MiscInstance->Node()->Active = false;
    // Only the pointer goes back to the pool; m_copies still owns the copy. The animator itself is
    // removed last, because its type name and instance are needed up to that point.
    pool->second.InActiveInstances.push_back(animator->MiscInstance);
  }
  animator->Destroy();
  m_animators->Remove(id);
}

std::size_t MiscManager::PooledCount(const std::string& name) const {
  // A lookup with find does not create an empty pool for an unknown name, as indexing the map
  // would.
  const auto pool = m_prefabCaches.find(name);
  return pool == m_prefabCaches.end() ? 0 : pool->second.InActiveInstances.size();
}

}  // namespace VORN::ZQ_AnimationSystem
