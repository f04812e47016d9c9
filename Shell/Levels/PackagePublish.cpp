/*
 * Turns a level folder on disk into one PublishedBundle and makes the random IV for a package.
 * BundleLevelFolder loads the package table first, then the level with its dependencies, and then
 * goes back to each module's folder for the side files and assets the loader did not hand over.
 * The loader works in coroutines, which Run drives to their end on the calling thread, so the
 * whole bundling is one blocking call. A file that exists but cannot be read ends it with an
 * exception instead of leaving a gap in the bundle.
 */
#include "Shell/Levels/PackagePublish.h"

#include "vorn/engine/publish.pb.h"

#include <openssl/rand.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Shell/Levels/PackageFormat.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/files/FileRead.h"
#include "platform/log/Log.h"

namespace VORN::BrackMoor::Packages {
namespace {

namespace fs = std::filesystem;
using Engine::QVBridge::SharedDataExtensions;
using Engine::QVBridge::SharedDataLoader;

// Gives nullopt for a file that is not there, which callers take as "this module has none". A file
// that is there but unreadable or over `limit` throws, so the two cases are not confused.
std::optional<std::string> ReadIfPresent(const fs::path& path, std::size_t limit) {
  std::error_code error;
  if (!fs::exists(path, error)) return std::nullopt;
  std::string bytes;
  // A level's file: a link in its place is not followed (it would publish what it points at).
  const Platform::FileReadResult read = Platform::ReadWholeFileBelow(path.parent_path(), path.filename(), limit, bytes);
  if (!read.ok())
    throw std::runtime_error("cannot read " + path.generic_string() + " to publish it: " + Platform::DescribeFileReadError(read));
  return bytes;
}

// The plain-named regular files directly in `folder`, in name order.
std::vector<fs::path> FilesIn(const fs::path& folder) {
  // A missing folder gives an empty list, so a module without that kind of asset needs no special
  // case.
  std::vector<fs::path> files;
  std::error_code error;
  if (!fs::is_directory(folder, error)) return files;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    // The link test is needed beside the file test, because is_regular_file follows a link and
    // answers for its target.
    if (entry.is_regular_file() && !entry.is_symlink() && SharedDataExtensions::IsSafeName(entry.path().filename().string())) {
      files.push_back(entry.path());
    }
  }
  // Directory iteration has no defined order; sorting keeps the order of assets in the bundle the
  // same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

// Blocks until `routine` has finished, then rethrows what it threw, so coroutine code can be used
// like a plain call. References to the caller's locals stay valid throughout.
void Run(Platform::Routine routine) {
  std::exception_ptr failure;
  Platform::RoutineRunner runner;
  // The lambda captures nothing and takes the routine and the result pointer as parameters.
  // Parameters are kept in the coroutine's own frame, while captures would die with the temporary
  // lambda at the end of this statement, before the coroutine has run to its end.
  runner.Start([](Platform::Routine inner, std::exception_ptr* out) -> Platform::Routine {
    try {
      co_await inner;
    } catch (...) {
      *out = std::current_exception();
    }
  }(std::move(routine), &failure));
  // This loop holds the thread, so nobody else pumps the catalogue meanwhile; a routine waiting
  // for a catalogue load would not get on without the first call.
  while (runner.RunningCount() > 0) {
    Platform::AssetCatalog::Current().Pump();
    runner.Pump();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

std::string RandomIv() {
  std::string iv(AesIvBytes, '\0');
  // RAND_bytes returns 1 on success. Any other result throws, so the zero-filled buffer is not
  // handed out as an IV.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), static_cast<int>(iv.size())) != 1) {
    throw std::runtime_error("no random bytes for a package IV");
  }
  return iv;
}

vorn::engine::proto::PublishedBundle BundleLevelFolder(const fs::path& levelFolder, const std::optional<std::string>& packagesFolder) {
  const fs::path absolute = fs::absolute(levelFolder).lexically_normal();
  // A trailing slash leaves the normalised path without a file name: "/levels/Foo/" has an empty
  // last part, and its parent path is "/levels/Foo". Both spellings thus give the module name
  // "Foo".
  const fs::path folder = absolute.has_filename() ? absolute : absolute.parent_path();
  const std::string name = folder.filename().string();
  std::error_code error;
  if (!fs::is_directory(folder, error)) throw std::runtime_error("no level folder " + folder.string());
  if (!SharedDataExtensions::IsSafeName(name)) throw std::runtime_error("a level folder needs a plain name: " + folder.string());
  SharedDataLoader::Builder builder(name);
  builder.LoadFromDisk(folder.parent_path().generic_string(), std::map<std::string, std::string>{{name, folder.generic_string()}});
  builder.PackagesDiskPath = packagesFolder;
  const std::unique_ptr<SharedDataLoader> loader = builder.Build();

  std::optional<SharedDataLoader::PackageTable> packages;
  // The table must be there before the modules are loaded, since the recursive load below is given
  // it.
  Run(loader->LoadPackageInfo([&packages](SharedDataLoader::PackageTable table) { packages = std::move(table); }));
  std::set<std::string> loaded;
  std::vector<SharedDataLoader::LoadedModule> modules;
  std::map<std::string, std::string> entries;
  Run(loader->LoadDataModuleRecursively(std::nullopt, name, &packages, &loaded, &modules, &entries));
  // Dependencies come before the module that needs them, so the level itself has to be the last
  // one loaded.
  if (modules.empty() || modules.back().Name != name) throw std::runtime_error("the level " + name + " did not load");

  vorn::engine::proto::PublishedBundle bundle;
  std::set<std::string> packageNames;
  for (SharedDataLoader::LoadedModule& loadedModule : modules) {
    // The module is resolved again to learn its folder on disk; the first location is the one
    // whose side files are published.
    const Engine::QVBridge::ModuleLocations locations = loader->Resolver().ResolveModule(loadedModule.Package, loadedModule.Name);
    if (locations.empty()) throw std::runtime_error("no folder for module " + loadedModule.Name);
    const fs::path moduleFolder = locations.front().Path;
    auto& module = *bundle.add_modules();
    module.set_name(loadedModule.Name);
    *module.mutable_data() = std::move(loadedModule.Data.Proto);
    module.set_module(loadedModule.Package.value_or(std::string()));
    module.set_trigger(loadedModule.Data.TriggerScript);
    if (!loadedModule.Data.UiXml.empty()) module.set_ui_xml(loadedModule.Data.UiXml);
    // A module without settings counts as a map. For other module types the four side files are
    // not looked for, even if present.
    const bool isMap = !module.data().has_settings() || module.data().settings().type() == vorn::engine::proto::MapSettings::MAP;
    if (isMap) {
      if (auto text = ReadIfPresent(moduleFolder / "Terrain.json", Engine::QVBridge::MaxTerrainBytes)) module.set_terrain(*text);
      if (auto text = ReadIfPresent(moduleFolder / "Waypoints.json", Engine::QVBridge::MaxWaypointsBytes)) module.set_waypoints(*text);
      if (auto text = ReadIfPresent(moduleFolder / "GameEntityList.json", Engine::QVBridge::MaxGameEntityListBytes)) {
        module.set_gameentitylist(*text);
      }
      // The pathfinding file is binary and becomes base64 to fit a text field; the three files
      // above are stored as they are.
      if (auto bytes = ReadIfPresent(moduleFolder / "Pathfinding.bytes", Engine::QVBridge::MaxLevelFileBytes)) {
        module.set_pathfinding(EncodeBase64(*bytes));
      }
    }
    for (const fs::path& file : FilesIn(moduleFolder / "Assets" / "Images")) {
      auto& image = *module.mutable_image_data()->add_images();
      image.set_name(file.filename().string());
      image.set_data(EncodeBase64(*ReadIfPresent(file, Engine::QVBridge::MaxLevelFileBytes)));
    }
    for (const fs::path& file : FilesIn(moduleFolder / "Assets" / "Sounds")) {
      auto& audio = *module.mutable_audio_data()->add_audios();
      audio.set_name(file.filename().string());
      audio.set_data(EncodeBase64(*ReadIfPresent(file, Engine::QVBridge::MaxLevelFileBytes)));
    }
    // Scripts go in as plain text, unlike the images and sounds above.
    for (const fs::path& file : FilesIn(moduleFolder / "Assets" / "Scripts")) {
      auto& script = *module.mutable_additional_scripts_data()->add_additional_scripts();
      script.set_name(file.filename().string());
      script.set_data(*ReadIfPresent(file, Engine::QVBridge::MaxLevelFileBytes));
    }
    // A set, because several modules may come from one package, which is to be listed once.
    if (loadedModule.Package) packageNames.insert(*loadedModule.Package);
  }
  if (packages) {
    // Modules name their package as "identifier@version", so identifier "woods" at version "3"
    // matches a module whose package is "woods@3". Table entries that no module uses are left out.
    for (const auto& [identifier, info] : *packages) {
      if (packageNames.count(identifier + "@" + info.version()) != 0) *bundle.add_packages() = info;
    }
  }
  bundle.set_entry_point(name);
  return bundle;
}

}  // namespace VORN::BrackMoor::Packages
