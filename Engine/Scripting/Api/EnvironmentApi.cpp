// The world overlay and environment functions: music and sounds, the map's size and terrain, the
// terrain's prop layers and chunks, and the script lines and grids. (The weather, light and sky
// functions are in WeatherApi.cpp.)
//
// Each reaches its service through the level's ScriptEnvironment; without one, or without the
// service in the level, a function does nothing and answers its default (-1 for a new line or
// grid, 0, false, (0, 0, 0)). Everything here is presentation on the device that runs the script:
// nothing records an input or changes the simulation. The terrain reads come from the loaded
// terrain, the same on every device, and are not logged.
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "Engine/Scripting/Api/ScriptPlatform.h"
#include "Engine/Scripting/Api/ScriptSimulation.h"
#include "Engine/Scripting/Api/ScriptingApiRegistry.h"

namespace VORN::Engine::Scripting {

namespace {
using Api = ScriptingSystem::ScriptingApi;
using Float2 = ScriptingSystem::Float2;
using Float3 = ScriptingSystem::Float3;
using Color = ScriptEnvironment::Color;

// Looks the service up anew on each call, so no function here holds a pointer between calls. The
// owner, its simulation and the environment may each be null; callers must test the result before
// use.
ScriptEnvironment* Environment() {
  ScriptingSystem* owner = Api::m_owner;
  ScriptSimulation* simulation = owner != nullptr ? owner->GetWorld().Simulation : nullptr;
  return simulation != nullptr ? simulation->Environment : nullptr;
}

// A script colour: components 0..255 and the transparency as alpha.
Color LineColor(Float3 rgbColor, float transparency) {
  // (255, 51, 0) becomes (1, 0.2, 0). Nothing is clamped, so 510 gives 2, and the transparency
  // passes through unscaled.
  return {rgbColor.x / 255.0f, rgbColor.y / 255.0f, rgbColor.z / 255.0f, transparency};
}

// ---- Music and sound
void PlayMusic(std::string name) {
  if (ScriptEnvironment* environment = Environment()) environment->PlayMusic(name);
}
void SetMusicVolume(float volume) {
  // The volume goes on as given; the replacement of 0 or less that PlaySound makes does not apply
  // to music.
  if (ScriptEnvironment* environment = Environment()) environment->SetMusicVolume(volume);
}
void PauseMusic() {
  if (ScriptEnvironment* environment = Environment()) environment->PauseMusic();
}
void ResumeMusic() {
  if (ScriptEnvironment* environment = Environment()) environment->ResumeMusic();
}
void PlaySound(std::string nameOrPath, float volume) {
  // A volume of 0 or less, or NaN, fails the comparison and becomes 1, so a script cannot play a
  // sound silently by passing 0. Values above 0 pass unchanged, with no upper limit here.
  if (ScriptEnvironment* environment = Environment()) environment->PlaySound(nameOrPath, volume > 0.0f ? volume : 1.0f);
}

// ---- Map and terrain
Float2 GetMapSize() {
  const ScriptEnvironment* environment = Environment();
  // Without an environment the answer is (0, 0), the same as for a map without terrain, so scripts
  // cannot tell the two apart.
  return environment != nullptr ? environment->GetMapSize() : Float2{};
}
Float2 GetMapCenterPoint() {
  const ScriptEnvironment* environment = Environment();
  // The fallback (0, 0) may also be a real point, so it does not by itself show that the map is
  // missing.
  return environment != nullptr ? environment->GetMapCenterPoint() : Float2{};
}
std::int32_t GetTerrainTypeAtPoint(float x, float z) {
  const ScriptEnvironment* environment = Environment();
  // The fallback 0 equals the answer for an unpainted point or one off the map, so a script needs
  // no separate case for it.
  return environment != nullptr ? environment->GetTerrainTypeAtPoint(x, z) : 0;
}
float GetTerrainHeightAtPoint(float x, float z) {
  const ScriptEnvironment* environment = Environment();
  // Here 0 can also be a genuine height.
  return environment != nullptr ? environment->GetTerrainHeightAtPoint(x, z) : 0.0f;
}

// ---- Prop layers
void ChangePropLayerDisplay(std::string layerName, bool display) {
  if (ScriptEnvironment* environment = Environment()) environment->ChangePropLayerDisplay(layerName, display);
}
void LoadPropLayer(std::string layerName, bool initialDisplay) {
  if (ScriptEnvironment* environment = Environment()) environment->LoadPropLayer(layerName, initialDisplay);
}
void UnloadPropLayer(std::string layerName) {
  if (ScriptEnvironment* environment = Environment()) environment->UnloadPropLayer(layerName);
}
bool GetPropLayerLoadStatus(std::string layerName) {
  const ScriptEnvironment* environment = Environment();
  // The null test must come first, as && then skips the call. False covers both a layer that is
  // not loaded and a missing environment.
  return environment != nullptr && environment->GetPropLayerLoadStatus(layerName);
}

// ---- Terrain chunks
Float3 GetTerrainChunkPosition(std::string chunkName) {
  const ScriptEnvironment* environment = Environment();
  return environment != nullptr ? environment->GetTerrainChunkPosition(chunkName) : Float3{};
}
// Carries both ways of moving a named chunk, since the immediate form calls it with a duration of
// 0. False means either that there is no environment or that the service answered false.
bool SetTerrainChunkPositionWithInterpolation(std::string chunkName, Float3 pos, float duration) {
  ScriptEnvironment* environment = Environment();
  return environment != nullptr && environment->SetTerrainChunkPosition(chunkName, pos, duration);
}
bool SetTerrainChunkPosition(std::string chunkName, Float3 pos) {
  // The name is this function's own copy, so it can be moved on instead of copied again. Going
  // through the interpolating form keeps the null handling in one place.
  return SetTerrainChunkPositionWithInterpolation(std::move(chunkName), pos, 0.0f);
}
std::int32_t InstantiateTerrainChunk(std::string chunkName, Float3 pos) {
  ScriptEnvironment* environment = Environment();
  // 0 stands for no copy, unlike the -1 that lines and grids use; GetTerrainChunkInstancePosition
  // accordingly treats ids below 1 as no instance.
  return environment != nullptr ? environment->InstantiateTerrainChunk(chunkName, pos) : 0;
}
void DestroyTerrainChunkInstance(std::int32_t instanceId) {
  // The id is passed on as given, including the 0 of a failed InstantiateTerrainChunk.
  if (ScriptEnvironment* environment = Environment()) environment->DestroyTerrainChunkInstance(instanceId);
}
Float3 GetTerrainChunkInstancePosition(std::int32_t instanceId) {
  const ScriptEnvironment* environment = Environment();
  // Answers (0, 0, 0) for ids below 1 without asking the service, so the 0 from a failed
  // InstantiateTerrainChunk can be passed in directly.
  if (environment == nullptr || instanceId < 1) return {};
  return environment->GetTerrainChunkInstancePosition(instanceId);
}
bool SetTerrainChunkInstancePositionWithInterpolation(std::int32_t instanceId, Float3 pos, float duration) {
  ScriptEnvironment* environment = Environment();
  // The id is not tested here; the service's answer becomes the result.
  return environment != nullptr && environment->SetTerrainChunkInstancePosition(instanceId, pos, duration);
}
bool SetTerrainChunkInstancePosition(std::int32_t instanceId, Float3 pos) {
  // A duration of 0 is the immediate form, as for named chunks.
  return SetTerrainChunkInstancePositionWithInterpolation(instanceId, pos, 0.0f);
}

// ---- Lines and grids
std::int32_t AddLine(Float3 startPos, Float3 endPos, float width, Float3 rgbColor, float transparency, bool rectCap) {
  ScriptEnvironment* environment = Environment();
  // A plain line uses the same service call as a line with a sprite, with an empty sprite name and
  // a texture multiplier of 1. A change to that call therefore affects both forms.
  return environment != nullptr
             ? environment->AddLine(startPos, endPos, width, LineColor(rgbColor, transparency), rectCap, {}, 1.0f)
             : -1;
}
std::int32_t AddLineWithSprite(Float3 startPos, Float3 endPos, float width, Float3 rgbColor, float transparency,
                               std::string spriteName, float tex_multiplier) {
  // The script has no rectCap parameter in this form; it is fixed to true. The sprite name and
  // multiplier reach the service unchecked.
  ScriptEnvironment* environment = Environment();
  return environment != nullptr ? environment->AddLine(startPos, endPos, width, LineColor(rgbColor, transparency), true,
                                                       spriteName, tex_multiplier)
                                : -1;
}
void RemoveLine(std::int32_t lineId) {
  ScriptEnvironment* environment = Environment();
  // AddLine answers -1 when it made nothing, and this test drops that id, so a script may remove a
  // line without checking that it was created. The other line functions that take an id use the
  // same test.
  if (environment != nullptr && lineId >= 0) environment->RemoveLine(lineId);
}
void MoveLineWithInterpolation(std::int32_t lineId, Float3 newStartPt, Float3 newEndPt, float duration) {
  ScriptEnvironment* environment = Environment();
  // Both ends are always sent, so to move just one end the script must pass the other end's
  // position again.
  if (environment != nullptr && lineId >= 0) environment->MoveLine(lineId, newStartPt, newEndPt, duration);
}
void RemoveAllLines() {
  // Grids go too, and numbering restarts, so scripts should drop the line and grid ids they hold:
  // an old id may later name a new line or grid.
  if (ScriptEnvironment* environment = Environment()) environment->RemoveAllLines();
}
void ChangeLineColor(std::int32_t lineId, Float3 rgbColor, float transparency) {
  ScriptEnvironment* environment = Environment();
  // Colour and transparency are set together; to change one, the script must pass the other again.
  // The colour takes the same 0..255 scale as AddLine.
  if (environment != nullptr && lineId >= 0) environment->SetLineColor(lineId, LineColor(rgbColor, transparency));
}
void ChangeLineDisplay(std::int32_t lineId, bool display) {
  ScriptEnvironment* environment = Environment();
  if (environment != nullptr && lineId >= 0) environment->SetLineDisplay(lineId, display);
}
std::int32_t AddGrid(Float3 center, float width, float height, std::int32_t xCount, std::int32_t zCount, float lineWidth,
                     Float3 rgbColor, float transparency, bool rectCap) {
  // xCount and zCount count the cells, not the lines: 3 and 2 draw 4 + 3 = 7 lines. Neither count
  // is checked here before it goes to the service.
  ScriptEnvironment* environment = Environment();
  return environment != nullptr ? environment->AddGrid(center, width, height, xCount, zCount, lineWidth,
                                                       LineColor(rgbColor, transparency), rectCap, {}, 1.0f)
                                : -1;
}
std::int32_t AddGridWithSprite(Float3 center, float width, float height, std::int32_t xCount, std::int32_t zCount,
                               float lineWidth, Float3 rgbColor, float transparency, std::string spriteName,
                               float tex_multiplier) {
  // As with AddLineWithSprite, rectCap is fixed to true and the sprite and multiplier take its
  // place in the parameters.
  ScriptEnvironment* environment = Environment();
  return environment != nullptr ? environment->AddGrid(center, width, height, xCount, zCount, lineWidth,
                                                       LineColor(rgbColor, transparency), true, spriteName, tex_multiplier)
                                : -1;
}
void RemoveGrid(std::int32_t gridId) {
  ScriptEnvironment* environment = Environment();
  // Drops the -1 of a failed AddGrid, as RemoveLine does for lines. A grid is removed as a whole
  // by its own id, not line by line.
  if (environment != nullptr && gridId >= 0) environment->RemoveGrid(gridId);
}

}  // namespace

// Binds each script name to its function. The functions above have internal linkage, so this table
// is how scripts reach them. The parameter names follow the order of the C++ parameters; when a
// signature changes, its list here must change with it.
void RegisterEnvironmentFunctions(ScriptingApiRegistry& r) {
  r.Add("PlayMusic", {"name"}, &PlayMusic, "Plays the music of that name.");
  r.Add("SetMusicVolume", {"volume"}, &SetMusicVolume);
  r.Add("PauseMusic", {}, &PauseMusic);
  r.Add("ResumeMusic", {}, &ResumeMusic);
  // The preference is not read in PlaySound above, which forwards each call; only the volume rule
  // is applied there.
  r.Add("PlaySound", {"nameOrPath", "volume"}, &PlaySound,
        "Plays the sound once at volume (full volume for 0 or less) while the preference PlaySound is 1.");
  r.Add("GetMapSize", {}, &GetMapSize, "The map's size in control-point steps, (0, 0) without terrain.");
  r.Add("GetMapCenterPoint", {}, &GetMapCenterPoint);
  r.Add("GetTerrainTypeAtPoint", {"x", "z"}, &GetTerrainTypeAtPoint,
        "The highest texture layer (1..4) painted at the nearest control point; 0 for none or off the map.");
  r.Add("GetTerrainHeightAtPoint", {"x", "z"}, &GetTerrainHeightAtPoint);
  r.Add("ChangePropLayerDisplay", {"layerName", "display"}, &ChangePropLayerDisplay);
  r.Add("LoadPropLayer", {"layerName", "initialDisplay"}, &LoadPropLayer);
  r.Add("UnloadPropLayer", {"layerName"}, &UnloadPropLayer);
  r.Add("GetPropLayerLoadStatus", {"layerName"}, &GetPropLayerLoadStatus);
  r.Add("GetTerrainChunkPosition", {"chunkName"}, &GetTerrainChunkPosition);
  // The immediate and the interpolating form are separate script functions, because the duration
  // is a required C++ parameter of the latter.
  r.Add("SetTerrainChunkPosition", {"chunkName", "pos"}, &SetTerrainChunkPosition);
  r.Add("SetTerrainChunkPositionWithInterpolation", {"chunkName", "pos", "duration"},
        &SetTerrainChunkPositionWithInterpolation);
  r.Add("InstantiateTerrainChunk", {"chunkName", "pos"}, &InstantiateTerrainChunk,
        "Copies the chunk at pos; the copy's id, 0 for an unknown chunk.");
  r.Add("DestroyTerrainChunkInstance", {"instanceId"}, &DestroyTerrainChunkInstance);
  r.Add("GetTerrainChunkInstancePosition", {"instanceId"}, &GetTerrainChunkInstancePosition);
  r.Add("SetTerrainChunkInstancePosition", {"instanceId", "pos"}, &SetTerrainChunkInstancePosition);
  r.Add("SetTerrainChunkInstancePositionWithInterpolation", {"instanceId", "pos", "duration"},
        &SetTerrainChunkInstancePositionWithInterpolation);
  r.Add("AddLine", {"startPos", "endPos", "width", "rgbColor", "transparency", "rectCap"}, &AddLine,
        "Draws a line (colour components 0..255); its id, -1 when none was made.");
  r.Add("AddLineWithSprite", {"startPos", "endPos", "width", "rgbColor", "transparency", "spriteName", "tex_multiplier"},
        &AddLineWithSprite);
  r.Add("RemoveLine", {"lineId"}, &RemoveLine);
  r.Add("MoveLineWithInterpolation", {"lineId", "newStartPt", "newEndPt", "duration"}, &MoveLineWithInterpolation);
  r.Add("RemoveAllLines", {}, &RemoveAllLines, "Removes every line and grid; the next ids start at 1 again.");
  r.Add("ChangeLineColor", {"lineId", "rgbColor", "transparency"}, &ChangeLineColor);
  r.Add("ChangeLineDisplay", {"lineId", "display"}, &ChangeLineDisplay);
  r.Add("AddGrid", {"center", "width", "height", "xCount", "zCount", "lineWidth", "rgbColor", "transparency", "rectCap"},
        &AddGrid, "Draws xCount + 1 lines along z, then zCount + 1 along x; the grid's id, -1 when none was made.");
  // Ten names for ten parameters: spriteName and tex_multiplier replace the rectCap of AddGrid.
  r.Add("AddGridWithSprite",
        {"center", "width", "height", "xCount", "zCount", "lineWidth", "rgbColor", "transparency", "spriteName",
         "tex_multiplier"},
        &AddGridWithSprite);
  r.Add("RemoveGrid", {"gridId"}, &RemoveGrid);
}

}  // namespace VORN::Engine::Scripting
