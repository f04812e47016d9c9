// The replay reader on arbitrary bytes: an archive (bytes that start like a zip) or bare record
// bytes, read field by field by the streaming reader, then the replay proxy built from what it
// kept, handing out every frame, reading the trigger-data log, checking the logged calls and
// comparing checkpoints with wrong hashes, so that a recorded snapshot is read again from the
// record. Every step must end normally or with a ReplayFileError (or, for a logged call, the
// simulation's error), never crash or allocate without bound.

#include <cstdint>
#include <string>
#include <string_view>

#include "Engine/Simulation/Actions/SimulationErrors.h"
#include "Engine/Simulation/Replay/ReplayArchive.h"
#include "Engine/Simulation/Replay/ReplayInputProxy.h"
#include "Engine/Simulation/Replay/ReplayReader.h"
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
  limits.MaxFrames = 4096;
  limits.MaxInputEvents = 4096;
  limits.MaxMapDataBytes = 1 << 20;
  limits.MaxLogBytes = 1 << 20;
  limits.MaxLogEntries = 1 << 16;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    std::shared_ptr<const RecordSource> source;
    if (bytes.substr(0, 2) == "PK") {
      source = std::make_shared<ReplayArchive>(ReplayBytes::InMemory(bytes), "fuzz", limits);
    } else {
      source = RecordSource::Bare(std::string(bytes), "fuzz");
    }
    auto replay = ReplayReader::Read(source, limits);
    if (!replay) return 0;
    std::vector<std::string> names;
    for (const auto& checkPoint : replay->CheckPoints) names.push_back(checkPoint.Name);
    ReplayInputProxy proxy(std::move(*replay), "");
    FrameInput* frame = nullptr;
    for (int i = 0; proxy.NextFrame(frame); ++i) {
      // Wrong hashes: the first compared frame mismatches and reads its recorded snapshot.
      for (const auto& name : names) proxy.RecordCheckPoint(name, i ^ 0x5a5a5a5a, {{1, {1, 0, 0, 0}}});
      std::string text;
      proxy.DequeueTriggerData("key", text);
      try {
        proxy.RecordOrCheckTriggerFunctionCall("Call", nullptr);
      } catch (const SimulationError&) {
      }
    }
  } catch (const ReplayFileError&) {
  }
  return 0;
}
