#pragma once
// NetworkManager: the kernel's service for the game server's push channel. Its own behaviour is not in this
// build yet: it is created by the kernel, weighs 1 in the loading progress and reports
// itself loaded at once.

#include "Shell/Services/PendingService.h"

namespace VORN::BrackMoor {

// RPC: the RPC client (Shell/Net/RpcClient) runs each call and ping as a routine hosted by this
// component; destroying it stops them without their callbacks.
class NetworkManager final : public PendingService<NetworkManager> {
 public:
  static constexpr std::string_view Name = "NetworkManager";
};

}  // namespace VORN::BrackMoor
