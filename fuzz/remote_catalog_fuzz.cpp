// The remote content catalogue reader: arbitrary bytes are either refused with a CatalogError or
// read into a catalogue whose every file has a plain relative path, a bounded size and a
// lowercase hex SHA-256 digest, with one size and digest per path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "platform/assets/AssetCatalog.h"
#include "platform/assets/ContentSignature.h"
#include "platform/assets/RemoteCatalog.h"
#include "platform/assets/SafePath.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace VORN::Platform;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const RemoteCatalog catalog = RemoteCatalog::Parse(text);
    std::map<std::string, const RemoteFile*> byPath;
    std::size_t count = 0;
    for (const auto& label : catalog.Labels) {
      for (const RemoteFile& file : label.second) {
        ++count;
        if (!IsSafeRelativePath(file.Path) || file.Path.size() > RemoteCatalog::MaxPathBytes) std::abort();
        if (file.Size > RemoteCatalog::MaxFileBytes || !IsSha256Hex(file.Sha256)) std::abort();
        auto [at, added] = byPath.emplace(file.Path, &file);
        if (!added && !(*at->second == file)) std::abort();
      }
    }
    if (count > RemoteCatalog::MaxFiles) std::abort();
  } catch (const CatalogError&) {
  }
  return 0;
}
