/*
 * Turns a HUD file into a canvas node tree plus tables of named node handles and sprite atlases.
 * Load finds the file in the asset catalogue and wraps the catalogue in a reader callback; Read
 * does the rest through that callback, so it also works on other sources. Read parses the wrapper,
 * gathers references and atlases, builds the tree with those atlases as sprite source, and only
 * then uploads textures and resolves reference paths. Faults in the files surface as HudAssetError
 * with a file and line, while missing nodes are only logged. The lookup methods afterwards answer
 * from the tables Read filled.
 */
#include "Engine/Ui/Hud/HudAsset.h"

#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "Engine/Data/Loading/CustomMedia.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/canvas/CanvasXml.h"
#include "platform/canvas/SpriteAtlasXml.h"
#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge {

namespace {

using Platform::Canvas::UiSprite;

// Both limits count bytes, not characters, and are inclusive: a field name of 256 bytes passes and
// one of 257 is refused by Required.
constexpr std::size_t MaxNameBytes = 256;
constexpr std::size_t MaxPathBytes = 2048;

int LineAt(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// One file being read: its name and text, for errors with lines.
struct Source {
  std::string Name;
  std::string Text;

  [[noreturn]] void Fail(std::size_t offset, const std::string& message) const {
    throw HudAssetError(Name, LineAt(Text, offset), message);
  }
  [[noreturn]] void Fail(const pugi::xml_node& node, const std::string& message) const {
    Fail(static_cast<std::size_t>(std::max<std::ptrdiff_t>(node.offset_debug(), 0)), message);
  }
  // load_buffer parses a copy, so Text stays as it was read. LineAt and ElementText depend on
  // that, because they apply the parser's offsets to Text.
  pugi::xml_document Parse() const {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(Text.data(), Text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) Fail(static_cast<std::size_t>(std::max<std::ptrdiff_t>(parsed.offset, 0)), parsed.description());
    return document;
  }
};

// A file that cannot be read is blamed on the place that asked for it, given by `from` and `line`,
// since the file itself has no line to show. A file that was read but is too large is reported
// under its own name.
Source ReadSource(const HudAsset::FileReader& files, std::string_view name, const std::string& from, int line) {
  Source source{std::string(name), {}};
  try {
    source.Text = files(name);
  } catch (const std::exception& error) {
    throw HudAssetError(from, line, "cannot read " + std::string(name) + ": " + error.what());
  }
  if (source.Text.size() > HudAsset::MaxFileBytes)
    throw HudAssetError(source.Name, 1, "the file is larger than " + std::to_string(HudAsset::MaxFileBytes) + " bytes");
  return source;
}

// Refuses every attribute of `node` not in `allowed` and every one given empty where required.
void CheckAttributes(const Source& source, const pugi::xml_node& node, std::initializer_list<std::string_view> allowed) {
  for (const pugi::xml_attribute attribute : node.attributes()) {
    if (std::find(allowed.begin(), allowed.end(), std::string_view(attribute.name())) == allowed.end())
      source.Fail(node, std::string("unknown attribute \"") + attribute.name() + "\" of <" + node.name() + ">");
  }
}

// A missing attribute and an empty one are the same fault here, so callers never receive an empty
// string.
std::string Required(const Source& source, const pugi::xml_node& node, const char* name, std::size_t maxBytes) {
  const pugi::xml_attribute attribute = node.attribute(name);
  const std::string value = attribute.as_string();
  if (!attribute || value.empty()) source.Fail(node, std::string("<") + node.name() + "> needs the attribute \"" + name + "\"");
  if (value.size() > maxBytes) source.Fail(node, std::string("the attribute \"") + name + "\" is too long");
  return value;
}

// Keeps a decoded image beside the atlas whose sprites wait for its texture id. The atlas is
// shared with the asset's own table, so an id written through this entry reaches the sprites the
// asset hands out.
struct PendingTexture {
  std::shared_ptr<Texture2D> Image;
  std::shared_ptr<HudAsset::SpriteAtlas> Atlas;
};

// A fault the canvas reader found in `source`, whose text starts on `firstLine` of it, as the
// HUD's error: the reader counts lines from the text it was given and starts its message
// "line N: ".
[[noreturn]] void Rethrow(const Platform::Canvas::CanvasXmlError& error, const Source& source, int firstLine) {
  std::string message = error.what();
  if (const std::size_t colon = message.find(": "); message.starts_with("line ") && colon != std::string::npos)
    message = message.substr(colon + 2);
  throw HudAssetError(source.Name, firstLine + error.Line() - 1, message);
}

// Reads an atlas listing and decodes its texture; the sprites' textures are set once the whole
// HUD has been read.
std::shared_ptr<HudAsset::SpriteAtlas> ReadAtlas(const HudAsset::FileReader& files, const Source& hud,
                                                  const pugi::xml_node& line, const std::string& fileName,
                                                  std::vector<PendingTexture>& textures) {
  // Checked before the reader is called, so a name with a folder in it is refused without a read
  // being tried.
  if (!Platform::Canvas::IsPlainFileName(fileName)) hud.Fail(line, "the atlas file \"" + fileName + "\" is not a plain file name");
  const Source source = ReadSource(files, fileName, hud.Name, LineAt(hud.Text, static_cast<std::size_t>(line.offset_debug())));
  Platform::Canvas::SpriteAtlasListing listing;
  try {
    listing = Platform::Canvas::ReadSpriteAtlas(source.Text);
  } catch (const Platform::Canvas::CanvasXmlError& error) {
    Rethrow(error, source, 1);
  }
  auto atlas = std::make_shared<HudAsset::SpriteAtlas>();
  atlas->Name = std::move(listing.Name);
  for (UiSprite& sprite : listing.Sprites) {
    // The name is copied first because the sprite is moved in the same call that uses the name as
    // its key.
    std::string name = sprite.Name;
    atlas->Sprites.emplace(std::move(name), std::move(sprite));
  }
  // A texture that cannot be read is reported at the line of the atlas listing that names it, not
  // at the HUD file.
  const Source texture = ReadSource(files, listing.Texture, source.Name, listing.Line);
  std::shared_ptr<Texture2D> image;
  try {
    image = DecodeImage(texture.Text);
  } catch (const std::exception& error) {
    throw HudAssetError(texture.Name, 1, std::string("the texture does not decode: ") + error.what());
  }
  // The null test must come first, as the size tests read through the pointer. The size must match
  // exactly: a listing that says 512 x 512 with an image of 512 x 256 is refused.
  if (!image || image->Width != listing.Width || image->Height != listing.Height)
    throw HudAssetError(source.Name, listing.Line,
                        "the texture " + listing.Texture + " is not " + std::to_string(listing.Width) + " x " +
                            std::to_string(listing.Height));
  textures.push_back({std::move(image), atlas});
  return atlas;
}

// The raw text of one element of `source`, from its '<' to where the next element of its parent
// begins (or the parent's end tag), and the line that text starts on.
std::pair<std::string_view, int> ElementText(const Source& source, const pugi::xml_node& node, std::string_view parentName) {
  std::size_t begin = static_cast<std::size_t>(std::max<std::ptrdiff_t>(node.offset_debug(), 0));
  // The parser's offset for an element lies at its name, just after the '<', so the search goes
  // backwards to include the bracket.
  begin = source.Text.rfind('<', begin);
  if (begin == std::string::npos) begin = 0;
  std::size_t end = std::string::npos;
  for (pugi::xml_node next = node.next_sibling(); next; next = next.next_sibling()) {
    // Text between elements is a sibling node too. It is skipped so that the cut falls at the '<'
    // of a real element.
    if (next.type() != pugi::node_element) continue;
    end = source.Text.rfind('<', static_cast<std::size_t>(next.offset_debug()));
    break;
  }
  // Reached when the element is the last one in its parent; the search from the end of the text
  // then finds the parent's closing tag.
  if (end == std::string::npos) end = source.Text.rfind("</" + std::string(parentName));
  if (end == std::string::npos || end < begin) end = source.Text.size();
  return {std::string_view(source.Text).substr(begin, end - begin), LineAt(source.Text, begin)};
}

}  // namespace

// The base class is initialised before the members, so the message is built from `file` before it
// is moved into m_file. The text reads like "Hud.xml:12: bad number".
HudAssetError::HudAssetError(std::string file, int line, const std::string& message)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + message), m_file(std::move(file)), m_line(line) {}

std::unique_ptr<HudAsset> HudAsset::Read(std::string_view fileName, const FileReader& files, Node& parent,
                                         const TextureUploader& upload) {
  const Source source = ReadSource(files, fileName, std::string(fileName), 1);
  const pugi::xml_document document = source.Parse();
  const pugi::xml_node wrapper = document.document_element();
  if (std::string_view(wrapper.name()) != "Hud") source.Fail(wrapper, "the root element is not <Hud>");
  CheckAttributes(source, wrapper, {});

  // The constructor is private, which rules out std::make_unique.
  std::unique_ptr<HudAsset> asset(new HudAsset());
  asset->m_fileName = std::string(fileName);
  pugi::xml_node tree;
  pugi::xml_node references;
  for (const pugi::xml_node child : wrapper.children()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view name = child.name();
    // An unknown name also lands on `tree`, but only as a placeholder: the next check throws
    // before the slot is tested or written.
    pugi::xml_node& slot = name == "Node" ? tree : name == "References" ? references : tree;
    if (name != "Node" && name != "References") source.Fail(child, "unknown element <" + std::string(name) + "> in <Hud>");
    // A slot that already holds a node means a second element of that name. Either order of the
    // two elements is accepted.
    if (slot) source.Fail(child, "<Hud> holds one <" + std::string(name) + ">");
    slot = child;
  }
  if (!tree) source.Fail(wrapper, "<Hud> holds no <Node>");

  // The references and atlases, checked in full before anything is added to the canvas.
  std::vector<PendingTexture> textures;
  std::size_t count = 0;
  if (references) {
    CheckAttributes(source, references, {});
    for (const pugi::xml_node line : references.children()) {
      if (line.type() != pugi::node_element) continue;
      // References and atlases share one count, so 4096 lines in total pass and the next one is
      // refused whatever its kind.
      if (++count > MaxReferences) source.Fail(line, "too many references");
      const std::string_view kind = line.name();
      if (kind == "Reference") {
        CheckAttributes(source, line, {"field", "path"});
        const std::string field = Required(source, line, "field", MaxNameBytes);
        // Repeating a field is allowed and makes it a list: each line appends, and its position
        // becomes the index that Reference takes. The handle stays empty until the tree exists.
        asset->m_references[field].push_back({Required(source, line, "path", MaxPathBytes), {}});
      } else if (kind == "Atlas") {
        CheckAttributes(source, line, {"field", "file"});
        const std::string field = Required(source, line, "field", MaxNameBytes);
        // Unlike a reference, an atlas field holds a single value, so a second line would silently
        // replace the first.
        if (asset->m_atlases.contains(field)) source.Fail(line, "the atlas field \"" + field + "\" is listed twice");
        asset->m_atlases[field] = ReadAtlas(files, source, line, Required(source, line, "file", MaxNameBytes), textures);
      } else {
        source.Fail(line, "unknown element <" + std::string(kind) + "> in <References>");
      }
    }
  }

  // The tree, its sprites from the atlases: the in-game atlas first, then the base atlas, then
  // any other in field order.
  std::vector<std::shared_ptr<SpriteAtlas>> order;
  for (const std::string_view field : {"m_inGameSpriteAtlas", "m_baseSpriteAtlas"})
    if (auto found = asset->m_atlases.find(field); found != asset->m_atlases.end()) order.push_back(found->second);
  // The map iterates in field order, and the search by pointer skips the atlases already placed.
  // Fields "a", "m_baseSpriteAtlas" and "m_inGameSpriteAtlas" are thus searched as in-game, base,
  // "a". A sprite name present in several atlases comes from the earliest.
  for (const auto& [field, atlas] : asset->m_atlases)
    if (std::find(order.begin(), order.end(), atlas) == order.end()) order.push_back(atlas);
  const Platform::Canvas::SpriteResolver sprites = [&order](std::string_view name) -> std::shared_ptr<const UiSprite> {
    for (const auto& atlas : order)
      if (const UiSprite* sprite = atlas->GetSprite(name)) return std::shared_ptr<const UiSprite>(atlas, sprite);
    // The pointer returned on a hit refers to the sprite inside the atlas but shares ownership of
    // the whole atlas. Holding it keeps the atlas alive, and the texture id set further down is
    // visible through it.
    return nullptr;
  };
  const auto [text, firstLine] = ElementText(source, tree, "Hud");
  Node* root = nullptr;
  try {
    root = &Platform::Canvas::ReadNodeTree(text, parent, sprites);
  } catch (const Platform::Canvas::CanvasXmlError& error) {
    Rethrow(error, source, firstLine);
  }
  asset->m_root = root->Handle();

  // Done reading: the textures go up and the references resolve.
  for (PendingTexture& pending : textures) {
    // Without an uploader the id stays 0 and nothing is logged; a 0 returned by an uploader is
    // logged, and loading goes on in both cases.
    Platform::Host::TextureId id = 0;
    if (upload) {
      id = upload(Platform::Host::ImageView{pending.Image->Width, pending.Image->Height, pending.Image->Pixels});
      if (id == 0) Platform::Log::Warning("The HUD atlas " + pending.Atlas->Name + " could not be uploaded; its sprites draw as colours.");
    }
    for (auto& [name, sprite] : pending.Atlas->Sprites) sprite.Texture = id;
  }
  for (auto& [field, entries] : asset->m_references) {
    for (ReferenceEntry& entry : entries) {
      // An entry whose path finds nothing keeps its place with an empty handle, so later indices
      // do not shift: if the second of three paths is missing, index 2 still gives the third.
      if (Node* node = root->Find(entry.Path)) entry.Node = node->Handle();
      else asset->LogMissing(entry.Path);
    }
  }
  return asset;
}

bool HudAsset::IsListed(const Platform::AssetCatalog& catalog) noexcept {
  return std::any_of(catalog.Entries().begin(), catalog.Entries().end(),
                     [](const Platform::CatalogEntry& entry) { return entry.Address == Address; });
}

std::unique_ptr<HudAsset> HudAsset::Load(const Platform::AssetCatalog& catalog, Node& parent, const TextureUploader& upload) {
  const Platform::CatalogEntry* hud = nullptr;
  for (const Platform::CatalogEntry& entry : catalog.Entries())
    if (entry.Address == Address) {
      hud = &entry;
      break;
    }
  if (hud == nullptr) throw HudAssetError(std::string(Address), 0, "the asset catalogue has no HUD asset");
  const std::filesystem::path file(hud->File.empty() ? hud->Address : hud->File);
  // The callback borrows the catalogue and the entry. That holds because Read uses it only during
  // the call and the asset does not keep it.
  const FileReader files = [&catalog, hud](std::string_view name) { return ReadCatalogFileBeside(catalog, *hud, name); };
  return Read(file.filename().string(), files, parent, upload);
}

// The entry's own name is answered directly; other names are joined to its folder and compared
// with each entry's path. For an entry file "ui/Hud.xml" the name "icons.xml" looks for
// "ui/icons.xml". Paths are compared as written, so "ui/./icons.xml" in the catalogue would not
// match.
std::string ReadCatalogFileBeside(const Platform::AssetCatalog& catalog, const Platform::CatalogEntry& entry, std::string_view name) {
  const std::filesystem::path file(entry.File.empty() ? entry.Address : entry.File);
  if (name == file.filename().string()) return catalog.ReadFileNow(entry.Address);
  const std::filesystem::path wanted = file.parent_path() / std::filesystem::path(std::string(name));
  for (const Platform::CatalogEntry& other : catalog.Entries())
    if (std::filesystem::path(other.File.empty() ? other.Address : other.File) == wanted) return catalog.ReadFileNow(other.Address);
  throw std::runtime_error("the asset catalogue lists no file " + wanted.generic_string());
}

// The set decides whether a name is new and the vector keeps the order of first sight. Field names
// passed by Reference share this set with node paths, so a field and a path spelled alike are
// logged once between them.
void HudAsset::LogMissing(const std::string& path) {
  if (!m_logged.insert(path).second) return;
  m_missingLog.push_back(path);
  Platform::Log::Warning("The HUD asset has no node \"" + path + "\"; what uses it stays off.");
}

// Once the root is destroyed, each path looked up counts as missing and is logged, even one that
// was found earlier.
HudAsset::Node* HudAsset::Find(std::string_view path) {
  Node* root = Root();
  Node* found = root != nullptr ? root->Find(path) : nullptr;
  if (found == nullptr) LogMissing(std::string(path));
  return found;
}

HudAsset::Node* HudAsset::Reference(std::string_view field, std::size_t index) {
  const auto found = m_references.find(field);
  if (found == m_references.end()) {
    LogMissing(std::string(field));
    return nullptr;
  }
  // An index past the end gives null without a log entry, so callers can probe for optional
  // elements. The handle is asked on each call instead of a pointer being stored.
  return index < found->second.size() ? found->second[index].Node.Get() : nullptr;
}

// Counts the lines listed, including those whose path found no node, so Reference may still return
// null for an index below this count.
std::size_t HudAsset::ReferenceCount(std::string_view field) const {
  const auto found = m_references.find(field);
  return found == m_references.end() ? 0 : found->second.size();
}

// Works for unresolved elements too, as the path is kept from the file whether or not a node was
// found.
std::string HudAsset::ReferencePath(std::string_view field, std::size_t index) const {
  const auto found = m_references.find(field);
  return found != m_references.end() && index < found->second.size() ? found->second[index].Path : std::string();
}

// The caller shares ownership, so the atlas may outlive the asset. An unlisted field is not logged
// here, unlike in Reference.
std::shared_ptr<const HudAsset::SpriteAtlas> HudAsset::Atlas(std::string_view field) const {
  const auto found = m_atlases.find(field);
  return found == m_atlases.end() ? nullptr : found->second;
}

// Either source is null when the asset does not list that atlas, so whoever uses the result has to
// allow for it.
Ui::Hud::HudSpriteSources HudAsset::SpriteSources() const {
  Ui::Hud::HudSpriteSources sources;
  sources.InGameSpriteAtlas = Atlas("m_inGameSpriteAtlas");
  sources.BaseSpriteAtlas = Atlas("m_baseSpriteAtlas");
  return sources;
}

}  // namespace VORN::Engine::QVBridge
