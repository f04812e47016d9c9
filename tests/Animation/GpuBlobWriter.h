/*
 * Builds baked data as plain bytes in memory. Low-level calls append little-endian numbers,
 * length-prefixed text and matrices and return the writer itself, so a record can be chained in
 * one statement. A whole blob comes from filling in a description and calling Write, which sends
 * clips, events, attachments, extra matrices and the texture block through one writer in that
 * fixed order. Nothing is padded or checked, so a reader must take the fields in exactly the order
 * and width they were written.
 */
#pragma once
// Writes baked animation blobs for the tests: a byte writer for hand-made (also broken) blobs
// and a description of a whole blob written in the baked layout.

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace VORN::Testing {

class BlobBytes {
 public:
  BlobBytes& Int32(std::int32_t value) {
    // Shifting the unsigned bit pattern gives the lowest byte first on any host: 258 becomes 02 01
    // 00 00, and -1 becomes four FF bytes.
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return *this;
  }
  // Carries the float's bits, not its rounded value, so 1.0f (0x3F800000) is stored as 00 00 80
  // 3F.
  BlobBytes& Float(float value) { return Int32(static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(value))); }
  BlobBytes& Bool(bool value) { return Byte(value ? 1 : 0); }
  BlobBytes& Byte(std::uint8_t value) {
    m_bytes.push_back(value);
    return *this;
  }
  // An unsigned LEB128 number.
  BlobBytes& Leb128(std::uint64_t value) {
    // The test comes last so that zero still writes one byte. 300 gives AC 02: its low seven bits
    // with the continuation bit set, then the remaining 2.
    do {
      std::uint8_t byte = value & 0x7F;
      value >>= 7;
      if (value != 0) byte |= 0x80;
      m_bytes.push_back(byte);
    } while (value != 0);
    return *this;
  }
  BlobBytes& String(const std::string& text) {
    // The prefix counts bytes, not characters; an empty text is a single zero byte.
    Leb128(text.size());
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return *this;
  }
  // 16 floats in row order.
  BlobBytes& Matrix(const std::array<float, 16>& rows) {
    for (const float value : rows) Float(value);
    return *this;
  }
  BlobBytes& Append(const std::vector<std::uint8_t>& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
  }

  const std::vector<std::uint8_t>& Bytes() const noexcept { return m_bytes; }

 private:
  std::vector<std::uint8_t> m_bytes;
};

// A translation matrix in row order (translation in m03, m13, m23).
inline std::array<float, 16> Translation(float x, float y, float z) {
  return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
}

struct BlobClip {
  std::string Name;
  std::int32_t Frames = 2;
  std::int32_t WrapMode = 2;
  float Fps = 30.0f;
  std::int32_t AnimationIndex = 0;
  std::int32_t TextureIndex = 0;
  bool RootMotion = false;
};

struct BlobEvent {
  std::int32_t Clip = 0;
  std::string Name;
  std::int32_t TriggerFrame = 0;
  std::int32_t Type = 0;
};

struct BlobAttachment {
  std::string Name;
  // Per clip, the matrices of its frames.
  std::vector<std::vector<std::array<float, 16>>> Matrices;
};

struct BlobDescription {
  std::vector<BlobClip> Clips;
  std::vector<BlobEvent> Events;
  std::vector<BlobAttachment> Attachments;
  std::int32_t ExtraMatrices = 0;
  std::int32_t BlockWidth = 1, BlockHeight = 1, Width = 1, Height = 1;
  std::vector<std::uint8_t> Texels;  // Width x Height x 8 bytes; empty: a fixed pattern

  std::vector<std::uint8_t> Write() const {
    BlobBytes out;
    out.Int32(static_cast<std::int32_t>(Clips.size()));
    for (const BlobClip& clip : Clips) {
      // The written order is not the order of the struct's fields: both indices come before the
      // frame count, and RootMotion before WrapMode.
      out.String(clip.Name).Int32(clip.AnimationIndex).Int32(clip.TextureIndex).Int32(clip.Frames).Float(clip.Fps);
      out.Bool(clip.RootMotion).Int32(clip.WrapMode);
    }
    out.Int32(static_cast<std::int32_t>(Events.size()));
    for (const BlobEvent& event : Events) out.Int32(event.Clip).String(event.Name).Int32(event.TriggerFrame).Int32(event.Type);
    out.Int32(static_cast<std::int32_t>(Attachments.size()));
    for (const BlobAttachment& attachment : Attachments) {
      out.String(attachment.Name).Int32(static_cast<std::int32_t>(attachment.Matrices.size()));
      for (const auto& frames : attachment.Matrices) {
        out.Int32(static_cast<std::int32_t>(frames.size()));
        for (const auto& matrix : frames) out.Matrix(matrix);
      }
    }
    out.Int32(ExtraMatrices);
    // Matrix i moves by i along x, so a test can tell from a matrix which index was read.
    for (std::int32_t i = 0; i < ExtraMatrices; ++i) out.Matrix(Translation(static_cast<float>(i), 0, 0));
    // The last number is the texel byte count, 1440 for 6 x 30. It comes from Width and Height,
    // not from the size of Texels.
    out.Int32(BlockWidth).Int32(BlockHeight).Int32(Width).Int32(Height).Int32(Width * Height * 8);
    if (!Texels.empty()) {
      for (const std::uint8_t byte : Texels) out.Byte(byte);
    } else {
      // The pattern runs 1, 8, 15 and wraps at 256. As 7 is odd, no value repeats within 256
      // bytes, which exposes a wrong offset.
      for (std::int32_t i = 0; i < Width * Height * 8; ++i) out.Byte(static_cast<std::uint8_t>(i * 7 + 1));
    }
    return out.Bytes();
  }
};

}  // namespace VORN::Testing
