// The HUD asset loader: arbitrary bytes as Hud.xml, and as every file it names beside it (atlas
// listings and textures), are either refused with a HudAssetError naming a file and a line
// (leaving the canvas as it was) or load into one HUD root under the canvas root.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Engine/Ui/Hud/HudAsset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace VORN::Engine::QVBridge;
  const std::string text(reinterpret_cast<const char*>(data), size);
  VORN::Platform::Canvas::Canvas canvas;
  try {
    const auto asset = HudAsset::Read("Hud.xml", [&text](std::string_view) { return text; }, canvas.Root());
    if (asset->Root() == nullptr || canvas.Root().ChildCount() != 1) std::abort();
  } catch (const HudAssetError& error) {
    if (error.File().empty() || error.Line() < 1 || canvas.Root().ChildCount() != 0) std::abort();
  }
  return 0;
}
