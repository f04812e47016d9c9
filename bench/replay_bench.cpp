// Replay and relay input: the client's parse of one relay datagram carrying a frame of four
// players (ASCII JSON, base64, protobuf, the frame store) against a bare protobuf parse of the
// same four input events; and loading a replay of 30 simulated minutes (archive, record and the
// replay proxy) against parsing the same record from its bytes alone.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "Engine/Simulation/Multiplayer/MultiplayerClient.h"
#include "Engine/Simulation/Replay/Base64.h"
#include "Engine/Simulation/Replay/ReplayFile.h"
#include "Engine/Simulation/Replay/ReplayInputProxy.h"

namespace {

using namespace VORN::Engine;
using InputDataEvent = ::vorn::engine::proto::InputDataEvent;
using Json = Multiplayer::Json;

// One player's upload of a busy frame: a move, an ability on a unit and a text command.
std::string PlayerUpload(int player) {
  InputDataEvent event;
  event.set_frame(1234);
  event.set_timestamp(1700000000000 + player);
  auto* move = event.add_inputs()->mutable_command_move_to_location();
  move->set_entity(100 + player);
  move->mutable_location()->set_x(12.5f);
  move->mutable_location()->set_y(0.0f);
  move->mutable_location()->set_z(-3.25f);
  auto* ability = event.add_inputs()->mutable_start_ability_with_entity();
  ability->set_ability_id(7);
  ability->set_source(100 + player);
  ability->set_target(200 + player);
  event.add_inputs()->mutable_text_command()->set_command("build tower 3");
  std::string bytes;
  event.SerializeToString(&bytes);
  return bytes;
}

void BM_RelayFrameOfFourPlayers(benchmark::State& state) {
  Multiplayer::MultiplayerClient client([](const std::string&) {});
  Json frame = Json::object();
  for (int p = 0; p < 4; ++p) frame[std::to_string(p)] = Json::array({Simulation::EncodeBase64(PlayerUpload(p))});
  const std::string datagram = Json{{"cmd", "gameUpdates"}, {"data", {{"0", frame}}}}.dump();
  for (auto _ : state) {
    client.Relay().HandleUdpDatagram(datagram);  // frame 0 again: replaces the stored one
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(datagram.size()));
}
BENCHMARK(BM_RelayFrameOfFourPlayers);

void BM_BareProtobufOfFourPlayers(benchmark::State& state) {
  std::vector<std::string> uploads;
  for (int p = 0; p < 4; ++p) uploads.push_back(PlayerUpload(p));
  InputDataEvent event;
  for (auto _ : state) {
    for (const std::string& bytes : uploads) {
      event.ParseFromString(bytes);
      benchmark::DoNotOptimize(event);
    }
  }
}
BENCHMARK(BM_BareProtobufOfFourPlayers);

// 30 minutes at 16 ticks per second: a frame event every tick, a command every eighth, a
// trigger-data read every 32nd, and one checkpoint hash per tick.
Simulation::ReplayRecord ThirtyMinutes() {
  constexpr int kFrames = 30 * 60 * 16;
  Simulation::ReplayRecord record;
  record.mutable_map_data()->set_random_seed(42);
  auto* events = record.add_inputs();
  auto* trigger = record.mutable_context_data()->mutable_trigger_data();
  Simulation::ReplayRecord::CheckPointData hashes;
  for (int frame = 0; frame < kFrames; ++frame) {
    auto* event = events->add_events();
    event->set_frame(frame);
    if (frame % 8 == 0) {
      auto* move = event->add_inputs()->mutable_command_move_to_location();
      move->set_entity(frame % 50);
      move->mutable_location()->set_x(static_cast<float>(frame % 97));
      move->mutable_location()->set_z(static_cast<float>(frame % 89));
    }
    if (frame % 32 == 0) {
      trigger->add_keys("GetRandom");
      trigger->add_values(std::string("\x07\x00\x00\x00", 4));
    }
    hashes.add_frame_hashes(frame * 2654435761u);
  }
  auto* entry = record.add_check_points();
  entry->set_key("AfterActionCheckPointSystem");
  *entry->mutable_value() = hashes;
  return record;
}

void BM_LoadReplayOfThirtyMinutes(benchmark::State& state) {
  const std::string archive = Simulation::ReplayFile(ThirtyMinutes()).ToArchive();
  for (auto _ : state) {
    auto file = Simulation::ReplayFile::LoadFromMemory(archive, "bench");
    Simulation::ReplayInputProxy proxy(*file, "");
    benchmark::DoNotOptimize(proxy.FrameCount());
  }
  state.counters["archive_bytes"] = static_cast<double>(archive.size());
}
BENCHMARK(BM_LoadReplayOfThirtyMinutes)->Unit(benchmark::kMillisecond);

void BM_ParseRecordOfThirtyMinutes(benchmark::State& state) {
  std::string bytes;
  ThirtyMinutes().SerializeToString(&bytes);
  for (auto _ : state) {
    Simulation::ReplayRecord record;
    record.ParseFromString(bytes);
    benchmark::DoNotOptimize(record);
  }
  state.counters["record_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ParseRecordOfThirtyMinutes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
