// The parts of world creation that read the schema's messages: the level's music, and the
// terrain of the side file (the rest of world creation needs neither the level's data schema
// nor the terrain's).
#include <stdexcept>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/VORNPlayer.h"
#include "Engine/Presentation/Sound/SoundManager.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "platform/host/FrameLoop.h"
#include "proto/support/Json.h"
#include "vorn/engine/data.pb.h"
#include "vorn/engine/terrain.pb.h"

namespace VORN::Engine::QVBridge {

namespace Sim = Simulation;

Platform::Routine VORNPlayer::PlayLevelMusic() {
  Presentation::SoundManager& sound = *m_scene.Sound;
  // Sounds the level triggers while it sets itself up are not heard.
  while (!m_game || m_game->Input().FrameCount() < 2) co_await Platform::NextFrame{};
  sound.SuppressSound = false;
  if (sound.IsPlayMusicCalled()) co_return;
  const Sim::SharedData& data = *m_sharedData;
  if (data.MusicSettings != nullptr && data.MusicSettings->music_names_size() > 0 &&
      sound.PlayMusic(&m_resources.UsedSoundClips, data.MusicSettings->music_names(0), false))
    co_return;
  sound.PlayMusic(&m_resources.UsedSoundClips, DefaultMusic, false);
}

// ---- The terrain of the side file

Platform::Routine SideFileTerrain::LoadFileFromJsonAsync(std::string json, bool, std::function<void(float)> progress) {
  vorn::engine::proto::TerrainDataContainer terrain;
  if (!json.empty()) {
    const Proto::JsonResult result = Proto::ParseJson(json, terrain);
    if (!result.ok()) throw std::runtime_error("The terrain does not load: " + result.message);
  }
  m_useGridGraph = terrain.has_tilemapdata() && terrain.tilemapdata().usegridgraph();
  m_last = std::move(json);
  if (progress) progress(1.0f);
  co_return;
}

}  // namespace VORN::Engine::QVBridge
