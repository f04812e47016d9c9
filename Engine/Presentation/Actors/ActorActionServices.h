#pragma once
// What the actor actions reach of the level host beyond the renderers: the level's loaded sound
// clips, whether the level runs inside the level editor, and the camera that shake_camera moves.
// The level host fills it on the actor dispatch; a game without a host leaves it empty, and then
// sounds and music find no clip, the level is not in the editor and no camera shakes.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace VORN::Engine::QVBridge {
class AudioClip;
}

namespace VORN::Engine::Presentation {

// The level's clips by sound name or path (as the sound manager declares it).
using SoundClipMap = std::map<std::string, std::shared_ptr<QVBridge::AudioClip>, std::less<>>;

// The camera's shake: the level host's camera controller implements it.
class ICameraShake {
 public:
  static constexpr float DefaultDuration = 0.18f;  // seconds
  static constexpr float DefaultStrength = 0.1f;
  static constexpr std::int32_t DefaultVibrato = 200;

  virtual ~ICameraShake() = default;
  virtual void Shake(float duration, float strength, std::int32_t vibrato) = 0;
};

struct ActorActionServices {
  const SoundClipMap* UsedSoundClips = nullptr;  // must outlive the dispatch; null: no clip is found
  ICameraShake* Camera = nullptr;                // null: shake_camera does nothing
};

}  // namespace VORN::Engine::Presentation
