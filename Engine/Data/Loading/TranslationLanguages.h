#pragma once
// The languages of a level's translations. Each localisation entry maps a language code to the
// text in that language ("de", "fr", "pt-BR"), which the HUD picks by the player's language
// code; a translation under any other key (a language's name such as "German") is never shown.
// The load pipeline warns about such keys so that the author learns why a text stays English.

#include <cstddef>
#include <string_view>

#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Data {

// Distinct bad keys warned about, each with its entry count and first entry; the rest are
// summed up in one more line. Level data is outside input: a file of a million odd keys must not
// print a million lines.
inline constexpr std::size_t MaxTranslationKeyWarnings = 16;

// Whether a translation's key reads as a language code: a language of two or three lower-case
// ASCII letters, then any number of subtags, each a '-' and two to eight ASCII letters or digits.
bool IsLanguageCode(std::string_view key) noexcept;

// Logs a warning for every distinct translation key of the level's localisation entries that
// is no language code, in the order first met. Returns the number of distinct such keys.
std::size_t WarnAboutTranslationKeys(const vorn::engine::proto::DataFile& data);

}  // namespace VORN::Engine::Data
