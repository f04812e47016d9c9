/*
 * Mixes the clips of many sources into one block of interleaved float output. Control calls change
 * sources and claim or free slots in a shared pool of voices; Mix later walks that pool, resamples
 * what is active, applies volumes and filters, and clamps the sum. A voice is either its source's
 * own playback or a one-shot, and the own flag decides which calls end it. Both sides share this
 * state under m_mutex, which the public calls take and the private helpers expect to be held
 * already.
 */
#include "platform/host/Mixer.h"

#include <algorithm>
#include <cmath>

namespace VORN::Platform::Host {

namespace {

float ClampUnit(float value) {
  if (!(value > 0.0f)) return 0.0f;  // also NaN
  return value < 1.0f ? value : 1.0f;
}

}  // namespace

// Infinities are clamped like other large values; NaN fails both comparisons and reaches the last
// line.
float Saturate(float sample) {
  if (sample > 1.0f) return 1.0f;
  if (sample < -1.0f) return -1.0f;
  return sample == sample ? sample : 0.0f;  // NaN becomes silence
}

// The rate must be positive because Render divides by it. The scratch buffer holds one full block,
// which is why Mix never passes MixBlock more than BlockFrames.
Mixer::Mixer(int sampleRate, int maxVoices)
    : m_sampleRate(sampleRate > 0 ? sampleRate : DefaultSampleRate),
      m_voices(static_cast<std::size_t>(std::max(maxVoices, 1))),
      m_scratch(BlockFrames * OutputChannels) {}

// An id is an index into m_sources, and CreateSource reuses freed ones, last freed first. Call
// with m_mutex held and don't keep the pointer after unlocking, since DestroySource resets the
// slot.
Mixer::Source* Mixer::Find(SourceId id) {
  if (id < 0 || static_cast<std::size_t>(id) >= m_sources.size()) return nullptr;
  Source& source = m_sources[static_cast<std::size_t>(id)];
  return source.alive ? &source : nullptr;
}

const Mixer::Source* Mixer::Find(SourceId id) const { return const_cast<Mixer*>(this)->Find(id); }

Mixer::SourceId Mixer::CreateSource() {
  std::lock_guard lock(m_mutex);
  SourceId id;
  if (!m_freeSources.empty()) {
    id = m_freeSources.back();
    m_freeSources.pop_back();
  } else {
    id = static_cast<SourceId>(m_sources.size());
    m_sources.emplace_back();
  }
  m_sources[static_cast<std::size_t>(id)] = Source{};
  m_sources[static_cast<std::size_t>(id)].alive = true;
  return id;
}

void Mixer::DestroySource(SourceId id) {
  std::lock_guard lock(m_mutex);
  if (!Find(id)) return;
  // One-shots go too: a voice left active would play through whichever source gets this id next.
  StopVoices(id, false);
  m_sources[static_cast<std::size_t>(id)] = Source{};
  m_freeSources.push_back(id);
}

void Mixer::StopVoices(SourceId id, bool ownOnly) {
  for (Voice& voice : m_voices) {
    if (voice.active && voice.source == id && (!ownOnly || voice.own)) voice = Voice{};
  }
}

// Takes the first free slot and never cuts off a sounding voice to make room. A full pool counts
// as a dropped play; an unplayable clip returns -1 without being counted.
int Mixer::StartVoice(SourceId id, const ClipSamples& clip, float gain, bool loop, bool own) {
  if (!clip.IsPlayable()) return -1;
  for (std::size_t i = 0; i < m_voices.size(); ++i) {
    Voice& voice = m_voices[i];
    if (voice.active) continue;
    voice = Voice{clip, 0, gain, loop, true, id, own};
    return static_cast<int>(i);
  }
  ++m_dropped;
  return -1;
}

void Mixer::SetClip(SourceId id, ClipSamples clip) {
  std::lock_guard lock(m_mutex);
  Source* source = Find(id);
  if (!source) return;
  // Only the source's own voice ends; one-shots carry on with the clip they were started with.
  StopVoices(id, true);
  source->clip = std::move(clip);
}

void Mixer::SetVolume(SourceId id, float volume) {
  std::lock_guard lock(m_mutex);
  // MixBlock reads the volume for each block, so a change also reaches voices that are already
  // sounding, one-shots included.
  if (Source* source = Find(id)) source->volume = ClampUnit(volume);
}

float Mixer::Volume(SourceId id) const {
  std::lock_guard lock(m_mutex);
  const Source* source = Find(id);
  return source ? source->volume : 0.0f;
}

void Mixer::SetLoop(SourceId id, bool loop) {
  std::lock_guard lock(m_mutex);
  Source* source = Find(id);
  if (!source) return;
  source->loop = loop;
  for (Voice& voice : m_voices) {
    if (voice.active && voice.source == id && voice.own) voice.loop = loop;
  }
}

bool Mixer::Loop(SourceId id) const {
  std::lock_guard lock(m_mutex);
  const Source* source = Find(id);
  return source && source->loop;
}

void Mixer::Play(SourceId id) {
  std::lock_guard lock(m_mutex);
  Source* source = Find(id);
  if (!source) return;
  // A paused source resumes only if its own voice still exists. If SetClip removed it, or nothing
  // had been played, control falls through and the clip starts from the beginning, as it does when
  // Play is called on a source that is already playing.
  if (source->paused) {
    source->paused = false;
    for (const Voice& voice : m_voices) {
      if (voice.active && voice.source == id && voice.own) return;  // resumes where it was
    }
  }
  StopVoices(id, true);
  StartVoice(id, source->clip, 1.0f, source->loop, true);
}

void Mixer::Stop(SourceId id) {
  std::lock_guard lock(m_mutex);
  Source* source = Find(id);
  if (!source) return;
  StopVoices(id, false);
  // Without this, the source would stay paused and a later one-shot on it would be silent.
  source->paused = false;
}

void Mixer::Pause(SourceId id) {
  std::lock_guard lock(m_mutex);
  // Only the flag changes: voices keep their slots and positions, still count in ActiveVoices, and
  // MixBlock passes over them.
  if (Source* source = Find(id)) source->paused = true;
}

void Mixer::UnPause(SourceId id) {
  std::lock_guard lock(m_mutex);
  if (Source* source = Find(id)) source->paused = false;
}

bool Mixer::IsPlaying(SourceId id) const {
  std::lock_guard lock(m_mutex);
  const Source* source = Find(id);
  if (!source || source->paused) return false;
  // One-shots count as playing too, not just the source's own clip.
  return std::any_of(m_voices.begin(), m_voices.end(),
                     [id](const Voice& voice) { return voice.active && voice.source == id; });
}

bool Mixer::IsPaused(SourceId id) const {
  std::lock_guard lock(m_mutex);
  const Source* source = Find(id);
  return source && source->paused;
}

void Mixer::PlayOneShot(SourceId id, ClipSamples clip, float volumeScale) {
  std::lock_guard lock(m_mutex);
  if (!Find(id)) return;
  // The scale multiplies the source volume at mix time, so 0.5 on a source at volume 0.5 plays at
  // 0.25. Not being an own voice, it survives Play and SetClip but not Stop.
  StartVoice(id, clip, ClampUnit(volumeScale), false, false);
}

void Mixer::SetFilter(SourceId id, Filter filter) {
  std::lock_guard lock(m_mutex);
  if (Source* source = Find(id)) source->filter = std::move(filter);
}

int Mixer::ActiveVoices() const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(std::count_if(m_voices.begin(), m_voices.end(), [](const Voice& v) { return v.active; }));
}

std::int64_t Mixer::DroppedPlays() const {
  std::lock_guard lock(m_mutex);
  return m_dropped;
}

// Adds the voice to target rather than overwriting it, and saves the position so the next block
// continues seamlessly. Returns false once a non-looping clip is used up, which tells the caller
// to free the slot.
bool Mixer::Render(Voice& voice, float* target, std::size_t frames, float gain, int outputRate) {
  const ClipSamples& clip = voice.clip;
  const std::uint64_t count = clip.FrameCount();
  const auto channels = static_cast<std::size_t>(clip.Channels);
  const float* samples = clip.Samples.data();
  const std::size_t right = channels > 1 ? 1 : 0;
  constexpr int FractionBits = 32;
  constexpr std::uint64_t One = std::uint64_t{1} << FractionBits;
  constexpr float FractionScale = 1.0f / static_cast<float>(One);
  const std::uint64_t end = count << FractionBits;
  // Positions are fixed point, with the frame number above 32 fraction bits. A 24000 Hz clip at
  // 48000 Hz output steps by 2^31, half a frame per output frame.
  const auto step = static_cast<std::uint64_t>(
      std::llround(static_cast<double>(clip.Frequency) / static_cast<double>(outputRate) * static_cast<double>(One)));
  std::uint64_t position = voice.position;
  std::size_t f = 0;

  if (step == One && (position & (One - 1)) == 0) {
    // Same rate, on a sample: no interpolation.
    while (f < frames) {
      if (position >= end) {
        if (!voice.loop) break;
        position = 0;
      }
      const std::size_t index = static_cast<std::size_t>(position >> FractionBits);
      // Stopping the run at the clip's end makes position land exactly on end, so wrapping to 0
      // loses nothing.
      const std::size_t run = std::min<std::size_t>(frames - f, static_cast<std::size_t>(count) - index);
      const float* in = samples + index * channels;
      float* out = target + f * OutputChannels;
      for (std::size_t k = 0; k < run; ++k) {
        out[0] += in[0] * gain;
        out[1] += in[right] * gain;
        in += channels;
        out += OutputChannels;
      }
      f += run;
      position += static_cast<std::uint64_t>(run) << FractionBits;
    }
    voice.position = position;
    return voice.loop || position < end;
  }

  // Linear interpolation. Positions before the clip's last frame have their next frame in the
  // clip, so runs of them need no end checks; the last frame and the wrap go one at a time.
  const std::uint64_t last = end - One;
  while (f < frames) {
    if (position < last) {
      // Rounded-up count of steps that start before the last frame. With 4 frames, a half-frame
      // step and position 0, last is 3 and room is 6: positions 0 to 2.5.
      const std::uint64_t room = (last - position + step - 1) / step;
      const std::size_t run = static_cast<std::size_t>(std::min<std::uint64_t>(frames - f, room));
      float* out = target + f * OutputChannels;
      for (std::size_t k = 0; k < run; ++k) {
        const float* a = samples + static_cast<std::size_t>(position >> FractionBits) * channels;
        const float* b = a + channels;
        const float t = static_cast<float>(position & (One - 1)) * FractionScale;
        out[0] += (a[0] + (b[0] - a[0]) * t) * gain;
        out[1] += (a[right] + (b[right] - a[right]) * t) * gain;
        out += OutputChannels;
        position += step;
      }
      f += run;
      continue;
    }
    if (position >= end) {
      if (!voice.loop) break;
      // Keeps the overshoot so the loop stays in time: in a 4-frame clip, 4.25 becomes 0.25, not
      // 0.
      position %= end;
      continue;
    }
    const float* a = samples + static_cast<std::size_t>(count - 1) * channels;
    // A loop blends its last frame into its first; otherwise the last frame is held.
    const float* b = voice.loop ? samples : a;
    const float t = static_cast<float>(position & (One - 1)) * FractionScale;
    target[f * OutputChannels] += (a[0] + (b[0] - a[0]) * t) * gain;
    target[f * OutputChannels + 1] += (a[right] + (b[right] - a[right]) * t) * gain;
    position += step;
    ++f;
  }
  voice.position = position;
  return voice.loop || position < end;
}

void Mixer::MixBlock(float* output, std::size_t frames) {
  std::fill(output, output + frames * OutputChannels, 0.0f);
  // Sources without a filter mix straight into the output.
  for (Voice& voice : m_voices) {
    if (!voice.active) continue;
    const Source& source = m_sources[static_cast<std::size_t>(voice.source)];
    if (source.paused || source.filter) continue;
    if (!Render(voice, output, frames, source.volume * voice.gain, m_sampleRate)) voice = Voice{};
  }
  // A filtered source mixes into the scratch block, which its filter gets before it joins.
  for (std::size_t s = 0; s < m_sources.size(); ++s) {
    Source& source = m_sources[s];
    if (!source.alive || source.paused || !source.filter) continue;
    bool any = false;
    for (Voice& voice : m_voices) {
      if (!voice.active || voice.source != static_cast<SourceId>(s)) continue;
      if (!any) std::fill(m_scratch.begin(), m_scratch.begin() + static_cast<std::ptrdiff_t>(frames * OutputChannels), 0.0f);
      any = true;
      if (!Render(voice, m_scratch.data(), frames, source.volume * voice.gain, m_sampleRate)) voice = Voice{};
    }
    if (!any) continue;
    // Runs with m_mutex held, and only when the source had an active voice in this block. It gets
    // the samples after volume but before clamping.
    source.filter(std::span<float>(m_scratch.data(), frames * OutputChannels), OutputChannels);
    for (std::size_t i = 0; i < frames * OutputChannels; ++i) output[i] += m_scratch[i];
  }
  // Clamping waits until everything is summed, so loud voices of opposite sign can still cancel:
  // 1.5 and -0.75 give 0.75.
  for (std::size_t i = 0; i < frames * OutputChannels; ++i) output[i] = Saturate(output[i]);
}

void Mixer::Mix(std::span<float> output) {
  std::lock_guard lock(m_mutex);
  const std::size_t totalFrames = output.size() / OutputChannels;
  std::size_t done = 0;
  while (done < totalFrames) {
    // Two and a half blocks of output become three calls, the last with half a block.
    const std::size_t frames = std::min(BlockFrames, totalFrames - done);
    MixBlock(output.data() + done * OutputChannels, frames);
    done += frames;
  }
  // An odd trailing sample has no frame: silence.
  if (output.size() % OutputChannels != 0) output.back() = 0.0f;
}

}  // namespace VORN::Platform::Host
