/*
 * Groups the translation keys that lack the form of a language code by key before anything is
 * logged, so that one line can give a key's total of entries and the output stays bounded. Only
 * the form is checked: a well-formed code passes even if no such language exists.
 */
#include "Engine/Data/Loading/TranslationLanguages.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/log/Log.h"

namespace VORN::Engine::Data {
namespace {

bool IsLower(char c) noexcept { return c >= 'a' && c <= 'z'; }
bool IsAlphanumeric(char c) noexcept { return IsLower(c) || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A key as a log line shows it: quoted, cut to a readable length, bytes outside printable
// ASCII escaped (the key may be any bytes at all).
std::string Quoted(std::string_view key) {
  constexpr std::size_t MaxShown = 64;
  std::string shown = "\"";
  for (std::size_t i = 0; i < key.size() && i < MaxShown; ++i) {
    // Where char is signed, a byte such as 0xE9 would be negative and index outside Hex; as
    // unsigned it gives the digits E and 9.
    const auto c = static_cast<unsigned char>(key[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      constexpr char Hex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += Hex[c >> 4];
      shown += Hex[c & 0xF];
    }
  }
  if (key.size() > MaxShown) shown += "...";
  return shown + "\"";
}

}  // namespace

bool IsLanguageCode(std::string_view key) noexcept {
  std::size_t at = 0;
  while (at < key.size() && IsLower(key[at])) ++at;
  // "German" stops at its capital with `at` 0 and fails, as an empty key does; "pt-BR" stops at
  // the hyphen with `at` 2 and goes on to its subtag.
  if (at < 2 || at > 3) return false;
  while (at < key.size()) {
    if (key[at] != '-') return false;
    const std::size_t start = ++at;
    while (at < key.size() && IsAlphanumeric(key[at])) ++at;
    if (at - start < 2 || at - start > 8) return false;
  }
  return true;
}

std::size_t WarnAboutTranslationKeys(const vorn::engine::proto::DataFile& data) {
  struct Bad {
    std::string Key;
    std::string FirstEntry;
    std::size_t Entries = 0;
  };
  std::vector<Bad> bad;  // in the order first met
  std::map<std::string, std::size_t, std::less<>> index;
  for (const auto& entry : data.localization_entries()) {
    for (const auto& translation : entry.value().translations()) {
      const std::string& key = translation.key();
      if (IsLanguageCode(key)) continue;
      // bad.size() is read before the push below, so a new key maps to the position its record is
      // about to take. Positions stay valid when the vector grows; pointers to its elements would
      // not.
      const auto [at, added] = index.try_emplace(key, bad.size());
      if (added) bad.push_back({key, entry.key(), 0});
      ++bad[at->second].Entries;
    }
  }
  for (std::size_t i = 0; i < bad.size() && i < MaxTranslationKeyWarnings; ++i) {
    const Bad& b = bad[i];
    Platform::Log::Warning("Localization: the translation key " + Quoted(b.Key) + " of " + std::to_string(b.Entries) +
                           (b.Entries == 1 ? " entry" : " entries") + " (the first " + Quoted(b.FirstEntry) +
                           ") is no language code such as \"de\" or \"fr\": its texts are never shown.");
  }
  // With 20 distinct bad keys, 16 get a line each and this one reports the other 4.
  if (bad.size() > MaxTranslationKeyWarnings) {
    Platform::Log::Warning("Localization: " + std::to_string(bad.size() - MaxTranslationKeyWarnings) +
                           " more translation keys are no language codes.");
  }
  return bad.size();
}

}  // namespace VORN::Engine::Data
