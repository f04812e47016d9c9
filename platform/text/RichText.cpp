#include "platform/text/RichText.h"

#include <array>
#include <charconv>
#include <cmath>

namespace VORN::Platform::Text {

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    int length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07, minimum = 0x10000;
    }
    bool ok = length > 0 && i + static_cast<std::size_t>(length) <= size;
    for (int k = 1; ok && k < length; ++k) {
      const unsigned char next = bytes[i + static_cast<std::size_t>(k)];
      if ((next & 0xC0) != 0x80) {
        ok = false;
      } else {
        code = (code << 6) | (next & 0x3F);
      }
    }
    if (ok && (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(ReplacementCharacter);
      ++i;
      continue;
    }
    out.push_back(code);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = ReplacementCharacter;
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

namespace {

char32_t Lower(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c; }

bool EqualsIgnoreCase(std::u32string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != static_cast<char32_t>(b[i])) return false;
  }
  return true;
}

// Tag values are ASCII; anything else makes the tag malformed.
std::optional<std::string> Ascii(std::u32string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char32_t c : value) {
    if (c >= 0x80 || c == 0) return std::nullopt;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::optional<float> ParseNumber(std::string_view text) {
  if (text.empty() || text.size() > 32) return std::nullopt;
  float value = 0.0f;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct NamedColor {
  std::string_view Name;
  Host::Color Value;
};

constexpr std::array<NamedColor, 12> kNamedColors{{
    {"black", Host::Colors::Black},
    {"white", Host::Colors::White},
    {"red", Host::Colors::Red},
    {"green", Host::Colors::Green},
    {"blue", Host::Colors::Blue},
    {"yellow", Host::Colors::Yellow},
    {"orange", {1.0f, 0.5f, 0.0f, 1.0f}},
    {"purple", {0.627451f, 0.1254902f, 0.9411765f, 1.0f}},
    {"grey", {0.5f, 0.5f, 0.5f, 1.0f}},
    {"gray", {0.5f, 0.5f, 0.5f, 1.0f}},
    {"cyan", {0.0f, 1.0f, 1.0f, 1.0f}},
    {"magenta", {1.0f, 0.0f, 1.0f, 1.0f}},
}};

enum class TagKind : std::uint8_t { Bold, Italic, Color, Size };

struct OpenTag {
  TagKind Kind;
  Host::Color Color;
  float Scale = 1.0f;
  std::optional<float> Pixels;
};

struct Tag {
  bool Closing = false;
  TagKind Kind = TagKind::Bold;
  bool IsPosition = false;
  PenPosition Position;
  OpenTag Open{TagKind::Bold, {}, 1.0f, std::nullopt};
};

// Reads the tag between '<' and '>' (exclusive); none when it is not one we know.
std::optional<Tag> ReadTag(std::u32string_view body) {
  Tag tag;
  if (!body.empty() && body.front() == U'/') {
    tag.Closing = true;
    body.remove_prefix(1);
    if (EqualsIgnoreCase(body, "b")) tag.Kind = TagKind::Bold;
    else if (EqualsIgnoreCase(body, "i")) tag.Kind = TagKind::Italic;
    else if (EqualsIgnoreCase(body, "color")) tag.Kind = TagKind::Color;
    else if (EqualsIgnoreCase(body, "size")) tag.Kind = TagKind::Size;
    else return std::nullopt;
    return tag;
  }
  if (EqualsIgnoreCase(body, "b")) {
    tag.Open.Kind = TagKind::Bold;
    return tag;
  }
  if (EqualsIgnoreCase(body, "i")) {
    tag.Open.Kind = TagKind::Italic;
    return tag;
  }
  const std::size_t equals = body.find(U'=');
  if (equals == std::u32string_view::npos) return std::nullopt;
  const std::u32string_view name = body.substr(0, equals);
  const auto value = Ascii(body.substr(equals + 1));
  if (!value || value->empty()) return std::nullopt;
  if (EqualsIgnoreCase(name, "color")) {
    const auto color = ParseColorValue(*value);
    if (!color) return std::nullopt;
    tag.Open.Kind = TagKind::Color;
    tag.Open.Color = *color;
    return tag;
  }
  const bool percent = value->back() == '%';
  const auto number = ParseNumber(percent ? std::string_view(*value).substr(0, value->size() - 1) : *value);
  if (!number) return std::nullopt;
  if (EqualsIgnoreCase(name, "pos")) {
    tag.IsPosition = true;
    tag.Position = {percent ? *number / 100.0f : *number, percent};
    return tag;
  }
  if (EqualsIgnoreCase(name, "size")) {
    // A size of nothing or of more than a screen is not a size.
    if (*number <= 0.0f || (percent ? *number > 1000.0f : *number > 1000.0f)) return std::nullopt;
    tag.Open.Kind = TagKind::Size;
    if (percent) tag.Open.Scale = *number / 100.0f;
    else tag.Open.Pixels = *number;
    return tag;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Host::Color> ParseColorValue(std::string_view value) {
  if (!value.empty() && value.front() == '#') {
    const std::string_view hex = value.substr(1);
    if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
    std::array<float, 4> channels{0.0f, 0.0f, 0.0f, 1.0f};
    for (std::size_t c = 0; c < hex.size() / 2; ++c) {
      const int high = HexDigit(hex[2 * c]);
      const int low = HexDigit(hex[2 * c + 1]);
      if (high < 0 || low < 0) return std::nullopt;
      channels[c] = static_cast<float>(high * 16 + low) / 255.0f;
    }
    return Host::Color{channels[0], channels[1], channels[2], channels[3]};
  }
  for (const auto& named : kNamedColors) {
    if (value.size() != named.Name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < value.size() && same; ++i) {
      same = static_cast<char32_t>(Lower(static_cast<unsigned char>(value[i]))) == static_cast<char32_t>(named.Name[i]);
    }
    if (same) return named.Value;
  }
  return std::nullopt;
}

RichText ParseRichText(std::string_view utf8, bool tags) {
  const std::u32string text = DecodeUtf8(utf8);
  RichText out;
  std::vector<OpenTag> stack;
  stack.reserve(MaxTagDepth);

  TextSpan current;
  auto flush = [&] {
    if (!current.Text.empty() || current.Position) out.Spans.push_back(current);
    current.Text.clear();
    current.Position.reset();
  };
  // The look of the text after the stack changed: every open tag counts, the innermost colour
  // and size win.
  auto restyle = [&] {
    flush();
    current.Bold = current.Italic = false;
    current.Color.reset();
    current.SizeScale = 1.0f;
    current.Size.reset();
    for (const OpenTag& open : stack) {
      switch (open.Kind) {
        case TagKind::Bold: current.Bold = true; break;
        case TagKind::Italic: current.Italic = true; break;
        case TagKind::Color: current.Color = open.Color; break;
        case TagKind::Size:
          if (open.Pixels) {
            current.Size = *open.Pixels;
            current.SizeScale = 1.0f;
          } else if (current.Size) {
            current.Size = *current.Size * open.Scale;
          } else {
            current.SizeScale *= open.Scale;
          }
          break;
      }
    }
  };

  std::size_t i = 0;
  while (i < text.size()) {
    if (tags && text[i] == U'<') {
      // The longest tag we know is short; a '<' without a near '>' is text.
      const std::size_t limit = std::min(text.size(), i + 64);
      std::size_t close = i + 1;
      while (close < limit && text[close] != U'>' && text[close] != U'<') ++close;
      if (close < limit && text[close] == U'>') {
        const auto tag = ReadTag(std::u32string_view(text).substr(i + 1, close - i - 1));
        bool applied = false;
        if (tag && tag->IsPosition) {
          flush();
          current.Position = tag->Position;
          applied = true;
        } else if (tag && tag->Closing) {
          for (std::size_t k = stack.size(); k-- > 0;) {
            if (stack[k].Kind == tag->Kind) {
              stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(k));
              restyle();
              applied = true;
              break;
            }
          }
        } else if (tag && stack.size() < static_cast<std::size_t>(MaxTagDepth)) {
          stack.push_back(tag->Open);
          restyle();
          applied = true;
        }
        if (applied) {
          i = close + 1;
          continue;
        }
      }
    }
    current.Text.push_back(text[i]);
    ++i;
  }
  flush();
  return out;
}

}  // namespace VORN::Platform::Text
