// The level's side files: waypoints, game-entity list, terrain and path-finding graph.
#include <memory>
#include <nlohmann/json.hpp>

#include "Engine/Data/Loading/LoaderSteps.h"
#include "Engine/Data/Loading/SharedDataLoader.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/log/Log.h"
#include "platform/pathfinding/PathfindingData.h"
#include "platform/threads/Task.h"
#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "vorn/engine/terrain.pb.h"
#include "vorn/engine/waypoints.pb.h"

namespace VORN::Engine::QVBridge {

namespace {

// Decompresses on the thread pool in either mode; a bad stream, or one that expands beyond
// `limit`, ends the routine.
Routine Decompress(std::string bytes, std::string file, std::size_t limit, std::string* text) {
  // The task owns its input, so it stays valid even if the routine is dropped half-way.
  auto input = std::make_shared<const std::string>(std::move(bytes));
  // GzipDecompress and DecodeUtf8 both run inside the task, so the polling loop below only yields
  // frames until the text is ready. The file name and limit are captured by value for the same
  // reason as the input: the task may outlive this routine's frame.
  Platform::Task<std::string> task =
      Platform::Task<std::string>::Run([input, file, limit] { return DecodeUtf8(GzipDecompress(*input, file, limit)); });
  while (!task.IsCompleted()) co_await Platform::NextFrame{};
  // An error thrown on the pool is held by the task. Rethrowing it here moves it into the routine,
  // so the awaiting caller sees the original exception, and Result is read only from a task that
  // succeeded.
  if (task.IsFaulted()) std::rethrow_exception(task.Exception());
  *text = task.Result();
}

// The binary form of a side file, parsed and written as JSON text. A file protobuf cannot
// parse, or whose JSON text is larger than `limit`, ends the routine in either mode: a partly
// read message is never used.
Routine BinaryToJson(bool background, const std::string* bytes, const google::protobuf::Message* prototype, std::string file,
                     std::size_t limit, std::string* json) {
  // The prototype serves only to pick the concrete message type. New() returns an empty message
  // that the caller owns, which lets one routine convert waypoints, entity lists and terrain
  // alike.
  std::unique_ptr<google::protobuf::Message> message(prototype->New());
  // The step captures by reference, and bytes points into the caller's frame. Both stay valid
  // because this routine awaits the step and its callers await this routine before touching the
  // string again.
  co_await Detail::RunStep(background, [&] {
    if (!Proto::MergeBinary(*bytes, *message)) {
      throw LevelLoadError("Failed to load file " + file + ": not a valid " + prototype->GetDescriptor()->name() + " message");
    }
  });
  *json = Proto::ToJson(*message);
  // The raw file was already held to the same limit when it was read, but JSON spells out field
  // names and digits, so a small binary file can grow past it. The shift turns bytes into whole
  // MiB for the message: 8388608 >> 20 gives 8.
  if (json->size() > limit) {
    json->clear();
    throw LevelLoadError("Failed to load file " + file + ": its JSON text is larger than " + std::to_string(limit >> 20) + " MiB");
  }
}

// Text given for a side file in place of the level's own is bounded like the file.
void CheckGivenText(const std::string& file, const std::string& text, std::size_t limit) {
  // Text of exactly the limit passes; one byte more ends the load.
  if (text.size() > limit) {
    throw LevelLoadError("The text given for " + file + " is larger than " + std::to_string(limit >> 20) + " MiB");
  }
}

// A path-finding file that does not follow its format fails the load: a level whose graph
// cannot be read would otherwise run with every path query failing.
void CheckPathfindingData(const std::string& file, const std::string& level, std::string_view bytes) {
  std::string error;
  if (!Platform::Pathfinding::ParsePathfindingData(bytes, error)) {
    throw LevelLoadError("Failed to load file " + file + " from level " + level + ": " + error);
  }
}

}  // namespace

// Tries the level's locations in order and stops at the first that delivers the file. An empty
// file counts as delivered, because the optional then holds an empty string. ignoreMissingFile
// silences only the log entry; failureCallback runs in either case when nothing was found.
Routine SharedDataLoader::LoadRawData(std::string file, std::function<void(std::string)> callback,
                                      std::function<void()> failureCallback, bool ignoreMissingFile, std::size_t limit) {
  VivideUtil::LogTiming("Loading data file {0}", file);
  for (const ModuleLocation& location : m_levelLocations) {
    std::optional<std::string> bytes;
    // A missing file leaves bytes unset and the loop moves on. A file that is too large throws
    // through this await instead, so later locations are not tried as a substitute.
    co_await LoadRawData(location, file, [&bytes](std::string raw) { bytes = std::move(raw); }, limit);
    if (bytes) {
      callback(std::move(*bytes));
      co_return;
    }
  }
  if (!ignoreMissingFile) Platform::Log::Error("Failed to load file " + file + " from level " + m_level);
  if (failureCallback) failureCallback();
}

Routine SharedDataLoader::LoadTextData(std::string file, std::function<void(std::string)> callback, std::size_t limit) {
  std::optional<std::string> bytes;
  co_await LoadRawData(file, [&bytes](std::string raw) { bytes = std::move(raw); }, nullptr, false, limit);
  // The overload above has already logged the missing file, so the routine just ends and the
  // absent callback tells the caller.
  if (!bytes) co_return;
  std::string text;
  co_await Detail::RunStep(m_options.BackgroundMode, [&] { text = DecodeUtf8(std::move(*bytes)); });
  callback(std::move(text));
}

Routine SharedDataLoader::LoadJsonData(std::string file, std::function<void(JsonValue)> callback,
                                       std::function<void(const std::string&)> textCallback, std::size_t limit) {
  std::optional<std::string> text;
  co_await LoadTextData(file, [&text](std::string loaded) { text = std::move(loaded); }, limit);
  if (!text) co_return;
  // The text is handed over before parsing, so textCallback also runs for text that then turns out
  // not to be valid JSON.
  if (textCallback) textCallback(*text);
  co_await Detail::RunStep(m_options.BackgroundMode, [&] { ParseJsonData(file, *text, callback); });
}

// A parse failure is logged and leaves the callback uncalled rather than ending the load. The
// callback is invoked outside the try block, so an exception it throws reaches the caller and is
// not reported as a parse error.
void SharedDataLoader::ParseJsonData(const std::string& file, std::string_view json, const std::function<void(JsonValue)>& callback) {
  JsonValue value;
  try {
    value = ParseJsonText(json);
  } catch (const nlohmann::json::exception& e) {
    Platform::Log::Error("Failed to parse json file " + file + ": " + e.what());
    return;
  }
  callback(std::move(value));
}

// Looks for the binary form, then the gzip form, then plain JSON. Each form is searched through
// all locations before the next is considered, so Waypoints.bytes in the second location wins over
// Waypoints.json in the first. The first form present decides: if it cannot be used, the remaining
// forms are not tried.
Routine SharedDataLoader::LoadJsonSideFile(std::string stem, const google::protobuf::Message* prototype, std::size_t limit,
                                           std::function<void(JsonValue)> callback) {
  const std::string binaryFile = stem + ".bytes";
  std::optional<std::string> bytes;
  co_await LoadRawData(binaryFile, [&bytes](std::string raw) { bytes = std::move(raw); }, nullptr, true, limit);
  if (bytes) {
    std::string json;
    co_await BinaryToJson(m_options.BackgroundMode, &*bytes, prototype, binaryFile, limit, &json);
    co_await Detail::RunStep(m_options.BackgroundMode, [&] { ParseJsonData(binaryFile, json, callback); });
    co_return;
  }
  const std::string gzipFile = stem + ".gz.bytes";
  // bytes is still empty here, since a binary file would have returned above, so the variable can
  // be reused.
  co_await LoadRawData(gzipFile, [&bytes](std::string raw) { bytes = std::move(raw); }, nullptr, true, limit);
  if (bytes) {
    std::string text;
    co_await Decompress(std::move(*bytes), gzipFile, limit, &text);
    co_await Detail::RunStep(m_options.BackgroundMode, [&] { ParseJsonData(gzipFile, text, callback); });
    co_return;
  }
  // Only this last form is read with missing files reported, so a level with none of the three
  // forms logs one error, naming the .json file.
  co_await LoadJsonData(stem + ".json", callback, nullptr, limit);
}

Routine SharedDataLoader::LoadWaypointsData(std::function<void(JsonValue)> callback) {
  co_await LoadJsonSideFile("Waypoints", &vorn::engine::proto::WayPointsData::default_instance(), MaxWaypointsBytes,
                            std::move(callback));
}

Routine SharedDataLoader::LoadGameEntityListData(std::function<void(JsonValue)> callback) {
  co_await LoadJsonSideFile("GameEntityList", &vorn::engine::proto::GameEntityListContainer::default_instance(),
                            MaxGameEntityListBytes, std::move(callback));
}

// Uses the same order of forms as LoadJsonSideFile but passes on the JSON text unparsed, so
// malformed text in the gzip or plain form is not detected at this point.
Routine SharedDataLoader::LoadTerrainData(std::function<void(std::string)> callback) {
  std::optional<std::string> bytes;
  co_await LoadRawData("Terrain.bytes", [&bytes](std::string raw) { bytes = std::move(raw); }, nullptr, true, MaxTerrainBytes);
  if (bytes) {
    std::string json;
    co_await BinaryToJson(m_options.BackgroundMode, &*bytes, &vorn::engine::proto::TerrainDataContainer::default_instance(),
                          "Terrain.bytes", MaxTerrainBytes, &json);
    callback(std::move(json));
    co_return;
  }
  co_await LoadRawData("Terrain.gz.bytes", [&bytes](std::string raw) { bytes = std::move(raw); }, nullptr, true, MaxTerrainBytes);
  if (bytes) {
    std::string text;
    co_await Decompress(std::move(*bytes), "Terrain.gz.bytes", MaxTerrainBytes, &text);
    callback(std::move(text));
    co_return;
  }
  co_await LoadTextData("Terrain.json", std::move(callback), MaxTerrainBytes);
}

// Handles the four files one after another. For each, text given in the options replaces reading
// from the level's locations, and the result goes both to SideFiles and to ReplayMapData.
Routine SharedDataLoader::LoadSideFiles() {
  const bool background = m_options.BackgroundMode;
  // Waypoints.
  if (m_options.ModifiedWaypointsData) {
    const std::string text = *m_options.ModifiedWaypointsData;
    CheckGivenText("Waypoints.json", text, MaxWaypointsBytes);
    co_await Detail::RunStep(background, [&] {
      ParseJsonData("Waypoints.json", text, [this](JsonValue value) {
        const JsonDismantler dismantle(value);
        // The listener must run before the move on the next line, which leaves value empty.
        if (OnWaypointsLoaded) OnWaypointsLoaded(value);
        SideFiles.WaypointsJsonData = std::move(value);
      });
    });
    // The given text is recorded verbatim, whereas a waypoint file read from the level is recorded
    // as re-serialized JSON.
    ReplayMapData.set_waypoints(text);
  } else {
    // Each value is kept without a copy; if keeping it fails (memory running out), it is taken
    // apart before it dies.
    co_await LoadWaypointsData([this](JsonValue value) {
      const JsonDismantler dismantle(value);
      if (OnWaypointsLoaded) OnWaypointsLoaded(value);
      // dump() has to precede the move. It writes compact JSON, so a file containing { "a" : 1 }
      // is recorded as {"a":1}, whichever of the three forms it came from.
      ReplayMapData.set_waypoints(value.dump());
      SideFiles.WaypointsJsonData = std::move(value);
    });
  }
  // Game-entity list.
  if (m_options.ModifiedGameEntityData) {
    const std::string text = *m_options.ModifiedGameEntityData;
    CheckGivenText("GameEntityList.json", text, MaxGameEntityListBytes);
    co_await Detail::RunStep(background, [&] {
      ParseJsonData("GameEntityList.json", text, [this](JsonValue value) {
        const JsonDismantler dismantle(value);
        SideFiles.GameEntityJsonData = std::move(value);
      });
    });
    ReplayMapData.set_game_entity_list(text);
  } else {
    co_await LoadGameEntityListData([this](JsonValue value) {
      const JsonDismantler dismantle(value);
      ReplayMapData.set_game_entity_list(value.dump());
      SideFiles.GameEntityJsonData = std::move(value);
    });
  }
  // Terrain.
  if (m_options.ModifiedTerrainData) {
    CheckGivenText("Terrain.json", *m_options.ModifiedTerrainData, MaxTerrainBytes);
    SideFiles.TerrainData = *m_options.ModifiedTerrainData;
    ReplayMapData.set_terrain(*m_options.ModifiedTerrainData);
  } else {
    co_await LoadTerrainData([this](std::string text) {
      // The replay takes a copy first; the string is then moved into SideFiles, which avoids a
      // second copy of a possibly large text.
      ReplayMapData.set_terrain(text);
      SideFiles.TerrainData = std::move(text);
    });
  }
  // Path-finding graph.
  if (m_options.ModifiedPathingData) {
    CheckGivenText("Pathfinding.bytes", *m_options.ModifiedPathingData, Platform::Pathfinding::MaxPathfindingDataBytes);
    SideFiles.PathFindingData = *m_options.ModifiedPathingData;
    ReplayMapData.set_path_finding(*m_options.ModifiedPathingData);
  } else {
    // There is only one form of this file, so its absence is logged as an error, yet the load goes
    // on with PathFindingData unset.
    co_await LoadRawData("Pathfinding.bytes", [this](std::string bytes) {
      // Checked before either store, so a malformed graph throws out through the await and reaches
      // neither the replay nor SideFiles.
      CheckPathfindingData("Pathfinding.bytes", m_level, bytes);
      ReplayMapData.set_path_finding(bytes);
      SideFiles.PathFindingData = std::move(bytes);
    }, nullptr, false, Platform::Pathfinding::MaxPathfindingDataBytes);
  }
}

}  // namespace VORN::Engine::QVBridge
