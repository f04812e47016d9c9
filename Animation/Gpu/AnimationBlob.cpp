/*
 * Decodes a binary animation blob into clip, event, attachment and bone texture data, and throws
 * BlobFormatError when the bytes do not fit the format. One BlobReader moves forward through the
 * bytes, so the reading steps must run in file order: clips, events and attachments, then the
 * extra matrices, then the texture. CreateAnimationInfo turns the per-clip records into lists
 * indexed by clip position plus lookup tables, and the Build steps derive start frames and event
 * ids from those lists. Counts are compared with the bytes left before memory is set aside for
 * them.
 */
#include "Animation/Gpu/AnimationBlob.h"

#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "Animation/Gpu/AnimationUtils.h"
#include "Animation/Gpu/AnimatorMath.h"

namespace VORN::ZQ_AnimationSystem {
namespace {

// A matrix is 16 floats of 4 bytes, so 64 bytes.
constexpr std::size_t MatrixBytes = 16 * 4;
// The smallest records the blob can hold, for refusing counts that cannot fit.
constexpr std::size_t MinClipBytes = 1 + 4 + 4 + 4 + 4 + 1 + 4;
// The 1 is the length byte of an empty name and the rest are three int32s, which makes 13 bytes.
constexpr std::size_t MinEventBytes = 4 + 1 + 4 + 4;
// An empty name and the clip count make 5 bytes; the matrix arrays that follow are checked one by
// one as they are read.
constexpr std::size_t MinAttachmentBytes = 1 + 4;

std::string Describe(std::string_view what, std::int32_t index) { return std::string(what) + " " + std::to_string(index); }

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsWellFormedUtf8(std::span<const std::uint8_t> text) noexcept {
  // Each round decodes one character. For the bytes C3 A9 the lead gives length 2 and code 3, and
  // the next byte adds its low six bits: 3 * 64 + 0x29 = 0xE9, which is at least 0x80 and so
  // accepted.
  std::size_t i = 0;
  while (i < text.size()) {
    const std::uint8_t lead = text[i];
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, lowest = 0x80, code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, lowest = 0x800, code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, lowest = 0x10000, code = lead & 0x07u;
    } else {
      // Reached by a continuation byte (0x80 to 0xBF) in lead position and by lead bytes from 0xF8
      // up.
      return false;
    }
    // Checked before the loop below so that a character cut off at the end is not read past the
    // text.
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const std::uint8_t next = text[i + k];
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    // `lowest` is the smallest code that needs this many bytes. C0 80 decodes to 0, which is below
    // 0x80, and is refused as overlong.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

struct FixedId {
  std::string_view name;
  std::int32_t id;
};

// Ids are written out, so the order of rows does not matter. "action" and "action1" share id 4, so
// a blob holding both is refused by CreateAnimationInfo.
constexpr std::array FixedClipIds{
    FixedId{"attack", 0},       FixedId{"die", 1},
    FixedId{"idle", 2},         FixedId{"walk", 3},
    FixedId{"action", 4},       FixedId{"action1", 4},
    FixedId{"build", 5},        FixedId{"select", 6},
    FixedId{"close", 7},        FixedId{"open", 8},
    FixedId{"flying", 9},       FixedId{"action2", 10},
    FixedId{"hit", 11},         FixedId{"birth", 12},
    FixedId{"action3", 13},     FixedId{"action4", 14},
    FixedId{"action5", 15},     FixedId{"fidget", 16},
    FixedId{"attack1", 17},     FixedId{"victory", 18},
    FixedId{"jump_start", 19},  FixedId{"jump", 20},
    FixedId{"jump_end", 21},    FixedId{"channeling_start", 22},
    FixedId{"channeling", 23},  FixedId{"channeling_end", 24},
    FixedId{"attack2", 25},     FixedId{"dodge", 26},
    FixedId{"walk2", 27},       FixedId{"walk3", 28},
    FixedId{"walk4", 29},       FixedId{"walk5", 30},
    FixedId{"vfx_fadeout", 98}, FixedId{"sfx_loop", 99},
};

}  // namespace

// ---- BlobReader ----

void BlobReader::Truncated(std::size_t needed, std::string_view what) const {
  throw BlobFormatError("the blob ends inside " + std::string(what) + " (byte " + std::to_string(m_position) +
                        " needs " + std::to_string(needed) + " more, " + std::to_string(Remaining()) + " left)");
}

// The single point where the position advances and the end is checked; the other reads come
// through here. The result is a view into the blob, not a copy, so it is valid only while the
// blob's bytes are. On failure the position stays put, and Truncated reports it.
std::span<const std::uint8_t> BlobReader::ReadBytes(std::size_t count, std::string_view what) {
  if (count > Remaining()) Truncated(count, what);
  std::span<const std::uint8_t> bytes = m_bytes.subspan(m_position, count);
  m_position += count;
  return bytes;
}

void BlobReader::Skip(std::size_t count, std::string_view what) { (void)ReadBytes(count, what); }

std::int32_t BlobReader::ReadInt32(std::string_view what) {
  std::span<const std::uint8_t> b = ReadBytes(4, what);
  // Built from single bytes, lowest first, so the result does not depend on the machine's byte
  // order or on alignment: 01 02 00 00 gives 513. The shifts are done unsigned to keep the top
  // byte out of a sign bit.
  const std::uint32_t value = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                              (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  return static_cast<std::int32_t>(value);
}

float BlobReader::ReadFloat(std::string_view what) {
  // The bits are kept as they are, so NaN and infinities come through and the caller has to deal
  // with them.
  return std::bit_cast<float>(static_cast<std::uint32_t>(ReadInt32(what)));
}

bool BlobReader::ReadBool(std::string_view what) { return ReadBytes(1, what)[0] != 0; }

std::string BlobReader::ReadString(std::string_view what) {
  const std::size_t start = m_position;
  std::uint64_t length = 0;
  // The length comes in groups of seven bits, lowest first, and a set top bit means another byte
  // follows. AC 02 gives 0x2C + (2 << 7) = 44 + 256 = 300.
  for (int shift = 0;; shift += 7) {
    // The fifth byte is read at shift 28, so reaching 35 means it too asked for another. This
    // bounds the loop and the shift.
    if (shift >= 35) {
      throw BlobFormatError("the length of " + std::string(what) + " at byte " + std::to_string(start) +
                            " runs over five bytes");
    }
    const std::uint8_t byte = ReadBytes(1, what)[0];
    length |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  // Five groups can carry 35 bits, which is why the length is gathered in 64 bits and limited here
  // before it is used.
  if (length > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    throw BlobFormatError("the length of " + std::string(what) + " at byte " + std::to_string(start) + " is too large");
  }
  std::span<const std::uint8_t> text = ReadBytes(static_cast<std::size_t>(length), what);
  if (!IsWellFormedUtf8(text)) {
    throw BlobFormatError(std::string(what) + " at byte " + std::to_string(start) + " is not valid UTF-8");
  }
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

void BlobReader::CheckCount(std::int32_t count, std::size_t bytesEach, std::string_view what) const {
  if (count < 0) throw BlobFormatError(std::string(what) + " is negative (" + std::to_string(count) + ")");
  // Dividing the bytes left avoids the overflow that count * bytesEach could have. With 100 bytes
  // left and 22 for the smallest clip, 4 clips may fit and a count of 5 is refused. `bytesEach`
  // must not be zero.
  if (static_cast<std::size_t>(count) > Remaining() / bytesEach) {
    throw BlobFormatError(std::string(what) + " " + std::to_string(count) + " cannot fit in the " +
                          std::to_string(Remaining()) + " bytes left of the blob");
  }
}

// ---- Names ----

std::optional<std::int32_t> FixedClipId(std::string_view clipName) noexcept {
  // Names must match exactly, including case. No match is a normal result: CreateAnimationInfo
  // then hands out a counter id.
  for (const FixedId& entry : FixedClipIds) {
    if (entry.name == clipName) return entry.id;
  }
  return std::nullopt;
}

// This is 32-bit FNV-1a over the name's bytes, returned as a signed value, so negative hashes are
// normal. Different names can share a hash.
std::int32_t NameHash(std::string_view name) noexcept {
  std::uint32_t hash = 2166136261u;
  for (const char c : name) {
    // Going through uint8_t matters for bytes above 0x7F: where char is signed they would
    // otherwise be sign-extended and change the upper bits of the hash.
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  return static_cast<std::int32_t>(hash);
}

// ---- Reading ----

std::vector<AnimationClipInfo> ReadAnimationInfo(BlobReader& reader) {
  const std::int32_t clipCount = reader.ReadInt32("the clip count");
  // Must come before the vector is sized, or a corrupt count could ask for a huge allocation.
  reader.CheckCount(clipCount, MinClipBytes, "the clip count");
  std::vector<AnimationClipInfo> clips(static_cast<std::size_t>(clipCount));
  for (std::int32_t i = 0; i < clipCount; ++i) {
    const std::string what = Describe("clip", i);
    AnimationClipInfo& clip = clips[static_cast<std::size_t>(i)];
    clip.AnimationName = reader.ReadString(what + "'s name");
    clip.AnimationNameHash = NameHash(clip.AnimationName);
    clip.AnimationIndex = reader.ReadInt32(what);
    clip.TextureIndex = reader.ReadInt32(what);
    clip.TotalFrame = reader.ReadInt32(what);
    const float fps = reader.ReadFloat(what);
    // Truncated towards zero; values no int32 holds (and NaN) keep 0, as nothing reads the fps.
    clip.Fps = (fps > -2147483648.0f && fps < 2147483648.0f) ? static_cast<std::int32_t>(fps) : 0;
    clip.RootMotion = reader.ReadBool(what);
    clip.WrapMode = reader.ReadInt32(what);
    // BuildClipStartFrame relies on this: a negative count would make a later clip start before an
    // earlier one.
    if (clip.TotalFrame < 0) {
      throw BlobFormatError(what + " \"" + clip.AnimationName + "\" has a negative frame count (" +
                            std::to_string(clip.TotalFrame) + ")");
    }
  }

  const std::int32_t eventCount = reader.ReadInt32("the event count");
  reader.CheckCount(eventCount, MinEventBytes, "the event count");
  for (std::int32_t i = 0; i < eventCount; ++i) {
    const std::string what = Describe("event", i);
    const std::int32_t clipIndex = reader.ReadInt32(what);
    AnimationEvent event;
    event.EventName = reader.ReadString(what + "'s name");
    event.TriggerFrame = reader.ReadInt32(what);
    event.EventType = static_cast<AnimEventType>(reader.ReadInt32(what));
    // Events name their clip by index, so the index is checked before it is used below. They may
    // come in any clip order; within a clip they keep file order.
    if (clipIndex < 0 || clipIndex >= clipCount) {
      throw BlobFormatError(what + " \"" + event.EventName + "\" belongs to clip " + std::to_string(clipIndex) +
                            ", but the blob has " + std::to_string(clipCount) + " clips");
    }
    clips[static_cast<std::size_t>(clipIndex)].EventList.push_back(std::move(event));
  }

  const std::int32_t attachmentCount = reader.ReadInt32("the attachment count");
  // A count of zero or less means no attachments: the loop does not run. CheckCount is skipped
  // because it throws on negative values.
  if (attachmentCount > 0) reader.CheckCount(attachmentCount, MinAttachmentBytes, "the attachment count");
  for (std::int32_t i = 0; i < attachmentCount; ++i) {
    const std::string what = Describe("attachment", i);
    const std::string name = reader.ReadString(what + "'s name");
    const std::int32_t arrays = reader.ReadInt32(what + "'s clip count");
    // One matrix array per clip: more would belong to no clip, fewer would leave a clip without
    // the attachment's transforms.
    if (arrays != clipCount) {
      throw BlobFormatError(what + " \"" + name + "\" has " + std::to_string(arrays) + " matrix arrays for " +
                            std::to_string(clipCount) + " clips");
    }
    for (std::int32_t j = 0; j < arrays; ++j) {
      const std::string arrayWhat = what + "'s matrices of clip " + std::to_string(j);
      const std::int32_t frames = reader.ReadInt32(arrayWhat);
      // The count is held against the bytes left before reserve. Zero frames pass and give an
      // empty list.
      reader.CheckCount(frames, MatrixBytes, arrayWhat);
      std::vector<Matrix4> matrices;
      matrices.reserve(static_cast<std::size_t>(frames));
      for (std::int32_t k = 0; k < frames; ++k) matrices.push_back(AnimationUtils::ReadMatrix(reader));
      AnimationClipInfo& clip = clips[static_cast<std::size_t>(j)];
      // Each attachment adds exactly one list to each clip, so its index i is also its position in
      // AttachmentMatrixList, and all clips end up with the same name table.
      clip.AttachmentMatrixList.push_back(std::move(matrices));
      clip.AttachmentNameDict[name] = i;
    }
  }
  return clips;
}

AnimationInfo CreateAnimationInfo(std::vector<AnimationClipInfo> clips, std::string prefabName,
                                  std::vector<Platform::Vector3> attachmentBindpose) {
  // Needed for clips.front() below, which supplies the attachment names.
  if (clips.empty()) throw BlobFormatError("the blob has no clips");
  AnimationInfo info;
  // Hashed before the string is moved away on the next line.
  info.PrefabNameHash = NameHash(prefabName);
  info.PrefabName = std::move(prefabName);
  std::int32_t counter = FirstCounterClipId;
  for (std::size_t index = 0; index < clips.size(); ++index) {
    AnimationClipInfo& clip = clips[index];
    const std::optional<std::int32_t> fixed = FixedClipId(clip.AnimationName);
    // Only clips without a fixed id use up a counter value. The clips idle, spin, walk and roar
    // get 2, the first counter id, 3 and the counter id after it.
    const std::int32_t id = fixed ? *fixed : counter++;
    // Maps the id to the clip's position, which is the index into the lists filled below. emplace
    // leaves an existing entry alone, so the message can name both clips; this catches a clash
    // between fixed ids as well as one with a counter id.
    const auto [existing, added] = info.ClipRealIdDict.emplace(id, static_cast<std::int32_t>(index));
    if (!added) {
      throw BlobFormatError("clips " + std::to_string(existing->second) + " (\"" +
                            clips[static_cast<std::size_t>(existing->second)].AnimationName + "\") and " +
                            std::to_string(index) + " (\"" + clip.AnimationName + "\") both have clip id " +
                            std::to_string(id));
    }
    info.ClipNameDict[clip.AnimationName] = id;
    info.IsLoopClip.push_back(clip.WrapMode == 2);
    info.ClipFrameCounts.push_back(clip.TotalFrame);
    // The bulky lists are moved out of the clip, but its name stays, as a later clash may still
    // have to print it.
    info.EventList.push_back(std::move(clip.EventList));
    info.DynamicAttachmentMatList.push_back(std::move(clip.AttachmentMatrixList));
  }
  info.ClipCount = static_cast<std::int32_t>(clips.size());
  // The first clip's table stands for all, since ReadAnimationInfo gives each clip the same one.
  info.AttachmentNameDict = std::move(clips.front().AttachmentNameDict);
  info.AttachmentBindingPos = std::move(attachmentBindpose);
  return info;
}

// Lays the clips end to end: frame counts 30, 20 and 45 give starts 0, 30 and 50, and an end of
// 95. Needs the ClipFrameCounts that CreateAnimationInfo fills.
void BuildClipStartFrame(AnimationInfo& info) {
  info.ClipStartFrame.assign(info.ClipFrameCounts.size(), 0);
  std::int64_t start = 0;
  for (std::size_t i = 0; i < info.ClipFrameCounts.size(); ++i) {
    // The cast cannot lose anything, because the sum was checked at the end of the round before.
    info.ClipStartFrame[i] = static_cast<std::int32_t>(start);
    start += info.ClipFrameCounts[i];
    // The frame of the last clip's end must stay an int32, as the shaders' frame indexes are.
    if (start > std::numeric_limits<std::int32_t>::max()) {
      throw BlobFormatError("the clips' frames add up to more than an int32 holds");
    }
  }
}

// Numbers events through all clips in clip order, not in file order. If the file lists A for clip
// 1, B for clip 0 and C for clip 1, then B gets 0, A gets 1 and C gets 2. Names must be unique
// over the whole blob, even between clips.
void BuildAnimationEventDict(AnimationInfo& info) {
  info.EventDict.clear();
  std::int32_t id = 0;
  for (const std::vector<AnimationEvent>& events : info.EventList) {
    for (const AnimationEvent& event : events) {
      if (!info.EventDict.emplace(event.EventName, std::pair{id, event}).second) {
        throw BlobFormatError("the event name \"" + event.EventName + "\" appears twice");
      }
      ++id;
    }
  }
}

// The matrices are not kept, but the reader has to move past them for ReadTexture to start at the
// right byte.
void SkipExtraMatrices(BlobReader& reader) {
  const std::int32_t extraCount = reader.ReadInt32("the extra matrix count");
  if (extraCount <= 0) return;
  reader.CheckCount(extraCount, MatrixBytes, "the extra matrix count");
  // The product cannot overflow, as CheckCount has shown that this many bytes are left.
  reader.Skip(static_cast<std::size_t>(extraCount) * MatrixBytes, "the extra matrices");
}

std::optional<AnimationTexture> ReadTexture(BlobReader& reader, const std::string& blobName, bool alreadyHeld) {
  AnimationTexture texture;
  texture.Name = blobName;
  texture.BlockWidth = reader.ReadInt32("the bone texture's block width");
  texture.BlockHeight = reader.ReadInt32("the bone texture's block height");
  // When the texture is already held, the sizes and texels stay unread. The reader is then left in
  // the middle of the texture, so nothing may be read from it afterwards.
  if (alreadyHeld) return std::nullopt;
  texture.Width = reader.ReadInt32("the bone texture's width");
  texture.Height = reader.ReadInt32("the bone texture's height");
  const std::int32_t byteCount = reader.ReadInt32("the bone texture's byte count");
  if (texture.Width <= 0 || texture.Height <= 0) {
    throw BlobFormatError("the bone texture is " + std::to_string(texture.Width) + " x " +
                          std::to_string(texture.Height) + " texels");
  }
  // Both sizes are positive int32s, so their product fits an int64, but eight times it may not.
  const std::int64_t texelCount = static_cast<std::int64_t>(texture.Width) * texture.Height;
  const bool fitsInt64 = texelCount <= std::numeric_limits<std::int64_t>::max() / 8;
  // A texel takes 8 bytes, so 64 x 32 needs 64 * 32 * 8 = 16384. A negative byte count cannot
  // equal the positive product, so the cast to size_t below is sound.
  if (!fitsInt64 || byteCount != texelCount * 8) {
    throw BlobFormatError("the bone texture's byte count " + std::to_string(byteCount) + " is not " +
                          std::to_string(texture.Width) + " x " + std::to_string(texture.Height) + " x 8" +
                          (fitsInt64 ? " = " + std::to_string(texelCount * 8) : std::string()));
  }
  std::span<const std::uint8_t> texels = reader.ReadBytes(static_cast<std::size_t>(byteCount), "the bone texture's texels");
  // Copied out of the view, so the texture does not depend on the blob's bytes staying alive.
  texture.Texels.assign(texels.begin(), texels.end());
  return texture;
}

AnimationBlob ReadAnimationBlob(std::span<const std::uint8_t> bytes, std::string prefabName,
                                std::vector<Platform::Vector3> attachmentBindpose, const std::string& blobName,
                                bool textureHeld) {
  BlobReader reader(bytes);
  AnimationBlob blob;
  // The Build steps below need the lists made here, so this comes first. Any exception passes
  // straight to the caller, who gets no partly read blob.
  blob.Info = CreateAnimationInfo(ReadAnimationInfo(reader), std::move(prefabName), std::move(attachmentBindpose));
  BuildClipStartFrame(blob.Info);
  BuildAnimationEventDict(blob.Info);
  BuildAttachmentPoses(blob.Info);
  SkipExtraMatrices(reader);
  blob.Texture = ReadTexture(reader, blobName, textureHeld);
  return blob;
}

}  // namespace VORN::ZQ_AnimationSystem
