#pragma once
// Test helper: the shell's own language source (content/shell) known to the localisation package,
// with a current language, for as long as the helper lives; at its end no source is known and the
// language before it comes back.

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/assets/Asset.h"
#include "platform/localization/Localization.h"

namespace VORN::BrackMoor::Testing {

class ShellLanguage {
 public:
  // Without `loadSource` only the language is set: no source is known, as before the shell loads one.
  explicit ShellLanguage(std::string_view language, bool loadSource = true)
      : m_before(Platform::LocalizationManager::CurrentLanguage()) {
    Platform::Scene::ClearKeptObjects();
    if (loadSource) {
      std::ifstream in(std::string(VORN_SHELL_CONTENT) + "/Localization/LanguageSource.template", std::ios::binary);
      if (!in) throw std::runtime_error("the shell's language source is missing");
      std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      Platform::Scene::KeepAcrossSceneChanges(
          std::dynamic_pointer_cast<Platform::ObjectTemplate>(Platform::ObjectTemplate::FromFile(std::move(json))));
    }
    Platform::LocalizationManager::UpdateSources();
    Platform::LocalizationManager::SetCurrentLanguage(language);
  }
  ~ShellLanguage() {
    Platform::Scene::ClearKeptObjects();
    Platform::LocalizationManager::UpdateSources();
    Platform::LocalizationManager::SetCurrentLanguage(m_before);
  }
  ShellLanguage(const ShellLanguage&) = delete;
  ShellLanguage& operator=(const ShellLanguage&) = delete;

 private:
  std::string m_before;
};

}  // namespace VORN::BrackMoor::Testing
