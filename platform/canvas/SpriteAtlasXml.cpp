/*
 * Turns the text of an atlas listing into sprites with UVs, stopping at the first fault by
 * throwing. ReadSpriteAtlas checks the size, parses the XML, reads the root's attributes and then
 * goes through the sprites, since their rectangles are checked against the root's width and
 * height. AtlasReader does the attribute checks for both levels and turns a node's byte offset
 * into a line number for the error.
 */
#include "platform/canvas/SpriteAtlasXml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <set>
#include <utility>

#include <pugixml.hpp>

namespace VORN::Platform::Canvas {

namespace {

// One listing being read: faults name the line of the element they sit on.
class AtlasReader {
 public:
  // Only a view is kept, so the text must outlive the reader.
  explicit AtlasReader(std::string_view text) : m_text(text) {}

  int LineAt(std::ptrdiff_t offset) const {
    const std::size_t end = std::min(static_cast<std::size_t>(std::max<std::ptrdiff_t>(offset, 0)), m_text.size());
    return 1 + static_cast<int>(std::count(m_text.begin(), m_text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
  }
  [[noreturn]] void Fail(const pugi::xml_node& node, const std::string& message) const {
    throw CanvasXmlError(LineAt(node.offset_debug()), message);
  }

  // Optional attributes must be in the allowed list too, or a listing that uses them is refused.
  void CheckAttributes(const pugi::xml_node& node, std::initializer_list<std::string_view> allowed) const {
    for (const pugi::xml_attribute attribute : node.attributes()) {
      if (std::find(allowed.begin(), allowed.end(), std::string_view(attribute.name())) == allowed.end())
        Fail(node, std::string("unknown attribute \"") + attribute.name() + "\" of <" + node.name() + ">");
    }
  }

  std::string Required(const pugi::xml_node& node, const char* name, std::size_t maxBytes) const {
    const pugi::xml_attribute attribute = node.attribute(name);
    std::string value = attribute.as_string();
    // A missing attribute reads as an empty string, so taking the value before this test does no
    // harm; missing and empty fail alike.
    if (!attribute || value.empty()) Fail(node, std::string("<") + node.name() + "> needs the attribute \"" + name + "\"");
    if (value.size() > maxBytes) Fail(node, std::string("the attribute \"") + name + "\" is too long");
    return value;
  }

  // Whitespace-separated integers, exactly `count` of them, each in [0, limit].
  std::vector<int> Integers(const pugi::xml_node& node, const char* name, std::size_t count, int limit) const {
    const std::string text = Required(node, name, 256);
    std::vector<int> values;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
      while (at < end && (*at == ' ' || *at == '\t')) ++at;
      // Blanks after the last number end the list instead of being parsed as another number.
      if (at == end) break;
      int value = 0;
      const auto [next, error] = std::from_chars(at, end, value);
      // from_chars stops at the first character it can't use, so the one after the number must be
      // a blank or the end: "12px" and "1,2" are refused. A number too large for int comes back as
      // an error.
      if (error != std::errc() || (next != end && *next != ' ' && *next != '\t') || value < 0 || value > limit)
        Fail(node, std::string("the attribute \"") + name + "\" is not a list of numbers from 0 to " + std::to_string(limit));
      values.push_back(value);
      at = next;
    }
    if (values.size() != count) Fail(node, std::string("the attribute \"") + name + "\" needs " + std::to_string(count) + " numbers");
    return values;
  }

  // Integers has already enforced the upper limit and the count of one, which leaves the lower
  // bound to check and makes front() valid.
  int Integer(const pugi::xml_node& node, const char* name, int low, int high) const {
    const int value = Integers(node, name, 1, high).front();
    if (value < low) Fail(node, std::string("the attribute \"") + name + "\" is below " + std::to_string(low));
    return value;
  }

  // 100 when absent.
  float PositiveNumber(const pugi::xml_node& node, const char* name) const {
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) return 100.0f;
    const std::string text = attribute.as_string();
    float value = 0.0f;
    const auto [next, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "100px" and a leading blank are refused. from_chars also
    // accepts "inf" and "nan", hence the finite check.
    if (error != std::errc() || next != text.data() + text.size() || !std::isfinite(value) || value <= 0.0f)
      Fail(node, std::string("the attribute \"") + name + "\" is not a positive number");
    return value;
  }

 private:
  std::string_view m_text;
};

}  // namespace

bool IsPlainFileName(std::string_view name) {
  // The length 4 is passed because the set contains a NUL, where a view built from the literal
  // alone would end.
  return !name.empty() && name.size() <= MaxAtlasNameBytes && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

SpriteAtlasListing ReadSpriteAtlas(std::string_view xml) {
  // Checked before parsing, so an oversized text never reaches the XML parser.
  if (xml.size() > MaxCanvasXmlBytes) {
    throw CanvasXmlError(1, "the document has " + std::to_string(xml.size()) + " bytes, more than the " +
                                std::to_string(MaxCanvasXmlBytes) + " allowed");
  }
  const AtlasReader reader(xml);
  pugi::xml_document document;
  // Naming UTF-8 avoids encoding detection and conversion, so the parser's offsets count bytes of
  // xml, as LineAt expects.
  const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) throw CanvasXmlError(reader.LineAt(parsed.offset), parsed.description());
  const pugi::xml_node root = document.document_element();
  if (std::string_view(root.name()) != "UiSpriteAtlas") reader.Fail(root, "the root element is not <UiSpriteAtlas>");
  reader.CheckAttributes(root, {"name", "texture", "width", "height", "pixelsPerUnit"});

  SpriteAtlasListing atlas;
  atlas.Line = reader.LineAt(root.offset_debug());
  atlas.Name = reader.Required(root, "name", MaxAtlasNameBytes);
  atlas.Texture = reader.Required(root, "texture", MaxAtlasNameBytes);
  if (!IsPlainFileName(atlas.Texture)) reader.Fail(root, "the texture \"" + atlas.Texture + "\" is not a plain file name");
  atlas.Width = reader.Integer(root, "width", 1, MaxAtlasTextureSide);
  atlas.Height = reader.Integer(root, "height", 1, MaxAtlasTextureSide);
  atlas.PixelsPerUnit = reader.PositiveNumber(root, "pixelsPerUnit");
  const float width = static_cast<float>(atlas.Width), height = static_cast<float>(atlas.Height);
  std::set<std::string, std::less<>> names;
  for (const pugi::xml_node sprite : root.children()) {
    // Text between the elements is skipped rather than refused.
    if (sprite.type() != pugi::node_element) continue;
    if (std::string_view(sprite.name()) != "Sprite") reader.Fail(sprite, std::string("unknown element <") + sprite.name() + ">");
    // Tested before the sprite is added, so a listing may hold exactly MaxAtlasSprites and the
    // next one fails.
    if (atlas.Sprites.size() == MaxAtlasSprites) reader.Fail(sprite, "too many sprites");
    reader.CheckAttributes(sprite, {"name", "rect", "border"});
    UiSprite entry;
    entry.Name = reader.Required(sprite, "name", MaxAtlasNameBytes);
    const std::vector<int> rect = reader.Integers(sprite, "rect", 4, MaxAtlasTextureSide);
    // The rectangle is x, y, width, height, and may touch the texture's edge: in a width of 64, x
    // 48 with width 16 passes and x 49 fails. Each number is at most MaxAtlasTextureSide, so the
    // sums can't overflow.
    if (rect[2] == 0 || rect[3] == 0 || rect[0] + rect[2] > atlas.Width || rect[1] + rect[3] > atlas.Height)
      reader.Fail(sprite, "the sprite \"" + entry.Name + "\" lies outside its texture");
    // In the order left, bottom, right, top; all zero when the attribute is absent.
    std::vector<int> border{0, 0, 0, 0};
    if (sprite.attribute("border")) border = reader.Integers(sprite, "border", 4, MaxAtlasTextureSide);
    // Opposite borders may add up to the full side, which leaves a middle of zero size.
    if (border[0] + border[2] > rect[2] || border[1] + border[3] > rect[3])
      reader.Fail(sprite, "the sprite \"" + entry.Name + "\" has borders larger than itself");
    if (!names.insert(entry.Name).second) reader.Fail(sprite, "the sprite \"" + entry.Name + "\" is listed twice");
    // In a texture 64 wide, x 32 with width 16 gives U0 0.5 and U1 0.75. V is not flipped, so the
    // listing's y counts from the bottom, as UiSprite's V0 does.
    entry.U0 = static_cast<float>(rect[0]) / width;
    entry.V0 = static_cast<float>(rect[1]) / height;
    entry.U1 = static_cast<float>(rect[0] + rect[2]) / width;
    entry.V1 = static_cast<float>(rect[1] + rect[3]) / height;
    entry.Width = static_cast<float>(rect[2]);
    entry.Height = static_cast<float>(rect[3]);
    entry.BorderLeft = static_cast<float>(border[0]);
    entry.BorderBottom = static_cast<float>(border[1]);
    entry.BorderRight = static_cast<float>(border[2]);
    entry.BorderTop = static_cast<float>(border[3]);
    entry.PixelsPerUnit = atlas.PixelsPerUnit;
    atlas.Sprites.push_back(std::move(entry));
  }
  return atlas;
}

}  // namespace VORN::Platform::Canvas
