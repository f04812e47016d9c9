#pragma once
// The engine's audio sources as the sound manager uses them: a named object that plays one clip
// of its own and overlapping one-shots through the host mixer, and may carry a SoundAmplifier.
//
// SoundAmplifier is the sample gain filter that lets a source play louder than full volume: the
// audio thread hands it every mixed block of its source and it multiplies each sample by Volume,
// saturating at -1 and 1 (an int16 output would wrap otherwise). Volume is one float written by
// the main thread and read by the audio thread, atomically and without a lock.

#include <atomic>
#include <memory>
#include <span>
#include <string>

#include "Engine/Data/Loading/CustomMedia.h"
#include "platform/host/Mixer.h"

namespace VORN::Engine::Presentation {

using AudioClip = QVBridge::AudioClip;

// The mixer's view of a clip's samples; the clip stays alive while a play uses them.
Platform::Host::ClipSamples SamplesOf(const std::shared_ptr<AudioClip>& clip);

class SoundAmplifier {
 public:
  float Volume() const noexcept { return m_volume.load(std::memory_order_relaxed); }
  void SetVolume(float volume) noexcept { m_volume.store(volume, std::memory_order_relaxed); }
  // The filter: every sample times Volume, saturated.
  void OnAudioFilterRead(std::span<float> data, int channels) const;

 private:
  std::atomic<float> m_volume{1.0f};
};

class AudioSource {
 public:
  // A source of `mixer` named `name`; not playing.
  AudioSource(Platform::Host::Mixer& mixer, std::string name);
  ~AudioSource();
  AudioSource(const AudioSource&) = delete;
  AudioSource& operator=(const AudioSource&) = delete;

  const std::string& Name() const noexcept { return m_name; }
  const std::shared_ptr<AudioClip>& Clip() const noexcept { return m_clip; }
  void SetClip(std::shared_ptr<AudioClip> clip);
  float Volume() const;
  void SetVolume(float volume);  // clamped to [0, 1]
  bool Loop() const;
  void SetLoop(bool loop);
  void Play();  // the clip from the start, or on from where it was paused
  void Stop();
  void Pause();
  void UnPause();
  bool IsPlaying() const;
  void PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale);

  // The amplifier component on the source's object, if it has one.
  SoundAmplifier* Amplifier() noexcept { return m_amplifier.get(); }
  SoundAmplifier& AddAmplifier();

 private:
  Platform::Host::Mixer& m_mixer;
  Platform::Host::Mixer::SourceId m_id;
  std::string m_name;
  std::shared_ptr<AudioClip> m_clip;
  std::unique_ptr<SoundAmplifier> m_amplifier;
};

struct SoundExtensions {
  // Up to 1 the source's own volume (and an amplifier it carries back at 1); above 1 the source
  // at full volume and an amplifier (added when missing) at `volume`.
  static void SetVolume(AudioSource& source, float volume);
};

}  // namespace VORN::Engine::Presentation
