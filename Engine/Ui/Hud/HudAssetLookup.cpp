/*
 * Answers look-ups of sprites, fonts and font materials by name, and builds shared sprites and
 * atlases of the kinds the level's sources hold. A look-up tries its cache first and turns to the
 * sources on a miss. The cache then holds a shared pointer, so the raw pointer handed back does
 * not depend on the sources staying in place. Because cached answers win, sources have to be set
 * before the names they should answer are first asked for.
 */
#include "Engine/Ui/Hud/HudAssetLookup.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Engine/Data/Loading/CustomMedia.h"

#include "platform/localization/Localization.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Ui::Hud {
namespace {

template <class T>
std::shared_ptr<const T> FindIn(const std::map<std::string, std::shared_ptr<const T>>& sources, std::string_view name) {
  // These source maps use the default comparator, which cannot search by string_view, so a
  // temporary string is built. The caches use std::less<> and need none.
  auto found = sources.find(std::string(name));
  return found == sources.end() ? nullptr : found->second;
}

// The atlas's sprite, sharing ownership of the atlas.
std::shared_ptr<const UiSprite> FindIn(const std::shared_ptr<const SpriteAtlas>& atlas, std::string_view name) {
  if (!atlas) return nullptr;
  const UiSprite* sprite = atlas->GetSprite(name);
  // The aliasing constructor points at the sprite but counts references on the atlas. The sprite
  // lives inside the atlas's map, so it must never be freed on its own.
  return sprite == nullptr ? nullptr : std::shared_ptr<const UiSprite>(atlas, sprite);
}

// Steps 2 and 3 of a font or material look-up: the cache, else the level's table; only what is
// found is cached.
template <class T>
const T* FindCached(std::map<std::string, std::shared_ptr<const T>, std::less<>>& cache,
                    const std::map<std::string, std::shared_ptr<const T>>& sources, std::string_view key) {
  if (auto cached = cache.find(key); cached != cache.end()) return cached->second.get();
  std::shared_ptr<const T> found = FindIn(sources, key);
  if (!found) {
    Platform::Log::Error("Can not find font " + std::string(key));
    return nullptr;
  }
  // The pointer stays valid after later insertions, since the object is held by its shared pointer
  // and cache entries are not erased.
  return cache.emplace(std::string(key), std::move(found)).first->second.get();
}

}  // namespace

std::shared_ptr<Platform::Asset> UiSpriteAtlasAsset::FromFile(std::string contents) {
  auto atlas = std::make_shared<UiSpriteAtlasAsset>();
  atlas->Listing = Platform::Canvas::ReadSpriteAtlas(contents);
  atlas->Name = atlas->Listing.Name;
  return atlas;
}

void RegisterUiSpriteAtlasAssetType() {
  static std::once_flag once;
  std::call_once(once, [] { Platform::AssetTypes::Register<UiSpriteAtlasAsset>(); });
}

std::shared_ptr<const SpriteAtlas> LevelSpriteAtlas(const Platform::Canvas::SpriteAtlasListing& listing,
                                                    Platform::Host::TextureId texture) {
  auto atlas = std::make_shared<SpriteAtlas>();
  atlas->Name = listing.Name;
  for (const UiSprite& listed : listing.Sprites) {
    // emplace keeps an existing entry, so when a listing repeats a name the first sprite wins. The
    // texture is set on the stored copy, leaving the listing untouched.
    UiSprite& sprite = atlas->Sprites.emplace(listed.Name, listed).first->second;
    sprite.Texture = texture;
  }
  return atlas;
}

std::shared_ptr<const UiSprite> LevelUiSprite(std::string name, const QVBridge::Sprite& sprite, Platform::Host::TextureId texture) {
  if (!sprite.Texture || sprite.Texture->Width <= 0 || sprite.Texture->Height <= 0) return nullptr;
  const float width = static_cast<float>(sprite.Texture->Width), height = static_cast<float>(sprite.Texture->Height);
  const QVBridge::SpriteRect& rect = sprite.Rect;
  // This must come before the clamping: std::clamp passes a NaN through instead of bringing it
  // into range.
  if (!std::isfinite(rect.X) || !std::isfinite(rect.Y) || !std::isfinite(rect.Width) || !std::isfinite(rect.Height)) return nullptr;
  if (!(sprite.PixelsPerUnit > 0.0f) || !std::isfinite(sprite.PixelsPerUnit)) return nullptr;
  // Both edges are clamped rather than the size, so a cut rectangle keeps its place. On a texture
  // 100 wide, X = 90 with Width = 30 gives left 90 and right 100, hence U0 = 0.9, U1 = 1 and a
  // sprite width of 10.
  const float left = std::clamp(rect.X, 0.0f, width), right = std::clamp(rect.X + rect.Width, 0.0f, width);
  const float bottom = std::clamp(rect.Y, 0.0f, height), top = std::clamp(rect.Y + rect.Height, 0.0f, height);
  // A rectangle wholly outside collapses onto one edge: X = 120 with Width = 30 on a width of 100
  // gives left = right = 100. A negative width also ends here.
  if (!(right > left) || !(top > bottom)) return nullptr;
  auto result = std::make_shared<UiSprite>();
  result->Name = std::move(name);
  result->Texture = texture;
  result->U0 = left / width;
  result->V0 = bottom / height;
  result->U1 = right / width;
  result->V1 = top / height;
  result->Width = right - left;
  result->Height = top - bottom;
  result->PixelsPerUnit = sprite.PixelsPerUnit;
  return result;
}

const UiSprite* HudAssetLookup::FindSprite(std::string_view name) {
  if (name.empty()) return nullptr;
  // A hit may hold null, the remembered miss, which returns without another search or warning.
  if (auto cached = m_spriteCache.find(name); cached != m_spriteCache.end()) return cached->second.get();
  std::shared_ptr<const UiSprite> sprite = Search(name);
  if (!sprite) {
    Platform::Log::Warning("Cannot find a sprite named \"" + std::string(name) + "\". Have you included the atlas in trigger settings?");
  }
  return m_spriteCache.emplace(std::string(name), std::move(sprite)).first->second.get();
}

std::shared_ptr<const UiSprite> HudAssetLookup::Search(std::string_view name) const {
  // The first match wins, so this order decides which sprite a name shared by several sources
  // gets. The loop goes over pointers to the members to avoid copying the shared pointers.
  for (const auto* atlas : {&m_hud.InGameSpriteAtlas, &m_hud.BaseSpriteAtlas}) {
    if (auto sprite = FindIn(*atlas, name)) return sprite;
  }
  for (const auto& sprite : m_hud.AdditionalSprites) {
    if (sprite && sprite->Name == name) return sprite;
  }
  for (const auto& [atlasName, atlas] : m_level.UsedAtlases) {
    if (auto sprite = FindIn(atlas, name)) return sprite;
  }
  if (auto sprite = FindIn(m_level.LoadedSprites, name)) return sprite;
  for (const auto& atlas : m_hud.AdditionalSpriteAtlases) {
    if (auto sprite = FindIn(atlas, name)) {
      Platform::Log::Warning("Used image \"" + std::string(name) + "\" in atlas \"" + atlas->Name +
                             "\" but the atlas is not declared in trigger settings. Please declare used atlases in trigger settings.");
      return sprite;
    }
  }
  return nullptr;
}

const FontAsset* HudAssetLookup::FindFont(std::string_view name) {
  // The language is checked before the cache, so a font cached under English is not returned after
  // a switch to another language.
  if (name.empty() || Platform::LocalizationManager::CurrentLanguageCode() != "en") return nullptr;
  return FindCached(m_fontCache, m_level.UsedFontAssets, name);
}

const FontMaterial* HudAssetLookup::FindFontMaterial(std::string_view name, bool outline) {
  if (name.empty()) return nullptr;
  const std::string key = std::string(name) + (outline ? " Outline" : " Material");
  return FindCached(m_fontMatCache, m_level.UsedFontMaterials, key);
}

}  // namespace VORN::Engine::Ui::Hud
