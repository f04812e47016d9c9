#pragma once
// The RPC client's keep-alive road: its connection seam over the keep-alive HTTP/1.1 connection
// of the socket service.

#include "Shell/Net/RpcTransport.h"

namespace VORN::Platform::Net {
class IJobRunner;
class IoService;
}  // namespace VORN::Platform::Net

namespace VORN::BrackMoor::Rpc {

// Connections on `service` whose results reach the main thread through `runner`; both must
// outlive every connection made.
RpcConnectionFactory KeepAliveConnectionFactory(Platform::Net::IoService& service, Platform::Net::IJobRunner& runner);

// The app's own: the process's socket service, results through the live network service.
RpcConnectionFactory KeepAliveConnectionFactory();

}  // namespace VORN::BrackMoor::Rpc
