/*
 * Exercises the mixer by playing short synthetic clips and comparing the interleaved stereo
 * output, sample by sample, with values worked out by hand. The helpers build a clip from literal
 * samples and pull a chosen number of frames. Playback moves only as frames are pulled, so each
 * check depends on how many the earlier calls in its test consumed. Left samples sit at even
 * indices and right ones at odd indices.
 */
#include "platform/host/Mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace VORN::Platform::Host {
namespace {

// `samples` is interleaved, so its length divided by `channels` gives the frames: eight values
// with four channels last two frames.
ClipSamples Clip(std::vector<float> samples, int channels = 1, int frequency = Mixer::DefaultSampleRate) {
  auto owner = std::make_shared<std::vector<float>>(std::move(samples));
  return {owner, *owner, channels, frequency};
}

// A clip holding one value for `frames` frames.
ClipSamples Constant(float value, std::size_t frames = 4800) { return Clip(std::vector<float>(frames, value)); }

// Mixes `frames` frames and returns the interleaved stereo output.
std::vector<float> Mixed(Mixer& mixer, std::size_t frames) {
  // The fill value lies outside the saturated output range, so a sample the mixer failed to write
  // would show up in the comparisons.
  std::vector<float> out(frames * 2, 7.0f);  // replaced, not added to
  mixer.Mix(out);
  return out;
}

TEST(MixerTest, SourceVolumeIsClampedToTheUnitRange) {
  const struct {
    float set;
    float kept;
  } cases[] = {{0.5f, 0.5f}, {2.0f, 1.0f}, {-1.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f},
               {std::numeric_limits<float>::infinity(), 1.0f}};
  // A fresh mixer per case keeps an earlier case's voice out of the sum.
  for (const auto& c : cases) {
    Mixer mixer;
    const Mixer::SourceId source = mixer.CreateSource();
    mixer.SetClip(source, Constant(0.5f));
    mixer.SetVolume(source, c.set);
    EXPECT_EQ(mixer.Volume(source), c.kept) << c.set;
    mixer.Play(source);
    const auto out = Mixed(mixer, 8);
    EXPECT_FLOAT_EQ(out[0], 0.5f * c.kept) << c.set;
    EXPECT_FLOAT_EQ(out[1], 0.5f * c.kept) << c.set;  // mono on both channels
  }
}

TEST(MixerTest, OneShotsOverlapTheSourcesOwnPlayAndStopEndsThemAll) {
  Mixer mixer;
  const Mixer::SourceId source = mixer.CreateSource();
  mixer.SetClip(source, Constant(0.1f));
  mixer.SetVolume(source, 0.5f);
  mixer.Play(source);
  mixer.PlayOneShot(source, Constant(0.4f), 0.5f);
  mixer.PlayOneShot(source, Constant(0.4f), 3.0f);  // a scale above 1 counts as 1
  EXPECT_EQ(mixer.ActiveVoices(), 3);
  // The source's volume scales its one-shots as well as its own clip: 0.5 * (0.1 + 0.2 + 0.4) =
  // 0.35.
  EXPECT_NEAR(Mixed(mixer, 4)[0], 0.5f * (0.1f + 0.4f * 0.5f + 0.4f), 1e-6f);
  mixer.Stop(source);
  EXPECT_FALSE(mixer.IsPlaying(source));
  EXPECT_EQ(Mixed(mixer, 4)[0], 0.0f);
  // A source playing only a one-shot is playing.
  mixer.PlayOneShot(source, Constant(0.2f, 10), 1.0f);
  EXPECT_TRUE(mixer.IsPlaying(source));
  // Pulling exactly the clip's ten frames must already end the voice, without a further mix to
  // notice it.
  Mixed(mixer, 10);
  EXPECT_FALSE(mixer.IsPlaying(source));
}

TEST(MixerTest, ClipsLoopOrEndAndPausingHoldsThePlace) {
  Mixer mixer;
  const Mixer::SourceId source = mixer.CreateSource();
  mixer.SetClip(source, Clip({0.1f, 0.2f, 0.3f, 0.4f}));
  mixer.SetLoop(source, true);
  mixer.Play(source);
  auto out = Mixed(mixer, 6);
  const float looped[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.1f, 0.2f};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(out[2 * i], looped[i]) << i;

  // Six frames of a four-frame loop leave the place at index 2, and the three silent frames mixed
  // during the pause must not move it.
  mixer.Pause(source);
  EXPECT_FALSE(mixer.IsPlaying(source));
  EXPECT_EQ(Mixed(mixer, 3)[0], 0.0f);
  mixer.Play(source);  // resumes where it was paused
  EXPECT_FLOAT_EQ(Mixed(mixer, 1)[0], 0.3f);
  // The place is now index 3, so a play that merely carried on would give 0.4 instead of 0.1.
  mixer.Play(source);  // restarts a playing source
  EXPECT_FLOAT_EQ(Mixed(mixer, 1)[0], 0.1f);

  // Looping is switched off mid-play with the place at index 1. Frames 0 to 2 give 0.2, 0.3 and
  // 0.4, and frame 3, at `out[6]`, is silent.
  mixer.SetLoop(source, false);
  out = Mixed(mixer, 5);
  EXPECT_FLOAT_EQ(out[4], 0.4f);
  EXPECT_EQ(out[6], 0.0f);  // the clip has ended
  EXPECT_FALSE(mixer.IsPlaying(source));
}

TEST(MixerTest, ClipsOfOtherRatesAndChannelCountsAreConverted) {
  Mixer mixer;
  const Mixer::SourceId slow = mixer.CreateSource();
  mixer.SetClip(slow, Clip({0.0f, 0.2f, 0.4f, 0.6f}, 1, 24000));
  mixer.Play(slow);
  const auto out = Mixed(mixer, 6);
  // Each output frame advances half a source frame, so odd frames fall midway between two samples:
  // frame 1 is (0.0 + 0.2) / 2 = 0.1.
  const float interpolated[] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(out[2 * i], interpolated[i], 1e-6f) << i;

  Mixer stereo;
  const Mixer::SourceId wide = stereo.CreateSource();
  stereo.SetClip(wide, Clip({0.1f, -0.2f, 0.3f, 0.9f, 0.5f, -0.5f, 0.5f, -0.5f}, 4));  // four channels
  stereo.Play(wide);
  const auto pair = Mixed(stereo, 2);
  EXPECT_FLOAT_EQ(pair[0], 0.1f);
  EXPECT_FLOAT_EQ(pair[1], -0.2f);  // the first two channels
  EXPECT_FLOAT_EQ(pair[2], 0.5f);
  EXPECT_FLOAT_EQ(pair[3], -0.5f);
}

TEST(MixerTest, AFilterGetsItsSourcesBlockAloneAndTheOutputSaturates) {
  Mixer mixer;
  const Mixer::SourceId filtered = mixer.CreateSource();
  const Mixer::SourceId plain = mixer.CreateSource();
  std::size_t seen = 0;
  mixer.SetFilter(filtered, [&seen](std::span<float> samples, int channels) {
    EXPECT_EQ(channels, 2);
    seen += samples.size();
    for (float& s : samples) s *= 3.0f;
  });
  mixer.SetClip(filtered, Constant(0.1f));
  mixer.SetClip(plain, Constant(0.2f));
  mixer.Play(filtered);
  mixer.Play(plain);
  auto out = Mixed(mixer, 3000);  // more than one block
  // Only the filtered source is tripled; a filter run over the whole mix would give 3 * (0.1 +
  // 0.2) = 0.9.
  EXPECT_NEAR(out[0], 0.3f + 0.2f, 1e-6f);
  EXPECT_NEAR(out[5999], 0.3f + 0.2f, 1e-6f);
  // 3000 stereo frames are 6000 samples, so across the blocks each sample passes through the
  // filter once.
  EXPECT_EQ(seen, 6000u);

  mixer.SetClip(plain, Constant(0.9f));
  mixer.Play(plain);
  EXPECT_EQ(Mixed(mixer, 1)[0], 1.0f);  // 0.3 + 0.9 saturates
  mixer.SetFilter(filtered, nullptr);
  mixer.SetClip(filtered, Constant(std::numeric_limits<float>::quiet_NaN()));
  // The other source has to be silent, or its samples would hide whether NaN became zero.
  mixer.Stop(plain);
  mixer.Play(filtered);
  EXPECT_EQ(Mixed(mixer, 1)[0], 0.0f);  // NaN samples come out silent
}

TEST(MixerTest, AFullVoicePoolDropsTheNewPlayAndUnknownSourcesAreIgnored) {
  Mixer mixer(48000, 2);
  const Mixer::SourceId source = mixer.CreateSource();
  for (int i = 0; i < 3; ++i) mixer.PlayOneShot(source, Constant(0.1f), 1.0f);
  EXPECT_EQ(mixer.ActiveVoices(), 2);
  EXPECT_EQ(mixer.DroppedPlays(), 1);
  EXPECT_NEAR(Mixed(mixer, 1)[0], 0.2f, 1e-6f);

  mixer.DestroySource(source);
  EXPECT_EQ(mixer.ActiveVoices(), 0);
  // The three ids are a destroyed one, a negative one and one that was never handed out.
  for (const Mixer::SourceId unknown : {source, -1, 99}) {
    mixer.Play(unknown);
    mixer.PlayOneShot(unknown, Constant(0.1f), 1.0f);
    mixer.SetVolume(unknown, 0.5f);
    EXPECT_FALSE(mixer.IsPlaying(unknown));
    EXPECT_EQ(mixer.Volume(unknown), 0.0f);
  }
  // The volume of 0.5 set on the destroyed id above must not reach the source that reuses it.
  EXPECT_EQ(mixer.CreateSource(), source);  // ids are reused
  EXPECT_EQ(mixer.Volume(source), 1.0f);    // as a new source
  // Unplayable clips play nothing.
  mixer.PlayOneShot(source, Clip({}), 1.0f);
  mixer.PlayOneShot(source, Clip({0.5f}, 1, 0), 1.0f);
  EXPECT_EQ(mixer.ActiveVoices(), 0);
}

}  // namespace
}  // namespace VORN::Platform::Host
