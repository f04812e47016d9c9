/*
 * Carries level scripts' calls to the rest of the engine. Commands, URLs and analytics events are
 * first checked against the level's origin, then go to the HUD, its game controller, the device or
 * the event logger. Sound, line, map and terrain chunk calls are forwarded without that check,
 * with vectors and colours converted between the script structs and the engine's types. A target
 * may be absent, and then the call does nothing or returns a neutral value such as false, 0, -1 or
 * a zero vector. The set of refused commands is the one piece of state these methods write
 * themselves.
 */
#include "Engine/Host/HostScriptPlatform.h"

#include <cmath>
#include <utility>

#include "Animation/Lines/LineRenderingManager.h"
#include "Engine/Host/HostSeams.h"
#include "Engine/Host/LevelTileMap.h"
#include "Engine/Host/VORNPlayer.h"
#include "Engine/Presentation/Sound/SoundManager.h"
#include "Engine/Ui/Hud/GameController.h"
#include "Terrain/Props/TerrainChunkService.h"
#include "platform/analytics/EventLogger.h"
#include "platform/device/Device.h"
#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge {

namespace {
// The analytics event goes through the same filter as the host's commands, under this name.
constexpr const char* AnalyticsCommand = "LogEvent";

// The script interface has its own vector and colour structs, so values are copied field by field
// wherever they cross into or out of the engine.
Platform::Vector3 ToVector(Scripting::ScriptEnvironment::Float3 v) { return {v.x, v.y, v.z}; }
Scripting::ScriptEnvironment::Float3 FromVector(Platform::Vector3 v) { return {v.x, v.y, v.z}; }
Platform::Host::Color ToColor(Scripting::ScriptEnvironment::Color c) { return {c.r, c.g, c.b, c.a}; }
}  // namespace

// ---- LevelScriptPlatform

bool LevelScriptPlatform::Allowed(const std::string& command) {
  // The origin is asked for on each call, so a change of level source takes effect at once.
  // Without a callback the level counts as Downloaded.
  const LevelOrigin origin = m_origin ? m_origin() : LevelOrigin::Downloaded;
  if (IsHostCommandAllowed(origin, command)) return true;
  // insert reports true only the first time a command is added, which limits the log to one line
  // per command. The refusal itself is returned every time.
  if (m_refused.insert(command).second)
    Platform::Log::Warning("The level is not trusted: its scripts' host command " + command +
                           " is refused (play it with --trusted to allow it).");
  return false;
}

Scripting::ScriptObject LevelScriptPlatform::SendCommand(const std::string& command, const std::vector<ScriptObject>& args) {
  // The HUD test comes first, so without a HUD the filter is not consulted and no refusal is
  // logged. A dropped command answers with a default ScriptObject.
  if (m_hud == nullptr || !Allowed(command)) return {};
  return m_hud->SendCommand(command, args);
}

void LevelScriptPlatform::SendCommandWithIntResult(const std::string& command, const std::vector<ScriptObject>& args,
                                                   IntResultHandler handler) {
  // When the command is dropped here, or the HUD has no controller, the handler is destroyed
  // without being called. A script must not count on an answer arriving.
  if (m_hud == nullptr || !Allowed(command)) return;
  // The controller is fetched from the HUD for each command and may be null. The handler is moved
  // into it, so it must not be used after this call.
  if (GameController* controller = m_hud->GetGameController())
    controller->OnCommandWithIntResult(command, args, std::move(handler));
}

void LevelScriptPlatform::SendCommandWithTextResult(const std::string& command, const std::vector<ScriptObject>& args,
                                                    TextResultHandler handler) {
  // Follows the same rules as the integer form: no HUD, a refusal or no controller means that the
  // handler is not called from here.
  if (m_hud == nullptr || !Allowed(command)) return;
  if (GameController* controller = m_hud->GetGameController())
    controller->OnCommandWithTextResult(command, args, std::move(handler));
}

bool LevelScriptPlatform::OpenUrl(const std::string& url) {
  const LevelOrigin origin = m_origin ? m_origin() : LevelOrigin::Downloaded;
  // ConfirmOpenUrl is handed to the filter, which decides with it, the origin and the address.
  // Refused URLs are not remembered as commands are, so each attempt logs a warning.
  if (!IsUrlAllowed(origin, url, ConfirmOpenUrl)) {
    Platform::Log::Warning("The level is not trusted: opening " + url + " is refused (a downloaded level may open an https "
                           "address the player agrees to).");
    return false;
  }
  return Platform::Device::OpenUrl(url);
}

void LevelScriptPlatform::LogEvent(const std::string& name, const std::string& json) {
  // Needs no HUD, unlike the commands: an allowed event goes straight to the logger.
  if (!Allowed(AnalyticsCommand)) return;
  Platform::EventLogger::LogEvent(name, json);
}

// False without a HUD even if developer mode is on, and false when no DeveloperMode callback is
// set.
bool LevelScriptPlatform::IsDev() const { return m_hud != nullptr && DeveloperMode && DeveloperMode(); }

// The HUD stores the opposite sense: a script asking for the pause (true) sets suppression to
// false, and false sets it to true.
void LevelScriptPlatform::SetEndgamePause(bool toPause) {
  if (m_hud != nullptr) m_hud->SetSuppressEndgamePause(!toPause);
}

// ---- LevelScriptEnvironment

void LevelScriptEnvironment::PlayMusic(const std::string& name) {
  // The clip table is taken from the host at each call instead of being kept, so the lookup uses
  // the resources loaded at that moment.
  if (m_sound != nullptr) m_sound->PlayMusic(&m_host.LoadedResources().UsedSoundClips, name, false);
}
void LevelScriptEnvironment::SetMusicVolume(float volume) {
  if (m_sound != nullptr) m_sound->SetMusicVolume(volume);
}
void LevelScriptEnvironment::PauseMusic() {
  if (m_sound != nullptr) m_sound->Pause();
}
void LevelScriptEnvironment::ResumeMusic() {
  if (m_sound != nullptr) m_sound->Resume();
}
void LevelScriptEnvironment::PlaySound(const std::string& nameOrPath, float volume) {
  if (m_sound != nullptr) m_sound->TryPlaySoundByNameOrPath(&m_host.LoadedResources().UsedSoundClips, nameOrPath, volume);
}

// Names go to their addresses through the sound manager's registry, as PlaySound's do.
bool LevelScriptEnvironment::HasSoundClip(const std::string& nameOrPath) const {
  const auto& clips = m_host.LoadedResources().UsedSoundClips;
  // Without a sound manager there is no name registry, so the text is looked up as it stands and
  // matches only if it is already a key of the table.
  const auto found = clips.find(m_sound != nullptr ? m_sound->MaybeToSoundPath(nameOrPath) : nameOrPath);
  // A key whose clip pointer is null counts as missing.
  return found != clips.end() && found->second != nullptr;
}

// A map with no control points counts as no terrain. The four map queries below test this first
// and answer zero instead of querying an empty map.
bool LevelScriptEnvironment::HasTerrain() const { return !m_tileMap.Map().ctrlPts.empty(); }

Scripting::ScriptEnvironment::Float2 LevelScriptEnvironment::GetMapSize() const {
  if (!HasTerrain()) return {};
  const Platform::Vector2 size = m_tileMap.Map().GetMapSize();
  return {size.x, size.y};
}
Scripting::ScriptEnvironment::Float2 LevelScriptEnvironment::GetMapCenterPoint() const {
  if (!HasTerrain()) return {};
  const Platform::Vector2 center = m_tileMap.Map().GetMapCenter();
  return {center.x, center.y};
}
std::int32_t LevelScriptEnvironment::GetTerrainTypeAtPoint(float x, float z) const {
  return HasTerrain() ? m_tileMap.Map().GetTerrainTypeAtPoint(x, z) : 0;
}
float LevelScriptEnvironment::GetTerrainHeightAtPoint(float x, float z) const {
  return HasTerrain() ? m_tileMap.Map().GetTerrainHeightAtPoint(x, z) : 0.0f;
}

// The chunk service is asked for on each call and can be null. Do not keep the pointer between
// calls, since it belongs to the current terrain.
void LevelScriptEnvironment::ChangePropLayerDisplay(const std::string& layer, bool display) {
  if (auto* chunks = m_host.TerrainChunks()) chunks->ChangePropLayerDisplay(layer, display);
}
void LevelScriptEnvironment::LoadPropLayer(const std::string& layer, bool initialDisplay) {
  if (auto* chunks = m_host.TerrainChunks()) chunks->LoadPropLayer(layer, initialDisplay);
}
void LevelScriptEnvironment::UnloadPropLayer(const std::string& layer) {
  if (auto* chunks = m_host.TerrainChunks()) chunks->UnloadPropLayer(layer);
}
// False also when there is no chunk service, so a script cannot tell that case from a layer that
// is not loaded.
bool LevelScriptEnvironment::GetPropLayerLoadStatus(const std::string& layer) const {
  const auto* chunks = m_host.TerrainChunks();
  return chunks != nullptr && chunks->GetPropLayerLoadStatus(layer);
}
// A zero vector stands for a missing service, which looks the same as a chunk placed at the
// origin.
Scripting::ScriptEnvironment::Float3 LevelScriptEnvironment::GetTerrainChunkPosition(const std::string& chunk) const {
  const auto* chunks = m_host.TerrainChunks();
  return chunks != nullptr ? FromVector(chunks->GetChunkPosition(chunk)) : Float3{};
}
bool LevelScriptEnvironment::SetTerrainChunkPosition(const std::string& chunk, Float3 pos, float duration) {
  auto* chunks = m_host.TerrainChunks();
  if (chunks == nullptr) return false;
  // A duration within EPSILON of zero takes the direct setter, so the smooth path is not given a
  // near-zero time. For example, 0 sets the position directly, while 2 goes to
  // SetChunkPositionSmooth.
  if (std::fabs(duration) < TileSystem::TerrainChunkService::EPSILON) return chunks->SetChunkPosition(chunk, ToVector(pos));
  return chunks->SetChunkPositionSmooth(chunk, ToVector(pos), duration);
}
// Returns the service's id for the new instance, which the instance methods below take; 0 when
// there is no service.
std::int32_t LevelScriptEnvironment::InstantiateTerrainChunk(const std::string& chunk, Float3 pos) {
  auto* chunks = m_host.TerrainChunks();
  return chunks != nullptr ? chunks->InstantiateTerrainChunk(chunk, ToVector(pos)) : 0;
}
void LevelScriptEnvironment::DestroyTerrainChunkInstance(std::int32_t instanceId) {
  if (auto* chunks = m_host.TerrainChunks()) chunks->DestroyTerrainChunkInstance(instanceId);
}
Scripting::ScriptEnvironment::Float3 LevelScriptEnvironment::GetTerrainChunkInstancePosition(std::int32_t instanceId) const {
  const auto* chunks = m_host.TerrainChunks();
  return chunks != nullptr ? FromVector(chunks->GetTerrainChunkInstancePosition(instanceId)) : Float3{};
}
// Splits on the duration just as SetTerrainChunkPosition does, but addresses one instance by its
// id instead of a chunk by its name.
bool LevelScriptEnvironment::SetTerrainChunkInstancePosition(std::int32_t instanceId, Float3 pos, float duration) {
  auto* chunks = m_host.TerrainChunks();
  if (chunks == nullptr) return false;
  if (std::fabs(duration) < TileSystem::TerrainChunkService::EPSILON)
    return chunks->SetChunkInstancePosition(instanceId, ToVector(pos));
  return chunks->SetChunkInstancePositionSmooth(instanceId, ToVector(pos), duration);
}

std::int32_t LevelScriptEnvironment::AddLine(Float3 start, Float3 end, float width, Color color, bool rectCap,
                                             const std::string& sprite, float texMultiplier) {
  // Without a line renderer the id is -1. Passing it on to the other line methods is harmless,
  // since each of them then finds m_lines null as well.
  if (m_lines == nullptr) return -1;
  const Presentation::OverlaySprite image{sprite};
  // An empty sprite name is passed as a null image. Otherwise the pointer refers to the local
  // above, which is gone once this method returns, so it is valid only during the call.
  return m_lines->CreateLine(ToVector(start), ToVector(end), width, ToColor(color), rectCap, sprite.empty() ? nullptr : &image,
                             texMultiplier);
}
std::int32_t LevelScriptEnvironment::AddGrid(Float3 center, float width, float height, std::int32_t xCount, std::int32_t zCount,
                                             float lineWidth, Color color, bool rectCap, const std::string& sprite,
                                             float texMultiplier) {
  if (m_lines == nullptr) return -1;
  // As in AddLine, the image lives only for the length of the call, and an empty name becomes null
  // below.
  const Presentation::OverlaySprite image{sprite};
  return m_lines->CreateGrid(ToVector(center), width, height, xCount, zCount, lineWidth, ToColor(color), rectCap,
                             sprite.empty() ? nullptr : &image, texMultiplier);
}
void LevelScriptEnvironment::RemoveLine(std::int32_t lineId) {
  if (m_lines != nullptr) m_lines->RemoveLine(lineId);
}
void LevelScriptEnvironment::MoveLine(std::int32_t lineId, Float3 start, Float3 end, float duration) {
  if (m_lines != nullptr) m_lines->MoveLine(lineId, ToVector(start), ToVector(end), duration);
}
void LevelScriptEnvironment::RemoveAllLines() {
  if (m_lines != nullptr) m_lines->RemoveAllLines();
}
void LevelScriptEnvironment::SetLineColor(std::int32_t lineId, Color color) {
  if (m_lines != nullptr) m_lines->SetLineTintColor(lineId, ToColor(color));
}
void LevelScriptEnvironment::SetLineDisplay(std::int32_t lineId, bool display) {
  if (m_lines != nullptr) m_lines->SetLineDisplay(lineId, display);
}
// Takes an id returned by AddGrid; single lines are removed through RemoveLine.
void LevelScriptEnvironment::RemoveGrid(std::int32_t gridId) {
  if (m_lines != nullptr) m_lines->RemoveGrid(gridId);
}

}  // namespace VORN::Engine::QVBridge
