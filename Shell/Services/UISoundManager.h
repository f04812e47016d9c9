#pragma once
// UISoundManager: the kernel's service for the short interface sounds of the home page and the
// menus. Each sound path gets one audio source on its own child object (named after the path),
// holding the last clip loaded for it; a second play of a path restarts that source. Clips load
// on first use through the asset system as routines on this service; one that fails to load is
// dropped without a word to the caller.
//
// Sound is allowed when no kernel exists or the preference "PlaySound" holds 1. The sources play
// through the host mixer set with SetMixer (the app sets the host's); without one nothing plays.
// UISoundPlayer is the scene component that UI elements wire their click event to. Main thread
// only.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "Engine/Presentation/Sound/AudioSource.h"
#include "Shell/Services/TamsoSingleton.h"

namespace VORN::BrackMoor {

using AudioClip = Engine::Presentation::AudioClip;
using AudioSource = Engine::Presentation::AudioSource;

// The component on a sound's child object that owns its audio source.
class UISoundSource final : public Platform::SceneComponent {
 public:
  UISoundSource(Platform::Host::Mixer& mixer, std::string name) : Source(mixer, std::move(name)) {}
  AudioSource Source;
};

class UISoundManager final : public TamsoSingleton<UISoundManager> {
 public:
  static constexpr std::string_view Name = "UISoundManager";

  Platform::Routine Initialize(ProgressCallback progressCallback) override;
  float LoadingWeight() const override { return 1.0f; }

  void PlaySound(const std::string& path);
  void LoadSound(const std::string& path);
  void PlaySound(const std::string& name, std::shared_ptr<AudioClip> sound);
  // The source of `path`, given `clip`; none without a mixer.
  AudioSource* AddSource(const std::string& path, std::shared_ptr<AudioClip> clip);
  // The source of `path`, or none.
  AudioSource* FindSource(const std::string& path) const;
  std::size_t SourceCount() const noexcept { return m_sounds.size(); }

  // Whether sound is allowed now.
  static bool IsSoundAllowed();

  // The host mixer the sources play through (not owned; none: nothing plays).
  static void SetMixer(Platform::Host::Mixer* mixer) noexcept { s_mixer = mixer; }
  static Platform::Host::Mixer* GetMixer() noexcept { return s_mixer; }

 private:
  Platform::Routine LoadClip(std::string path, bool play);

  std::map<std::string, UISoundSource*, std::less<>> m_sounds;
  static inline Platform::Host::Mixer* s_mixer = nullptr;
};

// Plays one clip through UISoundManager; meant for UI click events.
class UISoundPlayer final : public Platform::SceneComponent {
 public:
  std::shared_ptr<AudioClip> SoundClip;
  void Play();
};

}  // namespace VORN::BrackMoor
