#pragma once
// Where a level module's files are read from: module locations, module keys, the resolver that
// turns a module name into its location, safe names, folder listings and the dependency key of
// a data file.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Data/Loading/SharedDataExtensions.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::QVBridge {

using DataFile = vorn::engine::proto::DataFile;

enum class ModuleLocationType : std::int32_t {
  DiskPath = 0,   // Path is a folder on the local file system
  Fetchable = 1,  // Path is a prefix of asset addresses in the asset system
};

struct ModuleLocation {
  ModuleLocationType Type = ModuleLocationType::DiskPath;
  std::string Path;  // without a trailing "/"

  std::string GetFileLocation(std::string_view file) const;
  friend bool operator==(const ModuleLocation&, const ModuleLocation&) = default;
};

using ModuleLocations = std::vector<ModuleLocation>;

// Turns a module name (and its package) into the one location it is read from.
class ModuleResolver {
 public:
  static constexpr std::string_view GameDataPrefix = "Bundles/Levels";

  ModuleResolver(bool loadLevelFromDisk, std::optional<std::string> diskLevelPath,
                 std::optional<std::string> packagesDiskPath,
                 std::optional<std::map<std::string, std::string>> moduleDiskPaths);

  // One location; empty when the module name or a part of the package name is not a safe name
  // (the error is logged).
  ModuleLocations ResolveModule(const std::optional<std::string>& package, std::string_view name) const;

  // The engine's application data path (the persistent data folder).
  static std::string DataPath();

 private:
  bool m_loadLevelFromDisk;
  std::optional<std::string> m_diskLevelPath;
  std::optional<std::string> m_packagesDiskPath;
  std::optional<std::map<std::string, std::string>> m_moduleDiskPaths;
};

// The dependencies joined with ",", ":", then the registry identifiers joined with ","; none
// when the data file has no map settings.
std::optional<std::string> CalculateDependencyKey(const DataFile& data);

// True for a string that is set and not empty.
inline bool IsSet(const std::optional<std::string>& value) { return value && !value->empty(); }

}  // namespace VORN::Engine::QVBridge
