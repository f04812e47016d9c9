// The text assets models and effects are drawn from: the material files (JSON) and the
// animation XML assets (the model catalogue, a model's unit data, the mesh-effect collection).
// Arbitrary bytes are either read or refused with an error that says where; nothing else.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "Animation/Gpu/AnimationAssets.h"
#include "Engine/Host/GpuModelAssets.h"

namespace {

template <class Read>
void Try(Read&& read) {
  try {
    read();
  } catch (const std::runtime_error& e) {
    if (*e.what() == '\0') __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace VORN::ZQ_AnimationSystem;
  const std::string text(reinterpret_cast<const char*>(data), size);
  Try([&] { (void)VORN::Engine::QVBridge::ParseMaterialFile("fuzz.mat", text, [](const std::string&) { return 7u; }); });
  Try([&] { (void)AnimationModelCollection::FromFile(text); });
  Try([&] { (void)AnimationUnitData::FromFile(text); });
  Try([&] { (void)MeshEffectCollection::FromFile(text); });
  return 0;
}
