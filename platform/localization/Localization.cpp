/*
 * Looks up translated terms in the language sources found on the scene's kept objects.
 * `LanguageSource` holds a table with one row per term and one column per language, filled from a
 * component's JSON and later from cached texts. `UpdateSources` gathers these sources into one
 * shared list, which starts empty, so it has to run before `GetAllLanguages` or `GetTranslation`
 * can find anything. The chosen language lives in the preferences and is read again on each
 * lookup.
 */
#include "platform/localization/Localization.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/assets/Asset.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/prefs/Preferences.h"

namespace VORN::Platform {
namespace {

std::vector<std::shared_ptr<LanguageSource>>& SourceList() {
  static std::vector<std::shared_ptr<LanguageSource>> sources;
  return sources;
}

// Length of the UTF-8 sequence starting with `lead` (1 for bytes that start none).
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  // Bytes from 0xF5 up also reach this line and start no sequence, hence the upper limit.
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  // 0xC0 and 0xC1 could only begin overlong forms, so they count as single bytes, like stray
  // continuation bytes.
  if (lead >= 0xC2) return 2;
  return 1;
}

}  // namespace

std::shared_ptr<LanguageSource> LanguageSource::FromJson(const nlohmann::ordered_json& component) {
  if (!component.is_object()) throw std::runtime_error("a language source must be an object");
  auto source = std::make_shared<LanguageSource>();
  // Languages are read before terms because their number sets the width of each row. Both keys may
  // be missing, which leaves that part empty.
  if (auto languages = component.find("languages"); languages != component.end()) {
    if (!languages->is_array()) throw std::runtime_error("\"languages\" must be an array of strings");
    for (const auto& language : *languages) {
      if (!language.is_string()) throw std::runtime_error("\"languages\" must be an array of strings");
      source->m_languages.push_back(language.get<std::string>());
    }
  }
  if (auto terms = component.find("terms"); terms != component.end()) {
    if (!terms->is_object()) throw std::runtime_error("\"terms\" must be an object");
    if (terms->size() > MaxTerms) throw std::runtime_error("too many terms");
    for (const auto& [term, texts] : terms->items()) {
      if (!texts.is_array() || texts.size() > source->m_languages.size()) {
        throw std::runtime_error("term \"" + term + "\" must be an array with at most one text per language");
      }
      // The row is always as wide as the language list, and `Translate` and `ImportCachedTexts`
      // index it on that promise. With three languages and the texts "Yes" and "Oui", the third
      // entry stays empty.
      std::vector<std::string> row(source->m_languages.size());
      for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!texts[i].is_string()) throw std::runtime_error("term \"" + term + "\" holds a text that is not a string");
        row[i] = texts[i].get<std::string>();
      }
      source->m_terms[term] = std::move(row);
    }
  }
  return source;
}

// The language must match a listed name exactly; no region is stripped here. An empty text in the
// row is returned as a found text, not as none.
std::optional<std::string> LanguageSource::Translate(std::string_view term, std::string_view language) const {
  auto row = m_terms.find(term);
  if (row == m_terms.end()) return std::nullopt;
  for (std::size_t i = 0; i < m_languages.size(); ++i) {
    if (m_languages[i] == language) return row->second[i];
  }
  return std::nullopt;
}

std::optional<std::size_t> LanguageSource::LanguageIndex(std::string_view language) const {
  const auto find = [this](std::string_view name) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < m_languages.size(); ++i) {
      if (m_languages[i] == name) return i;
    }
    return std::nullopt;
  };
  if (auto found = find(language)) return found;
  // Falls back to the part before the region: "English (United States)" is cut at the space to
  // "English", and "en-US" to "en". The exact name was tried first, so a listed regional variant
  // wins. It does not work the other way: "en" will not find "en-US".
  const std::size_t region = language.find_first_of(" -_(");
  if (region == std::string_view::npos || region == 0) return std::nullopt;
  return find(language.substr(0, region));
}

std::size_t LanguageSource::ImportCachedTexts(std::size_t index, std::string_view text) {
  if (index >= m_languages.size()) throw std::runtime_error("no language at index " + std::to_string(index));
  // Parsing without exceptions turns bad input into a discarded value, which is reported below.
  const nlohmann::json texts = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (texts.is_discarded()) throw std::runtime_error("the cached texts are no JSON text (or not UTF-8)");
  if (!texts.is_object()) throw std::runtime_error("the cached texts must be an object of terms");
  if (texts.size() > MaxTerms) throw std::runtime_error("too many terms");
  // Each value is checked before the first one is stored, so a wrong type throws with the table
  // unchanged.
  for (const auto& [term, value] : texts.items()) {
    if (!value.is_string()) throw std::runtime_error("term \"" + term + "\" holds a text that is not a string");
  }
  for (const auto& [term, value] : texts.items()) {
    // A new term gets a full row of empty texts; a known term keeps its row, and only this
    // language's column is overwritten. The count returned includes both kinds.
    auto row = m_terms.try_emplace(term, std::vector<std::string>(m_languages.size())).first;
    row->second[index] = value.get<std::string>();
  }
  return texts.size();
}

void LanguageSource::AddAsset(std::shared_ptr<Asset> asset) {
  if (!asset) return;
  // Compares pointers, so the same asset object is held once, and adding it again does nothing.
  for (const auto& held : m_assets)
    if (held == asset) return;
  m_assets.push_back(std::move(asset));
}

std::string LocalizationManager::CurrentLanguage() {
  return Preferences::Shared().GetString(LanguagePreferenceKey);
}

void LocalizationManager::SetCurrentLanguage(std::string_view language) {
  Preferences::Shared().SetString(LanguagePreferenceKey, language);
}

// Accepts either the name or the code, in exact case: "French" and "fr" both give "fr", while
// "french" gives an empty view. The result points into the constant table, so it outlives the
// argument.
std::string_view LocalizationManager::LanguageCode(std::string_view language) noexcept {
  static constexpr std::pair<std::string_view, std::string_view> codes[] = {
      {"English", "en"},    {"French", "fr"},     {"German", "de"},    {"Spanish", "es"},   {"Italian", "it"},
      {"Portuguese", "pt"}, {"Russian", "ru"},    {"Japanese", "ja"},  {"Korean", "ko"},    {"Chinese", "zh"},
      {"Arabic", "ar"},     {"Hebrew", "he"},     {"Persian", "fa"},   {"Urdu", "ur"},      {"Pashto", "ps"},
      {"Yiddish", "yi"},    {"Turkish", "tr"},    {"Polish", "pl"},    {"Dutch", "nl"},     {"Thai", "th"},
      {"Vietnamese", "vi"}, {"Indonesian", "id"}, {"Swedish", "sv"},   {"Danish", "da"},    {"Finnish", "fi"},
      {"Norwegian", "no"},  {"Czech", "cs"},      {"Hungarian", "hu"}, {"Greek", "el"},     {"Ukrainian", "uk"},
      {"Romanian", "ro"},   {"Malay", "ms"},      {"Hindi", "hi"}};
  for (const auto& [name, code] : codes) {
    if (name == language || code == language) return code;
  }
  return {};
}

std::string LocalizationManager::CurrentLanguageCode() {
  const std::string language = CurrentLanguage();
  return std::string(LanguageCode(language.empty() ? std::string_view("English") : std::string_view(language)));
}

// Knows names only: "Arabic" is true, but its code "ar" is false.
bool LocalizationManager::IsRightToLeftLanguage(std::string_view language) noexcept {
  static constexpr std::string_view rightToLeft[] = {"Arabic", "Hebrew", "Persian", "Urdu", "Pashto", "Yiddish"};
  for (std::string_view candidate : rightToLeft) {
    if (candidate == language) return true;
  }
  return false;
}

bool LocalizationManager::IsRight2Left() { return IsRightToLeftLanguage(CurrentLanguage()); }

std::string LocalizationManager::ApplyRTLfix(std::string_view text) {
  std::string reversed;
  reversed.reserve(text.size());
  std::size_t end = text.size();
  // Split into code points from the front, then emit them back to front.
  std::vector<std::pair<std::size_t, std::size_t>> points;
  for (std::size_t i = 0; i < end;) {
    std::size_t length = SequenceLength(static_cast<unsigned char>(text[i]));
    // A sequence cut off by the end of the text, or broken by a byte that is no continuation, is
    // taken one byte at a time. Each input byte thus appears once in the result. For "aé", the
    // bytes 61 C3 A9 split into lengths 1 and 2 and come out as C3 A9 61.
    if (i + length > end) length = 1;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        length = 1;
        break;
      }
    }
    points.push_back({i, length});
    i += length;
  }
  for (auto it = points.rbegin(); it != points.rend(); ++it) reversed.append(text.substr(it->first, it->second));
  return reversed;
}

// Builds the list anew and then replaces the old one, so sources no longer on a kept object drop
// out. Order follows the kept objects and decides which source answers first.
void LocalizationManager::UpdateSources() {
  std::vector<std::shared_ptr<LanguageSource>> sources;
  for (const auto& object : Scene::KeptObjects()) {
    if (auto source = object->GetComponent<LanguageSource>()) sources.push_back(std::move(source));
  }
  SourceList() = std::move(sources);
}

// Returns a copy of the list, whose shared pointers keep the sources alive through a later
// `UpdateSources`.
std::vector<std::shared_ptr<LanguageSource>> LocalizationManager::Sources() { return SourceList(); }

std::vector<std::string> LocalizationManager::GetAllLanguages() {
  std::vector<std::string> languages;
  for (const auto& source : SourceList()) {
    for (const std::string& language : source->Languages()) {
      // Keeps first-seen order: English, French from one source and French, German from the next
      // give English, French, German.
      if (std::find(languages.begin(), languages.end(), language) == languages.end()) languages.push_back(language);
    }
  }
  return languages;
}

std::optional<std::string> LocalizationManager::GetTranslation(std::string_view term) {
  // With no language stored the package speaks English, the language it loads then.
  std::string language = CurrentLanguage();
  if (language.empty()) language = "English";
  // The first source with the term and language wins. If none has both, the result is none; no
  // other language is tried.
  for (const auto& source : SourceList()) {
    if (auto text = source->Translate(term, language)) return text;
  }
  return std::nullopt;
}

}  // namespace VORN::Platform
