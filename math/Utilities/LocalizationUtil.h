#pragma once
// LocalizationUtil: the app's two links to the localisation package: texts that display right
// to left, and loading the language source at start-up. Main thread only.

#include <functional>
#include <memory>
#include <string_view>

#include "platform/localization/Localization.h"
#include "platform/routines/Routine.h"

namespace VORN {

struct LocalizationUtil {
  // Asset addresses of the sources (followed by the object-template extension); the common
  // source holds every language, the per-language ones one each.
  static constexpr std::string_view CommonSourceAddress = "Assets/Bundles/Data/Localization/LanguageSource";
  static constexpr std::string_view LanguageSourceFolder = "Assets/Bundles/Data/Localization/Languages/";
  static constexpr std::string_view DefaultLanguage = "English";

  // Sets the widget's text, through the package's right-to-left fix when the current language
  // is written right to left.
  static void SetTextMaybeRightToLeft(Platform::TextWidget& text, std::string_view content);

  // Loads the common source, or when it is missing the source of the stored language (English
  // when none is stored). A loaded source is renamed "LanguageSource", kept across scene changes
  // and made known to the package; the callback (if any) gets its language-source component, or
  // nullptr when nothing was found. Writes two timing lines.
  static Platform::Routine LoadLanguageSource(std::function<void(std::shared_ptr<Platform::LanguageSource>)> callback);
  // Makes the language source in an object template's text known to the package as the loaded
  // one is (renamed "LanguageSource" and kept across scene changes), for a program that has no
  // asset catalogue of the source: `vorn play` without the shell. Returns its language-source
  // component; throws std::runtime_error, changing nothing, when the text is no object template
  // or the template has no valid language source.
  static std::shared_ptr<Platform::LanguageSource> KeepLanguageSource(std::string templateText);
};

}  // namespace VORN
