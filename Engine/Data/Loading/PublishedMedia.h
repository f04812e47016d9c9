#pragma once
// What a published project's modules bring besides their data: images and sounds (Base64 in the
// package) and extra Lua scripts; and the project dump that writes them back as module files.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Data/Loading/LoaderNames.h"

namespace vorn::engine::proto {
class PublishedBundle;
class PublishedModule;
}  // namespace vorn::engine::proto

namespace VORN::Engine::QVBridge {

struct PublishedMedia {
  std::map<CustomAssetKey, std::string> CustomAssetsRawData;  // Base64 text, as in the package
  std::map<std::string, ScriptList> AdditionalScripts;        // by module name
};

// For the module named `level` (of the project, no package) and, depth first, every module it
// depends on (each once, dependencies before the module): every image and sound keyed by
// (file name with its extension, kind), a later entry replacing an earlier one; and each module's scripts under its
// name, each named without a trailing ".lua.txt". Missing modules are logged and skipped.
PublishedMedia CollectPublishedMedia(const vorn::engine::proto::PublishedBundle& bundle, const std::string& level);

// Decodes Base64 text (standard alphabet, padding optional). None when it is not Base64.
std::optional<std::string> DecodeBase64(std::string_view text);

// The custom asset bytes of each entry; an entry that is not valid Base64 is logged as an error
// and left out.
std::map<CustomAssetKey, std::string> DecodeCustomAssetsRawData(const std::map<CustomAssetKey, std::string>& raw);

// Writes a published module's images as "Assets/Images/<name without .png or .jpg>.png", its
// sounds as "Assets/Sounds/<name>" (both decoded from Base64) and its scripts as
// "Assets/Scripts/<name>" below `moduleFolder`. A name that is not a plain file name (a
// separator, "..", an absolute path or a drive) and data that is not Base64 are refused with
// an error and skipped. Returns the number of files written.
int WritePublishedModuleFiles(const vorn::engine::proto::PublishedModule& module, const std::filesystem::path& moduleFolder);

}  // namespace VORN::Engine::QVBridge
