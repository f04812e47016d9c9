#pragma once
// The repository's bundled folders ("content/shell", ...), found from the working folder or
// from the program's own folder upwards (a build tree sits inside the source tree).

#include <filesystem>
#include <optional>

namespace VORN::App {

std::optional<std::filesystem::path> FindBundledFolder(const std::filesystem::path& relative);

}  // namespace VORN::App
