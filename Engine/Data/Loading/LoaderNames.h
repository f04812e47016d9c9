#pragma once
// Names of the level loader's types for headers that only pass them on (a level source, the
// level host's declarations): the loader itself, its builder, the replay's map data and the
// schema messages they carry. The definitions are in SharedDataLoader.h, which reads the whole
// data schema; a source that builds or reads these includes it.

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vorn::engine::proto {
class DataFile;
class PackageInfo;
class ReplayRecord_MapData;
}  // namespace vorn::engine::proto

namespace VORN::Engine::QVBridge {

using DataFile = vorn::engine::proto::DataFile;
using PackageInfo = vorn::engine::proto::PackageInfo;
using ScriptMap = std::map<std::string, std::string>;
using ScriptList = std::vector<std::pair<std::string, std::string>>;
// The level as a replay records it (SharedDataLoader::MapData).
using LoaderMapData = vorn::engine::proto::ReplayRecord_MapData;

class SharedDataLoader;
class SharedDataLoaderBuilder;

}  // namespace VORN::Engine::QVBridge
