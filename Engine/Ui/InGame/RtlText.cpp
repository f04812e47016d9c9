#include "Engine/Ui/InGame/RtlText.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/ushape.h>
#include <unicode/utf16.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "platform/localization/Localization.h"
#include "platform/log/Log.h"
#include "platform/text/RichText.h"

namespace VORN::Engine::Ui {
namespace {

using Platform::Canvas::TextAlignment;

constexpr std::size_t NoTag = std::numeric_limits<std::size_t>::max();

std::u32string_view TagName(std::u32string_view tag) {
  // "<color=red>" -> "color", "</b>" -> "b"
  tag.remove_prefix(tag.size() > 1 && tag[1] == U'/' ? 2 : 1);
  tag.remove_suffix(1);
  const std::size_t end = tag.find_first_of(U"= ");
  return tag.substr(0, end);
}

bool SameName(std::u32string_view a, std::u32string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The text split into visible code points and tags. Matched opening and closing tags become a
// pair that encloses the code points between them; every other tag is a point tag that goes out
// just before the code point following it.
struct Markup {
  struct Tag {
    std::u32string Open;
    std::u32string Close;  // empty for a point tag
  };
  std::u32string Visible;
  std::vector<Tag> Tags;
  std::vector<std::vector<std::size_t>> Contexts;  // stacks of enclosing pairs, outermost first
  std::vector<std::size_t> ContextOf;              // per visible code point
  std::vector<std::vector<std::size_t>> PointTagsBefore;  // per visible code point, and one past the end
};

Markup SplitMarkup(const std::u32string& text, bool richText) {
  // Each tag's extent, then the pairs matched on a stack by name.
  struct Piece {
    std::size_t Begin, End;
    bool Closing;
    std::size_t Partner = NoTag;
  };
  std::vector<Piece> pieces;
  if (richText) {
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (text[at] != U'<') continue;
      const std::size_t close = text.find_first_of(U"<>\n", at + 1);
      if (close == std::u32string::npos || text[close] != U'>' || close == at + 1) continue;
      const bool closing = text[at + 1] == U'/';
      if (closing && close == at + 2) continue;
      pieces.push_back({at, close + 1, closing});
      at = close;
    }
    auto nameOf = [&text](const Piece& p) {
      return TagName(std::u32string_view(text).substr(p.Begin, p.End - p.Begin));
    };
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (!pieces[i].Closing) {
        // As the text layout does, tags past the depth limit do not open (they stay point tags).
        if (open.size() < static_cast<std::size_t>(Platform::Text::MaxTagDepth)) open.push_back(i);
        continue;
      }
      const std::u32string_view name = nameOf(pieces[i]);
      for (std::size_t k = open.size(); k-- > 0;) {
        if (SameName(nameOf(pieces[open[k]]), name)) {
          pieces[open[k]].Partner = i;
          pieces[i].Partner = open[k];
          // Tags left open inside the pair stay point tags.
          open.resize(k);
          break;
        }
      }
    }
  }

  Markup markup;
  markup.Contexts.push_back({});
  std::vector<std::size_t> stack;
  std::vector<std::size_t> tagOfPiece(pieces.size(), NoTag);
  std::vector<std::size_t> pendingPoints;
  std::size_t piece = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (piece < pieces.size() && pieces[piece].Begin == at) {
      const Piece& p = pieces[piece];
      const std::u32string tagText = text.substr(p.Begin, p.End - p.Begin);
      if (p.Partner == NoTag) {
        markup.Tags.push_back({tagText, {}});
        pendingPoints.push_back(markup.Tags.size() - 1);
      } else if (!p.Closing) {
        const Piece& partner = pieces[p.Partner];
        markup.Tags.push_back({tagText, text.substr(partner.Begin, partner.End - partner.Begin)});
        tagOfPiece[piece] = markup.Tags.size() - 1;
        stack.push_back(markup.Tags.size() - 1);
        markup.Contexts.push_back(stack);
      } else {
        // Pairs nest, so the partner is on top of the stack.
        if (!stack.empty() && stack.back() == tagOfPiece[p.Partner]) stack.pop_back();
        markup.Contexts.push_back(stack);
      }
      at = p.End;
      ++piece;
      continue;
    }
    markup.Visible.push_back(text[at]);
    markup.ContextOf.push_back(markup.Contexts.size() - 1);
    markup.PointTagsBefore.push_back(std::move(pendingPoints));
    pendingPoints.clear();
    ++at;
  }
  markup.PointTagsBefore.push_back(std::move(pendingPoints));
  return markup;
}

struct BidiCloser {
  void operator()(UBiDi* bidi) const noexcept { ubidi_close(bidi); }
};

void AppendAll(std::string& out, const std::u32string& text) {
  for (char32_t c : text) Platform::Text::AppendUtf8(out, c);
}

}  // namespace

bool VivideUiExtensions::IsRightToLeft() { return Platform::LocalizationManager::IsRight2Left(); }

void VivideUiExtensions::SetTextMaybeRightToLeft(Text& text, std::string content) {
  const bool rtl = IsRightToLeft();
  text.Style.RightToLeft = rtl;
  if (rtl && text.Style.Alignment == TextAlignment::Left) text.Style.Alignment = TextAlignment::Right;
  if (!rtl && text.Style.Alignment == TextAlignment::Right) text.Style.Alignment = TextAlignment::Left;
  SetTextContent(text, content, rtl);
}

void VivideUiExtensions::SetTextContent(Text& text, std::string_view content, bool rtl) {
  text.Style.RightToLeft = rtl;
  if (rtl) {
    text.Value = FixRightToLeft(content, text.Style.RichText);
  } else {
    text.Value.assign(content);
  }
}

void VivideUiExtensions::SetTextAlignment(Text& text, std::optional<std::string_view> alignment, bool rtl) {
  if (!alignment) return;
  struct Entry {
    std::string_view Name;
    TextAlignment LeftToRight, RightToLeft;
  };
  static constexpr Entry table[] = {
      {"top-start", TextAlignment::TopLeft, TextAlignment::TopRight},
      {"top", TextAlignment::Top, TextAlignment::Top},
      {"top-end", TextAlignment::TopRight, TextAlignment::TopLeft},
      {"start", TextAlignment::Left, TextAlignment::Right},
      {"end", TextAlignment::Right, TextAlignment::Left},
      {"bottom-start", TextAlignment::BottomLeft, TextAlignment::BottomRight},
      {"bottom", TextAlignment::Bottom, TextAlignment::Bottom},
      {"bottom-end", TextAlignment::BottomRight, TextAlignment::BottomLeft},
  };
  for (const Entry& entry : table) {
    if (entry.Name == *alignment) {
      text.Style.Alignment = rtl ? entry.RightToLeft : entry.LeftToRight;
      return;
    }
  }
}

std::string VivideUiExtensions::FixRightToLeft(std::string_view text, bool richText) {
  const Markup markup = SplitMarkup(Platform::Text::DecodeUtf8(text), richText);

  // UTF-16 for ICU, with the visible code point each unit belongs to.
  std::u16string logical;
  std::vector<std::size_t> owner;
  for (std::size_t i = 0; i < markup.Visible.size(); ++i) {
    const char32_t c = markup.Visible[i];
    if (c > 0xFFFF) {
      logical.push_back(static_cast<char16_t>(U16_LEAD(c)));
      logical.push_back(static_cast<char16_t>(U16_TRAIL(c)));
      owner.push_back(i);
      owner.push_back(i);
    } else {
      logical.push_back(static_cast<char16_t>(c));
      owner.push_back(i);
    }
  }
  if (logical.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    Platform::Log::Error("Text too long for right-to-left display; shown unchanged.");
    return std::string(text);
  }
  const auto length = static_cast<std::int32_t>(logical.size());

  // Joined Arabic forms, same length: a lam-alef ligature leaves a space next to it, dropped below.
  std::u16string shaped(logical.size(), u'\0');
  UErrorCode status = U_ZERO_ERROR;
  if (length > 0) {
    u_shapeArabic(reinterpret_cast<const UChar*>(logical.data()), length, reinterpret_cast<UChar*>(shaped.data()),
                  length, U_SHAPE_LETTERS_SHAPE | U_SHAPE_LENGTH_FIXED_SPACES_NEAR | U_SHAPE_TEXT_DIRECTION_LOGICAL,
                  &status);
    if (U_FAILURE(status)) {
      shaped = logical;
      status = U_ZERO_ERROR;
    }
  }

  std::vector<std::int32_t> visualToLogical(logical.size());
  std::vector<UBiDiLevel> levels(logical.size(), 0);
  std::unique_ptr<UBiDi, BidiCloser> bidi(ubidi_open());
  bool ordered = false;
  if (bidi && length > 0) {
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(logical.data()), length, UBIDI_DEFAULT_RTL, nullptr,
                  &status);
    if (U_SUCCESS(status)) ubidi_getVisualMap(bidi.get(), visualToLogical.data(), &status);
    const UBiDiLevel* logicalLevels = U_SUCCESS(status) ? ubidi_getLevels(bidi.get(), &status) : nullptr;
    if (U_SUCCESS(status) && logicalLevels != nullptr) {
      levels.assign(logicalLevels, logicalLevels + length);
      ordered = true;
    }
  }
  if (!ordered) {
    for (std::int32_t i = 0; i < length; ++i) visualToLogical[static_cast<std::size_t>(i)] = i;
  }

  std::string out;
  out.reserve(text.size() + 8);
  {
    std::vector<std::size_t> open;  // tags open in the output, outermost first
    auto moveTo = [&](const std::vector<std::size_t>& target) {
      std::size_t common = 0;
      while (common < open.size() && common < target.size() && open[common] == target[common]) ++common;
      while (open.size() > common) {
        AppendAll(out, markup.Tags[open.back()].Close);
        open.pop_back();
      }
      for (std::size_t k = common; k < target.size(); ++k) {
        AppendAll(out, markup.Tags[target[k]].Open);
        open.push_back(target[k]);
      }
    };
    std::size_t lastVisible = NoTag;
    for (std::int32_t v = 0; v < length; ++v) {
      const auto unit = static_cast<std::size_t>(visualToLogical[static_cast<std::size_t>(v)]);
      const std::size_t visible = owner[unit];
      if (visible == lastVisible) continue;  // the other half of a surrogate pair
      lastVisible = visible;
      // The first unit of the code point, whichever half the visual order met first.
      std::size_t first = unit;
      while (first > 0 && owner[first - 1] == visible) --first;
      char32_t code = shaped[first];
      if (U16_IS_LEAD(shaped[first]) && first + 1 < shaped.size() && U16_IS_TRAIL(shaped[first + 1]))
        code = U16_GET_SUPPLEMENTARY(shaped[first], shaped[first + 1]);
      if (levels[first] & 1) code = static_cast<char32_t>(u_charMirror(static_cast<UChar32>(code)));
      // A pair opens again for every visual run of its letters.
      moveTo(markup.Contexts[markup.ContextOf[visible]]);
      for (std::size_t tag : markup.PointTagsBefore[visible]) AppendAll(out, markup.Tags[tag].Open);
      // A lam-alef ligature leaves a space where its alef was: not drawn.
      if (code != U' ' || logical[first] == u' ') Platform::Text::AppendUtf8(out, code);
    }
    moveTo({});
    for (std::size_t tag : markup.PointTagsBefore.back()) AppendAll(out, markup.Tags[tag].Open);
  }
  return out;
}

}  // namespace VORN::Engine::Ui
