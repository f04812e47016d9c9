/*
 * Builds protobuf data files in memory, so tests need none on disk, and forwards the language code
 * check.
 */
#include "tests/Engine/Ui/Hud/HudDataTesting.h"

#include "Engine/Data/Loading/TranslationLanguages.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::QVBridge::HubTesting {

void WithDataTexts(const std::vector<std::pair<std::string, std::string>>& texts,
                   const std::function<void(const vorn::engine::proto::DataFile&)>& use) {
  vorn::engine::proto::DataFile data;
  for (const auto& [key, text] : texts) {
    auto& entry = *data.add_localization_entries();
    entry.set_key(key);
    entry.mutable_value()->set_text(text);
  }
  // The data file is a local that dies on return, so `use` must not keep a reference to it.
  use(data);
}

std::shared_ptr<vorn::engine::proto::DataFile> EmptyDataFile() { return std::make_shared<vorn::engine::proto::DataFile>(); }

bool IsLanguageCode(std::string_view key) { return Data::IsLanguageCode(key); }

}  // namespace VORN::Engine::QVBridge::HubTesting
