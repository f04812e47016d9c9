#pragma once
// The HUD's one translation function: a key's text from the level's own translations, else from
// the localisation package, with references to other keys ("{{key}}") resolved, named
// parameters ("{[name]}") substituted and the two characters backslash and n turned into a line
// break.
//
// Both tables are process-wide: they outlive any hub and are shared by every caller. The level
// table changes only through SetDataTranslationEntries, which also empties the cache. The cache
// holds the result of every call made without parameters, missing and empty results included,
// so a key is resolved once per level. Main thread only; nothing is locked.
//
// Level texts are outside input. References are followed at most MaxReferenceDepth keys deep and
// never back into a key being resolved (a cycle), and no resolved text grows beyond
// MaxTextBytes; a reference that cannot be followed is logged as a missing key and dropped.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::engine::proto {
class DataFile;
}

namespace VORN::Platform::Canvas {
class Node;
}

namespace VORN::Engine::Ui::Hud {

class HudTranslations {
 public:
  static constexpr std::size_t MaxReferenceDepth = 8;
  static constexpr std::size_t MaxTextBytes = 1u << 20;

  // Named parameters, substituted in this order.
  using Parameters = std::vector<std::pair<std::string, std::string>>;
  using Table = std::map<std::string, std::string, std::less<>>;
  using Cache = std::map<std::string, std::optional<std::string>, std::less<>>;

  // Takes the level's texts in the current language: each entry's text, replaced by its
  // translation for the current language code when it has one. Without a language code nothing
  // changes; otherwise both the level table and the cache start again.
  static void SetDataTranslationEntries(const vorn::engine::proto::DataFile& data);

  // The resolved text of `key`: none when the key has no text anywhere. Without parameters the
  // result comes from, or goes to, the cache; with parameters (even none in the list) the cache
  // is neither read nor written.
  static std::optional<std::string> GetTranslationResolvingReferences(std::string_view key,
                                                                      const Parameters* parameters = nullptr);

  static const Table& DataTranslations() noexcept;
  static const Cache& CachedTranslations() noexcept;
  // Empties both tables (tests; a process that leaves its levels).
  static void Reset() noexcept;

  // Whether a text reads as a translation key: not empty, at most MaxKeyBytes long, no white
  // space, and a '/' between two parts ("ui/pause/resume").
  static constexpr std::size_t MaxKeyBytes = 256;
  static bool IsKey(std::string_view text) noexcept;
  // Every text at or below `root` (inactive nodes too) whose value is a key with a text shows
  // that text; a key without one is left as it is. Returns the texts translated.
  static std::size_t TranslateKeyTexts(Platform::Canvas::Node& root);
};

}  // namespace VORN::Engine::Ui::Hud
