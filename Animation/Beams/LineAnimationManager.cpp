/*
 * Turns beam units into draw calls: loading gives each beam name a material, a data cache and a
 * type id, spawning creates animators that hold two ends and a width, and Update copies the
 * visible ones into per-package arrays and draws them. An animator's Name is the key to its cache,
 * so a unit whose type has no cache exists but is not drawn. CollectData and Render share the
 * packages' instance counts: the first fills slots and the second sets the counts back to zero, so
 * they have to run in pairs. Init comes before loading, because packages are built with the
 * instancing mode and package size it sets.
 */
#include "Animation/Beams/LineAnimationManager.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "Animation/Gpu/AnimatorMath.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/device/Device.h"
#include "platform/log/Log.h"

namespace VORN::ZQ_AnimationSystem {

using Platform::Host::Material;

// Worked example: (0, 2, 0) has length 2 and n = (0, 1, 0), which gives (0, 0, 1, 1) before
// normalising and about (0, 0, 0.707, 0.707) after it, a quarter turn about +z. The input need not
// be normalised.
Quaternion RotationFromXAxis(Vector3 direction) {
  const float length = Platform::Magnitude(direction);
  // The negated comparison also catches a NaN length, which a plain "length <= 1e-6f" would let
  // through. Without this exit a beam whose ends coincide would divide by zero.
  if (!(length > 1e-6f) || !std::isfinite(length)) return {0.0f, 0.0f, 0.0f, 1.0f};
  const Vector3 n = direction * (1.0f / length);
  // Close to -x the formula below tends to (0, 0, 0, 0), which has no direction left to normalise,
  // so a fixed axis perpendicular to x is used instead.
  if (n.x < -0.999999f) return {0.0f, 1.0f, 0.0f, 0.0f};  // a half turn about +y
  // cross((1, 0, 0), n) and 1 + dot: the half-way quaternion, normalised.
  return NormalizedRotation({0.0f, -n.z, n.y, 1.0f + n.x});
}

// Has to run after a change to either end, OriginalWidth or Scale, since CollectData reads the
// stored matrix and Width and does not recompute them. With the root at (0, 0, 0), the target at
// (4, 0, 0), OriginalWidth 0.2 and Scale.y 2, the centre is (2, 0, 0), the length 4 and the width
// 0.4.
void LineAnimator::UpdateMatrix() {
  const Vector3 root = RootPosition();
  const Vector3 d = TargetPos - root;
  const float length = Platform::Magnitude(d);
  // Computed from OriginalWidth each time, so repeated calls do not multiply the scale in again.
  Width = OriginalWidth * Scale.y;
  m_localToWorldMatrix =
      TranslationRotationScale((root + TargetPos) * 0.5f, RotationFromXAxis(d), Vector3{length, Width, Scale.z});
}

// The outer index is the package and the inner one the slot. All the arrays grow together and get
// their full inner size at once, so CollectData can write by index without checking or growing
// them.
void LineInstanceData::AppendPackage(std::size_t size) {
  WorldMatrix.emplace_back(size);
  FrameIndex.emplace_back(size, 0.0f);
  TransitionProgress.emplace_back(size, 0.0f);
  Widths.emplace_back(size, 0.0f);
  StartPts.emplace_back(size);
  EndPts.emplace_back(size);
  TintColor.emplace_back(size);
}

LineAnimationManager::LineAnimationManager(Platform::Host::Renderer& renderer, const Platform::Host::FrameTime* time,
                                           EffectMaterialLoader loadMaterial)
    : m_renderer(&renderer), m_time(time), m_loadMaterial(std::move(loadMaterial)) {}

void LineAnimationManager::Init() {
  ClearAnimators();
  m_useInstancing = Platform::Device::Facts().SupportsInstancing;
  // Meshes survive a second Init; the beam types are what is loaded again.
  if (!m_quadMesh) {
    m_quadMesh = std::make_unique<Platform::Host::Mesh>(*m_renderer);
    m_quadMesh->Data() = UnitQuadData();
    m_quadMesh->Upload(m_useInstancing);
  }
  if (!m_useInstancing) {
    // The batch mesh holds exactly InstancePerPackage quads, so a package on this path must not
    // hold more beams than that.
    m_instancingPackageSize = InstancePerPackage;
    // The 90 degree turn about x lays a quad of the xy plane flat into xz. A unit extent scaled by
    // 32 and centred on 15.5 reaches from -0.5 to 31.5 along x and z, at height 1.
    m_coverMapMatrix = TranslationRotationScale(Vector3{15.5f, 1.0f, 15.5f},
                                                Platform::Host::AngleAxis(90.0f, Vector3{1.0f, 0.0f, 0.0f}),
                                                Vector3{32.0f, 32.0f, 32.0f});
    if (!m_masterMesh) {
      m_masterMesh = std::make_unique<Platform::Host::Mesh>(*m_renderer);
      m_masterMesh->Data() = QuadBatchData(InstancePerPackage);
      m_masterMesh->Upload(true);
    }
  }
  // These three describe the same set of types and are emptied together. A type id is an index
  // into m_prototypeNames, so numbering restarts at 0 and ids obtained before this call must be
  // looked up again.
  m_materialsDict.clear();
  m_prototypeNames.clear();
  m_dataCachePool.clear();
  m_finishLoading = false;
}

// The list is taken by value so that it lives in the coroutine's own frame and outlasts the
// caller's copy while loading is suspended.
Platform::Routine LineAnimationManager::ASyncLoadUnits(std::vector<std::string> unitNames,
                                                      std::function<void()> callBack) {
  // Awaiting one name at a time makes type ids follow the list order. A failed name leaves no gap:
  // for {"A", "B"} with A's material missing, B gets id 0 on a fresh manager.
  for (std::string& name : unitNames) co_await AsynicLoadUnitData(std::move(name));
  // Set before the callback, so code run from it already sees FinishLoading() return true. It is
  // also set when some of the names failed.
  m_finishLoading = true;
  if (callBack) callBack();
  VivideUtil::LogTiming("Finishing loading line material");
}

void LineAnimationManager::StartLoadingLevelUnits(std::vector<std::string> unitNames) {
  m_routines.Start(ASyncLoadUnits(std::move(unitNames)));
}

Platform::Routine LineAnimationManager::AsynicLoadUnitData(std::string unitName) {
  // Keeps names unique in m_prototypeNames, so a type keeps its first id when several lists
  // mention it.
  if (m_materialsDict.contains(unitName)) co_return;
  const std::string path = std::string(AddressPrefix) + unitName + ".mat";
  std::optional<Material> material;
  // A name from level data that could leave the folder never reaches the loader.
  if (IsSafeEffectName(unitName) && m_loadMaterial) material = m_loadMaterial(path);
  // A refused name, an empty loader and a loader without a result all end here. Nothing has been
  // recorded yet, so the type gets neither a material nor a cache.
  if (!material) {
    Platform::Log::Error("Failed to load material for " + unitName + " at " + path);
    co_return;
  }
  // Must be read before the next line moves the material into the dictionary.
  const bool isStatic = MaterialFloat(*material, "_Animated") == 0.0f;
  m_materialsDict.emplace(unitName, std::move(*material));
  // The material has to be in the dictionary by now, because AddDataCache fetches it with at(),
  // which throws for an absent key. The name is added last, so an id is given out only once its
  // cache exists.
  AddDataCache(unitName, isStatic, m_useInstancing);
  m_prototypeNames.push_back(unitName);
}

void LineAnimationManager::AddDataCache(const std::string& unitName, bool isStaticImage, bool useInstancing) {
  // A reference to the stored entry, not a copy: the material prepared here is the one
  // CreateAnimator later reads.
  Material& material = m_materialsDict.at(unitName);
  PrepareEffectMaterial(material, isStaticImage, useInstancing);
  InitDataCache(m_dataCachePool[unitName], material, isStaticImage,
                [&](LineDataCache& cache) { CreatePackage(cache, material); });
}

// Appends a package and its arrays in one step, because index p must mean the same package in
// PackageList and in InstanceData. It serves both the first set-up and growth during CollectData.
void LineAnimationManager::CreatePackage(LineDataCache& cache, const Material& material) {
  cache.PackageList.push_back(MakeQuadPackage(material, m_useInstancing, m_instancingPackageSize, false));
  cache.InstanceData.AppendPackage(static_cast<std::size_t>(m_instancingPackageSize));
}

std::int32_t LineAnimationManager::GetAnimationTypeId(const std::string& unitTypeName) {
  return IndexOfName(m_prototypeNames, unitTypeName);
}

// The returned reference points into m_prototypeNames, so it must not be kept across a load or
// Init, either of which can invalidate it.
const std::string& LineAnimationManager::NameOf(std::int32_t unitTypeId) const {
  if (unitTypeId < 0 || static_cast<std::size_t>(unitTypeId) >= m_prototypeNames.size()) {
    throw std::out_of_range("Beams: no beam has the type id " + std::to_string(unitTypeId));
  }
  return m_prototypeNames[static_cast<std::size_t>(unitTypeId)];
}

std::unique_ptr<LineAnimator> LineAnimationManager::CreateAnimator(const std::string& unitType, std::int32_t id) {
  auto animator = std::make_unique<LineAnimator>(id, unitType);
  const auto material = m_materialsDict.find(unitType);
  // A type that is not loaded still yields an animator, which keeps its default values. Loading
  // the type later does not fill them in for units that already exist.
  if (material != m_materialsDict.end()) animator->FillFromMaterial(material->second);
  return animator;
}

void LineAnimationManager::RemoveAnimator(std::int32_t id) { RemoveAnimatorFrom(m_animators.get(), id); }

// ---- Spawning ----

std::int32_t LineAnimationManager::Spawn(const std::string& unitType, Vector3 position) {
  const std::int32_t id = AddAnimator(unitType);
  LineAnimator& animator = Require(id);
  // CollectData finds the draw cache by this name; a unit with another name would be skipped or
  // drawn with another type's material.
  animator.Name = unitType;
  // The matrix is not built here. The spawning functions first set their scale, target or width
  // and then call UpdateMatrix, so it is computed once from the final values.
  animator.SetRootPosition(position);
  return id;
}

std::int32_t LineAnimationManager::SpawnNewUnit(const std::string& unitType, std::int32_t, Vector3 position,
                                                Quaternion) {
  const std::int32_t id = Spawn(unitType, position);
  Require(id).UpdateMatrix();
  return id;
}
std::int32_t LineAnimationManager::SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position,
                                                Quaternion rotation) {
  return SpawnNewUnit(NameOf(unitTypeId), unitNum, position, rotation);
}
std::int32_t LineAnimationManager::SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position,
                                                Quaternion rotation, Vector3 scale) {
  return SpawnNewUnit(NameOf(unitTypeId), unitNum, position, rotation, scale);
}
std::int32_t LineAnimationManager::SpawnNewUnit(std::int32_t unitTypeId, std::int32_t, Vector3 position, Quaternion,
                                                Vector3 scale, Color color) {
  const std::int32_t id = Spawn(NameOf(unitTypeId), position);
  LineAnimator& animator = Require(id);
  // Only y and z of the scale have an effect, since the beam's length takes the place of x: a
  // scale of (3, 2, 1) doubles the width and leaves the length as it was.
  animator.Scale = scale;
  animator.TintColor = color;
  animator.UpdateMatrix();
  return id;
}
std::int32_t LineAnimationManager::SpawnNewUnit(std::int32_t unitTypeId, std::int32_t, Vector3 position, Quaternion,
                                                Color color) {
  const std::int32_t id = Spawn(NameOf(unitTypeId), position);
  LineAnimator& animator = Require(id);
  animator.TintColor = color;
  animator.UpdateMatrix();
  return id;
}
std::int32_t LineAnimationManager::SpawnNewUnit(const std::string& unitType, std::int32_t, Vector3 position, Quaternion,
                                                Vector3 scale) {
  const std::int32_t id = Spawn(unitType, position);
  LineAnimator& animator = Require(id);
  animator.Scale = scale;
  animator.UpdateMatrix();
  return id;
}
std::int32_t LineAnimationManager::SpawnNewUnit(const std::string& unitType, std::int32_t, Vector3 position,
                                                Quaternion rotation, Vector3 targetPos, float width) {
  const std::int32_t id = Spawn(unitType, position);
  LineAnimator& animator = Require(id);
  // The rotation does not change how the beam is drawn; it is kept for
  // GetAttachmentPositionAndRotation to hand back.
  animator.SetRootRotation(rotation);
  animator.TargetPos = targetPos;
  // The width goes into OriginalWidth because UpdateMatrix overwrites Width.
  animator.OriginalWidth = width;
  animator.UpdateMatrix();
  return id;
}
std::int32_t LineAnimationManager::SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position,
                                                Quaternion rotation, Vector3 targetPos, float width) {
  return SpawnNewUnit(NameOf(unitTypeId), unitNum, position, rotation, targetPos, width);
}
std::int32_t LineAnimationManager::SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position,
                                                Quaternion rotation, Vector3 targetPos, float width, Color color) {
  const std::int32_t id = SpawnNewUnit(NameOf(unitTypeId), unitNum, position, rotation, targetPos, width);
  // The colour is not part of the matrix, so setting it after UpdateMatrix needs no rebuild;
  // CollectData reads it when it next runs.
  Require(id).TintColor = color;
  return id;
}

// ---- Per-unit operations ----

void LineAnimationManager::UpdateUnitTransform(std::int32_t unitId, Vector3 position, Vector3 targetPosition) {
  if (LineAnimator* animator = GetAnimatorInstance(unitId)) {
    animator->SetRootPosition(position);
    animator->TargetPos = targetPosition;
    animator->UpdateMatrix();
  }
}
void LineAnimationManager::UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion) {
  if (LineAnimator* animator = GetAnimatorInstance(unitId)) {
    // The far end stays where it is, so the beam stretches or shrinks instead of moving along:
    // with the target at x = 4, moving the root from x = 0 to x = 1 changes the length from 4 to 3
    // and the centre from 2 to 2.5.
    animator->SetRootPosition(position);
    animator->UpdateMatrix();
  }
}
void LineAnimationManager::UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation,
                                               Vector3 scale) {
  LineAnimator& animator = Require(unitId);
  animator.SetRootPosition(position);
  animator.SetRootRotation(rotation);
  animator.Scale = scale;
  animator.UpdateMatrix();
}
void LineAnimationManager::UpdateUnitTarget(std::int32_t unitId, Vector3 targetPos) {
  if (LineAnimator* animator = GetAnimatorInstance(unitId)) animator->UpdateTargets(targetPos);
}
void LineAnimationManager::UpdateLineWidth(std::int32_t unitId, float width) {
  LineAnimator& animator = Require(unitId);
  animator.OriginalWidth = width;
  animator.UpdateMatrix();
}
void LineAnimationManager::PlayClip(std::int32_t unitId, std::int32_t) {
  // A beam has a single flipbook, so the clip argument is ignored and this equals Play.
  if (LineAnimator* animator = GetAnimatorInstance(unitId)) animator->Play();
}
void LineAnimationManager::PlayClip(std::int32_t unitId, const std::string&) {
  if (LineAnimator* animator = GetAnimatorInstance(unitId)) animator->Play();
}
void LineAnimationManager::PlayClip(std::int32_t unitId, std::int32_t, float start, float end, bool isLooping) {
  if (LineAnimator* animator = GetAnimatorInstance(unitId)) animator->Play(start, end, isLooping);
}
void LineAnimationManager::Play(std::int32_t unitId) {
  if (LineAnimator* animator = GetAnimatorInstance(unitId)) animator->Play();
}
void LineAnimationManager::Stop(std::int32_t unitId) {
  if (LineAnimator* animator = GetAnimatorInstance(unitId)) animator->Stop();
}
void LineAnimationManager::SetUnitAnimationSpeed(std::int32_t unitId, float speed) {
  if (LineAnimator* animator = GetAnimatorInstance(unitId)) animator->SetSpeed(speed);
}
bool LineAnimationManager::IsFinishPlaying(std::int32_t unitId) {
  const LineAnimator* animator = GetAnimatorInstance(unitId);
  // Counting a missing unit as finished lets a caller that polls for the end stop waiting when the
  // unit was removed while playing.
  return !animator || !animator->IsPlaying();
}
void LineAnimationManager::GetAttachmentPositionAndRotation(std::int32_t unitId, Vector3& position,
                                                            Quaternion& rotation) {
  LineAnimator& animator = Require(unitId);
  // This is the near end of the beam, whereas GetAttachmentMatrix returns a matrix centred on the
  // midpoint.
  position = animator.RootPosition();
  rotation = animator.RootRotation();
}

// ---- Per frame ----

void LineAnimationManager::Update() {
  // Must come before the test below: level loading advances here and sets m_finishLoading, so
  // returning first would leave it unfinished for good.
  m_routines.Pump();
  if (!m_finishLoading) return;
  // The order matters: CollectData copies the frame index and transition advanced here, and Render
  // draws what CollectData copied.
  UpdateAllAnimator();
  CollectData();
  Render();
}

void LineAnimationManager::UpdateAllAnimator() {
  // Without a time source the flipbooks stand still, but the beams are still collected and drawn.
  const float delta = m_time ? m_time->DeltaTime : 0.0f;
  GetAnimators([delta](LineAnimator& animator) { animator.UpdateAnimation(delta); });
}

void LineAnimationManager::CollectData() {
  GetAnimators([this](LineAnimator& animator) {
    // Tested before a slot is taken, so hidden beams leave no holes in a package.
    if (!animator.IsVisibale()) return;
    const auto found = m_dataCachePool.find(animator.Name);
    if (found == m_dataCachePool.end()) return;
    LineDataCache& cache = found->second;
    // With 33 visible beams of one type, the first 32 fill slots 0 to 31 of package 0 and the last
    // gets slot 0 of package 1, which the callback creates if it does not exist yet.
    const std::size_t p = TakePackageSlot(cache.PackageList, cache.RuntimePackageIndex, m_instancingPackageSize,
                                          [&] { CreatePackage(cache, cache.SourceMaterial); });
    // The count already includes this beam, so a count of 1 means slot 0.
    const auto slot = static_cast<std::size_t>(cache.PackageList[p].InstancingCount - 1);
    LineInstanceData& data = cache.InstanceData;
    const Vector3 start = animator.RootPosition();
    data.StartPts[p][slot] = {start.x, start.y, start.z, 0.0f};
    data.EndPts[p][slot] = {animator.TargetPos.x, animator.TargetPos.y, animator.TargetPos.z, 0.0f};
    data.Widths[p][slot] = animator.Width;
    const Color tint = animator.TintColor;
    data.TintColor[p][slot] = {tint.r, tint.g, tint.b, tint.a};
    data.WorldMatrix[p][slot] = animator.LocalToWorldMatrix();
    // Static beams leave these two arrays at their initial zeros, and Render does not send them.
    if (!cache.IsStatic) {
      data.FrameIndex[p][slot] = static_cast<float>(animator.CurrentFrameIndex);
      data.TransitionProgress[p][slot] = animator.TransitionValue;
    }
  });
}

void LineAnimationManager::Render() {
  for (auto& [name, cache] : m_dataCachePool) {
    LineInstanceData& data = cache.InstanceData;
    for (std::size_t i = 0; i < cache.PackageList.size(); ++i) {
      InstancingPackage& package = cache.PackageList[i];
      // Packages made for a busier frame are kept for reuse, so some can be empty now.
      if (package.InstancingCount <= 0) continue;
      Platform::Host::PropertyBlock& block = package.PropertyBlock;
      Material& material = package.Material[0];
      if (cache.IsStatic) {
        material.DisableKeyword("Animated");
      } else {
        // Arrays are sent at full package length, and entries past InstancingCount can be left
        // over from earlier frames. The number of beams to draw therefore travels separately, as
        // the matrix span or as "unitCount" below.
        block.SetFloatArray("_FrameIndex", data.FrameIndex[i]);
        block.SetFloatArray("_TransitionProgress", data.TransitionProgress[i]);
        material.EnableKeyword("Animated");
      }
      // The batch mesh has no per-instance matrices: its shader places every quad from the ends
      // and the width, which a static beam needs as much as an animated one.
      if (!cache.IsStatic || !m_useInstancing) {
        block.SetFloatArray("_Width", data.Widths[i]);
        block.SetVectorArray("_StartPt", data.StartPts[i]);
        block.SetVectorArray("_EndPt", data.EndPts[i]);
      }
      // With instancing, a static beam needs only this array and its matrix, as the matrix already
      // holds both ends and the width.
      block.SetVectorArray("tintColor", data.TintColor[i]);
      if (m_useInstancing) {
        const auto count = static_cast<std::size_t>(package.InstancingCount);
        // Only the filled part of the matrix array is passed: 5 beams give 5 matrices out of 32.
        m_renderer->DrawMeshInstanced(QuadMesh(), material, Platform::Host::DrawPass::Main,
                                      std::span<const Matrix4>(data.WorldMatrix[i]).first(count), block);
      } else {
        block.SetInt("unitCount", package.InstancingCount);
        m_renderer->DrawMesh(MasterMesh(), material, Platform::Host::DrawPass::Main, m_coverMapMatrix, block);
      }
      package.InstancingCount = 0;
    }
    // Makes the next CollectData start again at the first package, whose count has just been set
    // back to zero.
    cache.RuntimePackageIndex = 0;
  }
}

}  // namespace VORN::ZQ_AnimationSystem
