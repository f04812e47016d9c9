#pragma once
// The app-level scripts' table of the level launch from published projects, PlatformService
// (BindLevels.cpp), and the data-context argument it shares with SimulationService:
//
//   PlatformService.PlayProject(project, mode, dataContext or nil)               -- true when stored
//   PlatformService.PlayProjectLevel(project, level, dataContext or nil, mode)   -- false: no such level
//
// `project` is a project as the project list names it ({ id = 12, name = "Moor", user = {...} });
// the package played is the one the cache holds for that id (after a download), checked as a
// cache load checks it. A project without a valid cached package, or one that cannot be played,
// is a Lua error naming the function; nothing is stored then.
//
// The project list and a project's download (their callbacks run on the main thread, at a frame):
//
//   PlatformService.FetchProjectList(callback)              -- callback(code, projects or nil)
//   PlatformService.DownloadProject(project, progress or nil, result or nil)
//                                                           -- progress(0), progress(1), result(code)
//
// A project of the list is { id, name, user = { name, email, displayName }, hasMetadata }. Codes
// are the platform service's: 0, -1 (network, bad data, a package refused) or an HTTP status. A
// download succeeds only when its cached copy loads back as a later play loads it; a project
// table whose name is not UTF-8 text is a Lua error.

#include <optional>

#include "Engine/Host/LevelSource.h"

struct lua_State;

namespace VORN::BrackMoor::Lua {

// A table of text keys (values as JSON values) or nil; LuaError naming `function` otherwise.
std::optional<Engine::QVBridge::DataContextMap> ArgDataContext(lua_State* L, int index, const char* function);

// Sets the global VORNPlayer in `L`: the running level host (VORNPlayer::Instance) as the
// app-level scripts reach it (BindLevelHost.cpp). Each operation acts on the running host and is
// a Lua error without one; called on `VORNPlayer.Instance` (the table itself while a host runs,
// nil otherwise) they are methods too:
//
//   VORNPlayer.OnBackButton()  .UpdateMusicState()  .ClearAnimationManagers()  .RemoveWorld()
//   VORNPlayer.DestoryManagersAndControllers()  .StopPlayerLoop()
//   VORNPlayer.InitManagersAndControllers()            -- false: a drawn host without its camera
//   VORNPlayer.CreatePreviewWorld(unitName or nil)     -- loads on the host's routines
//   VORNPlayer.LoadAndCreateSimpleWorld({names} or nil, clearAnimationManagers)
//   VORNPlayer.CreateSimpleWorld(level, playerId or 1, playerCount or 1)
//                                  -- the simple world of `level` in the host's levels folder;
//                                     a level it does not hold or bad players: a Lua error
//   VORNPlayer.LoadReplayAndCreateWorld(path)          -- plays the replay file in place of a level
//   VORNPlayer.GetMultiplayerGamePlayersInfo()         -- { { id =, name = }, ... } or nil
//
// Without a host: GetLevelLoadingTime(), PrettyPrintJson(text), SetTraversingTransitionMaps(f)
// (f(remaining)), and the level source's accessors (IsTrustedLevel(), SimulateOnline(), ...).
// VORNPlayer.World (read only): nil without a host or a world, else { Name, Level, Simple,
// FrameCount } as they are at the read.
// Fields, read and written: the host's CreateWorldOnStart, IsEditorMode, Level,
// LoadLevelFromDisk, DiskLevelPath, ReplayFilePath, LoadingProgress, LoadingStatus, LoadComplete
// and BlockLoading (an error without a host), the statics PreloadBigheadAssets,
// PreloadMusicAssets and UseGridGraph; the callbacks OnRestartEditor, OnSetMapSaveDataEditor
// (key, text) and OnTransitionMapsTraverseProgressCallback (remaining) are set (a function or
// nil), not read. A value of the wrong type, or an unknown field set, is a Lua error.
void BindLevelHost(lua_State* L);

// Sets the global PlatformService in `L`.
void BindPlatformService(lua_State* L);
// Adds PlatformService to every new app-level environment (the platform service does it when it
// is created).
void RegisterPlatformServiceBinder();

}  // namespace VORN::BrackMoor::Lua
