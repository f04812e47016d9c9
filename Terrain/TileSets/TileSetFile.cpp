/*
 * Converts tile sets to and from XML text. Reading descends from the root through collections and
 * patches to number lists, and each level checks names, counts and ranges before its data is used.
 * A refusal below the root is thrown with the element's path and turned into a result in
 * ReadTileSetFile, while size, syntax and root errors are reported there directly. The set is
 * assembled in a local object and handed over only when complete. Writing walks the same structure
 * and uses the same element and attribute names.
 */
#include "Terrain/TileSets/TileSetFile.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <set>
#include <stdexcept>
#include <vector>

#include "proto/support/Utf8.h"

namespace VORN::TileSystem {

namespace {

// A refusal at an element; caught once at the top of the reader.
struct Refusal {
  // Path of the refused element, as PathOf gives it.
  std::string where;
  std::string message;
};

// "TileSet/Collection[2]/MeshPatch[1]", counting elements of the same name from 1.
std::string PathOf(const pugi::xml_node& node) {
  std::string path;
  // Climbs from the element to the root, putting each name in front of the path so far. The root's
  // parent is the document node, not an element, which ends the loop and leaves the root without
  // an index.
  for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
    std::string part = n.name();
    if (n.parent() && n.parent().type() == pugi::node_element) {
      std::size_t index = 1;
      for (pugi::xml_node s = n.previous_sibling(n.name()); s; s = s.previous_sibling(n.name())) ++index;
      part += "[" + std::to_string(index) + "]";
    }
    path = path.empty() ? part : part + "/" + path;
  }
  return path;
}

[[noreturn]] void Fail(const pugi::xml_node& node, const std::string& message) { throw Refusal{PathOf(node), message}; }

// Well-formed UTF-8: no stray or overlong sequences, no surrogates, nothing above U+10FFFF.
bool IsUtf8(std::string_view text) {
  // Read as unsigned bytes, because where char is signed a byte from 0x80 up would be negative and
  // pass the ASCII test below.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    std::uint32_t codePoint = 0;
    const int length = Proto::Detail::Utf8SequenceLength(p, end, codePoint);
    // A length of 0 marks a malformed sequence; stopping here also keeps the loop from standing
    // still.
    if (length == 0) return false;
    p += length;
  }
  return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Accepts the text only if the number uses up all of it: "12" passes, while "12x", " 12" and an
// empty text fail. A value out of range for T fails through the error code.
template <class T>
bool ParseNumber(std::string_view text, T& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') return false;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) return false;
  // from_chars also accepts "inf" and "nan", which would otherwise end up in positions and
  // heights.
  if constexpr (std::is_floating_point_v<T>) return std::isfinite(value);
  return true;
}

// Absence and bad content are treated differently: an optional attribute that is missing reads as
// 0, but one that is present has to parse, even when it is optional.
float FloatAttribute(const pugi::xml_node& node, const char* name, bool required) {
  const pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) {
    if (required) Fail(node, std::string("the attribute ") + name + " is missing");
    return 0.0f;
  }
  float value = 0.0f;
  if (!ParseNumber(std::string_view(attribute.value()), value))
    Fail(node, std::string("the attribute ") + name + " is not a finite number: \"" + attribute.value() + "\"");
  return value;
}

std::int32_t IntAttribute(const pugi::xml_node& node, const char* name) {
  const pugi::xml_attribute attribute = node.attribute(name);
  // A missing attribute reads as 0, which is how a collection can leave out its side and inner
  // values.
  if (!attribute) return 0;
  std::int32_t value = 0;
  if (!ParseNumber(std::string_view(attribute.value()), value))
    Fail(node, std::string("the attribute ") + name + " is not a 32-bit whole number: \"" + attribute.value() + "\"");
  return value;
}

bool BoolAttribute(const pugi::xml_node& node, const char* name, bool fallback) {
  const pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) return fallback;
  const std::string_view text = attribute.value();
  // The match is exact and case-sensitive, so "True" or "yes" is refused rather than replaced by
  // the fallback.
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  Fail(node, std::string("the attribute ") + name + " is not true, false, 1 or 0: \"" + attribute.value() + "\"");
}

// Only the listed attributes are allowed, so that a misspelt one is not silently ignored.
void CheckAttributes(const pugi::xml_node& node, std::initializer_list<const char*> allowed) {
  for (const pugi::xml_attribute& attribute : node.attributes()) {
    bool known = false;
    for (const char* name : allowed) known = known || std::strcmp(attribute.name(), name) == 0;
    if (!known) Fail(node, std::string("unknown attribute ") + attribute.name());
  }
}

// The elements below a node; text, comments and the like between them are ignored, but text
// where only elements belong is refused.
std::vector<pugi::xml_node> Elements(const pugi::xml_node& node) {
  std::vector<pugi::xml_node> elements;
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() == pugi::node_element) {
      elements.push_back(child);
    } else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      // Checked character by character so that indentation passes and the first other character
      // refuses the parent element.
      for (const char* c = child.value(); *c != '\0'; ++c)
        if (!IsSpace(*c)) Fail(node, "text where only elements belong");
    }
  }
  return elements;
}

// A list of numbers separated by white space, as the text of an element without children.
template <class T>
std::vector<T> NumberList(const pugi::xml_node& node, std::size_t limit) {
  std::string text;
  // The text pieces are joined with nothing between them, so a number that runs from plain text
  // into a CDATA section is read as one number.
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
      text += child.value();
    else if (child.type() == pugi::node_element)
      Fail(node, std::string("unexpected element ") + child.name() + " inside a number list");
  }
  std::vector<T> values;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    // Trailing white space ends the list here instead of producing an empty entry. An element with
    // no text gives an empty list.
    if (i == text.size()) break;
    std::size_t end = i;
    while (end < text.size() && !IsSpace(text[end])) ++end;
    T value{};
    // The message counts entries from 0 and quotes at most 32 bytes of the bad one, so a huge run
    // of characters cannot flood it.
    if (!ParseNumber(std::string_view(text).substr(i, end - i), value))
      Fail(node, "entry " + std::to_string(values.size()) + " is not a " +
                     (std::is_floating_point_v<T> ? "finite number" : "32-bit whole number") + ": \"" +
                     text.substr(i, std::min<std::size_t>(end - i, 32)) + "\"");
    // Tested before the append: exactly `limit` numbers are accepted and the next one is refused,
    // which bounds the size of the list.
    if (values.size() == limit) Fail(node, "more than " + std::to_string(limit) + " numbers");
    values.push_back(value);
    i = end;
  }
  return values;
}

// Groups a flat number list into vectors of `width` components. With width 3, six numbers give two
// points, while seven leave a remainder of 1 and are refused. The caller has to pass the width
// that fits V: 3 for Vector3, 2 for Vector2.
template <class V>
std::vector<V> VectorList(const pugi::xml_node& node, std::size_t width, const char* what) {
  const std::vector<float> numbers = NumberList<float>(node, MaxPatchPoints * width);
  if (numbers.size() % width != 0)
    Fail(node, std::to_string(numbers.size()) + " numbers do not make whole " + what);
  std::vector<V> values;
  values.reserve(numbers.size() / width);
  for (std::size_t i = 0; i < numbers.size(); i += width) {
    // Decided at compile time, so the two-component case never reads numbers[i + 2], which for the
    // last pair would lie past the end.
    if constexpr (std::is_same_v<V, Platform::Vector3>)
      values.push_back({numbers[i], numbers[i + 1], numbers[i + 2]});
    else
      values.push_back({numbers[i], numbers[i + 1]});
  }
  return values;
}

MeshPatch ReadPatch(const pugi::xml_node& node) {
  CheckAttributes(node, {});
  MeshPatch patch;
  // Empty handles mean "not seen yet". The children are collected first and parsed afterwards, so
  // they may stand in any order in the file although the later checks need the points.
  pugi::xml_node points, normals, uv2s, tris;
  for (const pugi::xml_node& child : Elements(node)) {
    pugi::xml_node* slot = nullptr;
    const std::string_view name = child.name();
    if (name == "Points") slot = &points;
    else if (name == "Normals") slot = &normals;
    else if (name == "Uv2s") slot = &uv2s;
    else if (name == "Tris") slot = &tris;
    else Fail(child, "unknown element");
    // A slot that is already filled means the element occurs twice; without this test the later
    // one would silently replace the earlier.
    if (*slot) Fail(child, "a second " + std::string(name));
    CheckAttributes(child, {});
    *slot = child;
  }
  if (!points) Fail(node, "the element Points is missing");
  if (!normals) Fail(node, "the element Normals is missing");
  if (!tris) Fail(node, "the element Tris is missing");
  patch.points = VectorList<Platform::Vector3>(points, 3, "points");
  patch.normals = VectorList<Platform::Vector3>(normals, 3, "normals");
  // Code that walks the points reads the normal at the same index, so the two counts have to
  // agree.
  if (patch.normals.size() != patch.points.size())
    Fail(normals, std::to_string(patch.normals.size()) + " normals for " + std::to_string(patch.points.size()) +
                      " points");
  // Without the element `uv2s` stays null, meaning no texture coordinates. An element that is
  // present but empty is refused unless the patch has no points either.
  if (uv2s) {
    auto coordinates = VectorList<Platform::Vector2>(uv2s, 2, "texture coordinates");
    if (coordinates.size() != patch.points.size())
      Fail(uv2s, std::to_string(coordinates.size()) + " texture coordinates for " +
                     std::to_string(patch.points.size()) + " points");
    patch.uv2s = std::make_shared<const std::vector<Platform::Vector2>>(std::move(coordinates));
  }
  std::vector<std::int32_t> indices = NumberList<std::int32_t>(tris, MaxPatchPoints * 8);
  if (indices.size() % 3 != 0) Fail(tris, std::to_string(indices.size()) + " indices do not make whole triangles");
  // With 4 points the indices 0 to 3 pass, and -1 and 4 are refused. Users of the patch can then
  // index `points` through the triangles. The position in the message counts from 0.
  for (std::size_t i = 0; i < indices.size(); ++i)
    if (indices[i] < 0 || static_cast<std::size_t>(indices[i]) >= patch.points.size())
      Fail(tris, "index " + std::to_string(indices[i]) + " at " + std::to_string(i) + " is outside the " +
                     std::to_string(patch.points.size()) + " points");
  patch.tris = std::make_shared<const std::vector<std::int32_t>>(std::move(indices));
  return patch;
}

MeshPatchCollection ReadCollection(const pugi::xml_node& node) {
  CheckAttributes(node, {"C0", "C1", "C2", "C3", "Sp0", "Sp1", "Sp2", "Sp3", "InnerSp", "ReverseInner"});
  // The four corner heights are required; the rest default to 0 or false. C++ leaves the order of
  // these argument evaluations open, so when several attributes are bad, any one of them may be
  // the one reported.
  MeshPatchCollection collection(TileInfo(FloatAttribute(node, "C0", true), FloatAttribute(node, "C1", true),
                                          FloatAttribute(node, "C2", true), FloatAttribute(node, "C3", true),
                                          IntAttribute(node, "Sp0"), IntAttribute(node, "Sp1"),
                                          IntAttribute(node, "Sp2"), IntAttribute(node, "Sp3"),
                                          IntAttribute(node, "InnerSp"), BoolAttribute(node, "ReverseInner", false)));
  // A collection without patches is accepted and gives an empty variant list.
  for (const pugi::xml_node& child : Elements(node)) {
    if (std::string_view(child.name()) != "MeshPatch") Fail(child, "unknown element");
    collection.meshPatches.push_back(std::make_shared<const MeshPatch>(ReadPatch(child)));
  }
  return collection;
}

void ReadRoot(const pugi::xml_node& root, TileSet& set) {
  CheckAttributes(root, {"Name", "Id", "BorderTileMirror"});
  // Without the attribute the set keeps its default name.
  if (const pugi::xml_attribute name = root.attribute("Name")) {
    if (!IsUtf8(name.value())) Fail(root, "the attribute Name is not UTF-8");
    set.TileSetName = name.value();
  }
  set.TileSetId = IntAttribute(root, "Id");
  set.BorderTileMirror = BoolAttribute(root, "BorderTileMirror", true);
  std::vector<MeshPatchCollection> list;
  // Holds keys only, with empty patch lists. It finds duplicates and afterwards supplies Keys in
  // the same order as the list.
  TileSetDictionary seen;
  for (const pugi::xml_node& child : Elements(root)) {
    if (std::string_view(child.name()) != "Collection") Fail(child, "unknown element");
    MeshPatchCollection collection = ReadCollection(child);
    if (!seen.Insert(MeshPatchCollection(collection.key)))
      Fail(child, "the same configuration as an earlier collection");
    const TileInfo& k = collection.key;
    // Counts once per patch, so an empty collection adds nothing to its class. The counts and
    // IsValid are not stored in the file; they are derived here. Two patches under heights 1, 0,
    // 1, 0 add 2 to DiagnalCount.
    for (std::size_t i = 0; i < collection.meshPatches.size(); ++i)
      set.CountPatch(static_cast<double>(k.c0) + k.c1 + k.c2 + k.c3,
                     (k.c0 == 1.0f && k.c2 == 1.0f) || (k.c1 == 1.0f && k.c3 == 1.0f));
    // `k` refers into `collection`, so the move has to come after the counting.
    list.push_back(std::move(collection));
  }
  set.Keys = seen.Keys();
  set.MeshPatchList = std::move(list);
}

// to_chars without a precision writes the shortest text that reads back as the same value,
// whatever the locale, so 1.0f becomes "1" and floats survive a round trip. The buffer has room
// for any float or 32-bit integer; on an error nothing is appended.
template <class T>
void AppendNumber(std::string& out, T value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, error == std::errc() ? end : buffer);
}

void AppendVectors(std::string& out, const char* name, const std::vector<Platform::Vector3>& values) {
  out += std::string("      <") + name + ">";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ' ';
    AppendNumber(out, values[i].x), out += ' ', AppendNumber(out, values[i].y), out += ' ',
        AppendNumber(out, values[i].z);
  }
  out += std::string("</") + name + ">\n";
}

}  // namespace

// Joins place and reason, for example "TileSet/Collection[2]: the same configuration as an earlier
// collection". Empty on success.
std::string TileSetFileResult::ToString() const { return Ok ? std::string() : Where + ": " + Message; }

TileSetFileResult ReadTileSetFile(std::string_view contents, TileSet& tileSet) {
  TileSetFileResult result;
  // Checked before parsing, so an oversized input never costs the memory of a document tree.
  if (contents.size() > MaxTileSetFileBytes) {
    result.Ok = false;
    result.Where = "file";
    result.Message = std::to_string(contents.size()) + " bytes, more than the " +
                     std::to_string(MaxTileSetFileBytes) + " a tile-set file may have";
    return result;
  }
  pugi::xml_document document;
  const pugi::xml_parse_result parsed =
      document.load_buffer(contents.data(), contents.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    result.Ok = false;
    result.Where = "byte " + std::to_string(parsed.offset);
    result.Message = std::string("not an XML document: ") + parsed.description();
    return result;
  }
  // A document without any element gives a null node here, reported as "document" since there is
  // no name to show.
  const pugi::xml_node root = document.document_element();
  if (!root || std::string_view(root.name()) != "TileSet") {
    result.Ok = false;
    result.Where = root ? root.name() : "document";
    result.Message = "the root element must be TileSet";
    return result;
  }
  try {
    // Filled separately so that a refusal halfway leaves the caller's set as it was. Only a
    // Refusal is caught; other exceptions, such as a failed allocation, pass on to the caller.
    TileSet read;
    ReadRoot(root, read);
    tileSet = std::move(read);
  } catch (const Refusal& refusal) {
    result.Ok = false;
    result.Where = refusal.where;
    result.Message = refusal.message;
  }
  return result;
}

std::string WriteTileSetFile(const TileSet& tileSet) {
  std::string out = "<TileSet Name=\"";
  // Works on single bytes: the characters replaced are all ASCII, so multi-byte UTF-8 sequences
  // are copied unchanged.
  for (const char c : tileSet.TileSetName) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // Line breaks and tabs go out as character references, because an XML parser turns the
      // literal characters in an attribute into spaces and the name would change on reading.
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      case '\t': out += "&#9;"; break;
      default: out += c;
    }
  }
  out += "\" Id=\"", AppendNumber(out, tileSet.TileSetId);
  out += tileSet.BorderTileMirror ? "\" BorderTileMirror=\"true\">\n" : "\" BorderTileMirror=\"false\">\n";
  // An absent list and an empty one are written alike; both read back as a present, empty list.
  if (tileSet.MeshPatchList) {
    for (const MeshPatchCollection& collection : *tileSet.MeshPatchList) {
      const TileInfo& k = collection.key;
      out += "  <Collection C0=\"", AppendNumber(out, k.c0), out += "\" C1=\"", AppendNumber(out, k.c1);
      out += "\" C2=\"", AppendNumber(out, k.c2), out += "\" C3=\"", AppendNumber(out, k.c3);
      out += "\" Sp0=\"", AppendNumber(out, k.sp0), out += "\" Sp1=\"", AppendNumber(out, k.sp1);
      out += "\" Sp2=\"", AppendNumber(out, k.sp2), out += "\" Sp3=\"", AppendNumber(out, k.sp3);
      out += "\" InnerSp=\"", AppendNumber(out, k.innerSp);
      out += k.reverseInner ? "\" ReverseInner=\"true\">\n" : "\" ReverseInner=\"false\">\n";
      // Each patch is dereferenced directly, so the list must not hold null pointers.
      for (const MeshPatchRef& patch : collection.meshPatches) {
        out += "    <MeshPatch>\n";
        AppendVectors(out, "Points", patch->points);
        AppendVectors(out, "Normals", patch->normals);
        // Left out when null, so that the patch reads back without texture coordinates.
        if (patch->uv2s) {
          out += "      <Uv2s>";
          for (std::size_t i = 0; i < patch->uv2s->size(); ++i) {
            if (i > 0) out += ' ';
            AppendNumber(out, (*patch->uv2s)[i].x), out += ' ', AppendNumber(out, (*patch->uv2s)[i].y);
          }
          out += "</Uv2s>\n";
        }
        out += "      <Tris>";
        // Tris() turns a null list into an empty one, so the element is written in either case;
        // the reader refuses a patch without it.
        const std::vector<std::int32_t>& tris = patch->Tris();
        for (std::size_t i = 0; i < tris.size(); ++i) {
          if (i > 0) out += ' ';
          AppendNumber(out, tris[i]);
        }
        out += "</Tris>\n    </MeshPatch>\n";
      }
      out += "  </Collection>\n";
    }
  }
  out += "</TileSet>\n";
  return out;
}

}  // namespace VORN::TileSystem
