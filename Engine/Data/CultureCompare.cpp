#include "Engine/Data/CultureCompare.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <stdexcept>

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

}  // namespace

int CultureCompare(std::string_view a, std::string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result =
      ucol_strcollUTF8(RootCollator(), a.data(), Length(a), b.data(), Length(b), &status);
  if (U_SUCCESS(status) && result != UCOL_EQUAL) return result == UCOL_LESS ? -1 : 1;
  const int bytes = a.compare(b);
  return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

void SortCultureAware(std::vector<std::string>& names) {
  std::stable_sort(names.begin(), names.end(), CultureLess{});
}

}  // namespace VORN::Engine::Data
