/*
 * Keeps one dot per entity and turns the visible ones into batched draws each frame. Init has to
 * run first, since it makes the meshes and the base material that the caches copy. Update then
 * runs Collect, which writes each dot into a slot of a package, and Draw, which submits the
 * packages and rewinds the caches for the next frame. Caches and packages outlive the frame and
 * are reused, so a steady set of dots needs no new ones.
 */
#include "Animation/Lines/DotRenderingManager.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "platform/device/Device.h"

namespace VORN::Engine::Presentation {

namespace {

// Twice a radius from outside data as a float side: a value beyond float's range is clamped to it
// (the conversion would be undefined), not-a-number gives 0.
float Side(double radius) {
  // Doubled as a double, so that the clamp sees the true size: a radius of 3e38 gives 6e38, beyond
  // float's maximum of about 3.4e38, and comes back as that maximum.
  const double side = 2.0 * radius;
  // Tested first because not-a-number fails both comparisons below and would reach the cast.
  if (std::isnan(side)) return 0.0f;
  constexpr double Max = std::numeric_limits<float>::max();
  return static_cast<float>(side > Max ? Max : side < -Max ? -Max : side);
}

}  // namespace

// The four lists grow together, so one package index and one slot address the same dot in each of
// them. The index also has to match the cache's PackageList, which CreatePackage sees to.
void DotRenderingData::AppendPackage(std::size_t size) {
  WorldMatrix.emplace_back(size);
  Sizes.emplace_back(size, 0.0f);
  Centers.emplace_back(size);
  TintColor.emplace_back(size);
}

DotRenderingManager::DotRenderingManager(Platform::Host::Renderer& renderer) : m_renderer(&renderer) {}

DotRenderingManager::~DotRenderingManager() = default;

void DotRenderingManager::Init() {
  m_useInstancing = Platform::Device::Facts().SupportsInstancing;
  // Has to be settled before Make, which builds the meshes for this package size.
  if (!m_useInstancing) m_instancingPackageSize = InstancePerPackage;
  m_meshes.Make(*m_renderer, m_useInstancing, m_instancingPackageSize);
  // A template: CacheFor copies it and adds a sprite and a render queue to the copy.
  m_dotMaterial = Platform::Host::Material(std::string(DotShader));
  m_dotMaterial.EnableKeyword(DotScriptedKeyword);
  m_dots.clear();
  // Old caches hold materials and packages made from the previous setup, so they are dropped and
  // rebuilt on demand.
  m_dotRenderingCaches.clear();
  m_spriteDict.clear();
  m_currentId = 0;
  m_isInited = true;
}

// ---- Dots ----

DotData& DotRenderingManager::AddDot(Entity entity) {
  // Counts creations, replacements included. The dots themselves are keyed by entity, not by this
  // number.
  ++m_currentId;
  DotData& dot = m_dots[entity];
  // Resets a dot the entity already had, so its old sprite or hidden state does not carry over.
  dot = DotData{};
  return dot;
}

// The pointer leads into a map node: adding or removing other dots leaves it valid, removing this
// one does not.
DotData* DotRenderingManager::GetDot(Entity entity) {
  const auto it = m_dots.find(entity);
  return it == m_dots.end() ? nullptr : &it->second;
}

void DotRenderingManager::CreateDot(Entity entity, Vector3 centerPt, float size, Color color,
                                    const OverlaySprite* sprite, std::int32_t renderPriority) {
  DotData& dot = AddDot(entity);
  dot.Center = centerPt;
  dot.Size = size;
  dot.TintColor = color;
  // Copied into the dot, so the caller's sprite need not outlive the call. With null the dot stays
  // without one and Collect falls back on DefaultSprite.
  if (sprite) dot.Sprite = *sprite;
  dot.Priority = renderPriority;
}

void DotRenderingManager::CreateSprite(Entity entity, const OverlaySprite* sprite, double spriteSize,
                                       Platform::Vector2 position2D, Color color, std::int32_t renderPriority) {
  // The 2D y becomes the world z. The size counts as a half side: 1.5 gives a square 3 across.
  CreateDot(entity, {position2D.x, 1.0f, position2D.y}, Side(spriteSize), color, sprite,
            renderPriority);
}

void DotRenderingManager::CreateSimpleDot(Entity entity, double radius, Platform::Vector2 position2D, Color color,
                                          std::int32_t renderPriority) {
  CreateDot(entity, {position2D.x, 1.0f, position2D.y}, Side(radius), color, nullptr,
            renderPriority);
}

void DotRenderingManager::UpdateDotPosition(Entity entity, Platform::Vector2 pos) {
  // An entity without a dot is passed over silently, here and in the two setters below.
  if (DotData* dot = GetDot(entity)) dot->Center = {pos.x, 1.0f, pos.y};
}

void DotRenderingManager::SetDotTintColor(Entity entity, Color color) {
  if (DotData* dot = GetDot(entity)) dot->TintColor = color;
}

void DotRenderingManager::SetDotDisplay(Entity entity, bool display) {
  // A hidden dot keeps its data and goes on taking position and colour changes; Collect merely
  // skips it.
  if (DotData* dot = GetDot(entity)) dot->Hide = !display;
}

void DotRenderingManager::RemoveDot(Entity entity) { m_dots.erase(entity); }

void DotRenderingManager::ClearAllDots() {
  // Only the dots go. The caches and their packages stay and are filled again by later dots.
  m_dots.clear();
  m_currentId = 0;
}

// ---- Per frame ----

void DotRenderingManager::Update() {
  // The camera acts purely as a switch here: its presence is tested, and nothing in Collect or
  // Draw reads it.
  if (!m_isInited || !m_cam) return;
  Collect();
  Draw();
}

void DotRenderingManager::CreatePackage(DotRenderingCache& cache) {
  // This push and the one below belong together: package i in the list takes its instance data
  // from entry i of each array list.
  cache.PackageList.push_back(OverlayPackage::CreatePackage(m_useInstancing, m_instancingPackageSize, cache.Material));
  cache.InstanceData.AppendPackage(static_cast<std::size_t>(m_instancingPackageSize));
}

DotRenderingCache& DotRenderingManager::CacheFor(const std::string& key, const OverlaySprite& dotSprite,
                                                 std::int32_t priority) {
  // A known key returns its cache untouched, so the sprite that first created it stays in use
  // until Init clears the caches.
  if (DotRenderingCache* cache = m_dotRenderingCaches.Find(key)) return *cache;
  const OverlaySprite& sprite = m_spriteDict.emplace(key, dotSprite).first->second;
  DotRenderingCache& cache = m_dotRenderingCaches.Add(key);
  cache.Material = m_dotMaterial;
  // Relative to the base material's queue, so priority 2 lies two steps after priority 0.
  cache.Material.SetRenderQueue(m_dotMaterial.RenderQueue() + priority);
  cache.Texture = sprite.Texture;
  cache.Material.SetTexture("_MainTex", sprite.Texture);
  // Plain alpha blending: one minus source alpha and source alpha in the engine's numbering.
  cache.Material.SetInt("_Dst", 10);
  cache.Material.SetInt("_Src", 5);
  cache.Material.SetVector("_UV_Offset", SpriteUvOffset(sprite));
  // After the material is complete, because the package is created from it.
  CreatePackage(cache);
  return cache;
}

void DotRenderingManager::Collect() {
  // Neighbouring dots mostly share their priority and sprite, so the cache of the last key is
  // kept by index (a new cache may move the others) and the key is formatted only when the pair
  // changes: a key names one cache, whatever the sprite's other fields.
  std::size_t lastCache = 0;
  std::int32_t lastPriority = 0;
  std::string_view lastName;
  bool haveLast = false;
  for (const auto& [entity, dot] : m_dots) {
    if (dot.Hide) continue;
    // Binds to one of the two optionals without copying the sprite.
    const std::optional<OverlaySprite>& sprite = dot.Sprite ? dot.Sprite : DefaultSprite;
    if (!sprite) continue;
    // The view points into the dot's own name. It can be remembered across iterations because the
    // loop does not change the dots.
    const std::string_view name = dot.Sprite ? std::string_view(dot.Sprite->Name) : std::string_view("Default");
    // For three dots in a row with sprite A and priorities 0, 0 and 1 the key is built twice, as
    // "0-A" and then "1-A".
    if (!haveLast || dot.Priority != lastPriority || name != lastName) {
      // The key is written into storage kept from frame to frame.
      m_key.clear();
      fmt::format_to(std::back_inserter(m_key), "{0}-{1}", dot.Priority, name);
      const DotRenderingCache* found = &CacheFor(m_key, *sprite, dot.Priority);
      lastCache = 0;
      // Turns the cache's address into its position, which still holds after a later CacheFor adds
      // another cache.
      for (const auto& [key, candidate] : m_dotRenderingCaches) {
        if (&candidate == found) break;
        ++lastCache;
      }
      lastPriority = dot.Priority;
      lastName = name;
      haveLast = true;
    }
    DotRenderingCache& cache = m_dotRenderingCaches.At(lastCache);
    // The returned package has already counted this dot, so its slot is the count less one: a
    // count of 1 means slot 0. The callback supplies a further package when one is needed.
    const std::size_t p = TakeOverlaySlot(cache.PackageList, cache.RuntimePackageIndex, [&] { CreatePackage(cache); });
    const auto slot = static_cast<std::size_t>(cache.PackageList[p].InstancingCount - 1);
    DotRenderingData& data = cache.InstanceData;
    data.WorldMatrix[p][slot] = TranslationScale(dot.Center, {dot.Size, dot.Size, dot.Size});
    data.Centers[p][slot] = {dot.Center.x, dot.Center.y, dot.Center.z, 0.0f};
    data.Sizes[p][slot] = dot.Size;
    data.TintColor[p][slot] = {dot.TintColor.r, dot.TintColor.g, dot.TintColor.b, dot.TintColor.a};
  }
}

void DotRenderingManager::Draw() {
  for (auto& [key, cache] : m_dotRenderingCaches) {
    DotRenderingData& data = cache.InstanceData;
    for (std::size_t i = 0; i < cache.PackageList.size(); ++i) {
      OverlayPackage& package = cache.PackageList[i];
      if (package.InstancingCount <= 0) continue;
      Platform::Host::PropertyBlock& block = package.PropertyBlock;
      // The whole array is handed over, including entries past InstancingCount that may be left
      // from earlier frames.
      block.SetVectorArray("tintColor", data.TintColor[i]);
      m_meshes.DrawPackage(*m_renderer, m_useInstancing, package, data.WorldMatrix[i]);
    }
    // Makes the next Collect start again at the first package, so the existing ones are refilled.
    cache.RuntimePackageIndex = 0;
  }
}

}  // namespace VORN::Engine::Presentation
