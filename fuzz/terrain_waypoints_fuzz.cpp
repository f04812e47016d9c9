// The waypoint builder and the unit placement fed from an arbitrary terrain text: raw paths in
// either shape over the road section's nodes, sampled into lanes and listed, and the pre-placed
// units imported and written back. Bad entries are reported and skipped; the only failures are
// the sampling's stated ones (two lanes of one name, too many samples).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Terrain/Import/UnitPlacement.h"
#include "Terrain/Text/TerrainText.h"
#include "Terrain/Waypoints/WaypointReport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace TD = VORN::ZQ::TerrainData;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TD::TerrainDataContainer root;
  if (!TD::ParseTerrainText(text, root).ok()) return 0;
  std::size_t problems = 0;
  const auto count = [&problems](const std::string& where, const std::string& message) {
    if (where.empty() || message.empty()) __builtin_trap();
    ++problems;
  };
  try {
    const VORN::RoadSystem::WayPointsData lanes = VORN::RoadSystem::GenerateLanes(root, text, count);
    (void)VORN::RoadSystem::DescribeLanes(lanes);
  } catch (const std::invalid_argument&) {
  } catch (const std::length_error&) {
  }
  VORN::QVEditor::UnitPlacement units;
  units.UnwrapAndApplyData(root.UnitsData ? &*root.UnitsData : nullptr, count);
  if (units.WrapData().UnitsData.size() != units.UnitList.size()) __builtin_trap();
  return 0;
}
