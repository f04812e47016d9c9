#include "Shell/Services/NetworkManager.h"

#include <exception>
#include <string>
#include <utility>

#include "Shell/Net/PushAndroidTcpClient.h"
#include "Shell/Net/PushPackagePacker.h"
#include "Shell/Net/PushReceiveQueue.h"
#include "platform/device/Device.h"
#include "platform/net/IoService.h"
#include "platform/net/JobQueue.h"
#include "platform/log/Log.h"

namespace VORN::BrackMoor {

// The frame cutter with the queue it delivers into. Pushes may come from the package client's
// thread and from the main thread's poll or OnReceiveTcpMessage: the lock keeps them apart.
struct NetworkManager::PushInbox {
  PushInbox() : packer([this](PackagePacker::Bytes message) { queue.Push(std::move(message)); }) {}
  void Push(std::span<const std::uint8_t> data) {
    std::lock_guard lock(packerMutex);
    packer.Push(data);
  }
  void Clear() {
    std::lock_guard lock(packerMutex);
    packer.Clear();
  }
  std::mutex packerMutex;
  PushReceiveQueue queue;
  PackagePacker packer;
};

namespace {

// The inbox of the live instance, for the package client's thread.
std::mutex g_liveInboxMutex;
std::shared_ptr<void> g_liveInbox;

// The live instance, for jobs that the socket thread hands to the main thread.
std::mutex g_liveManagerMutex;
NetworkManager* g_liveManager = nullptr;

}  // namespace

NetworkManager::NetworkManager() : m_inbox(std::make_shared<PushInbox>()) {}

NetworkManager::~NetworkManager() {
  std::lock_guard lock(g_liveManagerMutex);
  if (g_liveManager == this) g_liveManager = nullptr;
}

void NetworkManager::PostToInstance(Job job) {
  std::lock_guard lock(g_liveManagerMutex);
  if (g_liveManager != nullptr) g_liveManager->RunOnMainThread(std::move(job));
}

Platform::Net::IJobRunner& NetworkManager::InstanceJobRunner() {
  struct ToInstance final : Platform::Net::IJobRunner {
    void Post(std::function<void()> job) override { PostToInstance(std::move(job)); }
  };
  static ToInstance runner;
  return runner;
}

Platform::Net::IoService& NetworkManager::GetIoService() {
  // One socket service for the process, never torn down: a keep-alive connection held by the
  // scripts may outlive this component (a soft restart), and its socket thread must never reach
  // a service that is gone. Its thread ends with the process.
  static Platform::Net::IoService* service = new Platform::Net::IoService();
  return *service;
}

NetworkManager::ScriptNetworkManagerSource& NetworkManager::ScriptSource() {
  static ScriptNetworkManagerSource source;
  return source;
}

void NetworkManager::Awake() {
  {
    std::lock_guard lock(g_liveInboxMutex);
    g_liveInbox = m_inbox;
  }
  {
    std::lock_guard lock(g_liveManagerMutex);
    g_liveManager = this;
  }
  StartRoutine(RunFrames());
}

void NetworkManager::OnDestroy() {
  {
    std::lock_guard lock(g_liveInboxMutex);
    if (g_liveInbox == m_inbox) g_liveInbox.reset();
  }
  {
    std::lock_guard lock(g_liveManagerMutex);
    if (g_liveManager == this) g_liveManager = nullptr;
  }
  TamsoSingleton<NetworkManager>::OnDestroy();
}

Platform::Routine NetworkManager::Initialize(ProgressCallback progressCallback) {
  m_initialized = true;
  if (progressCallback) progressCallback(1.0f);
  co_return;
}

Platform::Routine NetworkManager::RunFrames() {
  for (;;) {
    co_await Platform::NextFrame{};
    FrameStep(Platform::Device::DeltaTime());
  }
}

// ---- Main-thread jobs ----

void NetworkManager::Post(Job job) { RunOnMainThread(std::move(job)); }

void NetworkManager::RunOnMainThread(Job job) {
  std::lock_guard lock(m_pendingJobsMutex);
  m_pendingJobs.push_back(std::move(job));
}

void NetworkManager::FrameStep(float deltaTime) {
  // One job at a time under the lock, each run outside it: jobs posted meanwhile run too.
  for (;;) {
    Job job;
    {
      std::lock_guard lock(m_pendingJobsMutex);
      if (m_pendingJobs.empty()) break;
      job = std::move(m_pendingJobs.front());
      m_pendingJobs.pop_front();
    }
    if (job) job();
  }
  if (!m_initialized) return;

  if (!m_networkManager && ScriptSource()) m_networkManager = ScriptSource()();
  if (m_nextUpdate > 0.0f) {
    m_nextUpdate -= deltaTime;
  } else {
    m_nextUpdate = 1.0f;
    if (m_networkManager && m_networkManager->Update) {
      try {
        m_networkManager->Update();
      } catch (const std::exception& exception) {
        Platform::Log::Exception(exception);
      }
    }
    if (m_androidTcpClient) {
      while (std::optional<std::vector<std::uint8_t>> bytes = m_androidTcpClient->Receive()) m_inbox->Push(*bytes);
    }
  }

  // A server that pushes faster than the scripts take its messages fills the bounded queue;
  // what it pushes past the bound is dropped and said once a frame.
  if (const std::size_t dropped = m_inbox->queue.TakeDropped(); dropped > 0) {
    Platform::Log::Error("The push channel dropped " + std::to_string(dropped) +
                         " messages: the server pushes faster than they are handled (at most " +
                         std::to_string(PushReceiveQueue::MaxMessages) + " wait at once)");
  }
  for (const std::vector<std::uint8_t>& message : m_inbox->queue.TakeAll()) {
    if (!m_networkManager || !m_networkManager->OnReceiveNotification) continue;
    try {
      m_networkManager->OnReceiveNotification(message);
    } catch (const std::exception& exception) {
      Platform::Log::Exception(exception);
    }
  }
}

// ---- Push channel ----

void NetworkManager::RegisterAndroidTcpClient(std::shared_ptr<Rpc::AndroidTcpClient> client) {
  m_androidTcpClient = std::move(client);
}

void NetworkManager::OnReceiveTcpMessage(std::span<const std::uint8_t> data) { m_inbox->Push(data); }

void NetworkManager::ClearTcpStream() { m_inbox->Clear(); }

std::size_t NetworkManager::QueuedPushMessages() const noexcept { return m_inbox->queue.Size(); }

void NetworkManager::PushTcpBytesToInstance(std::span<const std::uint8_t> data) {
  std::shared_ptr<PushInbox> inbox;
  {
    std::lock_guard lock(g_liveInboxMutex);
    inbox = std::static_pointer_cast<PushInbox>(g_liveInbox);
  }
  if (inbox) inbox->Push(data);
}

void NetworkManager::ClearTcpStreamOfInstance() {
  std::shared_ptr<PushInbox> inbox;
  {
    std::lock_guard lock(g_liveInboxMutex);
    inbox = std::static_pointer_cast<PushInbox>(g_liveInbox);
  }
  if (inbox) inbox->Clear();
}

}  // namespace VORN::BrackMoor
