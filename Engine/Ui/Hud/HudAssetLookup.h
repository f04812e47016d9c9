#pragma once
// The HUD's look-ups of sprites, fonts and font materials by name, over the HUD asset's atlases
// and sprites and the level's declared atlases, sprites, fonts and materials.
//
// The lookup holds shared references to its sources, so every sprite, font and material it
// returns stays valid as long as the lookup. Every sprite answer is cached for the lookup's life,
// "none" included, so a missing sprite is warned about once and later misses are silent; fonts
// and materials are cached only when found. The caches are never cleared: a source added later
// under a cached name is not seen. Main thread only.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Scripting/Runtime/ScriptingSystem.h"
#include "platform/assets/Asset.h"
#include "platform/canvas/ImageGeometry.h"
#include "platform/canvas/SpriteAtlasXml.h"

namespace VORN::Engine::QVBridge {
class Sprite;
}

namespace VORN::Engine::Ui::Hud {

using Platform::Canvas::UiSprite;

// A named set of sprites, looked up by sprite name.
struct SpriteAtlas {
  std::string Name;
  std::map<std::string, UiSprite, std::less<>> Sprites;

  const UiSprite* GetSprite(std::string_view name) const {
    auto found = Sprites.find(name);
    return found == Sprites.end() ? nullptr : &found->second;
  }
};

// A font the level declares: its name and the font file its glyphs come from.
struct FontAsset {
  std::string Name;
  std::string File;
};

// A material of a font (its plain or outlined look), by material key.
struct FontMaterial {
  std::string Name;
  std::string Font;  // the font asset it draws
};

// What the HUD asset brings.
struct HudSpriteSources {
  std::shared_ptr<const SpriteAtlas> InGameSpriteAtlas;
  std::shared_ptr<const SpriteAtlas> BaseSpriteAtlas;
  std::vector<std::shared_ptr<const UiSprite>> AdditionalSprites;  // entries may be null
  std::vector<std::shared_ptr<const SpriteAtlas>> AdditionalSpriteAtlases;  // not declared by the level
};

// What the level declares (its shared data).
struct LevelAssetSources {
  std::map<std::string, std::shared_ptr<const SpriteAtlas>> UsedAtlases;
  std::map<std::string, std::shared_ptr<const UiSprite>> LoadedSprites;
  std::map<std::string, std::shared_ptr<const FontAsset>> UsedFontAssets;
  std::map<std::string, std::shared_ptr<const FontMaterial>> UsedFontMaterials;
};

// A level's sprite atlas as the asset catalogue loads it (the asset type "UiSpriteAtlas", a
// listing in the format of platform/canvas/README.md). It holds the listing only: the texture it
// names lies beside it and is read when the hub takes the level's resources.
class UiSpriteAtlasAsset final : public Platform::Asset {
 public:
  static constexpr std::string_view TypeName = "UiSpriteAtlas";
  static constexpr std::string_view BaseTypeName = "Object";
  Platform::Canvas::SpriteAtlasListing Listing;

  // Throws Platform::Canvas::CanvasXmlError for a listing that does not read.
  static std::shared_ptr<Platform::Asset> FromFile(std::string contents);
};
// Makes the asset system know "UiSpriteAtlas" (idempotent), so a level's declared atlases load.
void RegisterUiSpriteAtlasAssetType();

// A level's atlas: the listing's sprites, drawn from `texture` (0: as their colours).
std::shared_ptr<const SpriteAtlas> LevelSpriteAtlas(const Platform::Canvas::SpriteAtlasListing& listing,
                                                    Platform::Host::TextureId texture);

// The canvas's form of a level's sprite (a rectangle of a decoded texture, in pixels from the
// bottom-left corner, as the level loaded it), drawn from `texture` (0: as its colour). A
// rectangle reaching past its texture is cut to it. None for a sprite without a texture, or with
// a rectangle that is empty, not finite or outside its texture, or a pixel density that is not
// positive.
std::shared_ptr<const UiSprite> LevelUiSprite(std::string name, const QVBridge::Sprite& sprite, Platform::Host::TextureId texture);

class HudAssetLookup final : public Scripting::ScriptingSystem::ImageFinder {
 public:
  HudAssetLookup() = default;
  HudAssetLookup(HudSpriteSources hud, LevelAssetSources level) : m_hud(std::move(hud)), m_level(std::move(level)) {}

  void SetHudSources(HudSpriteSources hud) { m_hud = std::move(hud); }
  void SetLevelSources(LevelAssetSources level) { m_level = std::move(level); }

  // The sprite named `name`, searched in the in-game atlas, the base atlas, the additional
  // sprites, the level's atlases (in name order), the level's sprites and the additional atlases
  // (in list order); a sprite found only in an additional atlas is warned about as undeclared.
  // None for an empty name (not cached) or a name found nowhere (warned about, cached).
  const UiSprite* FindSprite(std::string_view name);
  // The scripting runtime's view of FindSprite: the UiSprite, or null.
  const void* FindImage(const std::string& name) override { return FindSprite(name); }

  // The level's font named `name`; fonts are replaced only for English text, so none while the
  // current language is another. A font found nowhere is logged each time it is asked for.
  const FontAsset* FindFont(std::string_view name);
  // The level's material "<name> Outline" when `outline`, else "<name> Material".
  const FontMaterial* FindFontMaterial(std::string_view name, bool outline);

 private:
  std::shared_ptr<const UiSprite> Search(std::string_view name) const;

  HudSpriteSources m_hud;
  LevelAssetSources m_level;
  // The caches share ownership of what they hold (a sprite of an atlas keeps its atlas), so an
  // answer outlives the sources it came from being replaced.
  std::map<std::string, std::shared_ptr<const UiSprite>, std::less<>> m_spriteCache;  // null: found nowhere
  std::map<std::string, std::shared_ptr<const FontAsset>, std::less<>> m_fontCache;
  std::map<std::string, std::shared_ptr<const FontMaterial>, std::less<>> m_fontMatCache;
};

}  // namespace VORN::Engine::Ui::Hud
