/*
 * Joins version parts into display text; an optional part brings its own separator, so an absent
 * part leaves no stray dot or line break.
 */
#include "Shell/Launch/BuildInfo.h"

#include "Shell/Services/Application.h"

#include "BuildRevision.h"

#ifndef VORN_COMMIT_SHA
#define VORN_COMMIT_SHA ""
#endif

namespace VORN::BrackMoor {

std::string BuildInfo::Version() const {
  std::string version = Application::Version();
  if (!CommitSha.empty()) version.append(".").append(CommitSha);
  return version;
}

std::string BuildInfo::Platform() { return std::string(RuntimePlatformName(Application::Platform())); }

BuildInfo BuildInfo::Current() {
  BuildInfo info;
  info.CommitSha = VORN_COMMIT_SHA;
  return info;
}

std::string LaunchVersionText(std::string_view appVersion, std::string_view patch,
                              const std::optional<std::string>& catalogueHash) {
  std::string text(appVersion);
  if (!patch.empty()) text.append(".").append(patch);
  // substr clamps its length, so a shorter hash is shown whole. Version "1.2", patch "7" and hash
  // "abcdef0123" give "1.2.7" with "abcdef01" below it.
  if (catalogueHash && !catalogueHash->empty()) text.append("\n").append(catalogueHash->substr(0, 8));
  return text;
}

}  // namespace VORN::BrackMoor
