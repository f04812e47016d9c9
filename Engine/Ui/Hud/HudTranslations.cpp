#include "Engine/Ui/Hud/HudTranslations.h"

#include <algorithm>

#include "platform/canvas/CanvasTree.h"
#include "platform/localization/Localization.h"
#include "platform/log/Log.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Ui::Hud {
namespace {

HudTranslations::Table& DataTable() {
  static HudTranslations::Table table;
  return table;
}

HudTranslations::Cache& CacheTable() {
  static HudTranslations::Cache cache;
  return cache;
}

// The next reference "{{key}}" at or after `from`: the shortest non-empty run of characters
// other than a line break between two opening and two closing braces, leftmost first. Returns
// false when there is none. Linear: a start with no closing braces before the next line break
// rules out every start up to that line break.
bool FindReference(std::string_view text, std::size_t from, std::size_t& start, std::size_t& end) {
  std::size_t at = from;
  while (true) {
    at = text.find("{{", at);
    if (at == std::string_view::npos) return false;
    const std::size_t keyStart = at + 2;
    const std::size_t lineEnd = std::min(text.find('\n', keyStart), text.size());
    // The key is at least one character long, so the closing braces start after keyStart.
    const std::size_t close = keyStart < lineEnd ? text.find("}}", keyStart + 1) : std::string_view::npos;
    if (close < lineEnd) {  // npos never is
      start = at;
      end = close + 2;
      return true;
    }
    if (lineEnd >= text.size()) return false;
    at = lineEnd + 1;
  }
}

// Appends `piece` unless the text would pass the size cap; returns false (and logs) when it would.
bool AppendCapped(std::string& out, std::string_view piece, std::string_view key) {
  if (out.size() + piece.size() > HudTranslations::MaxTextBytes) {
    Platform::Log::Error("Localization key " + std::string(key) + " resolves to a text longer than " +
                         std::to_string(HudTranslations::MaxTextBytes) + " bytes; the rest is dropped.");
    return false;
  }
  out.append(piece);
  return true;
}

// Every occurrence of `from` in `text` replaced by `to`, left to right, without rescanning the
// replacement.
bool ReplaceAll(std::string& text, std::string_view from, std::string_view to, std::string_view key) {
  if (from.empty() || text.find(from) == std::string::npos) return true;
  std::string out;
  std::size_t at = 0;
  bool whole = true;
  while (whole) {
    const std::size_t next = text.find(from, at);
    if (next == std::string::npos) break;
    whole = AppendCapped(out, std::string_view(text).substr(at, next - at), key) && AppendCapped(out, to, key);
    at = next + from.size();
  }
  if (whole) AppendCapped(out, std::string_view(text).substr(at), key);
  text = std::move(out);
  return whole;
}

class Resolver {
 public:
  std::optional<std::string> Resolve(std::string_view key, const HudTranslations::Parameters* parameters, std::size_t depth) {
    std::optional<std::string> text;
    const auto& data = DataTable();
    if (auto found = data.find(key); found != data.end()) {
      text = found->second;
    } else {
      // The package's text in logical order: right-to-left texts are fixed where they are shown.
      text = Platform::LocalizationManager::GetTranslation(key);
    }
    if (!text || text->empty()) return text;

    m_resolving.emplace_back(key);
    std::string out;
    std::size_t at = 0, start = 0, end = 0;
    bool whole = true;
    while (whole && FindReference(*text, at, start, end)) {
      whole = AppendCapped(out, std::string_view(*text).substr(at, start - at), key);
      const std::string_view reference = std::string_view(*text).substr(start + 2, end - start - 4);
      std::optional<std::string> resolved;
      if (depth < HudTranslations::MaxReferenceDepth &&
          std::find(m_resolving.begin(), m_resolving.end(), reference) == m_resolving.end()) {
        resolved = Resolve(reference, nullptr, depth + 1);
      }
      if (!resolved || resolved->empty()) {
        Platform::Log::Error("Localization key " + std::string(reference) + " not found.");
      } else if (whole) {
        whole = AppendCapped(out, *resolved, key);
      }
      at = end;
    }
    if (whole) AppendCapped(out, std::string_view(*text).substr(at), key);
    m_resolving.pop_back();

    if (parameters != nullptr) {
      for (const auto& [name, value] : *parameters) {
        if (!ReplaceAll(out, "{[" + name + "]}", value, key)) break;
      }
    }
    ReplaceAll(out, "\\n", "\n", key);  // never grows the text
    return out;
  }

 private:
  std::vector<std::string> m_resolving;  // the keys being resolved, outermost first
};

}  // namespace

void HudTranslations::SetDataTranslationEntries(const vorn::engine::proto::DataFile& data) {
  const std::string language = Platform::LocalizationManager::CurrentLanguageCode();
  if (language.empty()) return;
  CacheTable().clear();
  Table& table = DataTable();
  table.clear();
  for (const auto& entry : data.localization_entries()) {
    const auto& localized = entry.value();
    std::string text = localized.text();
    for (const auto& translation : localized.translations()) {
      if (translation.key() == language) text = translation.value().text();
    }
    table[entry.key()] = std::move(text);
  }
}

std::optional<std::string> HudTranslations::GetTranslationResolvingReferences(std::string_view key, const Parameters* parameters) {
  Cache& cache = CacheTable();
  if (parameters == nullptr) {
    if (auto cached = cache.find(key); cached != cache.end()) return cached->second;
  }
  std::optional<std::string> result = Resolver().Resolve(key, parameters, 0);
  if (parameters == nullptr) cache.insert_or_assign(std::string(key), result);
  return result;
}

const HudTranslations::Table& HudTranslations::DataTranslations() noexcept { return DataTable(); }
const HudTranslations::Cache& HudTranslations::CachedTranslations() noexcept { return CacheTable(); }

bool HudTranslations::IsKey(std::string_view text) noexcept {
  if (text.empty() || text.size() > MaxKeyBytes) return false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') return false;
  }
  const std::size_t slash = text.find('/');
  return slash != std::string_view::npos && slash > 0 && slash + 1 < text.size();
}

std::size_t HudTranslations::TranslateKeyTexts(Platform::Canvas::Node& root) {
  std::size_t translated = 0;
  root.ForEachInChildren(true, [&translated](Platform::Canvas::Node& node) {
    if (node.TextComponent && IsKey(node.TextComponent->Value)) {
      std::optional<std::string> text = GetTranslationResolvingReferences(node.TextComponent->Value);
      if (text && !text->empty()) {
        node.TextComponent->Value = std::move(*text);
        ++translated;
      }
    }
    return true;
  });
  return translated;
}

void HudTranslations::Reset() noexcept {
  DataTable().clear();
  CacheTable().clear();
}

}  // namespace VORN::Engine::Ui::Hud
