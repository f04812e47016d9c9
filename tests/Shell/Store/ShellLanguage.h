#pragma once
// Test helper: the shell's own language source (content/shell) known to the localisation package,
// with a current language, for as long as the helper lives; at its end no source is known and the
// language before it comes back. The language is saved in a data folder of the helper's own: the
// user's saved settings, which tests running meanwhile read, are never written.

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/assets/Asset.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/localization/Localization.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::BrackMoor::Testing {

class ShellLanguage {
 public:
  // Without `loadSource` only the language is set: no source is known, as before the shell loads one.
  explicit ShellLanguage(std::string_view language, bool loadSource = true) {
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
  }
  ShellLanguage(const ShellLanguage&) = delete;
  ShellLanguage& operator=(const ShellLanguage&) = delete;

 private:
  // The saved settings while the helper lives: its end brings the folder before it back, with
  // the language that was saved there.
  Platform::ScopedDataFolder m_folder;
};

}  // namespace VORN::BrackMoor::Testing
