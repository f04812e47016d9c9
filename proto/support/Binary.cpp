#include "proto/support/Binary.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <google/protobuf/message.h>

#include "proto/support/Canonical.h"
#include "proto/support/Message.h"

namespace VORN::Proto {

namespace Detail {

using google::protobuf::FieldDescriptor;
using google::protobuf::Reflection;
using google::protobuf::UnknownField;
using google::protobuf::UnknownFieldSet;

std::size_t MapKeyHash::operator()(const MapKey& key) const {
  std::uint64_t h = key.bits * 0x9E3779B97F4A7C15ull;
  for (unsigned char c : key.text) h = (h ^ c) * 0x100000001b3ull;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

MapKey ReadMapKey(const google::protobuf::Message& entry, const FieldInfo& map) {
  const Reflection* r = entry.GetReflection();
  const FieldDescriptor* k = map.mapKey;
  MapKey key;
  switch (map.keyKind) {
    case ValueKind::String: {
      // Generated messages hand out their own string; the scratch is never used for them.
      static thread_local std::string scratch;
      key.text = r->GetStringReference(entry, k, &scratch);
      break;
    }
    case ValueKind::Int32: key.bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(r->GetInt32(entry, k))); break;
    case ValueKind::Int64: key.bits = static_cast<std::uint64_t>(r->GetInt64(entry, k)); break;
    case ValueKind::UInt32: key.bits = r->GetUInt32(entry, k); break;
    case ValueKind::UInt64: key.bits = r->GetUInt64(entry, k); break;
    case ValueKind::Bool: key.bits = r->GetBool(entry, k) ? 1 : 0; break;
    default: break;  // not a valid key type; IsMapField refuses such fields
  }
  return key;
}

void ResolveMapKeys(google::protobuf::Message& message, const FieldInfo& map) {
  const Reflection* r = message.GetReflection();
  const FieldDescriptor* f = map.field;
  const int n = r->FieldSize(message, f);
  if (n < 2) return;

  std::vector<MapKey> keys(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) keys[static_cast<std::size_t>(i)] = ReadMapKey(r->GetRepeatedMessage(message, f, i), map);

  // last[i]: for the first entry of a key, the index of the last entry with that key.
  std::vector<int> last(static_cast<std::size_t>(n));
  std::vector<char> drop(static_cast<std::size_t>(n), 0);
  bool any = false;
  if (n <= 16) {
    for (int i = 0; i < n; ++i) {
      last[static_cast<std::size_t>(i)] = i;
      for (int j = 0; j < i; ++j) {
        if (!drop[static_cast<std::size_t>(j)] && keys[static_cast<std::size_t>(j)] == keys[static_cast<std::size_t>(i)]) {
          last[static_cast<std::size_t>(j)] = i;
          drop[static_cast<std::size_t>(i)] = 1;
          any = true;
          break;
        }
      }
    }
  } else {
    std::unordered_map<MapKey, int, MapKeyHash> first;
    first.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      last[static_cast<std::size_t>(i)] = i;
      auto [it, inserted] = first.emplace(keys[static_cast<std::size_t>(i)], i);
      if (!inserted) {
        last[static_cast<std::size_t>(it->second)] = i;
        drop[static_cast<std::size_t>(i)] = 1;
        any = true;
      }
    }
  }
  if (!any) return;

  // Move each key's last entry to the key's first place (the keys are equal, so swapping the
  // whole entries replaces the value), then close the gaps keeping the order.
  for (int i = 0; i < n; ++i) {
    if (!drop[static_cast<std::size_t>(i)] && last[static_cast<std::size_t>(i)] != i) {
      r->SwapElements(&message, f, i, last[static_cast<std::size_t>(i)]);
    }
  }
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    if (drop[static_cast<std::size_t>(i)]) continue;
    if (kept != i) r->SwapElements(&message, f, kept, i);
    ++kept;
  }
  for (int i = kept; i < n; ++i) r->RemoveLast(&message, f);
}

void CompleteMapEntry(google::protobuf::Message& entry, const FieldInfo& map) {
  const Reflection* r = entry.GetReflection();
  if (!r->GetUnknownFields(entry).empty()) r->MutableUnknownFields(&entry)->Clear();
  auto complete = [&](const FieldDescriptor* f, ValueKind kind) {
    if (!f->has_presence() || r->HasField(entry, f)) return;
    switch (kind) {
      case ValueKind::Int32: r->SetInt32(&entry, f, 0); break;
      case ValueKind::Int64: r->SetInt64(&entry, f, 0); break;
      case ValueKind::UInt32: r->SetUInt32(&entry, f, 0); break;
      case ValueKind::UInt64: r->SetUInt64(&entry, f, 0); break;
      case ValueKind::Double: r->SetDouble(&entry, f, 0); break;
      case ValueKind::Float: r->SetFloat(&entry, f, 0); break;
      case ValueKind::Bool: r->SetBool(&entry, f, false); break;
      case ValueKind::Enum: r->SetEnumValue(&entry, f, 0); break;
      case ValueKind::String:
      case ValueKind::Bytes: r->SetString(&entry, f, std::string()); break;
      case ValueKind::Message: r->MutableMessage(&entry, f); break;
    }
  };
  complete(map.mapKey, map.keyKind);
  complete(map.mapValue, map.valueKind);
}

void CanonicalizeUnknown(UnknownFieldSet& fields) {
  const int n = fields.field_count();
  for (int i = 0; i < n; ++i) {
    if (fields.field(i).type() == UnknownField::TYPE_GROUP) CanonicalizeUnknown(*fields.mutable_field(i)->mutable_group());
  }
  if (n < 2) return;

  // Order key of each field: rank of its number by first appearance, then its wire type.
  std::vector<std::pair<std::uint64_t, int>> order(static_cast<std::size_t>(n));
  std::vector<int> numbers;  // distinct numbers in first-seen order (small sets: linear search)
  std::unordered_map<int, std::uint64_t> ranks;
  const bool small = n <= 32;
  bool sorted = true;
  for (int i = 0; i < n; ++i) {
    const UnknownField& u = fields.field(i);
    std::uint64_t rank = 0;
    if (small) {
      auto it = std::find(numbers.begin(), numbers.end(), u.number());
      rank = static_cast<std::uint64_t>(it - numbers.begin());
      if (it == numbers.end()) numbers.push_back(u.number());
    } else {
      rank = ranks.emplace(u.number(), ranks.size()).first->second;
    }
    const std::uint64_t key = rank << 3 | static_cast<std::uint64_t>(u.type());
    order[static_cast<std::size_t>(i)] = {key, i};
    if (i > 0 && key < order[static_cast<std::size_t>(i) - 1].first) sorted = false;
  }
  if (sorted) return;
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // UnknownField is a plain record whose pointers the set owns: permuting the records moves
  // ownership along without copying payloads.
  std::vector<UnknownField> moved(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) moved[static_cast<std::size_t>(i)] = fields.field(order[static_cast<std::size_t>(i)].second);
  for (int i = 0; i < n; ++i) *fields.mutable_field(i) = moved[static_cast<std::size_t>(i)];
}

void CanonicalizeTree(google::protobuf::Message& message, const TypeInfo& info) {
  const Reflection* r = message.GetReflection();
  if (!r->GetUnknownFields(message).empty()) CanonicalizeUnknown(*r->MutableUnknownFields(&message));
  for (std::uint32_t k : info.messageOneofs) {
    const FieldDescriptor* fd = r->GetOneofFieldDescriptor(message, info.oneofs[k]);
    if (fd == nullptr || fd->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
    CanonicalizeTree(*r->MutableMessage(&message, fd), *info.Of(fd).message);
  }
  for (std::uint32_t index : info.looseMessages) {
    const FieldInfo& f = info.fields[index];
    if (f.map) {
      if (r->FieldSize(message, f.field) == 0) continue;
      ResolveMapKeys(message, f);
      const int n = r->FieldSize(message, f.field);
      for (int i = 0; i < n; ++i) {
        google::protobuf::Message& entry = *r->MutableRepeatedMessage(&message, f.field, i);
        CompleteMapEntry(entry, f);
        if (f.mapValueMessage) {
          CanonicalizeTree(*entry.GetReflection()->MutableMessage(&entry, f.mapValue), *f.mapValueMessage);
        }
      }
    } else if (f.repeated) {
      const int n = r->FieldSize(message, f.field);
      for (int i = 0; i < n; ++i) CanonicalizeTree(*r->MutableRepeatedMessage(&message, f.field, i), *f.message);
    } else if (r->HasField(message, f.field)) {
      CanonicalizeTree(*r->MutableMessage(&message, f.field), *f.message);
    }
  }
}

// ---- the wire scan ----
//
// Walking a parsed message costs a cache miss per nested message; most input needs nothing of
// it. One pass over the (already validated) bytes tells whether the walk can change anything:
// an unknown field anywhere, a map entry that is not exactly a key and a value, a map key held
// twice, or a singular message read twice (its maps would join).

namespace {

// Reads one varint of at most 10 bytes.
bool ReadWireVarint(const unsigned char*& p, const unsigned char* end, std::uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 70 && p < end; shift += 7) {
    const unsigned char b = *p++;
    value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

class WireScan {
public:
  // True when the message parsed from these bytes may not be canonical yet.
  bool NeedsWalk(const unsigned char* p, const unsigned char* end, const TypeInfo& info, int depth) {
    if (depth > 100) return true;
    const std::size_t keysBase = keys_.size();
    const std::size_t seenBase = seen_.size();
    while (p < end) {
      std::uint64_t tag;
      if (!Varint(p, end, tag)) return true;
      const int wireType = static_cast<int>(tag & 7);
      const FieldInfo* f = info.ByNumber(static_cast<int>(tag >> 3));
      if (f == nullptr) return true;  // unknown number
      if (wireType != f->wireType && !(f->packable && wireType == 2)) return true;  // held as unknown
      switch (wireType) {
        case 0: {
          std::uint64_t ignored;
          if (!Varint(p, end, ignored)) return true;
          break;
        }
        case 1:
          if (end - p < 8) return true;
          p += 8;
          break;
        case 5:
          if (end - p < 4) return true;
          p += 4;
          break;
        case 2: {
          std::uint64_t length;
          if (!Varint(p, end, length) || length > static_cast<std::uint64_t>(end - p)) return true;
          const unsigned char* sub = p;
          p += length;
          if (f->kind != ValueKind::Message) break;
          if (f->map) {
            if (Entry(sub, p, *f, depth)) return true;
          } else {
            if (!f->repeated) {
              // A singular message read twice is merged: its maps could then hold a key twice.
              const int number = static_cast<int>(tag >> 3);
              for (std::size_t i = seenBase; i < seen_.size(); ++i) {
                if (seen_[i] == number) return true;
              }
              seen_.push_back(number);
            }
            if (NeedsWalk(sub, p, *f->message, depth + 1)) return true;
          }
          break;
        }
        default: return true;
      }
    }
    seen_.resize(seenBase);
    const bool repeatedKey = RepeatedKey(keysBase);
    keys_.resize(keysBase);
    return repeatedKey;
  }

private:
  struct Key {
    int field;
    MapKey key;
    bool operator==(const Key& o) const { return field == o.field && key == o.key; }
  };

  static bool Varint(const unsigned char*& p, const unsigned char* end, std::uint64_t& value) {
    // Tags and lengths are mostly one byte.
    if (p < end && *p < 0x80) {
      value = *p++;
      return true;
    }
    return ReadWireVarint(p, end, value);
  }

  // One map entry: exactly one key and one value, of their own wire types.
  bool Entry(const unsigned char* p, const unsigned char* end, const FieldInfo& map, int depth) {
    bool haveKey = false;
    bool haveValue = false;
    MapKey key;
    const std::uint8_t keyWire = map.keyWireType;
    const std::uint8_t valueWire = map.valueWireType;
    while (p < end) {
      std::uint64_t tag;
      if (!Varint(p, end, tag)) return true;
      const std::uint64_t number = tag >> 3;
      const int wireType = static_cast<int>(tag & 7);
      if (number == 1 && wireType == keyWire && !haveKey) {
        haveKey = true;
        if (!ReadKey(p, end, map, key)) return true;
      } else if (number == 2 && wireType == valueWire && !haveValue) {
        haveValue = true;
        if (wireType == 0) {
          std::uint64_t ignored;
          if (!Varint(p, end, ignored)) return true;
        } else if (wireType == 1 || wireType == 5) {
          const int size = wireType == 1 ? 8 : 4;
          if (end - p < size) return true;
          p += size;
        } else {
          std::uint64_t length;
          if (!Varint(p, end, length) || length > static_cast<std::uint64_t>(end - p)) return true;
          const unsigned char* sub = p;
          p += length;
          if (map.mapValueMessage && NeedsWalk(sub, p, *map.mapValueMessage, depth + 2)) return true;
        }
      } else {
        return true;  // anything else in an entry, or a key or value given twice
      }
    }
    if (!haveKey || !haveValue) return true;
    keys_.push_back(Key{map.field->number(), key});
    return false;
  }

  // The key as ReadMapKey holds it (string keys view the bytes).
  static bool ReadKey(const unsigned char*& p, const unsigned char* end, const FieldInfo& map, MapKey& key) {
    std::uint64_t raw = 0;
    switch (map.mapKey->type()) {
      case FieldDescriptor::TYPE_STRING: {
        std::uint64_t length;
        if (!Varint(p, end, length) || length > static_cast<std::uint64_t>(end - p)) return false;
        key.text = std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
        p += length;
        return true;
      }
      case FieldDescriptor::TYPE_FIXED32:
      case FieldDescriptor::TYPE_SFIXED32: {
        if (end - p < 4) return false;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
        p += 4;
        key.bits = map.mapKey->type() == FieldDescriptor::TYPE_SFIXED32
                       ? static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(v)))
                       : v;
        return true;
      }
      case FieldDescriptor::TYPE_FIXED64:
      case FieldDescriptor::TYPE_SFIXED64: {
        if (end - p < 8) return false;
        for (int i = 0; i < 8; ++i) raw |= static_cast<std::uint64_t>(p[i]) << (8 * i);
        p += 8;
        key.bits = raw;
        return true;
      }
      default: break;
    }
    if (!Varint(p, end, raw)) return false;
    switch (map.mapKey->type()) {
      case FieldDescriptor::TYPE_INT32:
        key.bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(raw)));
        break;
      case FieldDescriptor::TYPE_UINT32: key.bits = static_cast<std::uint32_t>(raw); break;
      case FieldDescriptor::TYPE_SINT32: {
        const auto v = static_cast<std::uint32_t>(raw);
        key.bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>((v >> 1) ^ (~(v & 1) + 1))));
        break;
      }
      case FieldDescriptor::TYPE_SINT64: key.bits = (raw >> 1) ^ (~(raw & 1) + 1); break;
      case FieldDescriptor::TYPE_BOOL: key.bits = raw != 0 ? 1 : 0; break;
      default: key.bits = raw; break;  // int64, uint64
    }
    return true;
  }

  // Whether two keys from `base` on are equal: one open-addressing table of key numbers, instead
  // of sorting the keys (a level's maps hold thousands of them). Keys made to collide in the
  // table (the hash is not seeded) would make it quadratic, so a long probe falls back to the
  // sort, which bounds the scan at n log n on any input.
  bool RepeatedKey(std::size_t base) {
    const std::size_t n = keys_.size() - base;
    if (n < 2) return false;
    std::size_t capacity = 16;
    while (capacity < 2 * n) capacity <<= 1;
    slots_.assign(capacity, 0);  // key number + 1; 0 is free
    const MapKeyHash hash;
    for (std::size_t k = 0; k < n; ++k) {
      const Key& key = keys_[base + k];
      const std::size_t mixed = hash(key.key) ^ static_cast<std::size_t>(key.field) * 0x9E3779B97F4A7C15ull;
      std::size_t probes = 0;
      for (std::size_t slot = mixed & (capacity - 1);; slot = (slot + 1) & (capacity - 1)) {
        if (slots_[slot] == 0) {
          slots_[slot] = static_cast<std::uint32_t>(k) + 1;
          break;
        }
        if (keys_[base + slots_[slot] - 1] == key) return true;
        if (++probes == kMaxProbes) return RepeatedKeyBySort(base);
      }
    }
    return false;
  }

  bool RepeatedKeyBySort(std::size_t base) {
    const auto first = keys_.begin() + static_cast<std::ptrdiff_t>(base);
    std::sort(first, keys_.end(), [](const Key& a, const Key& b) {
      if (a.field != b.field) return a.field < b.field;
      if (a.key.bits != b.key.bits) return a.key.bits < b.key.bits;
      return a.key.text < b.key.text;
    });
    return std::adjacent_find(first, keys_.end()) != keys_.end();
  }

  // Far above what a table at most half full needs for keys of distinct hashes.
  static constexpr std::size_t kMaxProbes = 64;

  std::vector<Key> keys_;  // map keys met, one range per open message
  std::vector<int> seen_;  // singular message fields met, one range per open message
  std::vector<std::uint32_t> slots_;  // RepeatedKey's table, reused from message to message
};

}  // namespace

namespace {

// ---- fields the schema does not know, left out before the parse ----
//
// Two passes over the bytes, each linear: the first measures every message without its unknown
// fields (one size per nested message, in the order met), the second writes the known fields,
// each nested message with its new length. Values are copied as they are; only the tags and
// lengths of nested messages are written anew.


void AppendWireVarint(std::string& out, std::uint64_t value) {
  for (; value >= 0x80; value >>= 7) out += static_cast<char>((value & 0x7F) | 0x80);
  out += static_cast<char>(value);
}

std::uint64_t WireVarintSize(std::uint64_t value) {
  std::uint64_t size = 1;
  for (; value >= 0x80; value >>= 7) ++size;
  return size;
}

// A tag as protobuf accepts one: 32 bits at most, field number 1 or more.
bool ReadWireTag(const unsigned char*& p, const unsigned char* end, std::uint32_t& tag) {
  std::uint64_t value = 0;
  if (!ReadWireVarint(p, end, value) || value > 0xFFFFFFFFu || (value >> 3) == 0) return false;
  tag = static_cast<std::uint32_t>(value);
  return true;
}

// Passes over the value of a field whose tag was read; groups to their end tag, nested at most
// 100 deep as protobuf's parser allows.
bool SkipWireValue(const unsigned char*& p, const unsigned char* end, std::uint32_t tag, int depth) {
  std::uint64_t value = 0;
  switch (tag & 7) {
    case 0: return ReadWireVarint(p, end, value);
    case 1:
      if (end - p < 8) return false;
      p += 8;
      return true;
    case 5:
      if (end - p < 4) return false;
      p += 4;
      return true;
    case 2:
      if (!ReadWireVarint(p, end, value) || value > static_cast<std::uint64_t>(end - p)) return false;
      p += value;
      return true;
    case 3:
      if (depth >= 100) return false;
      for (;;) {
        std::uint32_t inner = 0;
        if (!ReadWireTag(p, end, inner)) return false;
        if ((inner & 7) == 4) return (inner >> 3) == (tag >> 3);
        if (!SkipWireValue(p, end, inner, depth + 1)) return false;
      }
    default: return false;  // an end tag outside its group, or wire types 6 and 7
  }
}

class KnownFieldFilter {
public:
  // `maxMessages`: the most nested messages the known fields may hold (see MergeKnownBinary).
  explicit KnownFieldFilter(std::size_t maxMessages = SIZE_MAX) : maxMessages_(maxMessages) {}

  // `out`: the bytes without the unknown fields; `dropped`: whether there were any (when not,
  // `out` is left empty and the bytes are used as they are). False as well when the known fields
  // hold more than `maxMessages` nested messages (Messages() then says so).
  bool Filter(std::string_view bytes, const TypeInfo& info, std::string& out, bool& dropped) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::uint64_t size = 0;
    if (!Measure(p, p + bytes.size(), Shape{&info, nullptr}, 0, size)) return false;
    dropped = dropped_;
    if (!dropped_) return true;
    out.clear();
    out.reserve(static_cast<std::size_t>(size));
    next_ = 0;
    Write(p, p + bytes.size(), Shape{&info, nullptr}, 0, out);
    return true;
  }

  // The nested messages met in the known fields: all of them after a Filter that passed, one past
  // the bound after one that stopped there.
  std::size_t Messages() const { return messages_; }

private:
  // A message type, or the entry of a map field.
  struct Shape {
    const TypeInfo* info;
    const FieldInfo* map;
  };
  enum class Kind { Unknown, Known, Nested };

  // Past this depth protobuf refuses the bytes anyway; they are copied as they are.
  static constexpr int kMaxDepth = 100;

  static Kind Classify(const Shape& shape, std::uint32_t tag, int depth, Shape& nested) {
    if (depth > kMaxDepth) return Kind::Known;
    const int number = static_cast<int>(tag >> 3);
    const int wireType = static_cast<int>(tag & 7);
    if (shape.map != nullptr) {
      const FieldInfo& map = *shape.map;
      if (number == 1 && wireType == map.keyWireType) return Kind::Known;
      if (number != 2 || wireType != map.valueWireType) return Kind::Unknown;
      if (map.mapValueMessage == nullptr) return Kind::Known;
      nested = Shape{map.mapValueMessage, nullptr};
      return Kind::Nested;
    }
    const FieldInfo* f = shape.info->ByNumber(number);
    if (f == nullptr) return Kind::Unknown;
    if (wireType != f->wireType && !(f->packable && wireType == 2)) return Kind::Unknown;
    if (wireType != 2 || f->kind != ValueKind::Message) return Kind::Known;
    nested = f->map ? Shape{nullptr, f} : Shape{f->message, nullptr};
    return Kind::Nested;
  }

  bool Measure(const unsigned char* p, const unsigned char* end, const Shape& shape, int depth, std::uint64_t& size) {
    size = 0;
    while (p < end) {
      const unsigned char* start = p;
      std::uint32_t tag = 0;
      if (!ReadWireTag(p, end, tag)) return false;
      Shape nested{nullptr, nullptr};
      const Kind kind = Classify(shape, tag, depth, nested);
      if (kind == Kind::Nested) {
        std::uint64_t length = 0;
        if (!ReadWireVarint(p, end, length) || length > static_cast<std::uint64_t>(end - p)) return false;
        if (++messages_ > maxMessages_) return false;
        const std::size_t slot = sizes_.size();
        sizes_.push_back(0);
        std::uint64_t inner = 0;
        if (!Measure(p, p + length, nested, depth + 1, inner)) return false;
        p += length;
        sizes_[slot] = static_cast<std::uint32_t>(inner);
        size += WireVarintSize(tag) + WireVarintSize(inner) + inner;
        continue;
      }
      if (!SkipWireValue(p, end, tag, depth)) return false;
      if (kind == Kind::Unknown) {
        dropped_ = true;
      } else {
        size += static_cast<std::uint64_t>(p - start);
      }
    }
    return true;
  }

  // The bytes were measured: they are well formed.
  void Write(const unsigned char* p, const unsigned char* end, const Shape& shape, int depth, std::string& out) {
    while (p < end) {
      const unsigned char* start = p;
      std::uint32_t tag = 0;
      ReadWireTag(p, end, tag);
      Shape nested{nullptr, nullptr};
      const Kind kind = Classify(shape, tag, depth, nested);
      if (kind == Kind::Nested) {
        std::uint64_t length = 0;
        ReadWireVarint(p, end, length);
        AppendWireVarint(out, tag);
        AppendWireVarint(out, sizes_[next_++]);
        Write(p, p + length, nested, depth + 1, out);
        p += length;
        continue;
      }
      SkipWireValue(p, end, tag, depth);
      if (kind == Kind::Known) out.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
    }
  }

  std::vector<std::uint32_t> sizes_;  // each nested message's size without unknown fields, in the order met
  std::size_t next_ = 0;              // the next of them to write
  bool dropped_ = false;
  std::size_t maxMessages_;
  std::size_t messages_ = 0;  // nested messages met so far
};

}  // namespace

}  // namespace Detail

namespace {

// ParseBinary; `canonical`: the bytes needed no walk (no unknown number or wire type, map entries
// exact, keys unique), so the parsed tree holds no unknown field.
bool ParseScanned(std::string_view bytes, Message& message, bool& canonical) {
  canonical = false;
  message.Clear();
  if (bytes.size() > static_cast<std::size_t>(INT_MAX) ||
      !message.ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    message.Clear();
    return false;
  }
  const Detail::TypeInfo& info = Detail::GetTypeInfo(message.GetDescriptor());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  canonical = !Detail::WireScan().NeedsWalk(p, p + bytes.size(), info, 0);
  if (!canonical) Detail::CanonicalizeTree(message, info);
  return true;
}

}  // namespace

bool ParseBinary(std::string_view bytes, Message& message) {
  bool canonical = false;
  return ParseScanned(bytes, message, canonical);
}

bool MergeBinary(std::string_view bytes, Message& message) {
  bool noUnknownFields = false;
  return MergeBinary(bytes, message, noUnknownFields);
}

bool MergeBinary(std::string_view bytes, Message& message, bool& noUnknownFields) {
  noUnknownFields = false;
  // Parsing into a message is merging with what it holds; parse apart and merge so that a
  // failed parse leaves the message untouched.
  std::unique_ptr<Message> parsed(message.New());
  bool canonical = false;
  if (!ParseScanned(bytes, *parsed, canonical)) return false;
  // Into an empty message the merge is the parsed message itself (it is canonical already):
  // swapped in, without walking and copying the tree.
  const google::protobuf::Reflection* reflection = message.GetReflection();
  std::vector<const google::protobuf::FieldDescriptor*> present;
  reflection->ListFields(message, &present);
  if (present.empty() && reflection->GetUnknownFields(message).empty() && message.GetArena() == parsed->GetArena()) {
    reflection->Swap(&message, parsed.get());
    noUnknownFields = canonical;
    return true;
  }
  Merge(message, *parsed);
  return true;
}

std::string ToBinary(const Message& message) {
  std::string out;
  message.SerializePartialToString(&out);
  return out;
}

bool MergeKnownBinary(std::string_view bytes, Message& message, bool& noUnknownFields) {
  std::size_t messages = 0;
  return MergeKnownBinary(bytes, message, noUnknownFields, SIZE_MAX, messages);
}

bool MergeKnownBinary(std::string_view bytes, Message& message, bool& noUnknownFields, std::size_t maxMessages,
                      std::size_t& messages) {
  noUnknownFields = false;
  messages = 0;
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
  std::string known;
  bool dropped = false;
  Detail::KnownFieldFilter filter(maxMessages);
  const bool filtered = filter.Filter(bytes, Detail::GetTypeInfo(message.GetDescriptor()), known, dropped);
  messages = filter.Messages();
  if (!filtered) return false;
  return MergeBinary(dropped ? std::string_view(known) : bytes, message, noUnknownFields);
}

bool CountTopLevelFields(std::string_view bytes, const std::vector<int>& numbers, std::vector<std::size_t>& counts) {
  counts.assign(numbers.size(), 0);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    std::uint32_t tag = 0;
    if (!Detail::ReadWireTag(p, end, tag) || !Detail::SkipWireValue(p, end, tag, 0)) return false;
    const auto found = std::find(numbers.begin(), numbers.end(), static_cast<int>(tag >> 3));
    if (found != numbers.end()) ++counts[static_cast<std::size_t>(found - numbers.begin())];
  }
  return true;
}

void Canonicalize(Message& message) { Detail::CanonicalizeTree(message, Detail::GetTypeInfo(message.GetDescriptor())); }

}  // namespace VORN::Proto
