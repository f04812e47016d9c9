#pragma once
// The repository's bundled folders ("content/shell", ...), found from the working folder or
// from the program's own folder upwards (a build tree sits inside the source tree).

#include <filesystem>
#include <optional>

namespace VORN::App {

std::optional<std::filesystem::path> FindBundledFolder(const std::filesystem::path& relative);

// The bundled language source (content/shell/Localization), made known to the localisation
// package once a process, as a level played alone needs it for the HUD's and the end screen's
// texts. False when it is missing or cannot be read (said on standard error): the HUD then shows
// its texts' keys.
bool LoadBundledLanguageSource();

}  // namespace VORN::App
