// The replay reader on arbitrary bytes: the archive, its record, and the replay proxy built from
// the record, handing out every frame and comparing a checkpoint. Every step must end normally
// or with a ReplayFileError, never crash or allocate without bound.

#include <cstdint>
#include <string_view>

#include "Engine/Simulation/Replay/ReplayFile.h"
#include "Engine/Simulation/Replay/ReplayInputProxy.h"
#include "platform/log/Log.h"

namespace {

class DiscardSink final : public VORN::Platform::LogSink {
 public:
  void Write(VORN::Platform::LogLevel, std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace VORN::Engine::Simulation;
  static DiscardSink sink;
  VORN::Platform::Log::SetSink(&sink);
  ReplayFileLimits limits;
  limits.MaxRecordBytes = 1 << 20;
  try {
    const auto file = ReplayFile::LoadFromMemory(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz", limits);
    if (!file) return 0;
    ReplayInputProxy proxy(*file, "");
    FrameInput* frame = nullptr;
    for (int i = 0; i < 4096 && proxy.NextFrame(frame); ++i) {
      for (const auto& name : {"BeforeActionCheckPointSystem", "AfterActionCheckPointSystem"}) {
        proxy.RecordCheckPoint(name, i, {{1, {1, 0, 0, 0}}});
      }
    }
  } catch (const ReplayFileError&) {
  }
  return 0;
}
