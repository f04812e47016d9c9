/*
 * Turns module names into the folders or asset address prefixes they are read from, and checks
 * names before they become part of a path. ResolveModule checks the module and package names,
 * builds the module key and then picks one location: a mapped folder, a folder below a base path,
 * or an asset prefix. GetFiles walks a folder and asks MatchesPattern about each file name.
 * CalculateDependencyKey stands apart and reads just the settings of a data file.
 */
#include "Engine/Data/Loading/ModuleLocation.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Engine::QVBridge {

namespace fs = std::filesystem;

std::string ModuleLocation::GetFileLocation(std::string_view file) const {
  std::string location = Path;
  location += '/';
  location += file;
  return location;
}

std::string SharedDataExtensions::GetModuleKey(const std::optional<std::string>& package, std::string_view module) {
  if (!package || package->empty()) return std::string(module);
  std::string key = *package;
  key += "://";
  key += module;
  return key;
}

bool SharedDataExtensions::IsSafeName(std::string_view name) noexcept {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || c == ':' || c == '\0'; });
}

bool SharedDataExtensions::CheckName(std::string_view what, std::string_view name) {
  if (IsSafeName(name)) return true;
  std::string message = "Skipped ";
  message += what;
  message += " '";
  message += name;
  message += "': not a plain folder or file name.";
  Platform::Log::Error(message);
  return false;
}

bool SharedDataExtensions::MatchesPattern(std::string_view name, std::string_view pattern) noexcept {
  // Greedy glob with backtracking to the last "*": linear in practice, no recursion.
  std::size_t n = 0, p = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    // The star test comes before the literal test, so a "*" in the name itself is not taken for a
    // literal match of the pattern's star.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // Mismatch: the last star takes one more character and the rest of the pattern is tried
      // again. For "aab" against "*ab", the "a" at 0 matches, "b" fails at 1, and the retry from 1
      // matches "ab".
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern characters left over mean the name ended too early, as "a" does against "ab".
  return p == pattern.size();
}

std::vector<std::string> SharedDataExtensions::GetFiles(const std::string& root, const std::vector<std::string>& patterns) {
  std::vector<std::string> files;
  std::error_code error;
  // symlink_status does not follow links, so a root that is itself a link yields an empty list.
  if (patterns.empty() || !fs::is_directory(fs::symlink_status(root, error))) return files;
  std::set<std::string> found;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::directory_entry& entry = *it;
    std::error_code statusError;
    // is_regular_file follows links and accepts a link to a file, so the second test is needed to
    // drop it.
    if (!entry.is_regular_file(statusError) || entry.is_symlink(statusError)) continue;
    const std::string name = entry.path().filename().string();
    for (const std::string& pattern : patterns) {
      if (MatchesPattern(name, pattern)) {
        // generic_string writes "/" as the separator, so the set's order does not depend on the
        // platform's own one.
        found.insert((fs::path(root) / entry.path().lexically_relative(root)).generic_string());
        break;
      }
    }
  }
  files.assign(found.begin(), found.end());
  return files;
}

ModuleResolver::ModuleResolver(bool loadLevelFromDisk, std::optional<std::string> diskLevelPath,
                               std::optional<std::string> packagesDiskPath,
                               std::optional<std::map<std::string, std::string>> moduleDiskPaths)
    : m_loadLevelFromDisk(loadLevelFromDisk),
      m_diskLevelPath(std::move(diskLevelPath)),
      m_packagesDiskPath(std::move(packagesDiskPath)),
      m_moduleDiskPaths(std::move(moduleDiskPaths)) {}

std::string ModuleResolver::DataPath() { return Platform::PersistentData::Folder().generic_string(); }

ModuleLocations ModuleResolver::ResolveModule(const std::optional<std::string>& package, std::string_view name) const {
  const bool hasPackage = package && !package->empty();
  if (!SharedDataExtensions::CheckName("module name", name)) return {};
  if (hasPackage && !SharedDataExtensions::CheckName("package name", *package)) return {};
  const std::string key = SharedDataExtensions::GetModuleKey(package, name);
  if (m_loadLevelFromDisk) {
    // A mapped folder wins over the base paths and is used as it stands; the module name is not
    // appended.
    if (m_moduleDiskPaths) {
      if (auto mapped = m_moduleDiskPaths->find(key); mapped != m_moduleDiskPaths->end()) {
        return {{ModuleLocationType::DiskPath, mapped->second}};
      }
    }
    std::string path;
    if (!hasPackage) {
      path = (IsSet(m_diskLevelPath) ? *m_diskLevelPath : DataPath() + "/Bundles/Levels") + "/" + std::string(name);
    } else {
      // With the base "/p", package "a@1" and module "m" this gives "/p/a@1/Data/m".
      path = (IsSet(m_packagesDiskPath) ? *m_packagesDiskPath : DataPath() + "/Bundles/Levels/Packages") + "/" +
             *package + "/Data/" + std::string(name);
    }
    return {{ModuleLocationType::DiskPath, path}};
  }
  if (!hasPackage) return {{ModuleLocationType::Fetchable, "Assets/Bundles/Levels/" + std::string(name)}};
  return {{ModuleLocationType::Fetchable, "Assets/Bundles/Levels/Packages/" + *package + "/Data/" + std::string(name)}};
}

std::optional<std::string> CalculateDependencyKey(const DataFile& data) {
  // No settings gives nullopt, which differs from ":", the key of settings without dependencies.
  if (!data.has_settings()) return std::nullopt;
  std::string key;
  const auto& settings = data.settings();
  for (int i = 0; i < settings.dependencies_size(); ++i) {
    if (i > 0) key += ',';
    key += settings.dependencies(i);
  }
  // Written even when a list is empty, so "a:" (a dependency) and ":a" (a registry dependency)
  // stay distinct. Dependencies a and b with registry identifier x give "a,b:x".
  key += ':';
  for (int i = 0; i < settings.registry_dependencies_size(); ++i) {
    if (i > 0) key += ',';
    key += settings.registry_dependencies(i).identifier();
  }
  return key;
}

}  // namespace VORN::Engine::QVBridge
