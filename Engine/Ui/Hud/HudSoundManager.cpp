/*
 * Plays sounds by address through one audio source each. PlaySound restarts an existing source or
 * starts the Load routine, which awaits the clip, has AddSource store it and then plays it if
 * asked. Loads advance only through PumpRoutines.
 */
#include "Engine/Ui/Hud/HudSoundManager.h"

#include <utility>

#include "math/Utilities/VivideUtil.h"

namespace VORN::Engine::Ui::Hud {

HudSoundManager::HudSoundManager(Platform::Host::Mixer& mixer, Platform::Preferences& preferences)
    : m_mixer(mixer), m_preferences(preferences) {}

HudSoundManager::~HudSoundManager() = default;

bool HudSoundManager::IsPlaySound() const { return m_preferences.GetInt(PlaySoundKey, 1) == 1; }

void HudSoundManager::SetPlaySound(bool on) { m_preferences.SetInt(PlaySoundKey, on ? 1 : 0); }

void HudSoundManager::PlaySound(std::string_view path, bool loop) {
  if (!IsPlaySound()) return;
  if (auto* source = Source(path)) {
    source->Stop();  // from the start, also when paused
    source->Play();
    source->SetLoop(loop);
    return;
  }
  // The path is copied because the routine outlives this call, while the caller's view may not.
  m_routines.Start(Load(std::string(path), true, loop));
}

void HudSoundManager::StopSound(std::string_view path) {
  // A load still in progress has no source yet, so this does not cancel it.
  if (auto* source = Source(path)) source->Stop();
}

void HudSoundManager::LoadSound(std::string_view path) {
  if (Source(path) == nullptr) m_routines.Start(Load(std::string(path), false, false));
}

Presentation::AudioSource* HudSoundManager::Source(std::string_view path) const {
  auto found = m_sounds.find(path);
  return found == m_sounds.end() ? nullptr : found->second.get();
}

Platform::Routine HudSoundManager::Load(std::string path, bool play, bool loop) {
  std::shared_ptr<Presentation::AudioClip> clip;
  // The callback can write to the local clip by reference because the coroutine's frame keeps it
  // alive across the wait.
  co_await VivideUtil::LoadAsset<Presentation::AudioClip>(path, [&clip](std::shared_ptr<Presentation::AudioClip> loaded) {
    clip = std::move(loaded);
  });
  if (!clip) co_return;
  Presentation::AudioSource& source = AddSource(path, std::move(clip));
  if (play) {
    source.Play();
    source.SetLoop(loop);
  }
}

Presentation::AudioSource& HudSoundManager::AddSource(const std::string& path, std::shared_ptr<Presentation::AudioClip> clip) {
  auto& slot = m_sounds[path];
  // A second load of the same address finds the source already made and only replaces its clip, so
  // pointers from Source stay valid.
  if (!slot) slot = std::make_unique<Presentation::AudioSource>(m_mixer, path);
  slot->SetClip(std::move(clip));
  return *slot;
}

}  // namespace VORN::Engine::Ui::Hud
