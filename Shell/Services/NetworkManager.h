#pragma once
// NetworkManager: the kernel's network service. It runs jobs posted from any thread on the main
// thread, once per rendered frame, and carries the game server's push channel: received bytes
// are cut into frames (PackagePacker), queued without a lock for the main thread and handed to
// the scripts' network manager, whose "Update" it also calls about once a second.
//
// One instance lives while its component does; the push clients of the scripts reach the live
// instance only (bytes arriving while none lives are dropped). Main thread, except Post,
// RunOnMainThread and the push entry points named below.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Shell/Services/TamsoSingleton.h"

namespace VORN::Platform::Net {
class IJobRunner;
class IoService;
}  // namespace VORN::Platform::Net

namespace VORN::BrackMoor {

namespace Rpc {
class AndroidTcpClient;
}

// RPC: the RPC client (Shell/Net/RpcClient) runs each call and ping as a routine hosted by this
// component; destroying it stops them without their callbacks.
class NetworkManager final : public TamsoSingleton<NetworkManager> {
 public:
  static constexpr std::string_view Name = "NetworkManager";
  using Job = std::function<void()>;

  NetworkManager();
  ~NetworkManager() override;

  // Sets the service initialised and reports 1 in the same step.
  Platform::Routine Initialize(ProgressCallback progressCallback) override;
  float LoadingWeight() const override { return 1.0f; }

  // ---- Main-thread jobs (any thread) ----
  // The same as RunOnMainThread.
  void Post(Job job);
  // Queues `job` for the next frame step; jobs run in the order posted.
  void RunOnMainThread(Job job);
  // The same on the live instance; dropped while none lives (any thread).
  static void PostToInstance(Job job);
  // A job runner that hands jobs to the live instance: what the socket service's users post
  // their results through, so that a connection outliving this component reaches nothing freed.
  static Platform::Net::IJobRunner& InstanceJobRunner();
  // The process's socket service (the keep-alive connections' sockets).
  static Platform::Net::IoService& GetIoService();

  // One rendered frame (`deltaTime` seconds): runs the queued jobs, then, once initialised,
  // calls the scripts' update when it is due (then polls the plug-in client) and hands every
  // received message to the scripts in arrival order. The component runs it every frame.
  void FrameStep(float deltaTime);

  // ---- Push channel ----
  // The scripts' network manager as this service calls it. The app-level Lua host supplies it
  // (from "return NetworkManager:GetRawInstance()" in its environment); each function is
  // called with the table as its first argument.
  struct ScriptNetworkManager {
    std::function<void()> Update;
    std::function<void(const std::vector<std::uint8_t>& message)> OnReceiveNotification;
  };
  using ScriptNetworkManagerSource = std::function<std::optional<ScriptNetworkManager>()>;
  // Asked once per frame step until it gives the table, which is then kept.
  static ScriptNetworkManagerSource& ScriptSource();

  // Makes `client` the plug-in client to poll.
  void RegisterAndroidTcpClient(std::shared_ptr<Rpc::AndroidTcpClient> client);
  // Pushes raw stream bytes into the frame cutter. Any thread: pushes are serialised.
  void OnReceiveTcpMessage(std::span<const std::uint8_t> data);
  // Forgets a partial frame (a new connection starts). Any thread.
  void ClearTcpStream();
  // The same on the live instance, if any; for the package client's thread, which may run
  // while the service is destroyed.
  static void PushTcpBytesToInstance(std::span<const std::uint8_t> data);
  static void ClearTcpStreamOfInstance();
  // Received messages waiting for the main thread (bounded: PushReceiveQueue::MaxMessages).
  std::size_t QueuedPushMessages() const noexcept;
  // Seconds until the scripts' next update.
  float NextUpdate() const noexcept { return m_nextUpdate; }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  struct PushInbox;
  Platform::Routine RunFrames();

  std::mutex m_pendingJobsMutex;
  std::deque<Job> m_pendingJobs;
  bool m_initialized = false;

  // ---- Push channel ----
  std::shared_ptr<PushInbox> m_inbox;  // the frame cutter and the receive queue
  std::shared_ptr<Rpc::AndroidTcpClient> m_androidTcpClient;
  float m_nextUpdate = 0.0f;
  std::optional<ScriptNetworkManager> m_networkManager;
};

}  // namespace VORN::BrackMoor
