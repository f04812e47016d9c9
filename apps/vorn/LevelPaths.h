#pragma once
// Where a command finds a level and what it is played with.
//
// The asset catalogue holds the art and the music, and the props' templates, whose shapes are
// what a script's navmesh cut takes out of the level's paths: every command that plays a game
// (play, simulate, replay) opens it the same way, or their games would part at the first cut.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/assets/AssetCatalog.h"

namespace VORN::App {

// The catalogue in `given` (a folder holding catalog.json), else in `fallback`. A `given` folder
// without one, or a catalogue that cannot be read, is an error: said on standard error as
// "vorn <command>: ..." and nullptr returned. Without `given` and without a catalogue in
// `fallback` the game is played with an empty catalogue, and "vorn <command>: <withoutIt>" is
// said first (nothing when `withoutIt` is empty).
std::unique_ptr<Platform::AssetCatalog> OpenAssetCatalog(std::string_view command, const std::string& given,
                                                         const std::filesystem::path& fallback, const std::string& withoutIt);

// A level folder as the commands name it: absolute, normalised, and without a trailing separator
// ("levels/sample/" as typed with completion is "levels/sample"), so that its parent is the
// levels folder and its file name the level's.
std::filesystem::path AbsoluteLevelFolder(const std::filesystem::path& folder);

// Where a level in `levelFolder` finds its catalogue by default: an "assets" folder beside the
// levels folder holding it.
std::filesystem::path AssetsBesideLevels(const std::filesystem::path& levelFolder);

}  // namespace VORN::App
