#pragma once
// The audio mixer: sources that play clips into one stereo float stream.
//
// A source plays one clip of its own (from the start, once or looping) and any number of
// one-shot plays that overlap with it, all at the source's volume in [0, 1] (a one-shot at its
// own scale in [0, 1] too). Pausing a source holds all its plays; stopping ends them. A source
// may carry a filter, which gets the source's mixed block (all channels interleaved) before it
// joins the output. Clips of any rate are resampled linearly; mono clips play on both channels,
// clips of more channels give their first two. The output saturates at -1 and 1.
//
// Threads: the main thread calls every operation; the audio device (or a headless pump) calls
// Mix. One lock guards the state, and Mix holds it while it runs, so a filter must not call
// back into the mixer. Mix allocates nothing: voices come from a fixed pool (a play that finds
// the pool exhausted is dropped) and the scratch buffer is made with the mixer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace VORN::Platform::Host {

// Decoded samples shared with their owner (a loaded clip): interleaved floats in [-1, 1].
struct ClipSamples {
  std::shared_ptr<const void> Owner;  // keeps Samples alive
  std::span<const float> Samples;
  int Channels = 0;
  int Frequency = 0;

  bool IsPlayable() const noexcept { return Channels > 0 && Frequency > 0 && Samples.size() >= static_cast<std::size_t>(Channels); }
  std::size_t FrameCount() const noexcept { return Channels > 0 ? Samples.size() / static_cast<std::size_t>(Channels) : 0; }
};

// A sample limited to [-1, 1]; NaN becomes 0.
float Saturate(float sample);

class Mixer {
 public:
  using SourceId = std::int32_t;
  // Gets the source's mixed block in place: `samples` interleaved over `channels` channels.
  using Filter = std::function<void(std::span<float> samples, int channels)>;

  static constexpr int OutputChannels = 2;
  static constexpr int DefaultSampleRate = 48000;
  static constexpr int DefaultMaxVoices = 64;
  static constexpr std::size_t BlockFrames = 1024;  // frames mixed at a time

  explicit Mixer(int sampleRate = DefaultSampleRate, int maxVoices = DefaultMaxVoices);
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  int SampleRate() const noexcept { return m_sampleRate; }

  // ---- Sources (unknown ids are ignored; queries on them give false or 0) ----
  SourceId CreateSource();
  void DestroySource(SourceId source);
  void SetClip(SourceId source, ClipSamples clip);  // stops the source's own play
  void SetVolume(SourceId source, float volume);     // clamped to [0, 1]; NaN counts as 0
  float Volume(SourceId source) const;
  void SetLoop(SourceId source, bool loop);
  bool Loop(SourceId source) const;
  // Plays the source's clip from the start; a paused source resumes where it was instead.
  void Play(SourceId source);
  // Ends the clip and every one-shot of the source.
  void Stop(SourceId source);
  void Pause(SourceId source);
  void UnPause(SourceId source);
  // Whether the source is not paused and its clip or a one-shot of it is playing.
  bool IsPlaying(SourceId source) const;
  bool IsPaused(SourceId source) const;
  // Plays `clip` once on the source beside whatever it plays, at `volumeScale` (clamped to [0, 1]).
  void PlayOneShot(SourceId source, ClipSamples clip, float volumeScale);
  // Replaces the source's filter; an empty one removes it.
  void SetFilter(SourceId source, Filter filter);

  // Voices playing now, over all sources.
  int ActiveVoices() const;
  // Plays dropped because the pool was exhausted.
  std::int64_t DroppedPlays() const;

  // ---- Output ----
  // Mixes the next frames into `output` (interleaved stereo; its size must be even), replacing
  // what it held.
  void Mix(std::span<float> output);

 private:
  struct Voice {
    ClipSamples clip;
    std::uint64_t position = 0;  // in clip frames, 32.32 fixed point
    float gain = 1.0f;      // the one-shot's scale; 1 for the source's own play
    bool loop = false;
    bool active = false;
    SourceId source = -1;
    bool own = false;  // the source's own play (else a one-shot)
  };
  struct Source {
    bool alive = false;
    ClipSamples clip;
    float volume = 1.0f;
    bool loop = false;
    bool paused = false;
    Filter filter;
  };

  Source* Find(SourceId id);
  const Source* Find(SourceId id) const;
  int StartVoice(SourceId id, const ClipSamples& clip, float gain, bool loop, bool own);
  void StopVoices(SourceId id, bool ownOnly);
  void MixBlock(float* output, std::size_t frames);
  // Adds `frames` frames of the voice into `target` (stereo) at `gain`; false once its last
  // frame has been played.
  static bool Render(Voice& voice, float* target, std::size_t frames, float gain, int outputRate);

  mutable std::mutex m_mutex;
  int m_sampleRate;
  std::vector<Source> m_sources;
  std::vector<SourceId> m_freeSources;
  std::vector<Voice> m_voices;
  std::vector<float> m_scratch;  // one block, stereo
  std::int64_t m_dropped = 0;
};

}  // namespace VORN::Platform::Host
