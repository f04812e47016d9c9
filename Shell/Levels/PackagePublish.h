#pragma once
// The publishing side of level packages: a level folder read through the engine's level loader,
// with the modules it depends on and the registry packages it uses, as one PublishedBundle.

#include <filesystem>
#include <optional>
#include <string>


// The published bundle holds the level's data schema, which is large: only the sources that read
// a bundle include publish.pb.h.
namespace vorn::engine::proto {
class PublishedBundle;
}  // namespace vorn::engine::proto

namespace VORN::BrackMoor::Packages {

// The level at `levelFolder` (its module is named after the folder) and every module it loads,
// dependencies first: data, trigger, UI XML, side files of map modules, and the files under
// "Assets/Images", "Assets/Sounds" and "Assets/Scripts" (images and sounds as base64); the
// packages its modules come from; the level as the entry point. `packagesFolder` holds the
// registry packages. Throws std::runtime_error naming what could not be read.
vorn::engine::proto::PublishedBundle BundleLevelFolder(const std::filesystem::path& levelFolder,
                                                       const std::optional<std::string>& packagesFolder);

// 16 fresh random bytes (OpenSSL's generator): the IV of one package.
std::string RandomIv();

}  // namespace VORN::BrackMoor::Packages
