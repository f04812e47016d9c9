#include "Engine/Data/CultureCompare.h"

#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

#include "Engine/Data/ByteOrderWords.h"

namespace VORN::Engine::Data {
namespace {

// The root collator, opened once. ucol_strcollUTF8 only reads the collator, so one instance
// serves every thread.
const UCollator* RootCollator() {
  static const UCollator* const collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* opened = ucol_open("", &status);
    if (U_FAILURE(status) || opened == nullptr) throw std::runtime_error("Cannot open the root collation.");
    return opened;
  }();
  return collator;
}

int32_t Length(std::string_view text) {
  // Names come from definition files whose sizes are bounded far below this.
  if (text.size() > static_cast<size_t>(INT32_MAX)) throw std::length_error("Name too long to compare.");
  return static_cast<int32_t>(text.size());
}

// The primary weight of each byte of a plain name ('_', then the digits, then the letters of
// either case alike); 0 for a byte that no plain name holds.
constexpr std::array<unsigned char, 256> PlainWeights() {
  std::array<unsigned char, 256> weights{};
  weights['_'] = 0x02;
  for (int c = '0'; c <= '9'; ++c) weights[static_cast<size_t>(c)] = static_cast<unsigned char>(0x03 + (c - '0'));
  for (int c = 'a'; c <= 'z'; ++c) {
    weights[static_cast<size_t>(c)] = static_cast<unsigned char>(0x0D + (c - 'a'));
    weights[static_cast<size_t>(c - 'a' + 'A')] = static_cast<unsigned char>(0x0D + (c - 'a'));
  }
  return weights;
}
constexpr std::array<unsigned char, 256> kPlainWeights = PlainWeights();

unsigned char PlainWeight(char c) { return kPlainWeights[static_cast<unsigned char>(c)]; }

// Names made of ASCII letters, digits and '_' only, as most definition names are, order under
// the root collation by their primary weights first ('_' before the digits, the digits before
// the letters, a letter of either case alike), then by the case of their letters, left to right,
// lower case first. A key of that form needs no collator and orders such names exactly as the
// collator's keys do; no two distinct such names have equal keys.
//
// Writes the plain key of `name` at `out` (2 * name.size() + 1 bytes); returns its end, or null
// for a name that is not plain.
char* WritePlainSortKey(std::string_view name, char* out) {
  for (char c : name) {
    const unsigned char weight = PlainWeight(c);
    if (weight == 0) return nullptr;
    *out++ = static_cast<char>(weight);
  }
  *out++ = '\x01';  // below every weight: a name that is a prefix of another sorts first
  for (char c : name) *out++ = c >= 'A' && c <= 'Z' ? '\x03' : '\x02';
  return out;
}

// The plain keys of `names`, written end to end at `out` (2 * size + 1 bytes a name); fewer keys
// than names when a name is not plain.
std::vector<std::string_view> PlainSortKeys(const std::vector<std::string_view>& names, char* out) {
  std::vector<std::string_view> keys;
  keys.reserve(names.size());
  for (std::string_view name : names) {
    char* end = WritePlainSortKey(name, out);
    if (end == nullptr) break;
    keys.emplace_back(out, static_cast<size_t>(end - out));
    out = end;
  }
  return keys;
}

// The collator's keys of `names`, end to end in `buffer`.
std::vector<std::string_view> CollatorSortKeys(const std::vector<std::string_view>& names, std::string& buffer) {
  std::vector<size_t> ends;
  ends.reserve(names.size());
  for (std::string_view name : names) {
    buffer += CultureSortKey(name);
    ends.push_back(buffer.size());
  }
  std::vector<std::string_view> keys;
  keys.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const size_t begin = i == 0 ? 0 : ends[i - 1];
    keys.push_back(std::string_view(buffer).substr(begin, ends[i] - begin));
  }
  return keys;
}

// Sorts names by their keys, then by their bytes, keeping the input order among equal names:
// as one stable sort by key and name would.
//
// A run of keys that agree before some offset is ordered by the eight key bytes from there (the
// head: big-endian, zero-padded), then each run of equal heads from the next offset on. A padding
// zero is below or equal to every key byte, so heads that differ order as their keys do. Long
// runs are ordered by a radix sort of their heads, short ones by compares.
class KeySorter {
 public:
  KeySorter(const std::vector<std::string_view>& names, const std::vector<std::string_view>& keys)
      : m_names(names), m_keys(keys) {}

  // The positions of the names in order.
  std::vector<size_t> Order() {
    std::vector<KeyedName> items;
    items.reserve(m_keys.size());
    for (size_t i = 0; i < m_keys.size(); ++i) items.push_back({BigEndianWord(m_keys[i]), static_cast<std::uint32_t>(i)});
    if (items.size() >= kFewestForRadix) m_scratch = std::make_unique_for_overwrite<KeyedName[]>(items.size());
    m_base = items.data();
    Sort(items.data(), items.data() + items.size(), 0);
    std::vector<size_t> order;
    order.reserve(items.size());
    for (const KeyedName& item : items) order.push_back(item.position);
    return order;
  }

 private:
  struct KeyedName {
    std::uint64_t head;
    std::uint32_t position;  // in the names and keys
  };
  // Runs shorter than this are sorted by compares: the radix sort's counting tables cost more
  // than the few compares they would save.
  static constexpr std::ptrdiff_t kFewestForRadix = 128;
  // Runs whose keys agree this far are sorted by compares, so that keys sharing a long prefix
  // (a hostile level's names can share thousands of bytes) cannot nest the radix passes deeply.
  static constexpr size_t kDeepestOffset = 64;

  bool Less(const KeyedName& a, const KeyedName& b) const {
    if (a.head != b.head) return a.head < b.head;
    const int compared = m_keys[a.position].compare(m_keys[b.position]);
    return compared != 0 ? compared < 0 : m_names[a.position] < m_names[b.position];
  }

  // Sorts a run of keys that agree before `offset`, whose heads are taken at `offset`.
  void Sort(KeyedName* begin, KeyedName* end, size_t offset) {
    const auto less = [this](const KeyedName& a, const KeyedName& b) { return Less(a, b); };
    if (end - begin < kFewestForRadix || offset >= kDeepestOffset) {
      std::stable_sort(begin, end, less);
      return;
    }
    SortByHead(begin, end);
    for (KeyedName* run = begin; run != end;) {
      KeyedName* runEnd = std::find_if(run + 1, end, [run](const KeyedName& item) { return item.head != run->head; });
      if (runEnd - run > 1) {
        if ((run->head & 0xFF) == 0) {
          std::stable_sort(run, runEnd, less);  // the keys end inside the head
        } else {
          for (KeyedName* item = run; item != runEnd; ++item) item->head = BigEndianWord(m_keys[item->position], offset + 8);
          Sort(run, runEnd, offset + 8);
        }
      }
      run = runEnd;
    }
  }

  // Orders a run by head and keeps its order among equal heads: one pass a head byte from the
  // lowest, between the run and its part of the scratch list, skipping a byte the whole run
  // shares. An odd number of passes gets one more over a shared byte, a plain copy, so that the
  // last pass writes into the run.
  void SortByHead(KeyedName* begin, KeyedName* end) {
    const auto size = static_cast<std::uint32_t>(end - begin);
    std::array<std::array<std::uint32_t, 256>, 8> counts{};
    for (const KeyedName* item = begin; item != end; ++item) {
      for (size_t d = 0; d < 8; ++d) ++counts[d][Byte(*item, d)];
    }
    std::array<size_t, 8> passes{};
    size_t passCount = 0;
    size_t shared = 8;
    for (size_t d = 0; d < 8; ++d) {
      if (counts[d][Byte(*begin, d)] == size) {
        shared = d;
      } else {
        passes[passCount++] = d;
      }
    }
    if (passCount % 2 != 0) passes[passCount++] = shared;
    KeyedName* from = begin;
    KeyedName* to = m_scratch.get() + (begin - m_base);
    for (size_t p = 0; p < passCount; ++p) {
      std::array<std::uint32_t, 256>& starts = counts[passes[p]];
      std::uint32_t start = 0;
      for (std::uint32_t& count : starts) start += std::exchange(count, start);
      for (std::uint32_t i = 0; i < size; ++i) to[starts[Byte(from[i], passes[p])]++] = from[i];
      std::swap(from, to);
    }
  }
  static size_t Byte(const KeyedName& item, size_t digit) { return (item.head >> (8 * digit)) & 0xFF; }

  const std::vector<std::string_view>& m_names;
  const std::vector<std::string_view>& m_keys;
  std::unique_ptr<KeyedName[]> m_scratch;  // as long as the list; a run uses the part at its place
  KeyedName* m_base = nullptr;             // the list's first item
};

}  // namespace

int CultureCompare(std::string_view a, std::string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result =
      ucol_strcollUTF8(RootCollator(), a.data(), Length(a), b.data(), Length(b), &status);
  if (U_SUCCESS(status) && result != UCOL_EQUAL) return result == UCOL_LESS ? -1 : 1;
  const int bytes = a.compare(b);
  return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

std::string CultureSortKey(std::string_view text) {
  UCharIterator iterator;
  uiter_setUTF8(&iterator, text.data(), Length(text));
  uint32_t state[2] = {0, 0};
  std::string key;
  char chunk[256];
  while (true) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written = ucol_nextSortKeyPart(RootCollator(), &iterator, state,
                                                 reinterpret_cast<uint8_t*>(chunk), sizeof chunk, &status);
    if (U_FAILURE(status)) throw std::runtime_error("Cannot build a collation key.");
    key.append(chunk, static_cast<size_t>(written));
    if (written < static_cast<int32_t>(sizeof chunk)) break;
  }
  return key;
}

std::vector<size_t> CultureOrder(const std::vector<std::string_view>& names) {
  // One key per name, then byte compares: far cheaper than collating every pair. Keys of one
  // form only: the plain form when every name has it, else the collator's.
  size_t total = 0;
  for (std::string_view name : names) total += name.size() * 2 + 1;
  const auto plainKeys = std::make_unique_for_overwrite<char[]>(total);
  std::vector<std::string_view> keys = PlainSortKeys(names, plainKeys.get());
  std::string collatorKeys;
  if (keys.size() != names.size()) keys = CollatorSortKeys(names, collatorKeys);
  return KeySorter(names, keys).Order();
}

void SortCultureAware(std::vector<std::string>& names) {
  const std::vector<std::string_view> views(names.begin(), names.end());
  std::vector<std::string> sorted;
  sorted.reserve(names.size());
  for (size_t position : CultureOrder(views)) sorted.push_back(names[position]);
  names = std::move(sorted);
}

}  // namespace VORN::Engine::Data
