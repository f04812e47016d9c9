/*
 * Loads flipbook materials, keeps the units that show them and draws the visible ones in packages
 * of quads. ASyncLoadUnits files each loaded name in three places: the materials, the draw caches
 * and the list whose positions serve as type ids. In a frame, UpdateAllAnimator advances the
 * units, CollectData copies their matrix, cell and tint into the package arrays, and Render draws
 * the filled packages and resets the counters. Init has to come first, because it reads the
 * device's instancing support, on which materials, packages and meshes depend.
 */
#include "Animation/Effects/SequenceImageManager.h"

#include <stdexcept>
#include <utility>

#include "platform/device/Device.h"
#include "platform/log/Log.h"

namespace VORN::ZQ_AnimationSystem {

using Platform::Host::Material;
using Platform::Host::Matrix4;

SequenceImageManager::SequenceImageManager(Platform::Host::Renderer& renderer, const Platform::Host::FrameTime* time,
                                           EffectMaterialLoader loadMaterial)
    : m_renderer(&renderer), m_time(time), m_loadMaterial(std::move(loadMaterial)) {}

void SequenceImageManager::Init() {
  // Read before EnsureMeshes, which uses it to decide whether the batch mesh is needed. Meshes
  // that already exist survive a repeated Init.
  m_useInstancing = Platform::Device::Facts().SupportsInstancing;
  ClearAnimators();
  m_materialsDict.clear();
  m_prototypeNames.clear();
  m_dataCachePool.clear();
  m_finishLoading = false;
  EnsureMeshes();
}

void SequenceImageManager::EnsureMeshes() {
  if (!m_quadMesh) {
    m_quadMesh = std::make_unique<Platform::Host::Mesh>(*m_renderer);
    m_quadMesh->Data() = UnitQuadData();
    m_quadMesh->Upload(true);
  }
  if (!m_useInstancing && !m_masterMesh) {
    m_masterMesh = std::make_unique<Platform::Host::Mesh>(*m_renderer);
    // The mesh holds InstancePerPackage quads, so without instancing a package must not hold more
    // units than that: a later slot would have no quad to show it.
    m_masterMesh->Data() = QuadBatchData(InstancePerPackage);
    m_masterMesh->Upload(true);
  }
}

// The names are taken by value so that the coroutine frame owns them, even if the body runs after
// the caller's vector is gone.
Platform::Routine SequenceImageManager::ASyncLoadUnits(std::vector<std::string> unitNames) {
  for (const std::string& name : unitNames) {
    // A loaded name keeps its material, cache and type id, and a repeat within the batch is
    // skipped. A name that failed is not recorded, so a later call tries it again.
    if (m_materialsDict.contains(name)) continue;
    std::optional<Material> material;
    // A refused name never reaches the loader; it ends in the same error as a missing material.
    if (IsSafeEffectName(name) && m_loadMaterial) {
      material = m_loadMaterial(std::string(AddressPrefix) + name + ".mat");
    }
    if (!material) {
      // Logged and skipped: the flipbooks after it in the batch still load.
      Platform::Log::Error("Failed to load material at " + name);
      continue;
    }
    // Read before the material is moved into the dictionary on the next step.
    const bool isStatic = MaterialFloat(*material, "_Animated") == 0.0f;
    m_materialsDict.emplace(name, std::move(*material));
    // Follows the emplace because AddDataCache looks the material up by name and throws when it is
    // absent.
    AddDataCache(name, isStatic, m_useInstancing);
    // The position in this list is the type id, so names are appended and the ids already handed
    // out stay valid.
    m_prototypeNames.push_back(name);
  }
  // Set even when some names failed: it says that the batch is done, not that every flipbook is
  // there.
  m_finishLoading = true;
  co_return;
}

void SequenceImageManager::AddDataCache(const std::string& unitName, bool isStaticImage, bool useInstancing) {
  Material& material = m_materialsDict.at(unitName);
  // Preparation comes first because the cache takes both its first package and its SourceMaterial,
  // the template of later packages, from this material.
  PrepareEffectMaterial(material, isStaticImage, useInstancing);
  InitDataCache(m_dataCachePool[unitName], material, isStaticImage,
                [&](SequenceImageDataCache& cache) { CreatePackage(cache, material); });
}

void SequenceImageManager::CreatePackage(SequenceImageDataCache& cache, const Material& material) {
  // Package i and entry i of the three instance arrays belong together, so they are appended in
  // one place; CollectData indexes them with the same number. The arrays get their full size at
  // once, and slots are then written in place.
  cache.PackageList.push_back(MakeQuadPackage(material, m_useInstancing, m_instancingPackageSize, true));
  const auto size = static_cast<std::size_t>(m_instancingPackageSize);
  cache.InstanceData.WorldMatrix.emplace_back(size);
  cache.InstanceData.FrameIndex.emplace_back(size, 0.0f);
  cache.InstanceData.TintColor.emplace_back(size);
}

std::int32_t SequenceImageManager::GetAnimationTypeId(const std::string& unitTypeName) const {
  return IndexOfName(m_prototypeNames, unitTypeName);
}

const std::string& SequenceImageManager::NameOf(std::int32_t unitTypeId) const {
  // Unlike the lookup by name, which answers -1 for an unknown flipbook, this throws, also when
  // given that -1. The returned reference holds only until the name list grows or is cleared.
  if (unitTypeId < 0 || static_cast<std::size_t>(unitTypeId) >= m_prototypeNames.size()) {
    throw std::out_of_range("Flipbooks: no flipbook has the type id " + std::to_string(unitTypeId));
  }
  return m_prototypeNames[static_cast<std::size_t>(unitTypeId)];
}

std::unique_ptr<SequenceImageAnimator> SequenceImageManager::CreateAnimator(const std::string& unitType,
                                                                            std::int32_t id) {
  auto animator = std::make_unique<SequenceImageAnimator>(id, unitType);
  const auto material = m_materialsDict.find(unitType);
  // An unknown type still gets a unit with the default values; CollectData finds no cache under
  // its name and leaves it undrawn.
  if (material != m_materialsDict.end()) animator->FillFromMaterial(material->second);
  return animator;
}

std::int32_t SequenceImageManager::Spawn(const std::string& unitType, Vector3 position, const Vector3* scale,
                                         const Color* tint) {
  const std::int32_t id = AddAnimator(unitType);
  SequenceImageAnimator& animator = Require(id);
  // CollectData finds the draw cache by this name.
  animator.Name = unitType;
  animator.SetRootPosition(position);
  // A null scale or tint keeps the animator's own value. The matrix is built last so that it
  // includes the position and scale set here.
  if (scale) animator.Scale = *scale;
  if (tint) animator.TintColor = *tint;
  animator.UpdateMatrix();
  return id;
}

// The number after the type and the rotation are ignored in these overloads; a rotation is set by
// the UpdateUnitTransform that also takes a scale.
std::int32_t SequenceImageManager::SpawnNewUnit(const std::string& unitType, std::int32_t, Vector3 position, Quaternion,
                                                Vector3 scale) {
  return Spawn(unitType, position, &scale, nullptr);
}
std::int32_t SequenceImageManager::SpawnNewUnit(const std::string& unitType, std::int32_t, Vector3 position, Quaternion) {
  return Spawn(unitType, position, nullptr, nullptr);
}
std::int32_t SequenceImageManager::SpawnNewUnit(std::int32_t unitTypeId, std::int32_t, Vector3 position, Quaternion) {
  // The id is resolved before Spawn runs, so an unknown one throws without leaving a unit behind.
  return Spawn(NameOf(unitTypeId), position, nullptr, nullptr);
}
std::int32_t SequenceImageManager::SpawnNewUnit(std::int32_t unitTypeId, std::int32_t, Vector3 position, Quaternion,
                                                Vector3 scale) {
  return Spawn(NameOf(unitTypeId), position, &scale, nullptr);
}
std::int32_t SequenceImageManager::SpawnNewUnit(const std::string& unitType, std::int32_t, Vector3 position, Quaternion,
                                                Vector3 scale, Color tintColor) {
  return Spawn(unitType, position, &scale, &tintColor);
}

void SequenceImageManager::SetUnitInitialScale(std::int32_t unitId, Vector3 scale) {
  SequenceImageAnimator& animator = Require(unitId);
  animator.InitialScale = scale;
  animator.UpdateMatrix();
}

// Moves the unit only: the rotation argument is ignored and the scale stays as it was.
void SequenceImageManager::UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion) {
  SequenceImageAnimator& animator = Require(unitId);
  animator.SetRootPosition(position);
  animator.UpdateMatrix();
}

void SequenceImageManager::UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation,
                                               Vector3 scale) {
  SequenceImageAnimator& animator = Require(unitId);
  animator.SetRootPosition(position);
  animator.SetRootRotation(rotation);
  animator.Scale = scale;
  animator.UpdateMatrix();
}

void SequenceImageManager::GetAttachmentPositionAndRotation(std::int32_t unitId, Vector3& position,
                                                            Quaternion& rotation) {
  // The root pose stands in for an attachment.
  SequenceImageAnimator& animator = Require(unitId);
  position = animator.RootPosition();
  rotation = animator.RootRotation();
}

void SequenceImageManager::RemoveAnimator(std::int32_t id) { RemoveAnimatorFrom(m_animators.get(), id); }

void SequenceImageManager::UpdateAllAnimator() {
  // Without a clock the delta is 0, so playing units hold their frame.
  const float delta = m_time ? m_time->DeltaTime : 0.0f;
  GetAnimators([delta](SequenceImageAnimator& animator) { animator.UpdateAnimation(delta); });
}

// Adds to the current counts, so Render has to run between two calls; otherwise the units would
// take a second set of slots.
void SequenceImageManager::CollectData() {
  GetAnimators([this](SequenceImageAnimator& animator) {
    if (!animator.IsVisibale()) return;
    const auto found = m_dataCachePool.find(animator.Name);
    if (found == m_dataCachePool.end()) return;
    SequenceImageDataCache& cache = found->second;
    // With a package size of 100, 250 visible units of one flipbook fill packages 0 and 1 and put
    // 50 into package 2. Packages created on the way stay for later frames.
    const std::size_t p = TakePackageSlot(cache.PackageList, cache.RuntimePackageIndex, m_instancingPackageSize,
                                          [&] { CreatePackage(cache, cache.SourceMaterial); });
    // The count already includes this unit, so a count of 1 means slot 0.
    const auto slot = static_cast<std::size_t>(cache.PackageList[p].InstancingCount - 1);
    cache.InstanceData.WorldMatrix[p][slot] = animator.LocalToWorldMatrix();
    if (!cache.IsStatic) cache.InstanceData.FrameIndex[p][slot] = static_cast<float>(animator.CurrentFrameIndex);
    const Color tint = animator.TintColor;
    cache.InstanceData.TintColor[p][slot] = {tint.r, tint.g, tint.b, tint.a};
  });
}

void SequenceImageManager::Render() {
  for (auto& [name, cache] : m_dataCachePool) {
    for (std::size_t i = 0; i < cache.PackageList.size(); ++i) {
      InstancingPackage& package = cache.PackageList[i];
      // Packages left from a busier frame stay in the list with a count of 0 and cost no draw.
      if (package.InstancingCount <= 0) continue;
      Platform::Host::PropertyBlock& block = package.PropertyBlock;
      const auto count = static_cast<std::size_t>(package.InstancingCount);
      // The whole array is passed, including entries of earlier frames beyond the count; the count
      // given to the draw keeps them out.
      if (!cache.IsStatic) block.SetFloatArray("_FrameIndex", cache.InstanceData.FrameIndex[i]);
      block.SetVectorArray("tintColor", cache.InstanceData.TintColor[i]);
      if (m_useInstancing) {
        m_renderer->DrawMeshInstanced(QuadMesh(), package.Material[0], Platform::Host::DrawPass::Main,
                                      std::span<const Matrix4>(cache.InstanceData.WorldMatrix[i]).first(count), block);
      } else {
        // DrawMesh submits the whole batch mesh, so "unitCount" carries how many of its quads hold
        // a unit this frame.
        block.SetInt("unitCount", package.InstancingCount);
        block.SetMatrixArray("worldMatrix", cache.InstanceData.WorldMatrix[i]);
        m_renderer->DrawMesh(MasterMesh(), package.Material[0], Platform::Host::DrawPass::Main, Matrix4{}, block);
      }
      package.InstancingCount = 0;
    }
    // The next CollectData starts again at package 0; otherwise it would go on from the last
    // package used and leave the earlier ones empty.
    cache.RuntimePackageIndex = 0;
  }
}

}  // namespace VORN::ZQ_AnimationSystem
