// The relay datagram parser on arbitrary bytes: the text of one datagram as it comes off the
// socket, through the relay link's dispatch into the client's frame store (and a ping echo into
// the round trip), then the frames consumed with the latencies of the local player's uploads
// and the replay record built. Every step must end normally, never crash, never overflow on a
// timestamp the relay sent back, and never size an allocation by a value the datagram names.

#include <cstdint>
#include <string>
#include <string_view>

#include "Engine/Simulation/Multiplayer/MultiplayerClient.h"
#include "Engine/Simulation/Replay/ReplayFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace VORN::Engine::Multiplayer;
  MultiplayerClient client([](const std::string&) {});
  client.Now = [] { return std::int64_t{1700000000000}; };
  client.Players = {PlayerInfo{"a", std::nullopt}, PlayerInfo{"b", std::nullopt}};
  client.PlayerPosition = 1;
  // Frames are handed out as in a launched game; the uploads and pings that consuming them sends
  // find no socket and are dropped.
  client.IsMultiplayerServerConnected = true;
  // Two datagrams from one input, split at the first NUL, so that updates meet earlier frames.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t split = bytes.find('\0');
  client.Relay().HandleUdpDatagram(bytes.substr(0, split));
  if (split != std::string_view::npos) client.Relay().HandleUdpDatagram(bytes.substr(split + 1));
  VORN::Engine::Simulation::FrameInput frame;
  for (std::int32_t k = 0; k < 64; ++k) (void)client.TryGetFrameInput(k, frame);
  (void)client.FrameRateMultiplier();
  VORN::Engine::Simulation::FrameInput* next = nullptr;
  for (std::int32_t k = 0; k < 100 && client.NextFrame(next); ++k) (void)client.GetPlayerInputLatencies(*next);
  (void)client.CreateReplayRecord({});
  return 0;
}
