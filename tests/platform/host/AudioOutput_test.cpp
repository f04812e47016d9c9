/*
 * Runs audio output without a sound card and checks the WAV bytes that reach the disk. Samples go
 * in through WavWriter directly or through a mixer driven by HeadlessDevice; after closing, the
 * file is read back and its header fields and samples are decoded by hand.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/HeadlessDevice.h"
#include "platform/host/HostError.h"
#include "platform/host/WavWriter.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Platform::Host {
namespace {

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t U32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  // Little-endian, so the highest byte is taken first. The unsigned cast matters where char is
  // signed: 0x80 would otherwise spread its sign over the upper bits.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return v;
}
std::int16_t S16(const std::string& bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

TEST(WavWriterTest, WritesSixteenBitPcmWithItsSizesFilledIn) {
  ScopedDataFolder folder;
  const auto file = folder.Path() / "out.wav";
  {
    WavWriter wav(file, 48000, 2);
    wav.Write(std::vector<float>{0.0f, 1.0f, -1.0f, 0.5f});
    // Seven samples in all make three stereo frames of 4 bytes, hence the 12 data bytes after the
    // 44-byte header.
    wav.Write(std::vector<float>{2.0f, -3.0f, 0.25f});  // saturated; the half frame is dropped
    EXPECT_EQ(wav.FramesWritten(), 3u);
    wav.Close();
    wav.Close();  // once is enough
  }
  const std::string bytes = ReadBytes(file);
  ASSERT_EQ(bytes.size(), 44u + 12u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(U32(bytes, 4), 36u + 12u);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(U32(bytes, 24), 48000u);
  EXPECT_EQ(U32(bytes, 28), 48000u * 4u);
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(U32(bytes, 40), 12u);
  // Full scale is 32767 on both sides, and 0.5 gives 16383.5, rounded to 16384.
  const std::int16_t expected[] = {0, 32767, -32767, 16384, 32767, -32767};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(S16(bytes, 44 + 2 * i), expected[i]) << i;
}

TEST(WavWriterTest, AFileThatCannotBeMadeIsReportedWithItsPath) {
  ScopedDataFolder folder;
  try {
    WavWriter wav(folder.Path() / "no" / "such" / "folder.wav", 48000, 2);
    // Reached only if the constructor fails to throw.
    ADD_FAILURE();
  } catch (const HostError& e) {
    EXPECT_NE(std::string(e.what()).find("folder.wav"), std::string::npos) << e.what();
  }
}

TEST(HeadlessDeviceTest, MixesTheFramesThatPassedTimeHolds) {
  ScopedDataFolder folder;
  const auto file = folder.Path() / "run.wav";
  HeadlessDevice device({}, file, 44100);
  const Mixer::SourceId source = device.GetMixer().CreateSource();
  auto samples = std::make_shared<std::vector<float>>(44100, 0.5f);
  device.GetMixer().SetClip(source, {samples, *samples, 1, 44100});
  device.GetMixer().Play(source);
  for (int frame = 0; frame < 60; ++frame) device.AdvanceAudio(1.0 / 60.0);  // 735 frames each
  // 1/60 is inexact in binary, yet the total must be exact: rounding may not lose or add a frame
  // over the 60 calls.
  EXPECT_EQ(device.FramesMixed(), 44100);
  device.AdvanceAudio(0.0);
  device.AdvanceAudio(-1.0);  // time never runs back
  device.AdvanceAudio(1.0 / 3.0);
  EXPECT_EQ(device.FramesMixed(), 44100 + 14700);
  EXPECT_FALSE(device.GetMixer().IsPlaying(source));  // the one-second clip has ended
  device.CloseAudio();
  const std::string bytes = ReadBytes(file);
  // The mono clip comes out as stereo, 4 bytes a frame.
  EXPECT_EQ(U32(bytes, 40), (44100u + 14700u) * 4u);
  EXPECT_EQ(S16(bytes, 44), 16384);            // the clip
  // The clip fills the first 44100 frames, so this offset is the first frame after it.
  EXPECT_EQ(S16(bytes, 44 + 44100 * 4), 0);    // then silence
}

}  // namespace
}  // namespace VORN::Platform::Host
