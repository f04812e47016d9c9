#pragma once
// The snapshot record of one unit for determinism checkpoints, its two byte forms and its hash.
//
// A record holds a fixed list of component values and the first eight elements of a fixed list
// of buffers. Its memory form (the input of the hash and of equality) lays the fields out one
// after the other, each at the next multiple of its alignment (8 for a type holding a 64-bit
// value, else 4), each in its own in-memory layout; every padding byte, between fields and
// inside them, is zero. The packed form (stored in replays) writes each field's bytes with no
// gaps between fields.
//
// Padding inside a component is indeterminate after member-wise assignment, so a record never
// copies a component's bytes blindly: a type whose object representation has no padding
// (std::has_unique_object_representations) is copied whole; every other type lists its fields
// in a CheckPointFields specialisation, and only those bytes are copied into a zeroed slot.
// The same listing finds the entity references: entity ids are not deterministic, so every
// Platform::Ecs::Entity reached through the listings is set to the null entity before a record
// is hashed or stored. A type that holds an entity must therefore list its fields, even when it
// has no padding.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "math/FP.h"
#include "math/FQuaternion.h"
#include "math/FVector.h"
#include "math/Utilities/TypeName.h"
#include "platform/ecs/Entity.h"

namespace VORN::Engine::Simulation::CheckPoints {

template <class... Ts>
struct TypeList {};

// Lists the fields of a record type whose bytes hold padding or an entity reference, each with
// its name:
//   template <class Self, class F> static void Visit(Self& value, F&& field) {
//     field("A", value.A); ...
//   }
// Every field given is itself copied by these rules (recursively). A field given as
// Cleared(value.X) is never copied: it stays all zero in every record (for values that hold
// entity references as a whole, such as an effect caster), while its own fields still count
// in the entity-reference walk.
template <class T>
struct CheckPointFields;

template <class T>
struct ClearedField {
  T& Value;
};
template <class T>
ClearedField<T> Cleared(T& value) noexcept {
  return {value};
}
template <class T>
struct IsClearedField : std::false_type {};
template <class T>
struct IsClearedField<ClearedField<T>> : std::true_type {};

template <class T>
concept HasFieldList = requires(T& value) { CheckPointFields<T>::Visit(value, [](const char*, auto&&) {}); };

template <class T>
constexpr bool IsEntity = std::is_same_v<std::remove_cv_t<T>, Platform::Ecs::Entity>;

// Copies `value` into `out` (sizeof(T) bytes, already zero) field by field.
template <class T>
void WriteCanonical(const T& value, std::byte* out) {
  static_assert(std::is_trivially_copyable_v<T>, "checkpoint records hold plain value records");
  if constexpr (IsEntity<T>) {
    (void)value, (void)out;  // always written as the null entity
  } else if constexpr (HasFieldList<T>) {
    CheckPointFields<T>::Visit(value, [&](const char*, auto&& field) {
      if constexpr (!IsClearedField<std::remove_cvref_t<decltype(field)>>::value) {
        const auto offset = reinterpret_cast<const std::byte*>(&field) - reinterpret_cast<const std::byte*>(&value);
        WriteCanonical(field, out + offset);
      }
    });
  } else if constexpr (std::is_floating_point_v<T>) {
    std::memcpy(out, &value, sizeof(T));
  } else {
    static_assert(std::has_unique_object_representations_v<T>,
                  "a checkpoint field type with padding needs a CheckPointFields listing");
    std::memcpy(out, &value, sizeof(T));
  }
}

template <class F>
decltype(auto) Unwrapped(F& field) noexcept {
  if constexpr (IsClearedField<std::remove_cvref_t<F>>::value) {
    return (field.Value);
  } else {
    return (field);
  }
}

// Number of entity references a type holds (through its listings).
template <class T>
std::int32_t CountEntityFields() {
  if constexpr (IsEntity<T>) {
    return 1;
  } else if constexpr (HasFieldList<T>) {
    std::int32_t count = 0;
    T value{};
    CheckPointFields<T>::Visit(value, [&](const char*, auto&& field) {
      count += CountEntityFields<std::remove_cvref_t<decltype(Unwrapped(field))>>();
    });
    return count;
  } else {
    return 0;
  }
}

// The longest field path the entity-reference walk accepts.
inline constexpr std::size_t MaxFieldPathLength = 1024;

// One path per entity reference `T` holds (through its listings), below `path`: each step is
// "." + field name + "(" + field type name + ")".
template <class T>
void CollectEntityPaths(const std::string& path, std::vector<std::string>& out) {
  if constexpr (IsEntity<T>) {
    out.push_back(path);
  } else if constexpr (HasFieldList<T>) {
    T value{};
    CheckPointFields<T>::Visit(value, [&](const char* name, auto&& field) {
      using Field = std::remove_cvref_t<decltype(Unwrapped(field))>;
      std::string child = path + "." + name + "(" + Common::ReadableTypeName<Field>() + ")";
      if (child.size() > MaxFieldPathLength) throw std::length_error("Path is too long now: " + child);
      CollectEntityPaths<Field>(child, out);
    });
  }
}

// 8 for a type that holds a 64-bit value, else 4.
template <class T>
constexpr std::size_t FieldAlignment() {
  return alignof(T) >= 8 ? 8 : 4;
}

// The rotate-left-7 XOR hash of a byte string (h = rotl(h, 7) ^ b for each byte b in order),
// read as signed 32 bits.
//
// Computed without the byte-by-byte chain: rotation distributes over XOR, so the result is the
// XOR of rotl(b[i], 7 * (n - 1 - i)); 7 is odd, so that rotation repeats every 32 bytes. The
// bytes are first folded by XOR into the 32 byte positions of a block (eight bytes at a time),
// and only the 32 folded bytes are rotated. Same result for every input, far fewer steps.
//
// Byte i lands on position i mod 32 of the fold whatever its neighbours, so zero bytes add
// nothing: a string whose zero stretches are known can be folded piece by piece (RecordFold).
struct RecordFold {
  static constexpr std::size_t Block = 32;
  std::uint64_t lanes[Block / 8] = {};

  // Folds bytes [begin, end) of a string at `data`.
  void Add(const std::byte* data, std::size_t begin, std::size_t end) noexcept {
    // XOR works byte by byte, so the lanes' bytes in memory are the folded bytes whatever the
    // machine's byte order.
    auto* bytes = reinterpret_cast<unsigned char*>(lanes);
    std::size_t i = begin;
    for (; i < end && i % Block != 0; ++i) bytes[i % Block] ^= static_cast<unsigned char>(data[i]);
    for (; i + Block <= end; i += Block) {
      for (std::size_t lane = 0; lane < Block / 8; ++lane) {
        std::uint64_t word;
        std::memcpy(&word, data + i + 8 * lane, 8);
        lanes[lane] ^= word;
      }
    }
    for (; i < end; ++i) bytes[i % Block] ^= static_cast<unsigned char>(data[i]);
  }
  // The hash of a string of `n` bytes whose non-zero bytes have all been added.
  std::int32_t Hash(std::size_t n) const noexcept {
    unsigned char folded[Block];
    std::memcpy(folded, lanes, Block);
    std::uint32_t h = 0;
    for (std::size_t k = 0; k < Block; ++k) {
      // Byte position k of a block stands (n - 1 - k) mod 32 places from the end (positions
      // past a short input hold zero and add nothing).
      const std::size_t distance = (n + Block - 1 - k) % Block;
      h ^= std::rotl(static_cast<std::uint32_t>(folded[k]), static_cast<int>((7 * distance) % Block));
    }
    return static_cast<std::int32_t>(h);
  }
};

inline std::int32_t RecordHash(std::span<const std::byte> bytes) noexcept {
  RecordFold fold;
  fold.Add(bytes.data(), 0, bytes.size());
  return fold.Hash(bytes.size());
}

template <class Components, class Buffers>
class CheckPointRecord;

template <class... Cs, class... Bs>
class CheckPointRecord<TypeList<Cs...>, TypeList<Bs...>> {
 public:
  static constexpr std::size_t BufferSlots = 8;
  static constexpr std::size_t ComponentCount = sizeof...(Cs);
  static constexpr std::size_t FieldCount = sizeof...(Cs) + sizeof...(Bs);

  template <std::size_t K>
  using FieldType = std::tuple_element_t<K, std::tuple<Cs..., std::array<Bs, BufferSlots>...>>;

 private:
  struct Layout {
    std::array<std::size_t, FieldCount> memoryOffset{}, packedOffset{}, size{};
    std::size_t memorySize = 0, packedSize = 0;
  };
  static constexpr Layout MakeLayout() {
    Layout layout;
    constexpr std::array<std::size_t, FieldCount> sizes{sizeof(Cs)..., (BufferSlots * sizeof(Bs))...};
    constexpr std::array<std::size_t, FieldCount> aligns{FieldAlignment<Cs>()..., FieldAlignment<Bs>()...};
    std::size_t memory = 0, packed = 0;
    for (std::size_t k = 0; k < FieldCount; ++k) {
      memory = (memory + aligns[k] - 1) / aligns[k] * aligns[k];
      layout.memoryOffset[k] = memory;
      layout.packedOffset[k] = packed;
      layout.size[k] = sizes[k];
      memory += sizes[k];
      packed += sizes[k];
    }
    layout.memorySize = memory;
    layout.packedSize = packed;
    return layout;
  }
  static constexpr Layout kLayout = MakeLayout();

 public:
  // Length of the memory form and of the packed form.
  static constexpr std::size_t MemorySize = kLayout.memorySize;
  static constexpr std::int32_t Size = static_cast<std::int32_t>(kLayout.packedSize);

  CheckPointRecord() = default;

  // A cleaned record of one unit: its component values and its buffers (a buffer longer than
  // eight is cut to its first eight; slots past its length stay zero).
  static CheckPointRecord From(const Cs&... components, std::span<const Bs>... buffers) {
    CheckPointRecord record;
    record.Assign(components..., buffers...);
    return record;
  }
  // Makes this record the one From would make, without clearing it first: every record writes
  // the same bytes (the listed fields, never padding, cleared fields or entity references), so
  // only the buffer slots past a buffer's length need clearing. Walking many units with one
  // record spares clearing a whole record per unit.
  void Assign(const Cs&... components, std::span<const Bs>... buffers) {
    std::size_t k = 0;
    (WriteField(k++, components), ...);
    (WriteBuffer(k++, buffers), ...);
  }

  // The memory form.
  std::span<const std::byte> MemoryForm() const noexcept { return m_bytes; }
  // RecordHash of the memory form; buffer slots known to be zero are not read.
  std::int32_t GetHashCode() const noexcept {
    RecordFold fold;
    fold.Add(m_bytes.data(), 0, kLayout.memoryOffset[ComponentCount]);
    for (std::size_t b = 0; b < sizeof...(Bs); ++b) {
      const std::size_t k = ComponentCount + b;
      const std::size_t begin = kLayout.memoryOffset[k];
      fold.Add(m_bytes.data(), begin, begin + kLayout.size[k] / BufferSlots * m_filled[b]);
    }
    return fold.Hash(MemorySize);
  }
  std::int32_t GetSize() const noexcept { return Size; }
  friend bool operator==(const CheckPointRecord& a, const CheckPointRecord& b) noexcept { return a.m_bytes == b.m_bytes; }

  // The value of field K as stored (entity references null).
  template <std::size_t K>
  FieldType<K> Field() const {
    FieldType<K> value{};
    std::memcpy(static_cast<void*>(&value), m_bytes.data() + kLayout.memoryOffset[K], sizeof(value));
    return value;
  }
  // The stored bytes of field k.
  std::span<const std::byte> FieldBytes(std::size_t k) const noexcept {
    return std::span<const std::byte>(m_bytes).subspan(kLayout.memoryOffset[k], kLayout.size[k]);
  }

  std::vector<std::uint8_t> ToByteArray() const {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(Size));
    WritePacked(out.data());
    return out;
  }
  // The packed form into `out` (Size bytes). Every field's offsets and length are constants
  // here, so each copy is a few moves rather than a call.
  void WritePacked(std::uint8_t* out) const noexcept { WritePacked(out, std::make_index_sequence<FieldCount>{}); }
  // Per buffer, how many of its slots a record holds (the slots past them are all zero).
  using Filled = std::array<std::uint8_t, sizeof...(Bs)>;
  static constexpr Filled AllFilled() noexcept {
    Filled all{};
    all.fill(static_cast<std::uint8_t>(BufferSlots));
    return all;
  }
  // Turns `out`, the packed form of an earlier record whose buffers held `filled` slots, into
  // this record's packed form, and `filled` into this record's counts. Most of a record is the
  // unused buffer slots, zero in both records: only the components and the slots either record
  // holds are written.
  void UpdatePacked(std::uint8_t* out, Filled& filled) const noexcept {
    WritePacked(out, std::make_index_sequence<ComponentCount>{});
    for (std::size_t b = 0; b < sizeof...(Bs); ++b) {
      const std::size_t k = ComponentCount + b;
      const std::size_t slot = kLayout.size[k] / BufferSlots;
      std::uint8_t* field = out + kLayout.packedOffset[k];
      std::memcpy(field, m_bytes.data() + kLayout.memoryOffset[k], slot * m_filled[b]);
      if (filled[b] > m_filled[b]) std::memset(field + slot * m_filled[b], 0, slot * (filled[b] - m_filled[b]));
    }
    filled = m_filled;
  }
  // The byte ranges [first, second) of a packed form whose buffers hold `filled` slots outside
  // which all its bytes are zero: the components and the slots held, adjacent ones joined.
  static void PackedRanges(const Filled& filled, std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges) {
    ranges.clear();
    ranges.emplace_back(0u, static_cast<std::uint32_t>(kLayout.packedOffset[ComponentCount]));
    for (std::size_t b = 0; b < sizeof...(Bs); ++b) {
      const std::size_t k = ComponentCount + b;
      const auto begin = static_cast<std::uint32_t>(kLayout.packedOffset[k]);
      const auto end = static_cast<std::uint32_t>(begin + kLayout.size[k] / BufferSlots * std::min<std::size_t>(filled[b], BufferSlots));
      if (end == begin) continue;
      if (ranges.back().second == begin) {
        ranges.back().second = end;
      } else {
        ranges.emplace_back(begin, end);
      }
    }
  }
  // False (and an all-zero record) when `bytes` is not exactly one packed record. The bytes
  // are taken as they are: a record read back compares equal to the one that was written.
  static bool FromByteArray(std::span<const std::uint8_t> bytes, CheckPointRecord& record) {
    record = CheckPointRecord{};
    if (bytes.size() != static_cast<std::size_t>(Size)) return false;
    for (std::size_t k = 0; k < FieldCount; ++k) {
      std::memcpy(record.m_bytes.data() + kLayout.memoryOffset[k], bytes.data() + kLayout.packedOffset[k], kLayout.size[k]);
    }
    record.m_filled.fill(static_cast<std::uint8_t>(BufferSlots));  // whatever the bytes hold
    return true;
  }

  // Entity references the listed types hold; all of them are cleared in every record.
  static std::int32_t EntityFieldCount() { return (0 + ... + CountEntityFields<Cs>()) + (0 + ... + (8 * CountEntityFields<Bs>())); }

  // One path per entity reference of the record's field types (a buffer's element type once):
  // ".C13(TdBehaviorComponent).TargetEntity(Entity)", ".B1(BlittableArray8).items(...)...".
  static std::vector<std::string> EntityPaths() {
    std::vector<std::string> paths;
    std::size_t c = 0, b = 0;
    (CollectEntityPaths<Cs>(".C" + std::to_string(++c) + "(" + Common::ReadableTypeName<Cs>() + ")", paths), ...);
    (CollectEntityPaths<Bs>(".B" + std::to_string(++b) + "(BlittableArray8).items(" + Common::ReadableTypeName<Bs>() + ")", paths),
     ...);
    return paths;
  }

  // The index of the first field of type T.
  template <class T>
  static constexpr std::size_t IndexOf() {
    constexpr std::array<bool, FieldCount> same{std::is_same_v<T, Cs>..., std::is_same_v<T, Bs>...};
    for (std::size_t k = 0; k < FieldCount; ++k) {
      if (same[k]) return k;
    }
    return FieldCount;
  }

 private:
  template <std::size_t... K>
  void WritePacked(std::uint8_t* out, std::index_sequence<K...>) const noexcept {
    (std::memcpy(out + kLayout.packedOffset[K], m_bytes.data() + kLayout.memoryOffset[K], kLayout.size[K]), ...);
  }
  template <class T>
  void WriteField(std::size_t k, const T& value) {
    std::byte* out = m_bytes.data() + kLayout.memoryOffset[k];
    WriteCanonical(value, out);
  }
  template <class B>
  void WriteBuffer(std::size_t k, std::span<const B> buffer) {
    std::byte* out = m_bytes.data() + kLayout.memoryOffset[k];
    const std::size_t n = buffer.size() < BufferSlots ? buffer.size() : BufferSlots;
    for (std::size_t i = 0; i < n; ++i) WriteCanonical(buffer[i], out + i * sizeof(B));
    // Only the slots an earlier unit filled need clearing: the others are zero already.
    std::uint8_t& filled = m_filled[k - ComponentCount];
    if (filled > n) std::memset(out + n * sizeof(B), 0, (filled - n) * sizeof(B));
    filled = static_cast<std::uint8_t>(n);
  }

  std::array<std::byte, MemorySize> m_bytes{};
  // Per buffer: the slots at and past this count are all zero.
  std::array<std::uint8_t, sizeof...(Bs)> m_filled{};
};

// --- Exact text forms: a value's ordinary text and its exact bits.

// "{ordinary}:{raw as 16 upper-case hex digits}".
std::string ToExactString(Common::FixedPointMath::FP value);
// "(x,y,z)" with the exact text of each coordinate.
std::string ToExactString(const Common::FixedPointMath::FVector& value);
// "(x,y,z,w)".
std::string ToExactString(const Common::FixedPointMath::FQuaternion& value);
// "{ordinary}({32 bits as 8 upper-case hex digits})".
std::string ToExactString(float value);

}  // namespace VORN::Engine::Simulation::CheckPoints
