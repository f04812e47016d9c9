/*
 * Builds the record that describes a level to its host and answers the questions asked of it. Path
 * checks run segment by segment, and both the request check and the join under a root rest on that
 * one test. Developer mode needs two agreeing marks in the record, which the enabling function
 * sets together. The command and URL filters look only at the origin and their arguments, so they
 * keep no state.
 */
#include "Engine/Host/LevelSource.h"

#include <cctype>

#include <nlohmann/json.hpp>

#include "Engine/Data/Loading/SharedDataExtensions.h"
#include "vorn/engine/publish.pb.h"
#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge {

LevelSource::LevelSource() = default;
LevelSource::~LevelSource() = default;
LevelSource::LevelSource(const LevelSource&) = default;
LevelSource::LevelSource(LevelSource&&) noexcept = default;
LevelSource& LevelSource::operator=(const LevelSource&) = default;
LevelSource& LevelSource::operator=(LevelSource&&) noexcept = default;

bool IsSafeLevelPath(std::string_view path) noexcept {
  if (path.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    // For "a/b" the segments are "a" and "b"; a leading, doubled or trailing slash yields an empty
    // one. After a trailing slash, start equals the path's size, which substr still accepts
    // without throwing.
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
  // The check must come before the join, because operator/ drops root when its right side is
  // absolute.
  if (!IsSafeLevelPath(path)) return std::nullopt;
  return root / std::filesystem::path(std::string(path));
}

bool IsDeveloperMode(const LevelSource& source) noexcept {
  if (!source.DevSwitch || !source.DataContext) return false;
  const auto found = source.DataContext->find(std::string(IsDevKey));
  // The type test comes first: get<bool> throws on a string or number, which would end the program
  // in a noexcept function.
  return found != source.DataContext->end() && found->second.is_boolean() && found->second.get<bool>();
}

void EnableDeveloperMode(LevelSource& source) {
  source.DevSwitch = true;
  if (!source.DataContext) source.DataContext.emplace();
  (*source.DataContext)[std::string(IsDevKey)] = true;
}

// ---- The host's trust filter

bool IsHostCommandAllowed(LevelOrigin origin, std::string_view command) noexcept {
  if (origin != LevelOrigin::Downloaded) return true;
  return command == "IsOnline" || command == "ShowSettings" || command == "GetServerTime";
}

bool IsUrlAllowed(LevelOrigin origin, std::string_view url, const std::function<bool(std::string_view url)>& hostAgrees) {
  if (origin != LevelOrigin::Downloaded) return true;
  // "https://" and at least one character of address, the scheme in any case.
  constexpr std::string_view scheme = "https://";
  // This length test also keeps url[i] in bounds below.
  if (url.size() <= scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  // An empty function counts as refusal; calling it would throw.
  return hostAgrees && hostAgrees(url);
}

// ---- end of the trust filter

LevelSource StandAloneSource(const std::filesystem::path& levelFolder, const std::optional<std::string>& packagesFolder,
                             LevelOrigin origin) {
  namespace fs = std::filesystem;
  const fs::path absolute = fs::absolute(levelFolder).lexically_normal();
  // A trailing separator survives normalisation, so "levels/foo/" has no filename and its parent
  // path, "levels/foo", is the folder.
  const fs::path folder = absolute.has_filename() ? absolute : absolute.parent_path();
  std::string name = folder.filename().string();
  if (!SharedDataExtensions::IsSafeName(name)) name = "level";
  LevelSource source;
  source.LevelName = name;
  source.Level = name;
  source.LoadLevelFromDisk = true;
  source.DiskLevelPath = folder.parent_path().generic_string();
  // Keyed by the final name, so a folder renamed to "level" still maps to its real location.
  source.ModuleDiskPaths = {{name, folder.generic_string()}};
  if (packagesFolder) source.PackagesDiskPath = *packagesFolder;
  source.Origin = origin;
  return source;
}

}  // namespace VORN::Engine::QVBridge
