#pragma once
// The socket loop: an event loop on its own thread with TCP sockets whose results come back
// through plain function entry points, each carrying the caller's payload key. This is the
// bottom layer under `IoService`; nothing here knows about callbacks, registries or threads other
// than the loop's own.
//
// Contract:
// - Every completion entry point runs on the thread that calls `RunIoService`.
// - `SocketConnect`, `SocketSend` and `SocketReceive` each complete exactly once, also after
//   `FreeSocket` (then usually with `GetErrorCodeOperationAborted()`).
// - Sends may overlap: each buffer reaches the wire whole, in the order of the calls. The bytes
//   are copied; the caller keeps no hold on them after the call.
// - A successful receive carries at least one byte; the bytes are valid only during the call.
// - Code 0 is success. End of stream, a reset by the peer and an aborted operation have codes of
//   their own, none of them 0 or 1.
// - `FreeSocket` and `FreeIoService` may be called from any thread, in any order; a handle is
//   invalid once freed.

#include <cstddef>
#include <cstdint>

namespace VORN::Platform::Net::SocketLoop {

struct LoopHandle;
struct WorkHandle;
struct SocketHandle;

using Payload = std::intptr_t;
using ResultEntry = void (*)(SocketHandle* socket, Payload payload, std::uint32_t code, const char* message);
using ReceiveEntry = void (*)(SocketHandle* socket, Payload payload, std::uint32_t code, const char* message,
                              const std::uint8_t* data, int length);
using LogEntry = void (*)(const char* message);

// Sets the sink of the loop's detail log; nullptr clears it.
void SetLogCallback(LogEntry entry) noexcept;

LoopHandle* NewIoService();
// Keeps `RunIoService` running while no operation is outstanding, until freed.
WorkHandle* NewIoServiceWork(LoopHandle* loop);
// Runs the loop on the calling thread; returns once the work guard is freed and no operation is
// outstanding.
void RunIoService(LoopHandle* loop);
void FreeIoServiceWork(WorkHandle* work) noexcept;
// Frees the loop; call after `RunIoService` has returned.
void FreeIoService(LoopHandle* loop) noexcept;

SocketHandle* NewSocket(LoopHandle* loop, ResultEntry connect, ResultEntry send, ReceiveEntry receive);
void FreeSocket(SocketHandle* socket) noexcept;
// Resolves `host` (NUL-terminated) and connects to the first address that answers.
void SocketConnect(SocketHandle* socket, Payload payload, const char* host, std::uint16_t port);
void SocketSend(SocketHandle* socket, Payload payload, const std::uint8_t* data, std::size_t length);
void SocketReceive(SocketHandle* socket, Payload payload);
// Shuts the connection down in both directions; outstanding operations then complete.
void SocketShutdown(SocketHandle* socket);

std::uint32_t GetErrorCodeEndOfFile() noexcept;
std::uint32_t GetErrorCodeConnectionReset() noexcept;
std::uint32_t GetErrorCodeOperationAborted() noexcept;

}  // namespace VORN::Platform::Net::SocketLoop
