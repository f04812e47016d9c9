/*
 * Turns XML text into the three asset types for GPU-animated models, and throws
 * AnimationAssetError when the text breaks the expected form. Each FromFile parses into a local
 * document through ParseRoot, fills a fresh object from the root's attributes and then walks the
 * root's children in document order, so list positions follow the file. Small helpers read the
 * attributes and report through Fail, which puts the element's path before the message. The object
 * is handed out only at the end, so a failed read leaves no half-filled asset behind. Unknown
 * elements are refused, while unknown attributes go unnoticed.
 */
#include "Animation/Gpu/AnimationAssets.h"

#include <charconv>
#include <cmath>
#include <mutex>
#include <set>
#include <utility>

#include <pugixml.hpp>

namespace VORN::ZQ_AnimationSystem {
namespace {

// The path of an element for messages: "AnimationUnitData/Attachment[2]".
std::string PathOf(const pugi::xml_node& node) {
  std::string path;
  // Climbs from the element to the root and puts each name in front of what is already there. The
  // document node above the root is not an element, so it ends the climb.
  for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
    std::string part = n.name();
    // The root gets no index because it has no element above it. Below it, the index counts
    // earlier siblings of the same name only, from zero, so other elements in between do not shift
    // it.
    if (n.parent() && n.parent().type() == pugi::node_element) {
      int index = 0;
      for (pugi::xml_node sibling = n.previous_sibling(n.name()); sibling; sibling = sibling.previous_sibling(n.name())) {
        ++index;
      }
      part += "[" + std::to_string(index) + "]";
    }
    path = path.empty() ? part : part + "/" + path;
  }
  return path;
}

// Being noreturn lets a function such as ToBool end in a Fail call without a return value.
[[noreturn]] void Fail(const pugi::xml_node& node, const std::string& message) {
  throw AnimationAssetError(PathOf(node) + ": " + message);
}

// The node returned is a handle into `document`, so the caller must keep the document alive for as
// long as it uses the root or anything below it.
pugi::xml_node ParseRoot(pugi::xml_document& document, const std::string& contents, const char* rootName) {
  const pugi::xml_parse_result result =
      document.load_buffer(contents.data(), contents.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result) {
    throw AnimationAssetError(std::string("not well-formed XML at byte ") + std::to_string(result.offset) + ": " +
                              result.description());
  }
  pugi::xml_node root = document.document_element();
  // A document without a root element gives a null node whose name is empty, so it fails here as
  // well.
  if (std::string_view(root.name()) != rootName) {
    throw AnimationAssetError(std::string("the root element is <") + root.name() + ">, not <" + rootName + ">");
  }
  return root;
}

// Only a missing attribute fails: Name="" passes and gives an empty string.
std::string Required(const pugi::xml_node& node, const char* name) {
  const pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) Fail(node, std::string("the attribute ") + name + " is missing");
  return attribute.value();
}

// A missing attribute and an empty one both come back as "", so callers cannot tell them apart.
std::string Optional(const pugi::xml_node& node, const char* name) { return node.attribute(name).value(); }

std::int32_t ToInt(const pugi::xml_node& node, const char* name, const std::string& text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "12px" parses as 12 but stops before the end and is refused.
  // from_chars also takes no leading space or plus sign, and it reports a value outside 32 bits as
  // an error.
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
    Fail(node, std::string(name) + " \"" + text + "\" is not a 32-bit integer");
  }
  return value;
}

float ToFloat(const pugi::xml_node& node, const char* name, const std::string& text) {
  float value = 0.0f;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts "inf" and "nan" as numbers, so the finite check is needed on top of the
  // syntax checks.
  if (error != std::errc{} || end != text.data() + text.size() || text.empty() || !std::isfinite(value)) {
    Fail(node, std::string(name) + " \"" + text + "\" is not a finite number");
  }
  return value;
}

bool ToBool(const pugi::xml_node& node, const char* name, const std::string& text) {
  // The match is exact and case-sensitive: "True" or "yes" is an error, not false.
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  Fail(node, std::string(name) + " \"" + text + "\" is not true or false");
}

// The fallback stands in for a missing attribute only. One that is present but empty or malformed
// still fails in ToInt, so a typing error is not hidden by the default; FloatOr and BoolOr work
// the same way.
std::int32_t IntOr(const pugi::xml_node& node, const char* name, std::int32_t fallback) {
  const pugi::xml_attribute attribute = node.attribute(name);
  return attribute ? ToInt(node, name, attribute.value()) : fallback;
}

float FloatOr(const pugi::xml_node& node, const char* name, float fallback) {
  const pugi::xml_attribute attribute = node.attribute(name);
  return attribute ? ToFloat(node, name, attribute.value()) : fallback;
}

bool BoolOr(const pugi::xml_node& node, const char* name, bool fallback) {
  const pugi::xml_attribute attribute = node.attribute(name);
  return attribute ? ToBool(node, name, attribute.value()) : fallback;
}

// A missing axis counts as 0, so an element with only Y="1.5" gives (0, 1.5, 0).
Platform::Vector3 Position(const pugi::xml_node& node) {
  return {FloatOr(node, "X", 0.0f), FloatOr(node, "Y", 0.0f), FloatOr(node, "Z", 0.0f)};
}

}  // namespace

// ---- AnimationModelCollection ----

void AnimationModelCollection::Init() {
  // Name lists and their partner lists are emptied together, as clearing one alone would break the
  // pairing by index. FromFile starts from a new object and does not call this.
  GpuAnimationNameList.clear();
  GpuAnimationAddressList.clear();
  ParticleNameList.clear();
  ParticleAddressList.clear();
  ParticleTypeList.clear();
  ParticleNameIdDict.clear();
  BeamNameList.clear();
  BeamAddressList.clear();
  SoundNameList.clear();
  SoundAddressList.clear();
}

std::shared_ptr<Platform::Asset> AnimationModelCollection::FromFile(std::string contents) {
  pugi::xml_document document;
  const pugi::xml_node root = ParseRoot(document, contents, "AnimationModelCollection");
  auto collection = std::make_shared<AnimationModelCollection>();
  collection->Name = Optional(root, "Name");
  auto& c = *collection;
  // Element name -> the name list and the list of its second attribute.
  const struct {
    // The pointers lead into the collection being filled, so one loop can serve all these
    // elements. A new kind of plain name and value pair needs only a row here and its two lists.
    const char* element;
    const char* second;
    std::vector<std::string>* names;
    std::vector<std::string>* values;
  } pairs[] = {
      {"GpuAnimation", "Address", &c.GpuAnimationNameList, &c.GpuAnimationAddressList},
      {"Particle", "Address", &c.ParticleNameList, &c.ParticleAddressList},
      {"Beam", "Address", &c.BeamNameList, &c.BeamAddressList},
      {"Sound", "Address", &c.SoundNameList, &c.SoundAddressList},
      {"Prop", "Address", &c.PropNameList, &c.PropAddressList},
      {"AnimatedSprite", "Address", &c.AnimatedSpriteNameList, &c.AnimatedSpriteAddressList},
      {"Sprite", "Address", &c.SpriteNameList, &c.SpriteAddressList},
      {"UiAtlas", "Address", &c.UiAtlasNameList, &c.UiAtlasAddressList},
      {"AtlasSprite", "Atlas", &c.AtlasSpriteNameList, &c.SpriteAtlasList},
      {"Font", "Address", &c.FontNameList, &c.FontAddressList},
  };
  for (const pugi::xml_node& entry : root.children()) {
    if (entry.type() != pugi::node_element) continue;
    const std::string_view element = entry.name();
    // This element fills a map rather than a pair of lists, so it is handled before the table. A
    // repeated name overwrites the earlier id.
    if (element == "ParticleNameId") {
      c.ParticleNameIdDict[Required(entry, "Name")] = ToInt(entry, "Id", Required(entry, "Id"));
      continue;
    }
    bool known = false;
    for (const auto& pair : pairs) {
      if (element != pair.element) continue;
      // Both lists grow in the same step, which keeps entry i of one matched to entry i of the
      // other. Should the second attribute be missing, Required throws and the whole collection is
      // dropped.
      pair.names->push_back(Required(entry, "Name"));
      pair.values->push_back(Required(entry, pair.second));
      // Particles have a third parallel list, so each one must also carry a Type.
      if (element == "Particle") c.ParticleTypeList.push_back(ToInt(entry, "Type", Required(entry, "Type")));
      known = true;
      break;
    }
    if (!known) Fail(entry, "unknown element");
  }
  return collection;
}

// ---- AnimationUnitData ----

std::string AnimationUnitData::RawAnimationDataName() const {
  std::string_view name = RawAnimationData;
  // The folders go first, so that a dot in a folder name is not taken for the extension:
  // "Assets/v1.2/knight" gives "knight".
  if (const std::size_t slash = name.find_last_of('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // Only the last extension is cut, so "knight.v2.bytes" gives "knight.v2". A dot in first place
  // is kept, since cutting there would leave an empty name.
  if (const std::size_t dot = name.find_last_of('.'); dot != std::string_view::npos && dot > 0) {
    name = name.substr(0, dot);
  }
  return std::string(name);
}

std::shared_ptr<Platform::Asset> AnimationUnitData::FromFile(std::string contents) {
  pugi::xml_document document;
  const pugi::xml_node root = ParseRoot(document, contents, "AnimationUnitData");
  auto data = std::make_shared<AnimationUnitData>();
  data->Name = Required(root, "Name");
  data->RawAnimationData = Optional(root, "RawAnimationData");
  data->SourceMesh = Optional(root, "SourceMesh");
  data->Texture = Optional(root, "Texture");
  data->UnitRadius = FloatOr(root, "UnitRadius", 0.0f);
  data->Layer = IntOr(root, "Layer", 0);
  data->Transparent = BoolOr(root, "Transparent", false);
  data->HideShadow = BoolOr(root, "HideShadow", false);
  data->ShadowHeight = FloatOr(root, "ShadowHeight", 0.015f);
  data->ShadowLightOffset = FloatOr(root, "ShadowLightOffset", 0.0f);
  data->RenderQueueOffset = IntOr(root, "RenderQueueOffset", 0);
  data->UseTeamColor = BoolOr(root, "UseTeamColor", false);
  for (const pugi::xml_node& child : root.children()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view element = child.name();
    if (element == "UnitCenterPos") {
      // If the element appears more than once, the last one wins; without it the member keeps its
      // initial value.
      data->UnitCenterPos = Position(child);
    } else if (element == "Attachment") {
      // Name and rest position are added together, so an attachment's index is the same in both
      // lists.
      data->AttachmentNames.push_back(Required(child, "Name"));
      data->AttachmentBindpose.push_back(Position(child));
    } else if (element == "Clip") {
      data->AnimationClipNames.push_back(Required(child, "Name"));
    } else if (element == "Event") {
      data->AnimationEvents.push_back(Required(child, "Name"));
    } else {
      Fail(child, "unknown element");
    }
  }
  return data;
}

// ---- MeshEffectCollection ----

std::shared_ptr<Platform::Asset> MeshEffectCollection::FromFile(std::string contents) {
  pugi::xml_document document;
  const pugi::xml_node root = ParseRoot(document, contents, "MeshEffectCollection");
  auto collection = std::make_shared<MeshEffectCollection>();
  collection->Name = Optional(root, "Name");
  std::set<std::string, std::less<>> names;
  for (const pugi::xml_node& node : root.children()) {
    if (node.type() != pugi::node_element) continue;
    if (std::string_view(node.name()) != "MeshEffect") Fail(node, "unknown element");
    MeshEffect effect;
    effect.EffectName = Required(node, "EffectName");
    // insert reports false for a name already in the set, which is how the uniqueness promised by
    // MeshEffect is kept. The set lives only for this read.
    if (!names.insert(effect.EffectName).second) Fail(node, "the effect name \"" + effect.EffectName + "\" is used twice");
    for (const pugi::xml_node& pass : node.children()) {
      if (pass.type() != pugi::node_element) continue;
      if (std::string_view(pass.name()) != "Pass") Fail(pass, "unknown element");
      // All three lists get an entry for each pass, with "" for a material that is not given, so
      // that index p means the same pass in each of them.
      effect.MatList.push_back(Optional(pass, "Mat"));
      effect.StaticMatList.push_back(Optional(pass, "StaticMat"));
      effect.IsShadowMat.push_back(BoolOr(pass, "IsShadowMat", false));
    }
    // Taken from the list rather than from the file, so the count cannot disagree with the passes.
    // An effect without passes is accepted with a count of 0.
    effect.PassCount = static_cast<std::int32_t>(effect.MatList.size());
    collection->MeshEffectList.push_back(std::move(effect));
  }
  return collection;
}

void RegisterGpuAnimationAssetTypes() {
  static std::once_flag once;
  // call_once makes simultaneous first callers wait until the registration is done, and later
  // calls do nothing. If a registration throws, the flag stays unset and the next call tries
  // again.
  std::call_once(once, [] {
    Platform::AssetTypes::Register<AnimationModelCollection>();
    Platform::AssetTypes::Register<AnimationUnitData>();
    Platform::AssetTypes::Register<MeshEffectCollection>();
  });
}

}  // namespace VORN::ZQ_AnimationSystem
