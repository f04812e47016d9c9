#pragma once
// The built-in HUD asset (assets/Hud/README.md): one XML file holding the HUD's canvas node tree
// and the table of what each of the hub's asset-set fields refers to, with sprite atlases
// listed beside it.
//
// Loading reads the wrapper, the atlas listings and their textures, then hands the <Node> subtree
// to the canvas reader with the atlases as its sprite resolver and resolves the references to
// node handles. Any fault of the files (XML that does not parse, an unknown element or
// attribute, a bad number, a sprite no atlas has, a texture that does not decode) is a
// HudAssetError naming the file and line, and nothing is left in the canvas. A reference whose
// path names no node is not a fault: it is logged once by path and reads empty, and the view
// that needs it stays off.
//
// The loader is fed outside files: sizes, counts and names are bounded, atlas and texture
// files must be plain names beside Hud.xml, and textures go through the media decoder's caps.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Ui/Hud/HudAssetLookup.h"
#include "platform/canvas/CanvasTree.h"
#include "platform/canvas/SpriteAtlasXml.h"
#include "platform/host/Image.h"

namespace VORN::Platform {
class AssetCatalog;
struct CatalogEntry;
}

namespace VORN::Engine::QVBridge {

// The text of the file `name` lying beside the file of the catalogue's `entry` (its own file by
// its plain name), read through the catalogue entry that lists it. Throws (a CatalogError or
// std::runtime_error) when no entry lists such a file or it cannot be read.
std::string ReadCatalogFileBeside(const Platform::AssetCatalog& catalog, const Platform::CatalogEntry& entry, std::string_view name);

class HudAssetError : public std::runtime_error {
 public:
  HudAssetError(std::string file, int line, const std::string& message);
  const std::string& File() const noexcept { return m_file; }
  int Line() const noexcept { return m_line; }

 private:
  std::string m_file;
  int m_line;
};

class HudAsset {
 public:
  using Node = Platform::Canvas::Node;
  using NodeHandle = Platform::Canvas::NodeHandle;
  using SpriteAtlas = Ui::Hud::SpriteAtlas;

  // The HUD's address in the asset catalogue.
  static constexpr std::string_view Address = "Assets/UI/Hud/Hud.xml";
  static constexpr std::size_t MaxFileBytes = 8u << 20;
  static constexpr std::size_t MaxReferences = 4096;
  // The atlas listings' bounds are the canvas reader's (platform/canvas/SpriteAtlasXml.h).
  static constexpr std::size_t MaxAtlasSprites = Platform::Canvas::MaxAtlasSprites;
  static constexpr int MaxTextureSide = Platform::Canvas::MaxAtlasTextureSide;

  // Reads a file that lies beside Hud.xml by its plain name; throws (any std::exception) when
  // there is none.
  using FileReader = std::function<std::string(std::string_view fileName)>;
  // Uploads an atlas texture (rows from the top); 0 when it cannot (the sprites then draw as
  // their colour). None: every texture is 0 (headless).
  using TextureUploader = std::function<Platform::Host::TextureId(const Platform::Host::ImageView&)>;

  // Reads `fileName` through `files` and adds the HUD's root node as the last child of `parent`.
  static std::unique_ptr<HudAsset> Read(std::string_view fileName, const FileReader& files, Node& parent,
                                        const TextureUploader& upload = {});
  // The same from the asset catalogue: Hud.xml at Address, the files beside it by the
  // catalogue entries whose files lie in the same folder.
  static std::unique_ptr<HudAsset> Load(const Platform::AssetCatalog& catalog, Node& parent,
                                        const TextureUploader& upload = {});

  // Whether the catalogue lists a HUD asset at Address (a catalogue without one plays without a
  // HUD; one that lists a HUD that cannot be read is a fault).
  static bool IsListed(const Platform::AssetCatalog& catalog) noexcept;

  HudAsset(const HudAsset&) = delete;
  HudAsset& operator=(const HudAsset&) = delete;

  // The HUD's root node (the canvas node of the file); null once destroyed.
  Node* Root() const noexcept { return m_root.Get(); }
  const std::string& FileName() const noexcept { return m_fileName; }

  // The node at a slash path below the root (the root's own name left out); null when there is
  // none, which is logged the first time each path is asked for.
  Node* Find(std::string_view path);
  // Element `index` of a reference field (one element for a plain field); null when the field
  // has no such element or its path named no node (logged once at load). A field the asset
  // does not list at all is logged once too.
  Node* Reference(std::string_view field, std::size_t index = 0);
  // How many elements the asset lists for a field (0 for a field it does not list).
  std::size_t ReferenceCount(std::string_view field) const;
  // The path a reference element was given in the asset ("" for none).
  std::string ReferencePath(std::string_view field, std::size_t index = 0) const;
  // An atlas field ("m_inGameSpriteAtlas", "m_baseSpriteAtlas"); null when not listed.
  std::shared_ptr<const SpriteAtlas> Atlas(std::string_view field) const;
  // What the sprite look-up takes from the asset.
  Ui::Hud::HudSpriteSources SpriteSources() const;

  // The paths logged as missing so far, in order.
  const std::vector<std::string>& MissingPaths() const noexcept { return m_missingLog; }

 private:
  struct ReferenceEntry {
    std::string Path;
    NodeHandle Node;
  };
  HudAsset() = default;
  void LogMissing(const std::string& path);

  std::string m_fileName;
  NodeHandle m_root;
  std::map<std::string, std::vector<ReferenceEntry>, std::less<>> m_references;
  std::map<std::string, std::shared_ptr<SpriteAtlas>, std::less<>> m_atlases;
  std::set<std::string, std::less<>> m_logged;
  std::vector<std::string> m_missingLog;
};

}  // namespace VORN::Engine::QVBridge
