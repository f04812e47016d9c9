#pragma once
// Base64 text (standard alphabet, with padding) of bytes: how replays store unit snapshots and
// how relay datagrams carry frame inputs. Decoding is QVBridge::DecodeBase64.

#include <string>
#include <string_view>

namespace VORN::Engine::Simulation {

std::string EncodeBase64(std::string_view bytes);

}  // namespace VORN::Engine::Simulation
