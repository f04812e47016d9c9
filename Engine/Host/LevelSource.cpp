#include "Engine/Host/LevelSource.h"

#include "Engine/Data/Loading/SharedDataExtensions.h"
#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge {

bool IsSafeLevelPath(std::string_view path) noexcept {
  if (path.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view segment = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // A plain name: not empty, ".", ".."; no separator, colon or NUL.
    if (!SharedDataExtensions::IsSafeName(segment)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

bool AcceptRequestedLevelPath(std::string_view request, std::string_view path) {
  if (IsSafeLevelPath(path)) return true;
  Platform::Log::Error(std::string(request) + ": the level path \"" + std::string(path) +
                       "\" is refused (a level path is relative, without \".\" or \"..\" segments); the level goes on.");
  return false;
}

std::optional<std::filesystem::path> JoinUnderRoot(const std::filesystem::path& root, std::string_view path) {
  if (!IsSafeLevelPath(path)) return std::nullopt;
  return root / std::filesystem::path(std::string(path));
}

bool IsDeveloperMode(const LevelSource& source) noexcept {
  if (!source.DevSwitch || !source.DataContext) return false;
  const auto found = source.DataContext->find(std::string(IsDevKey));
  return found != source.DataContext->end() && found->second.is_boolean() && found->second.get<bool>();
}

void EnableDeveloperMode(LevelSource& source) {
  source.DevSwitch = true;
  if (!source.DataContext) source.DataContext.emplace();
  (*source.DataContext)[std::string(IsDevKey)] = true;
}

LevelSource StandAloneSource(const std::filesystem::path& levelFolder, const std::optional<std::string>& packagesFolder,
                             LevelOrigin origin) {
  namespace fs = std::filesystem;
  const fs::path absolute = fs::absolute(levelFolder).lexically_normal();
  const fs::path folder = absolute.has_filename() ? absolute : absolute.parent_path();
  std::string name = folder.filename().string();
  if (!SharedDataExtensions::IsSafeName(name)) name = "level";
  LevelSource source;
  source.LevelName = name;
  source.Level = name;
  source.LoadLevelFromDisk = true;
  source.DiskLevelPath = folder.parent_path().generic_string();
  source.ModuleDiskPaths = {{name, folder.generic_string()}};
  if (packagesFolder) source.PackagesDiskPath = *packagesFolder;
  source.Origin = origin;
  return source;
}

}  // namespace VORN::Engine::QVBridge
