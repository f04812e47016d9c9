/*
 * Builds blob blocks out of chunks of zeroed memory and converts blob text between UTF-8 and
 * UTF-16. AllocateBytes hands out memory, and AddPatch notes which array field belongs to which
 * allocation as chunk and offset pairs. When a block is made, ChunkBases gives the chunks their
 * places, then WriteBlock copies them there and turns the patches into relative offsets.
 * CreateBlock leaves the builder as it was, while ReleaseBlock empties it and may hand over the
 * last chunk's buffer as the block.
 */
#include "platform/ecs/Blob.h"

#include <algorithm>

#include "proto/support/Utf8.h"

namespace VORN::Platform::Ecs {

namespace {

constexpr std::int64_t BlockAlignment = 16;

// Relies on integer division, so value must not be negative: with alignment 16, 20 gives 35 / 16 *
// 16 = 32, and 32 stays 32.
std::int64_t AlignUp(std::int64_t value, std::int64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Decodes UTF-8; each byte that starts no well-formed sequence becomes one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  while (p < end) {
    std::uint32_t code = *p;
    int length = 1;
    if (code >= 0x80) {
      length = Proto::Detail::Utf8SequenceLength(p, end, code);
      if (length == 0) {
        code = 0xFFFD;
        length = 1;
      }
    }
    if (code >= 0x10000) {
      // Code points above U+FFFF take a surrogate pair: U+1F600 leaves 0xF600, whose upper bits
      // 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDE00.
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
    p += length;
  }
  return out;
}

}  // namespace

std::string BlobString::ToString() const {
  std::string out;
  const std::span<const char16_t> units = AsSpan();
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    // The bounds test comes before the look at the next unit, so a trailing high surrogate reads
    // nothing past the end. The units 0xD83D, 0xDE00 join back to U+1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      Proto::Detail::AppendUtf8(out, 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      Proto::Detail::AppendUtf8(out, 0xFFFD);
    } else {
      Proto::Detail::AppendUtf8(out, unit);
    }
  }
  return out;
}

// Must match the aligned new used for blocks and for chunk buffers, since ReleaseBlock can make a
// chunk's buffer the Data freed here.
Detail::BlobBlock::~BlobBlock() { ::operator delete(Data, std::align_val_t{BlockAlignment}); }

void BlobBuilder::AlignedDelete::operator()(std::byte* memory) const noexcept {
  ::operator delete(memory, std::align_val_t{BlockAlignment});
}

BlobBuilder::BlobBuilder(std::int32_t chunkSize) : m_chunkSize(chunkSize) {
  if (chunkSize < 64) throw std::invalid_argument("BlobBuilder: a chunk size below 64 bytes");
}

BlobBuilder::~BlobBuilder() = default;

// Tries the last chunk and otherwise opens another, leaving the rest of the old one unused.
// Earlier chunks therefore stop growing, which keeps a Prefix measured here valid until release.
// Offsets are at least 4-byte aligned: after 5 used bytes the next allocation starts at 8 or
// later.
BlobBuilder::Location BlobBuilder::AllocateBytes(std::int64_t size, std::size_t alignment) {
  const auto align = static_cast<std::int64_t>(std::max<std::size_t>(alignment, 4));
  if (!m_chunks.empty()) {
    Chunk& last = m_chunks.back();
    const std::int64_t offset = AlignUp(last.Used, align);
    if (offset + size <= last.Size) {
      // Chunk memory is zeroed as it is handed out, the alignment gap included: nothing reads a
      // chunk past its used bytes, so the unused rest of a chunk is never written at all.
      std::memset(last.Memory() + last.Used, 0, static_cast<std::size_t>(offset + size - last.Used));
      last.Used = static_cast<std::int32_t>(offset + size);
      return {last.Memory() + offset, static_cast<std::int32_t>(m_chunks.size() - 1), static_cast<std::int32_t>(offset)};
    }
  }
  // A new chunk; an allocation larger than a chunk gets one of its own size, with room in front
  // for the chunks before it when they are no larger (see ReleaseBlobAssetReference).
  const std::int64_t chunkSize = std::max<std::int64_t>(m_chunkSize, AlignUp(size, BlockAlignment));
  const std::int64_t before = UsedBytes();
  // Array offsets are stored as 32-bit integers, so the total is limited before the memory is
  // allocated.
  if (before + chunkSize + BlockAlignment > INT32_MAX) throw std::length_error("BlobBuilder: a blob of more than 2 GiB");
  Chunk chunk;
  // With 65536-byte chunks and 100 bytes used so far, a request for 100000 bytes gets Prefix 112
  // and a 100112-byte buffer. The limit on the prefix keeps it from more than doubling the buffer.
  chunk.Prefix = size > m_chunkSize && before <= chunkSize ? before : 0;
  const auto bufferSize = static_cast<std::size_t>(AlignUp(chunk.Prefix + chunkSize, BlockAlignment));
  chunk.Buffer.reset(static_cast<std::byte*>(::operator new(bufferSize, std::align_val_t{BlockAlignment})));
  std::memset(chunk.Memory(), 0, static_cast<std::size_t>(size));
  chunk.Size = static_cast<std::int32_t>(chunkSize);
  chunk.Used = static_cast<std::int32_t>(size);
  // The key is the first byte after the prefix, so offsets found from it match Location.Offset.
  // Moving the chunk into the vector does not move its memory, so the key stays right.
  m_chunkByAddress.emplace(reinterpret_cast<std::uintptr_t>(chunk.Memory()), static_cast<std::int32_t>(m_chunks.size()));
  m_chunks.push_back(std::move(chunk));
  return {m_chunks.back().Memory(), static_cast<std::int32_t>(m_chunks.size() - 1), 0};
}

BlobBuilder::Location BlobBuilder::Find(const void* address, std::size_t size) const {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  // upper_bound gives the first chunk that starts after the address, so the one before it is the
  // sole candidate. The whole field must then fit in that chunk's used bytes.
  auto it = m_chunkByAddress.upper_bound(at);
  if (it != m_chunkByAddress.begin()) {
    --it;
    const Chunk& chunk = m_chunks[static_cast<std::size_t>(it->second)];
    const std::uintptr_t offset = at - it->first;
    if (offset + size <= static_cast<std::uintptr_t>(chunk.Used)) {
      return {const_cast<void*>(address), it->second, static_cast<std::int32_t>(offset)};
    }
  }
  throw std::logic_error("BlobBuilder: the array field does not lie in this builder's memory");
}

void BlobBuilder::AddPatch(const void* field, Location target) {
  // A BlobArray has the same size for any element type, so char serves here. The distance itself
  // is unknown until the chunks have their bases.
  m_patches.push_back(Patch{Find(field, sizeof(BlobArray<char>)), target});
}

void BlobBuilder::AllocateString(BlobString& field, std::u16string_view text) {
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) throw std::length_error("BlobBuilder: a string of more than 2^31 code units");
  const std::span<char16_t> units = Allocate<char16_t>(field, static_cast<std::int32_t>(text.size()));
  std::copy(text.begin(), text.end(), units.begin());
}

void BlobBuilder::AllocateString(BlobString& field, std::string_view utf8) { AllocateString(field, std::u16string_view(Utf8ToUtf16(utf8))); }

// Must round as ChunkBases does, because ReleaseBlock compares a Prefix taken from this sum with a
// base computed there. Chunks using 20 and 40 bytes count as 32 + 48 = 80.
std::int64_t BlobBuilder::UsedBytes() const {
  std::int64_t total = 0;
  for (const Chunk& chunk : m_chunks) total += AlignUp(chunk.Used, BlockAlignment);
  return total;
}

std::vector<std::int64_t> BlobBuilder::ChunkBases(std::int64_t& total) const {
  std::vector<std::int64_t> base(m_chunks.size());
  total = 0;
  for (std::size_t i = 0; i < m_chunks.size(); ++i) {
    base[i] = total;
    total += AlignUp(m_chunks[i].Used, BlockAlignment);
  }
  return base;
}

void BlobBuilder::WriteBlock(std::byte* data, const std::vector<std::int64_t>& base, std::int64_t total, std::size_t inPlace) const {
  // Each chunk's used bytes are copied; only the padding after each chunk (up to the next 16-byte
  // boundary) and the tail of a block shorter than 16 bytes are zeroed, as no copy writes them.
  for (std::size_t i = 0; i < m_chunks.size(); ++i) {
    const auto used = static_cast<std::size_t>(m_chunks[i].Used);
    if (i != inPlace) std::memcpy(data + base[i], m_chunks[i].Memory(), used);
    const std::int64_t end = i + 1 < m_chunks.size() ? base[i + 1] : std::max<std::int64_t>(total, BlockAlignment);
    std::memset(data + base[i] + used, 0, static_cast<std::size_t>(end - base[i]) - used);
  }
  if (m_chunks.empty()) std::memset(data, 0, static_cast<std::size_t>(BlockAlignment));
  for (const Patch& patch : m_patches) {
    const std::int64_t field = base[static_cast<std::size_t>(patch.Field.Chunk)] + patch.Field.Offset;
    const std::int64_t target = base[static_cast<std::size_t>(patch.Target.Chunk)] + patch.Target.Offset;
    // A field at 8 with its elements at 32 stores 24. This has to follow the copying above, which
    // would otherwise overwrite the offset.
    const auto offset = static_cast<std::int32_t>(target - field);
    std::memcpy(data + field, &offset, sizeof(offset));
  }
}

std::shared_ptr<const Detail::BlobBlock> BlobBuilder::CreateBlock() const {
  std::int64_t total = 0;
  const std::vector<std::int64_t> base = ChunkBases(total);
  auto block = std::make_shared<Detail::BlobBlock>();
  block->Data = static_cast<std::byte*>(::operator new(static_cast<std::size_t>(std::max<std::int64_t>(total, BlockAlignment)),
                                                       std::align_val_t{BlockAlignment}));
  block->Length = total;
  WriteBlock(block->Data, base, total, m_chunks.size());
  return block;
}

std::shared_ptr<const Detail::BlobBlock> BlobBuilder::ReleaseBlock() {
  std::int64_t total = 0;
  const std::vector<std::int64_t> base = ChunkBases(total);
  // The last chunk is taken when its room in front is exactly the chunks before it: the chunk
  // already lies where the block wants it, and its buffer reaches the block's end.
  const bool take = m_chunks.size() > 1 && m_chunks.back().Prefix == base.back();
  std::shared_ptr<const Detail::BlobBlock> block;
  if (take) {
    auto taken = std::make_shared<Detail::BlobBlock>();
    taken->Data = m_chunks.back().Buffer.get();
    taken->Length = total;
    WriteBlock(taken->Data, base, total, m_chunks.size() - 1);
    (void)m_chunks.back().Buffer.release();
    block = std::move(taken);
  } else {
    block = CreateBlock();
  }
  m_chunks.clear();
  m_chunkByAddress.clear();
  m_patches.clear();
  m_rootType = nullptr;
  return block;
}

}  // namespace VORN::Platform::Ecs
