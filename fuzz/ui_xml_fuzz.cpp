// The UI.xml reader and builder on a standalone host: arbitrary bytes are loaded as a module's
// UI.xml, every layout it registers is built, and the bytes are built once more as raw XML. Each
// build either raises a std::runtime_error or returns, within the frame cap; a raw build never
// raises, and a failed one says why.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGame/XmlUiBuilder.h"
#include "platform/log/Log.h"

namespace {

using namespace VORN::Engine::Ui;

// Scroll frames bring a content frame and templates a few nodes of their own, so a build may
// make a few nodes for each frame it counts.
constexpr std::size_t NodesPerFrame = 8;

class QuietSink final : public VORN::Platform::LogSink {
 public:
  void Write(VORN::Platform::LogLevel, std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QuietSink sink;
  static const bool installed = (VORN::Platform::Log::SetSink(&sink), true);
  (void)installed;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::unique_ptr<InGameUi> host = InGameUi::CreateStandalone();
  XmlUiBuilder& builder = host->GetXmlUiBuilder();
  auto& canvas = host->GetRoot().OwnerCanvas();
  builder.LoadUiXmls(std::vector<std::string>{text});
  for (const auto& [name, tag] : builder.GetUiXmls()) {
    std::string error;
    const std::size_t before = canvas.NodeCount();
    try {
      builder.Build(host->GetRoot(), name, error);
    } catch (const std::runtime_error&) {
    }
    if (canvas.NodeCount() - before > XmlUiBuilder::MaxFramesPerBuild * NodesPerFrame) __builtin_trap();
  }
  std::string error;
  const std::size_t before = canvas.NodeCount();
  try {
    if (builder.BuildRaw(host->GetRoot(), text, error) == nullptr && error.empty()) __builtin_trap();
  } catch (...) {
    __builtin_trap();
  }
  if (canvas.NodeCount() - before > XmlUiBuilder::MaxFramesPerBuild * NodesPerFrame) __builtin_trap();
  return 0;
}
