/*
 * Sets widget text to suit the current language's direction and puts a language source in place,
 * either loaded as an asset or built from template text. Both ways then rename the object, keep it
 * across scene changes and have the localisation manager update its sources, in that order.
 */
#include "math/Utilities/LocalizationUtil.h"

#include <stdexcept>
#include <string>

#include "math/Utilities/VivideUtil.h"
#include "platform/assets/Asset.h"
#include "platform/assets/ObjectTemplate.h"

namespace VORN {

using Platform::LanguageSource;
using Platform::LocalizationManager;
using Platform::ObjectTemplate;

void LocalizationUtil::SetTextMaybeRightToLeft(Platform::TextWidget& text, std::string_view content) {
  text.text = LocalizationManager::IsRight2Left() ? LocalizationManager::ApplyRTLfix(content) : std::string(content);
}

Platform::Routine LocalizationUtil::LoadLanguageSource(std::function<void(std::shared_ptr<LanguageSource>)> callback) {
  std::string language = LocalizationManager::CurrentLanguage();
  if (language.empty()) language = DefaultLanguage;

  std::shared_ptr<ObjectTemplate> source;
  // Refers to a local of the coroutine, which stays alive across each co_await. A null result
  // leaves source empty, so the per-language load runs only after the common one gave nothing.
  auto keep = [&source](std::shared_ptr<ObjectTemplate> loaded) {
    if (loaded) source = std::move(loaded);
  };
  co_await VivideUtil::LoadAsset<ObjectTemplate>(std::string(CommonSourceAddress) + std::string(ObjectTemplate::FileExtension),
                                                 keep);
  if (!source) {
    co_await VivideUtil::LoadAsset<ObjectTemplate>(
        std::string(LanguageSourceFolder) + language + std::string(ObjectTemplate::FileExtension), keep);
  }
  VivideUtil::LogTiming("Loaded language source.");
  if (!source) {
    if (callback) callback(nullptr);
  } else {
    source->Name = "LanguageSource";
    Platform::Scene::KeepAcrossSceneChanges(source);
    LocalizationManager::UpdateSources();
    // The component is passed on untested, so a callback must check for null even after a
    // successful load.
    if (callback) callback(source->GetComponent<LanguageSource>());
  }
  VivideUtil::LogTiming("After loaded language source.");
}

std::shared_ptr<LanguageSource> LocalizationUtil::KeepLanguageSource(std::string templateText) {
  std::shared_ptr<ObjectTemplate> object;
  try {
    object = std::dynamic_pointer_cast<ObjectTemplate>(ObjectTemplate::FromFile(std::move(templateText)));
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string("the language source is no object template: ") + error.what());
  }
  // A failed cast and a missing component both give null here, and the throw precedes the rename
  // so that a rejected template is never registered.
  std::shared_ptr<LanguageSource> source = object ? object->GetComponent<LanguageSource>() : nullptr;
  if (!source) throw std::runtime_error("the object template holds no valid language source");
  object->Name = "LanguageSource";
  Platform::Scene::KeepAcrossSceneChanges(object);
  LocalizationManager::UpdateSources();
  return source;
}

}  // namespace VORN
