#pragma once
// The zip archives of published level packages, in memory (libzip): reading named entries under
// limits, and writing a package's entries.
//
// A package comes off the network, so the reader checks the archive size, the entry count and
// every size an entry declares before it inflates anything, and it stops inflating an entry at
// its limit whatever the archive declares.

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VORN::BrackMoor::Packages {

// A package that cannot be used as it stands; the text says why.
class PackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ZipLimits {
  std::size_t maxArchiveBytes = std::size_t{256} << 20;
  std::uint64_t maxEntries = 4096;
  std::size_t maxEntryBytes = std::size_t{128} << 20;  // inflated size of one entry read
};

// The entries of `archive` whose names are exactly one of `names` (an entry of that name inside a
// folder does not match), inflated; a name absent from the archive is absent from the result.
// The first entry of a name wins. Throws PackageError when the bytes are no zip archive, break a
// limit or an entry does not inflate.
std::map<std::string, std::string> ReadZipEntries(std::string_view archive, const std::vector<std::string_view>& names,
                                                  const ZipLimits& limits = {});

// A zip archive of the entries (name, bytes) in order, deflated. Throws PackageError on failure.
std::string WriteZip(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace VORN::BrackMoor::Packages
