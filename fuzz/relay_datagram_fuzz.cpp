// The relay datagram parser on arbitrary bytes: the text of one datagram as it comes off the
// socket, through the relay link's dispatch into the client's frame store, then the frames
// consumed and the replay record built. Every step must end normally, never crash, and never
// size an allocation by a value the datagram names.

#include <cstdint>
#include <string>
#include <string_view>

#include "Engine/Simulation/Multiplayer/MultiplayerClient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace VORN::Engine::Multiplayer;
  MultiplayerClient client([](const std::string&) {});
  client.Now = [] { return std::int64_t{1700000000000}; };
  client.Players = {PlayerInfo{"a", std::nullopt}, PlayerInfo{"b", std::nullopt}};
  client.PlayerPosition = 1;
  // Two datagrams from one input, split at the first NUL, so that updates meet earlier frames.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t split = bytes.find('\0');
  client.Relay().HandleUdpDatagram(bytes.substr(0, split));
  if (split != std::string_view::npos) client.Relay().HandleUdpDatagram(bytes.substr(split + 1));
  VORN::Engine::Simulation::FrameInput frame;
  for (std::int32_t k = 0; k < 64; ++k) (void)client.TryGetFrameInput(k, frame);
  (void)client.FrameRateMultiplier();
  (void)client.CreateReplayRecord({});
  return 0;
}
