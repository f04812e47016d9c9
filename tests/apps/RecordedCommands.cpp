// The player commands of a saved replay as text: apart from the sample's harness, so that only
// the programs that read a replay's commands compile the replay reader and its schema.

#include <gtest/gtest.h>
#include <google/protobuf/text_format.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Simulation/Replay/ReplayReader.h"
#include "vorn/engine/multiplayer.pb.h"

namespace VORN::Testing {

std::vector<std::string> RecordedCommands(const std::filesystem::path& replay) {
  std::vector<std::string> lines;
  const std::optional<Engine::Simulation::ReplayData> data = Engine::Simulation::ReplayReader::ReadFile(replay);
  EXPECT_TRUE(data.has_value()) << replay;
  if (!data) return lines;
  google::protobuf::TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  ::vorn::engine::proto::InputDataEvent parsed;
  for (const Engine::Simulation::ReplayData::Event& event : data->Events) {
    parsed.Clear();
    if (!parsed.ParseFromArray(data->Commands.data() + event.Offset, static_cast<int>(event.Size))) continue;
    for (const auto& input : parsed.inputs()) {
      std::string text;
      printer.PrintToString(input, &text);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      lines.push_back("frame " + std::to_string(event.Frame) + ": " + text);
    }
  }
  return lines;
}

}  // namespace VORN::Testing
