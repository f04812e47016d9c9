#include "platform/ecs/Blob.h"

#include <algorithm>

namespace VORN::Platform::Ecs {

namespace {

constexpr std::int64_t BlockAlignment = 16;

std::int64_t AlignUp(std::int64_t value, std::int64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Decodes UTF-8; each maximal ill-formed subsequence becomes one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      ++i;
      continue;
    }
    int length = 0;
    char32_t code = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    }
    std::size_t consumed = 1;
    bool valid = length > 0;
    for (int k = 1; valid && k < length; ++k) {
      if (i + k >= text.size()) {
        valid = false;
        break;
      }
      const auto next = static_cast<unsigned char>(text[i + k]);
      const unsigned char min = k == 1 ? low : 0x80, max = k == 1 ? high : 0xBF;
      if (next < min || next > max) {
        valid = false;
        break;
      }
      code = (code << 6) | (next & 0x3F);
      consumed = static_cast<std::size_t>(k) + 1;
    }
    if (!valid) {
      out += u'\uFFFD';
      i += consumed;
      continue;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
    i += static_cast<std::size_t>(length);
  }
  return out;
}

}  // namespace

std::string BlobString::ToString() const {
  std::string out;
  const std::span<const char16_t> units = AsSpan();
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

Detail::BlobBlock::~BlobBlock() { ::operator delete(Data, std::align_val_t{BlockAlignment}); }

BlobBuilder::BlobBuilder(std::int32_t chunkSize) : m_chunkSize(chunkSize) {
  if (chunkSize < 64) throw std::invalid_argument("BlobBuilder: a chunk size below 64 bytes");
}

BlobBuilder::~BlobBuilder() = default;

BlobBuilder::Location BlobBuilder::AllocateBytes(std::int64_t size, std::size_t alignment) {
  const auto align = static_cast<std::int64_t>(std::max<std::size_t>(alignment, 4));
  if (!m_chunks.empty()) {
    Chunk& last = m_chunks.back();
    const std::int64_t offset = AlignUp(last.Used, align);
    if (offset + size <= last.Size) {
      last.Used = static_cast<std::int32_t>(offset + size);
      return {last.Memory.get() + offset, static_cast<std::int32_t>(m_chunks.size() - 1), static_cast<std::int32_t>(offset)};
    }
  }
  // A new chunk; an allocation larger than a chunk gets one of its own size.
  const std::int64_t chunkSize = std::max<std::int64_t>(m_chunkSize, AlignUp(size, BlockAlignment));
  if (UsedBytes() + chunkSize + BlockAlignment > INT32_MAX) throw std::length_error("BlobBuilder: a blob of more than 2 GiB");
  Chunk chunk;
  chunk.Memory = std::make_unique<std::byte[]>(static_cast<std::size_t>(chunkSize));  // zero-filled
  chunk.Size = static_cast<std::int32_t>(chunkSize);
  chunk.Used = static_cast<std::int32_t>(size);
  m_chunkByAddress.emplace(reinterpret_cast<std::uintptr_t>(chunk.Memory.get()), static_cast<std::int32_t>(m_chunks.size()));
  m_chunks.push_back(std::move(chunk));
  return {m_chunks.back().Memory.get(), static_cast<std::int32_t>(m_chunks.size() - 1), 0};
}

BlobBuilder::Location BlobBuilder::Find(const void* address, std::size_t size) const {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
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
  m_patches.push_back(Patch{Find(field, sizeof(BlobArray<char>)), target});
}

void BlobBuilder::AllocateString(BlobString& field, std::u16string_view text) {
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) throw std::length_error("BlobBuilder: a string of more than 2^31 code units");
  const std::span<char16_t> units = Allocate<char16_t>(field, static_cast<std::int32_t>(text.size()));
  std::copy(text.begin(), text.end(), units.begin());
}

void BlobBuilder::AllocateString(BlobString& field, std::string_view utf8) { AllocateString(field, std::u16string_view(Utf8ToUtf16(utf8))); }

std::int64_t BlobBuilder::UsedBytes() const {
  std::int64_t total = 0;
  for (const Chunk& chunk : m_chunks) total += AlignUp(chunk.Used, BlockAlignment);
  return total;
}

std::shared_ptr<const Detail::BlobBlock> BlobBuilder::CreateBlock() const {
  std::vector<std::int64_t> base(m_chunks.size());
  std::int64_t total = 0;
  for (std::size_t i = 0; i < m_chunks.size(); ++i) {
    base[i] = total;
    total += AlignUp(m_chunks[i].Used, BlockAlignment);
  }
  auto block = std::make_shared<Detail::BlobBlock>();
  block->Data = static_cast<std::byte*>(::operator new(static_cast<std::size_t>(std::max<std::int64_t>(total, BlockAlignment)),
                                                       std::align_val_t{BlockAlignment}));
  block->Length = total;
  std::memset(block->Data, 0, static_cast<std::size_t>(std::max<std::int64_t>(total, BlockAlignment)));
  for (std::size_t i = 0; i < m_chunks.size(); ++i) {
    std::memcpy(block->Data + base[i], m_chunks[i].Memory.get(), static_cast<std::size_t>(m_chunks[i].Used));
  }
  for (const Patch& patch : m_patches) {
    const std::int64_t field = base[static_cast<std::size_t>(patch.Field.Chunk)] + patch.Field.Offset;
    const std::int64_t target = base[static_cast<std::size_t>(patch.Target.Chunk)] + patch.Target.Offset;
    const auto offset = static_cast<std::int32_t>(target - field);
    std::memcpy(block->Data + field, &offset, sizeof(offset));
  }
  return block;
}

}  // namespace VORN::Platform::Ecs
