#pragma once
// The localisation package: translation tables held by language-source components of object
// templates, the current language, and right-to-left display.
//
// A language source is the "LanguageSource" component of an object template:
//   {"languages": ["English", "Arabic"], "terms": {"Title": ["Tower", "..."], ...}}
// where each term has one text per language, in the order of "languages" (missing texts are
// empty). The package knows the sources of the objects kept across scene changes once
// UpdateSources has run. The current language is stored in the preferences store under
// LanguagePreferenceKey. Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace VORN::Platform {

class Asset;

class LanguageSource {
 public:
  static constexpr std::string_view ComponentName = "LanguageSource";
  static constexpr std::size_t MaxTerms = 1u << 20;

  // Throws std::runtime_error when the component is malformed.
  static std::shared_ptr<LanguageSource> FromJson(const nlohmann::ordered_json& component);

  const std::vector<std::string>& Languages() const noexcept { return m_languages; }
  std::optional<std::string> Translate(std::string_view term, std::string_view language) const;

  // The index of `language` in Languages(): the same name, else the name without its region
  // suffix ("English (Canada)", "en-CA" and "en_CA" find "English" and "en"); none when absent.
  std::optional<std::size_t> LanguageIndex(std::string_view language) const;
  // Imports the cached texts of the language at `index`: a JSON object of term -> text (UTF-8).
  // Each term given gets that text in this language only (a new term is added with empty texts
  // in the others); terms it does not name keep theirs. All or nothing: text that does not parse
  // (also bytes that are not UTF-8), a value that is no string, more than MaxTerms terms or an
  // index out of range throw std::runtime_error and change nothing. Returns the terms imported.
  std::size_t ImportCachedTexts(std::size_t index, std::string_view text);

  // The assets the texts of the source use (fonts and their materials), in the order added; an
  // asset already held is not added again.
  const std::vector<std::shared_ptr<Asset>>& Assets() const noexcept { return m_assets; }
  void AddAsset(std::shared_ptr<Asset> asset);

 private:
  std::vector<std::string> m_languages;
  std::map<std::string, std::vector<std::string>, std::less<>> m_terms;
  std::vector<std::shared_ptr<Asset>> m_assets;
};

// A UI text widget: what the screens set their texts on.
struct TextWidget {
  std::string text;
};

class LocalizationManager {
 public:
  static constexpr std::string_view LanguagePreferenceKey = "Localization.Language";

  // The language stored in the preferences (empty when none).
  static std::string CurrentLanguage();
  static void SetCurrentLanguage(std::string_view language);
  // The two-letter code ("en", "de", ...) of a language name ("English", "German", ...), or of
  // a name that already is a known code; empty for a language the package does not know.
  static std::string_view LanguageCode(std::string_view language) noexcept;
  // The code of the current language; with no language stored, that of English (the language
  // the package loads then). Empty when the stored language is unknown.
  static std::string CurrentLanguageCode();

  static bool IsRightToLeftLanguage(std::string_view language) noexcept;
  // True when the current language is written right to left.
  static bool IsRight2Left();
  // Reorders a logical-order text for a left-to-right renderer: the code points reversed.
  static std::string ApplyRTLfix(std::string_view text);

  // Refreshes the list of sources from the objects kept across scene changes.
  static void UpdateSources();
  static std::vector<std::shared_ptr<LanguageSource>> Sources();
  // Every language of the sources, each once, in the order first met.
  static std::vector<std::string> GetAllLanguages();
  // The term in the current language (English while none is stored) from the first source
  // that has it.
  static std::optional<std::string> GetTranslation(std::string_view term);
};

}  // namespace VORN::Platform
