/*
 * Turns the folders a command was given into the paths and the asset catalogue it works with. The
 * default assets folder is derived from the normalised level path, so a trailing separator does
 * not shift it by one level.
 */
#include "apps/vorn/LevelPaths.h"

#include <cstdio>
#include <exception>
#include <system_error>

namespace VORN::App {

namespace fs = std::filesystem;

std::unique_ptr<Platform::AssetCatalog> OpenAssetCatalog(std::string_view command, const std::string& given,
                                                         const fs::path& fallback, const std::string& withoutIt) {
  const std::string name(command);
  const fs::path folder = !given.empty() ? fs::path(given) : fallback;
  std::error_code ec;
  if (!folder.empty() && fs::is_regular_file(folder / Platform::AssetCatalog::CatalogFileName, ec)) {
    // A catalogue file that is present but unreadable is an error for the fallback too; the empty
    // catalogue stands in only when there is none.
    try {
      return Platform::AssetCatalog::FromFolder(folder);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "vorn %s: the asset catalogue in %s cannot be read: %s\n", name.c_str(), folder.string().c_str(),
                   error.what());
      return nullptr;
    }
  }
  if (!given.empty()) {
    std::fprintf(stderr, "vorn %s: %s holds no %s\n", name.c_str(), given.c_str(),
                 std::string(Platform::AssetCatalog::CatalogFileName).c_str());
    return nullptr;
  }
  if (!withoutIt.empty()) std::fprintf(stderr, "vorn %s: %s\n", name.c_str(), withoutIt.c_str());
  return std::make_unique<Platform::AssetCatalog>();
}

fs::path AbsoluteLevelFolder(const fs::path& folder) {
  fs::path level = fs::absolute(folder).lexically_normal();
  // Normalising keeps a trailing separator, which leaves the file name empty. The second test
  // leaves a bare root such as "/" as it is.
  if (level.filename().empty() && level.has_relative_path()) level = level.parent_path();
  return level;
}

fs::path AssetsBesideLevels(const fs::path& levelFolder) {
  // /games/levels/sample gives /games/assets.
  return AbsoluteLevelFolder(levelFolder).parent_path().parent_path() / "assets";
}

}  // namespace VORN::App
