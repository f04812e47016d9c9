#pragma once
// The one culture-aware order of names. Catalog ids, tag ids and route ids are numbered in this
// order, so it must be the same on every device and under every locale: it uses the root
// collation (no tailoring, default strength), never the process locale.
//
// Names the collation calls equal (for example two spellings that differ only in ignorable
// characters, or bytes that are not UTF-8 and read as the same replacement character) are
// ordered by their bytes, so the order is total and a sort never depends on input order.

#include <string>
#include <string_view>
#include <vector>

namespace VORN::Engine::Data {

// Negative, zero or positive as `a` sorts before, equal to (byte-identical) or after `b`.
int CultureCompare(std::string_view a, std::string_view b);

// The collation sort key of `text`: comparing two keys byte by byte orders their texts as
// CultureCompare does, up to the byte tie-break. For sorting many names, one key per name.
std::string CultureSortKey(std::string_view text);

struct CultureLess {
  bool operator()(std::string_view a, std::string_view b) const { return CultureCompare(a, b) < 0; }
};

// Sorts `names` in culture order.
void SortCultureAware(std::vector<std::string>& names);

// The positions of `names` in culture order (equal names keep their input order).
std::vector<size_t> CultureOrder(const std::vector<std::string_view>& names);

}  // namespace VORN::Engine::Data
