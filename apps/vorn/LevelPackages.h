#pragma once
// Where a level's registry packages are.

#include <filesystem>
#include <optional>
#include <string>

namespace VORN::App {

// The folder of registry packages for the level at `levelFolder` (absolute): `packages` when
// given; else the levels folder's "Packages"; else a "packages" folder beside the levels folder;
// none when neither is a folder. The loader looks for the package table and for every module
// file of a package in the folder it is given.
std::optional<std::string> PackagesFolder(const std::filesystem::path& levelFolder, const std::string& packages);

}  // namespace VORN::App
