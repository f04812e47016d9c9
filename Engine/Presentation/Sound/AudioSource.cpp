/*
 * Forwards playback calls to the host mixer under an id created in the constructor and given back
 * in the destructor. Volume, loop and play state are read back from the mixer, while the name,
 * clip and amplifier are held here. Gain above 1 goes through the amplifier, whose filter runs on
 * the mixed samples.
 */
#include "Engine/Presentation/Sound/AudioSource.h"

namespace VORN::Engine::Presentation {

Platform::Host::ClipSamples SamplesOf(const std::shared_ptr<AudioClip>& clip) {
  if (!clip) return {};
  return {clip, clip->Samples, clip->Channels, clip->Frequency};
}

void SoundAmplifier::OnAudioFilterRead(std::span<float> data, int) const {
  const float volume = Volume();
  for (float& sample : data) sample = Platform::Host::Saturate(sample * volume);
}

AudioSource::AudioSource(Platform::Host::Mixer& mixer, std::string name)
    : m_mixer(mixer), m_id(mixer.CreateSource()), m_name(std::move(name)) {}

AudioSource::~AudioSource() { m_mixer.DestroySource(m_id); }  // before the amplifier goes

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
  // The mixer gets the new samples before m_clip releases this object's hold on the previous clip.
  m_mixer.SetClip(m_id, SamplesOf(clip));
  m_clip = std::move(clip);
}

float AudioSource::Volume() const { return m_mixer.Volume(m_id); }
void AudioSource::SetVolume(float volume) { m_mixer.SetVolume(m_id, volume); }
bool AudioSource::Loop() const { return m_mixer.Loop(m_id); }
void AudioSource::SetLoop(bool loop) { m_mixer.SetLoop(m_id, loop); }
void AudioSource::Play() { m_mixer.Play(m_id); }
void AudioSource::Stop() { m_mixer.Stop(m_id); }
void AudioSource::Pause() { m_mixer.Pause(m_id); }
void AudioSource::UnPause() { m_mixer.UnPause(m_id); }
bool AudioSource::IsPlaying() const { return m_mixer.IsPlaying(m_id); }

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale) {
  m_mixer.PlayOneShot(m_id, SamplesOf(clip), volumeScale);
}

SoundAmplifier& AudioSource::AddAmplifier() {
  // Repeated calls return the same amplifier, so the filter is installed once. The callback holds
  // a raw pointer, which stays valid because the amplifier is never replaced.
  if (!m_amplifier) {
    m_amplifier = std::make_unique<SoundAmplifier>();
    const SoundAmplifier* amplifier = m_amplifier.get();
    m_mixer.SetFilter(m_id, [amplifier](std::span<float> data, int channels) {
      amplifier->OnAudioFilterRead(data, channels);
    });
  }
  return *m_amplifier;
}

void SoundExtensions::SetVolume(AudioSource& source, float volume) {
  if (!(volume > 1.0f)) {  // NaN too: the mixer takes it as 0
    source.SetVolume(volume);
    if (SoundAmplifier* amplifier = source.Amplifier()) amplifier->SetVolume(1.0f);
    return;
  }
  // For a volume of 1.5 the source plays at 1 and the amplifier multiplies by 1.5: a sample of 0.5
  // becomes 0.75, and 0.8 would reach 1.2 and is held at 1.
  SoundAmplifier& amplifier = source.Amplifier() ? *source.Amplifier() : source.AddAmplifier();
  source.SetVolume(1.0f);
  amplifier.SetVolume(volume);
}

}  // namespace VORN::Engine::Presentation
