/*
 * Turns sprite names into cached images with hidden template nodes, then clones those templates
 * into units that are placed, animated and drawn. Init has to run before loading, because each
 * template takes the base material Init prepares and Init empties the cache. Loading fills the
 * cache and the name list whose indices serve as type ids; a spawn looks the name up, binds an
 * animator to a container, applies the unit's options and only then writes its transform. The
 * animators hold raw pointers into nodes owned by the manager's object store, so a unit must be
 * released before its table entry goes. Each frame, Update moves the animation controllers on and
 * Render reads the resulting state straight from the nodes.
 */
#include "Animation/Sprites/SpriteManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <utility>

#include "math/Utilities/VivideUtil.h"
#include "platform/log/Log.h"

namespace VORN::ZQ_AnimationSystem {

using Platform::Host::Material;

namespace {

constexpr std::string_view IdleClipName = "idle";
constexpr std::string_view AtlasAddressPrefix = "Assets/Bundles/UI/Atlas/";
constexpr std::string_view AtlasAddressSuffix = ".spriteatlas";

// The half sizes of a sprite renderer's quad in its node's parent space.
Vector3 HalfExtents(const SceneNode& node) {
  // The node must already carry a sprite renderer, since the optional is dereferenced unchecked. A
  // renderer without an image counts as zero sized, which gives zero extents before the node's
  // matrix is applied.
  const SpriteRendererComponent& renderer = *node.SpriteRenderer;
  const Platform::Vector2 size = renderer.Image ? renderer.Image->Size : Platform::Vector2{0.0f, 0.0f};
  const Bounds local{{0.0f, 0.0f, 0.0f}, {size.x * 0.5f, size.y * 0.5f, 0.0f}};
  return TransformBounds(local, node.LocalMatrix()).Extents;
}

// The walk has no early exit, so the test on found is what keeps the first match. The pointer
// leads into the node's own component and lasts only as long as the node keeps it.
SpriteRendererComponent* FirstSpriteRenderer(SceneNode& root) {
  SpriteRendererComponent* found = nullptr;
  root.ForEachInHierarchy([&found](SceneNode& node) {
    if (!found && node.SpriteRenderer) found = &*node.SpriteRenderer;
  });
  return found;
}

SpriteAnimationController* FirstController(SceneNode& root) {
  SpriteAnimationController* found = nullptr;
  root.ForEachInHierarchy([&found](SceneNode& node) {
    if (!found && node.Animation) found = &*node.Animation;
  });
  return found;
}

}  // namespace

// ---- SpriteAnimator ----

void SpriteAnimator::Bind(SceneNode& container, const Material& postGeometry, const Material& hideShadow) {
  // Reads the container's current material, visibility and child position as the unit's defaults.
  // A reused container must therefore have been reset by Destroy first, or the previous unit's
  // settings would become the new unit's defaults.
  Instance = &container;
  m_hideShadow = false;
  m_activeRenderer = FirstSpriteRenderer(container);
  if (m_activeRenderer) {
    m_originalMaterial = m_activeRenderer->Material;
    m_visibility = m_activeRenderer->Enabled;
  }
  m_postGeometryMaterial = postGeometry;
  m_hideShadowMaterial = hideShadow;
  m_disableCameraFacing = false;
  // The first child is taken as the sprite node. Its position at this moment is the offset that
  // SetCenterSpriteAnchor(false) and Destroy go back to.
  SpriteTransform = container.Children().empty() ? nullptr : container.Children().front().get();
  m_spriteOffset = SpriteTransform ? SpriteTransform->LocalPosition : Vector3{};
  m_spriteAnimator = FirstController(container);
  m_haveAnimation = m_spriteAnimator != nullptr;
  // The controller stays disabled until PlayFromStart or Resume enables it.
  if (m_spriteAnimator) m_spriteAnimator->Enabled = false;
}

// Deactivates the container and undoes the per-unit changes so that it can be bound again. The
// renderer, controller and child are all written through the setters' pointers, so the nodes must
// still exist here. The tint is not reset; the SpawnNewUnit overloads set it to white.
void SpriteAnimator::Destroy() {
  if (!Instance) return;
  Instance->Active = false;
  SetVisible(true);
  SetFlipSprite(false, false);
  // Priority 0 puts the original material back as well as the sorting order, which is what a later
  // Bind reads as m_originalMaterial.
  SetRenderPriority(0);
  SetAnimationSpeed(1.0f);
  SetHideShadow(false);
  m_disableCameraFacing = false;
  if (SpriteTransform) SpriteTransform->LocalPosition = m_spriteOffset;
}

// Does nothing for a still image. The state to play is looked up by TypeName, so an animated
// sprite needs a state with the same name as the sprite.
void SpriteAnimator::PlayFromStart() {
  if (!m_haveAnimation) return;
  m_spriteAnimator->Enabled = true;
  m_spriteAnimator->Play(TypeName, 0.0f);
}

// The clip name only decides whether to restart: "idle" leaves the current playback untouched, and
// every other name plays the same single state from time 0.
void SpriteAnimator::Play(const std::string& clipName) {
  if (clipName != IdleClipName) PlayFromStart();
}

void SpriteAnimator::Play(std::int32_t clipId) {
  if (clipId != IdleClipId) PlayFromStart();
}

void SpriteAnimator::Play() { PlayFromStart(); }

void SpriteAnimator::Stop() {
  if (m_haveAnimation) m_spriteAnimator->Enabled = false;
}

// Passes NaN as the time where PlayFromStart passes 0, so this call does not ask for a start from
// the beginning.
void SpriteAnimator::Resume() {
  if (!m_haveAnimation) return;
  m_spriteAnimator->Enabled = true;
  m_spriteAnimator->Play(TypeName, std::numeric_limits<float>::quiet_NaN());
}

void SpriteAnimator::SetTintColor(Color tintColor) {
  if (m_activeRenderer) m_activeRenderer->Color = tintColor;
}

// The early return matters: repeating the current value must not write the material again, because
// SetRenderPriority sets the same material and its choice would be lost.
void SpriteAnimator::SetHideShadow(bool hide) {
  if (hide == m_hideShadow) return;
  m_hideShadow = hide;
  if (m_activeRenderer) m_activeRenderer->Material = hide ? m_hideShadowMaterial : m_originalMaterial;
}

// The zero position puts the image's middle on the container's origin; the stored offset lifts it
// so that its lower edge stands there.
void SpriteAnimator::SetCenterSpriteAnchor(bool centerAnchor) {
  if (SpriteTransform) SpriteTransform->LocalPosition = centerAnchor ? Vector3{} : m_spriteOffset;
}

// Only records the flags. The mirroring itself happens in Render, which reverses the texture
// region and leaves the geometry alone.
void SpriteAnimator::SetFlipSprite(bool flipX, bool flipY) {
  m_flipSpriteX = flipX;
  m_flipSpriteY = flipY;
  if (m_activeRenderer) {
    m_activeRenderer->FlipX = flipX;
    m_activeRenderer->FlipY = flipY;
  }
}

void SpriteAnimator::SetRenderPriority(std::int32_t renderPriority) {
  m_renderPriority = renderPriority;
  if (!m_activeRenderer) return;
  // Priority 50 still keeps the original, depth tested material; 51 is the first to switch to the
  // one that draws over the scene. The sorting order then shifts the render queue in Render.
  m_activeRenderer->Material = renderPriority <= MaxDepthTestedPriority ? m_originalMaterial : m_postGeometryMaterial;
  m_activeRenderer->SortingOrder = renderPriority;
}

void SpriteAnimator::SetAnimationSpeed(float speed) {
  m_speed = speed;
  if (m_haveAnimation) m_spriteAnimator->Speed = speed;
}

// Switches the renderer, not the container, so a hidden unit still counts as playing and its
// animation keeps being advanced by Update.
void SpriteAnimator::SetVisible(bool visible) {
  if (!m_activeRenderer) return;
  m_visibility = visible;
  m_activeRenderer->Enabled = visible;
}

void SpriteAnimator::UpdateMatrix(const std::optional<Vector3>& cameraForward) {
  if (!Instance) return;
  Instance->LocalPosition = m_rootPosition;
  Instance->LocalRotation = m_rootRotation;
  // The two scales multiply per axis: an InitialScale of 2 with a Scale of 1.5 gives 3. Neither
  // reaches the container until this method runs.
  Instance->LocalScale = {InitialScale.x * Scale.x, InitialScale.y * Scale.y, InitialScale.z * Scale.z};
  // Comes after the root rotation is written because it replaces it entirely; without a camera, or
  // with facing disabled, the root rotation stands.
  if (!m_disableCameraFacing && cameraForward) Instance->LocalRotation = LookRotation(*cameraForward);
}

// ---- SpriteManager ----

SpriteManager::SpriteManager(Platform::Host::Renderer& renderer, SpriteDrawAssets assets)
    : m_renderer(&renderer), m_assets(std::move(assets)) {
  RegisterSceneAssetTypes();
  RegisterGpuAnimationAssetTypes();
  // A unit quad in the x-y plane facing -z (towards a camera looking along +z), centred.
  Platform::Host::MeshData quad;
  // Each side is exactly 1 long, so scaling by the image size in Render gives the size directly: a
  // 2 by 3 image spans -1 to 1 across and -1.5 to 1.5 up.
  quad.Positions = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
  quad.Uv0 = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  quad.Indices = {0, 2, 1, 0, 3, 2};
  m_quad = m_renderer->CreateMesh(quad);
}

// The animators and caches point into nodes held by m_objects, which is destroyed after this body,
// so they are dropped while those nodes still exist. The mesh goes back to the renderer, which
// must outlive the manager.
SpriteManager::~SpriteManager() {
  if (m_animators) m_animators->Clear();
  m_spriteCaches.clear();
  m_renderer->DestroyMesh(m_quad);
}

// Starts over with an empty cache and unit table. The name list, level images and loaded atlases
// are kept, so type ids handed out earlier keep their meaning and a known atlas is not requested
// again; the sprites themselves must be loaded anew before they can be spawned.
void SpriteManager::Init() {
  m_spriteCaches.clear();
  m_finishLoading = false;
  SetAnimatorCollection(std::make_unique<AnimatorTable>());
  m_unitToRemove.clear();
  m_objects.Forget();  // the objects stay under the root until the manager goes
  m_material = Material(std::string(SpriteShader));
  m_material.SetInt("_ZTest", ZTestLessEqual);
  m_material.SetRenderQueue(SpriteRenderQueue);
  // Alpha blended over what is drawn, without writing depth.
  m_material.SetFloat("_Src", 5.0f);
  m_material.SetFloat("_Dst", 10.0f);
  m_material.SetFloat("_ZWrite", 0.0f);
  // Both variants are taken from the finished base material, so they share its blending and queue
  // and differ in one property each. Settings meant for all three belong above this line.
  m_postGeometryMaterial = m_material;
  m_postGeometryMaterial.SetInt("_ZTest", ZTestAlways);
  m_hideShadowMaterial = m_material;
  m_hideShadowMaterial.SetFloat("_HideShadow", 1.0f);
  // Ids can restart because the unit table was replaced above and holds no earlier units.
  m_currentId = 0;
}

void SpriteManager::GetCustomSprites(const std::map<std::string, SpriteImage>& loadedSprites) {
  for (const auto& [name, image] : loadedSprites) {
    // A later image under the same name replaces the earlier one here, but a sprite already cached
    // keeps its old image. Supply level images before loading the names that use them.
    if (!name.empty()) m_customSpriteDic.insert_or_assign(name, image);
  }
}

// The parameters are taken by value because the coroutine suspends, and references to a caller's
// temporaries could dangle by the time it goes on. The finished flag is set before the callback,
// so the callback already sees FinishLoading() as true.
Platform::Routine SpriteManager::AsyncLoadUnits(std::vector<std::string> unitNames, std::function<void()> callBack) {
  co_await AsyncLoadUnitData(std::move(unitNames));
  m_finishLoading = true;
  if (callBack) callBack();
  VivideUtil::LogTiming("Finishing loading all sprites");
}

std::optional<SpriteImage> SpriteManager::ImageOf(const SpriteDescription& description) {
  SpriteImage image;
  image.Name = description.Name;
  image.Size = description.Size;
  image.UvRect = description.UvRect;
  // Without a loader the texture keeps its default value. The returned optional always holds an
  // image, so AddSpriteInstanceCache does not throw for it.
  if (m_assets.LoadTexture) image.Texture = m_assets.LoadTexture(description.Texture);
  return image;
}

// Sorts the wanted names by source, then loads each source in one batch: level images, still
// sprites, animated sprites and finally atlases. A failed asset is logged or skipped and the rest
// continue, so finishing does not mean that every name can be spawned.
Platform::Routine SpriteManager::AsyncLoadUnitData(std::vector<std::string> unitNames) {
  if (unitNames.empty()) co_return;
  co_await LoadModelCatalogue(m_animationModelCollection);
  // The reference is read only up to the next co_await, so replacing the collection while the
  // assets load cannot leave it dangling. Keep later reads of the catalogue out of the code below
  // that point.
  const AnimationModelCollection& catalogue = *m_animationModelCollection;
  const auto addressMap = [](const std::vector<std::string>& names, const std::vector<std::string>& addresses) {
    std::map<std::string, std::string, std::less<>> map;
    // Names and addresses pair up by index and stop at the shorter list: with 3 names and 2
    // addresses the third name is treated as unlisted. For a repeated name emplace keeps the first
    // address.
    for (std::size_t i = 0; i < std::min(names.size(), addresses.size()); ++i) map.emplace(names[i], addresses[i]);
    return map;
  };
  const auto stillAddress = addressMap(catalogue.SpriteNameList, catalogue.SpriteAddressList);
  const auto animatedAddress = addressMap(catalogue.AnimatedSpriteNameList, catalogue.AnimatedSpriteAddressList);

  // Level images first: they win over the catalogue.
  for (const std::string& name : unitNames) {
    const auto custom = m_customSpriteDic.find(name);
    // A name repeated in the request is caught by the cache test, since its first occurrence has
    // just been cached. That keeps it from entering m_spriteNames twice.
    if (custom == m_customSpriteDic.end() || m_spriteCaches.contains(name)) continue;
    AddSpriteInstanceCache(name, custom->second);
    m_spriteNames.push_back(name);
  }

  std::vector<std::string> stillRequest, animatedRequest, atlasRequest, atlasSprites;
  std::map<std::string, std::string, std::less<>> atlasOfSprite;
  const auto addOnce = [](std::vector<std::string>& list, const std::string& value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
  };
  // The first source that lists a name wins: still, then animated, then atlas. A name found in
  // none is passed over without a log entry, and spawning it later throws std::out_of_range.
  for (const std::string& name : unitNames) {
    if (m_spriteCaches.contains(name)) continue;
    if (const auto still = stillAddress.find(name); still != stillAddress.end()) {
      addOnce(stillRequest, still->second);
    } else if (const auto animated = animatedAddress.find(name); animated != animatedAddress.end()) {
      addOnce(animatedRequest, animated->second);
    } else if (const auto listed = std::find(catalogue.AtlasSpriteNameList.begin(), catalogue.AtlasSpriteNameList.end(), name);
               listed != catalogue.AtlasSpriteNameList.end()) {
      const std::size_t p = static_cast<std::size_t>(listed - catalogue.AtlasSpriteNameList.begin());
      // The atlas list runs parallel to the atlas sprite names, so an index past its end means the
      // sprite has no atlas. The second test drops repeated names.
      if (p >= catalogue.SpriteAtlasList.size() || atlasOfSprite.contains(name)) continue;
      atlasSprites.push_back(name);
      addOnce(atlasRequest, catalogue.SpriteAtlasList[p]);
      atlasOfSprite.emplace(name, catalogue.SpriteAtlasList[p]);
    }
  }

  if (!stillRequest.empty()) {
    std::vector<std::shared_ptr<SpriteAsset>> results;
    Platform::LocationList locations;
    co_await VivideUtil::LoadAssetAsync<SpriteAsset>(
        stillRequest, [&](const Platform::LocationList& found, const std::vector<std::shared_ptr<SpriteAsset>>& loaded) {
          // The callback's arguments are copied into locals of the coroutine, which live on across
          // the suspension, so the loop below can use them after the await.
          locations = found;
          results = loaded;
        });
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (!results[i]) {
        Platform::Log::Error("Failed to load sprite from " + (i < locations.size() ? locations[i].File : std::string("?")));
        continue;
      }
      // The cache key is the name stored in the asset, not the one requested. The two must agree
      // for a spawn by the requested name to succeed.
      const std::string name = results[i]->Name;
      VivideUtil::LogTiming("Load sprite " + name);
      AddSpriteInstanceCache(name, ImageOf(results[i]->Sprite));
      m_spriteNames.push_back(name);
    }
  }

  if (!animatedRequest.empty()) {
    std::vector<std::shared_ptr<AnimatedSpriteTemplate>> results;
    Platform::LocationList locations;
    co_await VivideUtil::LoadAssetAsync<AnimatedSpriteTemplate>(
        animatedRequest,
        [&](const Platform::LocationList& found, const std::vector<std::shared_ptr<AnimatedSpriteTemplate>>& loaded) {
          locations = found;
          results = loaded;
        });
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (!results[i]) {
        Platform::Log::Error("Failed to load animated sprite from " +
                             (i < locations.size() ? locations[i].File : std::string("?")));
        continue;
      }
      const std::string name = results[i]->Name;
      VivideUtil::LogTiming("Load sprite " + name);
      AddAnimatedSpriteInstanceCache(name, results[i]);
      m_spriteNames.push_back(name);
      // Keeps the template by name so that CreateAnimatedSpriteForAssetPreviewer can build nodes
      // from it without spawning a unit.
      m_animatedSpriteDic[name] = results[i];
    }
  }

  std::vector<std::string> atlasAddresses;
  for (const std::string& atlas : atlasRequest) {
    // An atlas loaded by an earlier call is reused. For a new one the address is built around its
    // name, so "Units" becomes "Assets/Bundles/UI/Atlas/Units.spriteatlas".
    if (!m_atlasDict.contains(atlas)) {
      atlasAddresses.push_back(std::string(AtlasAddressPrefix) + atlas + std::string(AtlasAddressSuffix));
    }
  }
  if (!atlasAddresses.empty()) {
    std::vector<std::shared_ptr<SpriteAtlasAsset>> results;
    co_await VivideUtil::LoadAssetAsync<SpriteAtlasAsset>(
        atlasAddresses, [&](const Platform::LocationList&, const std::vector<std::shared_ptr<SpriteAtlasAsset>>& loaded) {
          results = loaded;
        });
    for (const auto& atlas : results) {
      if (!atlas) continue;
      VivideUtil::LogTiming("Load spriteatlas " + atlas->Name);
      // Stored under the atlas's own name, while the lookup below uses the name from the
      // catalogue, so these must match as well.
      m_atlasDict[atlas->Name] = atlas;
    }
  }
  for (const std::string& name : atlasSprites) {
    // A missing atlas or a sprite the atlas lacks is logged; the other sprites still load.
    const std::string& atlasName = atlasOfSprite.at(name);
    const auto atlas = m_atlasDict.find(atlasName);
    if (atlas == m_atlasDict.end()) {
      Platform::Log::Error("Sprite atlas " + atlasName + " of sprite " + name + " did not load");
      continue;
    }
    const SpriteDescription* sprite = atlas->second->GetSprite(name);
    if (!sprite) {
      Platform::Log::Error("There's no such sprite: " + name + " in atlas " + atlasName);
      continue;
    }
    m_spriteAtlasDict[name] = atlas->second;
    AddSpriteInstanceCache(name, ImageOf(*sprite));
    m_spriteNames.push_back(name);
  }
}

void SpriteManager::AddSpriteInstanceCache(const std::string& spriteName, const std::optional<SpriteImage>& sourceSprite) {
  // Throws before anything is built, so a failed call leaves the cache as it was.
  if (!sourceSprite) throw std::invalid_argument("There's no such sprite");
  SpriteInstanceCache cache;
  cache.SourceSprite = sourceSprite;
  // Must come before the move, because BuildTemplate writes the template pointer and the bounds
  // into this local cache. Adding a cached name again replaces the whole entry, instance lists
  // included; AsyncLoadUnitData filters cached names out of its requests.
  BuildTemplate(spriteName, cache);
  m_spriteCaches.insert_or_assign(spriteName, std::move(cache));
}

void SpriteManager::AddAnimatedSpriteInstanceCache(const std::string& spriteName,
                                                   std::shared_ptr<const AnimatedSpriteTemplate> sourcePrefab) {
  if (!sourcePrefab) throw std::invalid_argument("There's no such sprite");
  SpriteInstanceCache cache;
  cache.AnimatedSpritePrefab = std::move(sourcePrefab);
  BuildTemplate(spriteName, cache);
  m_spriteCaches.insert_or_assign(spriteName, std::move(cache));
}

// The image covers the whole sheet, and every state gets the same grid of columns and rows; states
// differ in their frames, rate and looping. Render cuts the current frame's cell out of the sheet.
std::unique_ptr<SceneNode> SpriteManager::BuildAnimatedNode(const AnimatedSpriteTemplate& source) {
  auto node = std::make_unique<SceneNode>(source.Name);
  SpriteRendererComponent renderer;
  SpriteImage sheet;
  sheet.Name = source.Name;
  sheet.Size = source.Size;
  if (m_assets.LoadTexture) sheet.Texture = m_assets.LoadTexture(source.Texture);
  renderer.Image = sheet;
  node->SpriteRenderer = std::move(renderer);
  SpriteAnimationController controller;
  for (const AnimatedSpriteStateDescription& state : source.States) {
    controller.States.push_back({state.Name, source.Columns, source.Rows, state.Frames, state.FramesPerSecond, state.Loop});
  }
  node->Animation = std::move(controller);
  return node;
}

// The hidden template container. Built when the cache is made, so that the bounds are known
// before the first spawn (the actor presentation reads them when it picks a model).
void SpriteManager::BuildTemplate(const std::string& name, SpriteInstanceCache& cache) {
  // Relies on one of the two sources being set, as the two Add methods ensure; with neither, the
  // template pointer would be dereferenced as null.
  const std::string imageName = cache.SourceSprite ? cache.SourceSprite->Name : cache.AnimatedSpritePrefab->Name;
  auto container = std::make_unique<SceneNode>((imageName.empty() ? name : imageName) + "_container");
  std::unique_ptr<SceneNode> child = cache.AnimatedSpritePrefab ? BuildAnimatedNode(*cache.AnimatedSpritePrefab)
                                                                : std::make_unique<SceneNode>(imageName);
  if (!child->SpriteRenderer) child->SpriteRenderer.emplace();
  child->SpriteRenderer->SortingLayer = "sprite";
  child->SpriteRenderer->Material = m_material;
  if (cache.SourceSprite) child->SpriteRenderer->Image = cache.SourceSprite;
  // Measured before the child is lifted. An unscaled 2 by 3 image gives extents (1, 1.5, 0), so
  // the child moves up to y = 1.5 and its lower edge lies on the container's origin. Center is
  // then (0, 1.5, 0) and Radius 1.5, the largest half side and not the half diagonal.
  const Vector3 e = HalfExtents(*child);
  child->LocalPosition = {0.0f, e.y, 0.0f};
  // AddChild takes over the child, so from here on it is reached through the returned reference.
  SceneNode& placed = container->AddChild(std::move(child));
  SceneNode& prefab = m_objects.Add(std::move(container));
  prefab.SetLayerRecursively(0);
  prefab.Active = false;
  cache.SpritePrefab = &prefab;
  cache.Radius = std::max({e.x, e.y, e.z});
  cache.Center = placed.LocalPosition;
  cache.Spawned = true;
}

// The id is the index of the first match in the load order, or -1, which the spawn by type id
// rejects. A sprite added directly through AddSpriteInstanceCache has no entry in the list: it
// gets -1 here but can still be spawned by name.
std::int32_t SpriteManager::GetAnimationTypeId(const std::string& unitTypeName) {
  const auto found = std::find(m_spriteNames.begin(), m_spriteNames.end(), unitTypeName);
  return found == m_spriteNames.end() ? -1 : static_cast<std::int32_t>(found - m_spriteNames.begin());
}

// An unknown name gives a zero centre and radius instead of an error, so a caller cannot tell it
// from a sprite without size.
void SpriteManager::GetUnitBoundsInfo(const std::string& unitName, Vector3& centerPos, float& radius) {
  const auto found = m_spriteCaches.find(unitName);
  centerPos = found == m_spriteCaches.end() ? Vector3{} : found->second.Center;
  radius = found == m_spriteCaches.end() ? 0.0f : found->second.Radius;
}

// The pointer leads into the map and stays valid until Init clears the cache; loading further
// sprites does not move existing entries.
const SpriteManager::SpriteInstanceCache* SpriteManager::SpriteCache(const std::string& name) const {
  const auto found = m_spriteCaches.find(name);
  return found == m_spriteCaches.end() ? nullptr : &found->second;
}

std::unique_ptr<SceneNode> SpriteManager::CreateAnimatedSpriteForAssetPreviewer(const std::string& spriteName) {
  const auto found = m_animatedSpriteDic.find(spriteName);
  return found == m_animatedSpriteDic.end() ? nullptr : BuildAnimatedNode(*found->second);
}

// ---- Units ----

std::optional<Vector3> SpriteManager::CameraForward() const {
  if (!m_camera) return std::nullopt;
  return m_camera->Forward();
}

// Stores the transform without applying it. Each caller sets its remaining options and then calls
// UpdateMatrix once, without which the container would not take this position.
std::int32_t SpriteManager::Spawn(const std::string& name, Vector3 position, Quaternion rotation, Vector3 scale) {
  const std::int32_t unitId = AddAnimator(name);
  SpriteAnimator& animator = Require(unitId);
  animator.Name = name;
  animator.SetRootPosition(position);
  animator.SetRootRotation(rotation);
  animator.Scale = scale;
  return unitId;
}

std::int32_t SpriteManager::SpawnNewUnit(const std::string& unitType, std::int32_t unitNum, Vector3 position,
                                         Quaternion rotation) {
  return SpawnNewUnit(unitType, unitNum, position, rotation, {1.0f, 1.0f, 1.0f});
}

// The unit number is ignored. Facing, anchor, flip and priority stay as Bind and the template left
// them.
std::int32_t SpriteManager::SpawnNewUnit(const std::string& unitType, std::int32_t, Vector3 position, Quaternion rotation,
                                         Vector3 scale) {
  const std::int32_t unitId = Spawn(unitType, position, rotation, scale);
  SpriteAnimator& animator = Require(unitId);
  animator.SetTintColor(Platform::Host::Colors::White);
  animator.UpdateMatrix(CameraForward());
  return unitId;
}

std::int32_t SpriteManager::SpawnNewUnit(const std::string& unitType, std::int32_t, Vector3 position, Quaternion rotation,
                                         Vector3 scale, bool hideShadow, Vector3 scaleMultiplier, bool disableCameraFacing,
                                         bool centerAnchor, bool flipSpriteX, bool flipSpriteY, std::int32_t renderPriority) {
  const std::int32_t unitId = Spawn(unitType, position, rotation, scale);
  SpriteAnimator& animator = Require(unitId);
  animator.m_disableCameraFacing = disableCameraFacing;
  animator.SetCenterSpriteAnchor(centerAnchor);
  animator.SetFlipSprite(flipSpriteX, flipSpriteY);
  animator.SetRenderPriority(renderPriority);
  animator.SetTintColor(Platform::Host::Colors::White);
  // On a newly bound animator a false value returns early, since Bind cleared the flag, so the
  // material chosen by SetRenderPriority stays in place.
  animator.SetHideShadow(hideShadow);
  // Has to be set before UpdateMatrix, which multiplies it into the container's scale.
  animator.InitialScale = scaleMultiplier;
  animator.UpdateMatrix(CameraForward());
  return unitId;
}

std::int32_t SpriteManager::SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position,
                                         Quaternion rotation, Vector3 scale, bool hideShadow, Vector3 scaleMultiplier,
                                         bool disableCameraFacing, bool centerAnchor, bool flipSpriteX, bool flipSpriteY,
                                         std::int32_t renderPriority) {
  // With 3 loaded sprites the valid ids are 0 to 2. The check also turns away the -1 that
  // GetAnimationTypeId returns for an unknown name.
  if (unitTypeId < 0 || static_cast<std::size_t>(unitTypeId) >= m_spriteNames.size()) {
    throw std::out_of_range("Sprite type id " + std::to_string(unitTypeId) + " is outside the " +
                            std::to_string(m_spriteNames.size()) + " loaded sprites");
  }
  return SpawnNewUnit(m_spriteNames[static_cast<std::size_t>(unitTypeId)], unitNum, position, rotation, scale, hideShadow,
                      scaleMultiplier, disableCameraFacing, centerAnchor, flipSpriteX, flipSpriteY, renderPriority);
}

std::unique_ptr<SpriteAnimator> SpriteManager::CreateAnimator(const std::string& spriteName, std::int32_t id) {
  const auto found = m_spriteCaches.find(spriteName);
  // Thrown before a container is acquired, so an unknown name leaves no stray object behind.
  if (found == m_spriteCaches.end()) throw std::out_of_range("Sprite " + spriteName + " is not loaded");
  SpriteInstanceCache& cache = found->second;
  // The unit id is the one AddAnimator hands out next.
  SceneNode& container = AcquireUnitObject(cache, m_currentId,
                                           [&]() -> SceneNode& { return m_objects.Add(cache.SpritePrefab->Clone()); });
  auto animator = std::make_unique<SpriteAnimator>(id, spriteName);
  animator->Bind(container, m_postGeometryMaterial, m_hideShadowMaterial);
  return animator;
}

void SpriteManager::ReleaseUnit(std::int32_t id, SpriteAnimator& animator) {
  // The cache entry may be gone by now, for instance after Init; the release is then told so with
  // a null pointer.
  const auto found = m_spriteCaches.find(animator.TypeName);
  ReleaseUnitObject(animator, id, found == m_spriteCaches.end() ? nullptr : &found->second, AutomaticRemove, m_objects);
}

void SpriteManager::RemoveAnimator(std::int32_t id) {
  SpriteAnimator* animator = GetAnimatorInstance(id);
  if (!animator) return;
  // The release works on the animator that the table owns, so it comes before the entry is
  // removed.
  ReleaseUnit(id, *animator);
  m_animators->Remove(id);
}

void SpriteManager::DestoryAllAnimator() {
  if (!m_animators) return;
  // Units are only released inside the loop and the table is cleared afterwards, which avoids
  // changing it while it is being walked.
  m_animators->ForEach([this](std::int32_t id, std::unique_ptr<SpriteAnimator>& animator) { ReleaseUnit(id, *animator); });
  m_animators->Clear();
}

// ---- Per-unit operations ----

void SpriteManager::SetUnitInitialScale(std::int32_t unitId, Vector3 scale) { Require(unitId).InitialScale = scale; }

// Takes effect at the next UpdateMatrix, so the unit keeps its present rotation until
// UpdateUnitTransform is called.
void SpriteManager::SetUnitDisableCameraFacing(std::int32_t unitId, bool disableCameraFacing) {
  Require(unitId).m_disableCameraFacing = disableCameraFacing;
}

void SpriteManager::UpdateUnitTransform(std::int32_t unitId, Vector3 curPosition, Quaternion curRotation) {
  SpriteAnimator& animator = Require(unitId);
  animator.SetRootPosition(curPosition);
  animator.SetRootRotation(curRotation);
  animator.UpdateMatrix(CameraForward());
}

void SpriteManager::UpdateUnitTransform(std::int32_t unitId, Vector3 curPosition, Quaternion curRotation,
                                        Vector3 curScale) {
  // The scale is stored first because the shorter overload ends in UpdateMatrix; in the other
  // order it would show one update late. The longest overload follows the same pattern with
  // InitialScale.
  Require(unitId).Scale = curScale;
  UpdateUnitTransform(unitId, curPosition, curRotation);
}

void SpriteManager::UpdateUnitTransform(std::int32_t unitId, Vector3 curPosition, Quaternion curRotation,
                                        Vector3 curScale, bool, Vector3 scaleMultiplier) {
  Require(unitId).InitialScale = scaleMultiplier;
  UpdateUnitTransform(unitId, curPosition, curRotation, curScale);
}

void SpriteManager::SetVisible(std::int32_t unitId, bool visibility) { Require(unitId).SetVisible(visibility); }
void SpriteManager::PlayClip(std::int32_t unitId, std::int32_t clipId) { Require(unitId).Play(clipId); }
void SpriteManager::Play(std::int32_t unitId) { Require(unitId).Play(); }
void SpriteManager::Stop(std::int32_t unitId) { Require(unitId).Stop(); }
void SpriteManager::SetUnitAnimationSpeed(std::int32_t unitId, float speed) { Require(unitId).SetAnimationSpeed(speed); }
// Playing means that the container is active, not that a clip is running. Stop only disables the
// controller, so a stopped unit does not count as finished, and neither does a still image while
// its container is active.
bool SpriteManager::IsFinishPlaying(std::int32_t unitId) { return !Require(unitId).IsPlaying(); }

// ---- Per frame ----

void SpriteManager::Update(float deltaTime) {
  if (!m_animators) return;
  m_animators->ForEach([deltaTime](std::int32_t, std::unique_ptr<SpriteAnimator>& animator) {
    if (animator->m_haveAnimation) animator->m_spriteAnimator->Advance(deltaTime);
  });
  // Until loading has finished, and again after Init, inactive units stay in the table.
  if (!m_finishLoading || !AutomaticRemove) return;
  RemoveStoppedUnits(*m_animators, m_unitToRemove, [this](std::int32_t id) { RemoveAnimator(id); });
}

void SpriteManager::Render() {
  if (!m_animators || m_quad == 0) return;
  m_animators->ForEach([this](std::int32_t, std::unique_ptr<SpriteAnimator>& animator) {
    // The pointers are tested before use, and a unit whose container is inactive is left out. The
    // next test drops units hidden by SetVisible or without an image.
    if (!animator->IsPlaying() || !animator->m_activeRenderer || !animator->SpriteTransform) return;
    const SpriteRendererComponent& renderer = *animator->m_activeRenderer;
    if (!renderer.Enabled || !renderer.Image || !animator->SpriteTransform->ActiveInHierarchy()) return;
    const SpriteImage& image = *renderer.Image;
    Platform::Vector4 uv = image.UvRect;
    if (animator->m_haveAnimation) {
      const SpriteAnimationController& controller = *animator->m_spriteAnimator;
      const SpriteAnimationState* state =
          controller.CurrentState >= 0 ? &controller.States[static_cast<std::size_t>(controller.CurrentState)] : nullptr;
      // With no current state the sheet counts as a single cell. A state's column count must not
      // be zero, as it divides the frame index.
      const std::int32_t columns = state ? state->Columns : 1, rows = state ? state->Rows : 1;
      const std::int32_t frame = controller.CurrentFrame();
      const float cellW = uv.z / static_cast<float>(columns), cellH = uv.w / static_cast<float>(rows);
      // Frames run left to right from the top row, while v grows upwards, so the row is counted
      // down from the region's top edge. In a 4 by 2 sheet covering (0, 0, 1, 1), frame 5 is
      // column 1 of row 1, giving (0.25, 0, 0.25, 0.5).
      uv = {uv.x + cellW * static_cast<float>(frame % columns),
            uv.y + uv.w - cellH * static_cast<float>(frame / columns + 1), cellW, cellH};
    }
    // Done after the cell is chosen, so that only this frame is mirrored and not the sheet. The
    // cell (0.25, 0, 0.25, 0.5) becomes (0.5, 0, -0.25, 0.5): u starts at the right edge and runs
    // back.
    if (renderer.FlipX) uv = {uv.x + uv.z, uv.y, -uv.z, uv.w};
    if (renderer.FlipY) uv = {uv.x, uv.y + uv.w, uv.z, -uv.w};
    const Matrix4 world = animator->SpriteTransform->LocalToWorldMatrix() *
                          TrsMatrix({}, Platform::Host::Identity, {image.Size.x, image.Size.y, 1.0f});
    // The texture and queue are set on a scratch material, which leaves the renderer's own
    // material as the setters chose it.
    m_drawMaterial = renderer.Material;
    m_drawMaterial.SetTexture("_MainTex", image.Texture);
    // The clamp keeps the queue between 2000 and 4000: order 60 gives 3060, while 5000 gives 4000.
    m_drawMaterial.SetRenderQueue(SpriteRenderQueue + std::clamp(renderer.SortingOrder, -1000, 1000));
    // The block is shared by all draws, so the previous unit's values are cleared first.
    m_block.Clear();
    m_block.SetVector("uvRect", uv);
    m_block.SetVector("tintColor", {renderer.Color.r, renderer.Color.g, renderer.Color.b, renderer.Color.a});
    m_renderer->DrawMesh(m_quad, m_drawMaterial, Platform::Host::DrawPass::Main, world, m_block);
  });
}

}  // namespace VORN::ZQ_AnimationSystem
