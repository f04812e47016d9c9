#pragma once
// The app-level scripts' network clients: the RPC client and the push channel's TCP client as
// Lua objects, and the scripts' network manager as the network service reaches it.
//
// Script-visible names:
//   RpcClient(server) or RpcClient.New(server)     a client (methods below, called with ':')
//     :SetServer(s) :SetTimeout(seconds) :SetAccessToken(bytes) :GetPendingRequests()
//     :CallBinary(key, data, f) :CallBinaryWithCache(key, data, cacheKey, f)
//         f(code, reply, message): reply only with code 0, message only otherwise
//     :CallBinaryWithPublicKey(key, data, f) :CallBinaryWithPublicKeyAndCache(key, data, cacheKey, f)
//         f(code, reply, always, message): `always` is always ""
//     :Ping(url, f) f(code, milliseconds)    :ReportAndResetLatencyRecord()   :IsWebGL()
//     :Dispose()  afterwards every method but Dispose raises an error
//   RpcClient.Gzip(bytes), RpcClient.Gunzip(bytes), RpcClient.HttpStatusCodeToErrorCode(code),
//   RpcClient.IsWebGL(), the error codes (RpcClient.ErrorCodeNoAccessToken, ...), and the switches
//   RpcClient.UseVivideWebRequest, .DisableAndroidHttpClient, .DisableHttpConnection (read and set).
//   TcpClient.Create(address, port, loginNotification)   a client, or nil when it cannot be made
//     .Connected (a field, read only)   :ConnectAsync()   :SendAsync(bytes)
//   TcpClient.ForceAndroidTcpClient, TcpClient.DisableAndroidTcpClient (read and set).
// Callbacks run on the main thread, once each; an error in one is logged, never raised into the
// frame. Bytes cross as Lua strings.

#include "Shell/Net/RpcClient.h"

namespace VORN::BrackMoor::Lua {

// Registers the "RpcClient" and "TcpClient" binders with QuarneManager::RegisterBinder, and,
// unless one is set, makes the network service find the scripts' network manager in the Lua
// host's environment ("return NetworkManager:GetRawInstance()"). Idempotent; before the kernel
// initialises.
void RegisterNetBindings();

// What the clients the scripts make run on (the app sets the HTTPS trust, for example); the
// rest is the engine's own.
Rpc::RpcClientEnvironment& ScriptRpcEnvironment();

}  // namespace VORN::BrackMoor::Lua
