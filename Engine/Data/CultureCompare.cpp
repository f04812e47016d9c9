#include "Engine/Data/CultureCompare.h"

#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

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
bool IsPlainName(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return PlainWeight(c) != 0; });
}

// Writes the plain key of `name` at `out` (2 * name.size() + 1 bytes); returns its end.
char* WritePlainSortKey(std::string_view name, char* out) {
  for (char c : name) *out++ = static_cast<char>(PlainWeight(c));
  *out++ = '\x01';  // below every weight: a name that is a prefix of another sorts first
  for (char c : name) *out++ = c >= 'A' && c <= 'Z' ? '\x03' : '\x02';
  return out;
}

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
  // One key per name, then plain byte compares: far cheaper than collating every pair.
  // Keys of one form only: the plain form when every name has it, else the collator's. The keys
  // sit end to end in one buffer.
  const bool plain = std::all_of(names.begin(), names.end(), IsPlainName);
  std::string buffer;
  std::vector<size_t> ends;
  ends.reserve(names.size());
  if (plain) {
    size_t total = 0;
    for (std::string_view name : names) total += name.size() * 2 + 1;
    buffer.resize(total);
    char* out = buffer.data();
    for (std::string_view name : names) {
      out = WritePlainSortKey(name, out);
      ends.push_back(static_cast<size_t>(out - buffer.data()));
    }
  } else {
    for (std::string_view name : names) {
      buffer += CultureSortKey(name);
      ends.push_back(buffer.size());
    }
  }
  // Each name's key beside its position, so that a compare reads no other table, and the key's
  // first eight bytes as one integer, which orders two keys whenever they differ there.
  struct Item {
    std::uint64_t head;
    std::string_view key;
    size_t position;
  };
  const std::string_view all(buffer);
  std::vector<Item> items;
  items.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const size_t begin = i == 0 ? 0 : ends[i - 1];
    const std::string_view key = all.substr(begin, ends[i] - begin);
    items.push_back({BigEndianWord(key), key, i});
  }
  std::stable_sort(items.begin(), items.end(), [&names](const Item& a, const Item& b) {
    if (a.head != b.head) return a.head < b.head;
    const int byKey = a.key.compare(b.key);
    return byKey != 0 ? byKey < 0 : names[a.position] < names[b.position];
  });
  std::vector<size_t> order;
  order.reserve(items.size());
  for (const Item& item : items) order.push_back(item.position);
  return order;
}

void SortCultureAware(std::vector<std::string>& names) {
  const std::vector<std::string_view> views(names.begin(), names.end());
  std::vector<std::string> sorted;
  sorted.reserve(names.size());
  for (size_t position : CultureOrder(views)) sorted.push_back(names[position]);
  names = std::move(sorted);
}

}  // namespace VORN::Engine::Data
