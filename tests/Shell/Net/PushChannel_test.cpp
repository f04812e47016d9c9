/*
 * Tests the push channel from the socket or plug-in up to the scripts' message handler. Incoming
 * bytes are cut into length-prefixed messages and wait in a bounded queue until a frame of the
 * network service hands them over on the main thread. The fixture replaces the scripts with a
 * recorder and steps the frame clock by hand, so results can be tied to frame numbers. One group
 * of tests drives a fake plug-in, another a real loopback server whose traffic arrives while
 * frames run, and the last checks that server and its configured address without any frames.
 */
#include <gtest/gtest.h>

#include "platform/assets/AssetCatalog.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Shell/Net/PushAndroidTcpClient.h"
#include "Shell/Net/PushPackagePacker.h"
#include "Shell/Net/PushReceiveQueue.h"
#include "Shell/Net/PushTcpClient.h"
#include "Shell/Services/GameKernel.h"
#include "Shell/Services/NetworkManager.h"
#include "Shell/Services/SMSManager.h"
#include "platform/deployment/Deployment.h"
#include "platform/device/Device.h"
#include "platform/net/tcp/TcpClient.h"
#include "platform/servers/PushServer.h"
#include "tests/Shell/ShellTesting.h"

namespace VORN::BrackMoor {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Platform::LogLevel;
using Platform::Servers::PushServer;

Bytes ToBytes(const std::string& text) { return {text.begin(), text.end()}; }
std::string ToText(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The scripts' network manager: what the service hands it, with the frame of each call.
struct ScriptRecorder {
  // Frame numbers come from the world's counter, and `messageFrames` runs parallel to `messages`,
  // so equal indexes belong to the same message.
  std::vector<std::int64_t> updateFrames;
  std::vector<std::string> messages;
  std::vector<std::int64_t> messageFrames;
  // Optional hook that runs inside the scripts' update, after the frame is recorded. It lets a
  // test see the state at that moment, before the rest of the frame has run.
  std::function<void()> onUpdate;
};

// A shell with the network service alone in a world, a stepped frame clock and the scripts'
// table recording into `scripts`.
class PushChannelTest : public ::testing::Test {
 protected:
  // The fixed step of 0.25 s makes countdowns depend on the number of frames and not on how fast
  // the machine runs them.
  PushChannelTest() : m_clock(Platform::Device::Facts(), Platform::FrameClock{0, 0.25f, std::nullopt}) {
    // The source is static and its table captures this fixture, so it must be taken back in the
    // destructor; otherwise a later test could call into a destroyed object.
    NetworkManager::ScriptSource() = [this]() -> std::optional<NetworkManager::ScriptNetworkManager> {
      NetworkManager::ScriptNetworkManager table;
      table.Update = [this] {
        scripts.updateFrames.push_back(m_world.FrameCount());
        if (scripts.onUpdate) scripts.onUpdate();
      };
      table.OnReceiveNotification = [this](const Bytes& message) {
        scripts.messages.push_back(ToText(message));
        scripts.messageFrames.push_back(m_world.FrameCount());
      };
      return table;
    };
  }
  // Clients go first, while the shell and the world they may report to still exist. The statics
  // are then reset because they outlive the fixture and would carry a forced plug-in or a factory
  // into the next test.
  ~PushChannelTest() override {
    m_clients.clear();
    NetworkManager::ScriptSource() = nullptr;
    Rpc::AndroidTcpClient::Factory() = nullptr;
    TcpClient::ForceAndroidTcpClient = false;
    TcpClient::DisableAndroidTcpClient = false;
  }

  // Creates the service in this fixture's world on first use. Several tests call it just for that
  // effect, so that the service exists before a client is created or a frame runs.
  NetworkManager& Network() {
    if (NetworkManager::Instance() == nullptr) NetworkManager::Create(m_world);
    return *NetworkManager::Instance();
  }
  // Starts the initialisation routine but runs no frame itself, so a test can note the frame
  // number before the first update.
  void Initialise() { Network().StartRoutine(Network().Initialize(nullptr)); }

  // Runs frames until `done` holds; two minutes of real time only catch a hang.
  bool FramesUntil(const std::function<bool()>& done) {
    // The condition is tested before the first frame, so if it already holds no frame runs.
    // Otherwise each round runs one frame and sleeps for a millisecond, which gives the socket
    // threads time to deliver. The result is false only after the deadline, so callers wrap it in
    // an assertion.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      m_world.Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  std::shared_ptr<TcpClient> Client(const PushServer& server, const std::string& login) {
    // The fixture keeps a reference of its own, so the client lives until the destructor clears
    // the list, even when the test's pointer goes out of scope earlier.
    m_clients.push_back(TcpClient::Create("127.0.0.1", server.Port(), ToBytes(login)));
    return m_clients.back();
  }

  Testing::ShellFixture m_shell;
  Platform::ScopedDeviceFacts m_clock;
  Platform::SceneWorld m_world;
  ScriptRecorder scripts;
  std::vector<std::shared_ptr<TcpClient>> m_clients;
};

// ---- The frame step ----

TEST_F(PushChannelTest, ScriptsUpdateInTheFirstFrameAfterInitialisationThenAboutOnceASecond) {
  // The service exists but is not initialised, so these three frames must not reach the scripts
  // and must not use up any of the countdown either.
  Network();
  for (int frame = 0; frame < 3; ++frame) m_world.Frame();
  EXPECT_TRUE(scripts.updateFrames.empty());
  Initialise();
  const std::int64_t initialised = m_world.FrameCount();
  for (int frame = 0; frame < 16; ++frame) m_world.Frame();
  // Frames of 0.25 s: the countdown from 1 reaches 0 after four frames, the fifth updates.
  EXPECT_EQ(scripts.updateFrames, (std::vector<std::int64_t>{initialised + 1, initialised + 6, initialised + 11,
                                                              initialised + 16}));
}

TEST_F(PushChannelTest, TheKernelsNetworkServiceUpdatesTheScriptsOnceTheKernelIsInitialised) {
  GameKernel* kernel = GameKernel::Create(m_world);
  kernel->StartRoutine(kernel->Initialize(nullptr));
  // The limit of 200 frames turns a routine that never ends into a failed assertion instead of a
  // hang.
  for (int frame = 0; frame < 200 && kernel->RunningRoutines() > 0; ++frame) {
    Platform::AssetCatalog::Current().Pump();  // the Lua host and the static data service load assets
    m_world.Frame();
  }
  ASSERT_EQ(kernel->RunningRoutines(), 0u);
  ASSERT_NE(NetworkManager::Instance(), nullptr);
  // Initialisation may have ended in the last frame of the loop, and updates start in the frame
  // after it, so one more frame is run before looking.
  m_world.Frame();
  EXPECT_FALSE(scripts.updateFrames.empty());
  ASSERT_NE(SMSManager::Instance(), nullptr);
  bool called = false;
  SMSManager::Instance()->SendSMSTo("+100", [&](bool) { called = true; });
  SMSManager::Instance()->OnSendSMSResult(1);
  EXPECT_FALSE(called);  // nothing keeps a callback
}

TEST_F(PushChannelTest, MessagesWaitForInitialisationThenArriveInOrderEveryFrame) {
  // Two packed messages arrive as one block before initialisation. They must be kept and not
  // dropped, then cut apart and delivered in order by the first frame after it.
  Network().OnReceiveTcpMessage(PackagePacker::Combine(PackagePacker::Pack(ToBytes("one")), PackagePacker::Pack(ToBytes("two"))));
  m_world.Frame();
  EXPECT_TRUE(scripts.messages.empty());
  Initialise();
  m_world.Frame();
  EXPECT_EQ(scripts.messages, (std::vector<std::string>{"one", "two"}));
  // Between two updates, messages still arrive in the frame after they were cut.
  Network().OnReceiveTcpMessage(PackagePacker::Pack(ToBytes("three")));
  m_world.Frame();
  EXPECT_EQ(scripts.messages.back(), "three");
  // The second frame falls between two updates, so "three" came through without an update. Message
  // delivery is therefore not tied to the one-second countdown.
  EXPECT_EQ(scripts.updateFrames.size(), 1u);
}

TEST_F(PushChannelTest, JobsFromManyThreadsRunOnTheMainThreadInTheirOrderIncludingJobsTheyPost) {
  NetworkManager& network = Network();
  const std::thread::id main = std::this_thread::get_id();
  // There is no lock here because the jobs are meant to run on the main thread alone; `offMain`
  // records it if one does not.
  std::vector<std::pair<int, int>> ran;  // main thread only
  bool offMain = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        network.RunOnMainThread([&, t, i] {
          offMain |= std::this_thread::get_id() != main;
          ran.emplace_back(t, i);
        });
      }
    });
  }
  // Joining before the frame guarantees that all 400 jobs are queued when it starts, so a single
  // frame has to run them all.
  for (std::thread& thread : threads) thread.join();
  // The outer job posts another while the queue is being worked off. That one must run in the same
  // frame and after everything else, which gives 401 entries with (9, 9) last.
  network.Post([&] { network.Post([&] { ran.emplace_back(9, 9); }); });
  m_world.Frame();  // not initialised: jobs run all the same
  EXPECT_FALSE(offMain);
  ASSERT_EQ(ran.size(), 401u);
  EXPECT_EQ(ran.back(), std::make_pair(9, 9));
  // Order is promised only within one posting thread, so each thread's entries are picked out and
  // must count up from 0. Ending at 100 shows that none was lost or run twice.
  for (int t = 0; t < 4; ++t) {
    int next = 0;
    for (const auto& [thread, index] : ran) {
      if (thread == t) { EXPECT_EQ(index, next++); }
    }
    EXPECT_EQ(next, 100);
  }
}

// ---- The plug-in client ----

struct FakePlugin final : Rpc::AndroidTcpPlugin {
  // The client owns the plug-in, so the test keeps this shared state instead. It can still be read
  // after the plug-in is destroyed, which the check of `closed` at the end needs.
  struct State {
    std::string host;
    std::int32_t port = 0;
    bool connected = false;
    int connects = 0;
    int receives = 0;
    bool closed = false;
    std::vector<Bytes> sent;
    std::vector<Bytes> incoming;  // handed out by receive, one each call
  };
  explicit FakePlugin(std::shared_ptr<State> shared) : state(std::move(shared)) {}
  bool isConnected() override { return state->connected; }
  void connect() override { ++state->connects; }
  void send(const std::vector<std::int8_t>& data) override {
    // The plug-in interface uses signed bytes; converting here lets the tests compare with packed
    // messages directly.
    state->sent.push_back(*Rpc::ByteExtensions::ToBytes(data));
  }
  // Returning no value tells the client that nothing is waiting and ends its poll. The counter
  // includes that last empty call, so a poll that finds two chunks counts three.
  std::optional<std::vector<std::int8_t>> receive() override {
    ++state->receives;
    if (state->incoming.empty()) return std::nullopt;
    Bytes next = state->incoming.front();
    state->incoming.erase(state->incoming.begin());
    return Rpc::ByteExtensions::ToSignedBytes(next);
  }
  void close() override { state->closed = true; }
  std::shared_ptr<State> state;
};

TEST_F(PushChannelTest, ThePluginClientIsPolledRightAfterEachUpdateAndSendsItsLoginFirst) {
  auto plugin = std::make_shared<FakePlugin::State>();
  // The factory has to be set before the client is created, since it is what supplies the plug-in
  // with the host and port.
  Rpc::AndroidTcpClient::Factory() = [plugin](const std::string& host, std::int32_t port) {
    plugin->host = host;
    plugin->port = port;
    return std::make_unique<FakePlugin>(plugin);
  };
  TcpClient::ForceAndroidTcpClient = true;
  Network();
  std::shared_ptr<TcpClient> client = TcpClient::Create("push.example", 4000, ToBytes("me"));
  EXPECT_EQ(plugin->host, "push.example");
  EXPECT_EQ(plugin->port, 4000);
  client->ConnectAsync();
  EXPECT_EQ(plugin->connects, 1);
  plugin->connected = true;
  client->ConnectAsync();  // connected: nothing
  EXPECT_EQ(plugin->connects, 1);
  EXPECT_TRUE(client->Connected());

  const Bytes hello = PackagePacker::Pack(ToBytes("hello"));
  // The cut after two bytes falls inside the four-byte length, so the first chunk does not even
  // tell how long the message is. One poll must take both chunks and join them.
  plugin->incoming = {Bytes(hello.begin(), hello.begin() + 2), Bytes(hello.begin() + 2, hello.end())};
  m_world.Frame();
  EXPECT_EQ(plugin->receives, 0);  // nothing before the first update after initialisation
  Initialise();
  std::vector<int> receivesAtUpdate;
  scripts.onUpdate = [&] { receivesAtUpdate.push_back(plugin->receives); };
  m_world.Frame();
  EXPECT_EQ(receivesAtUpdate, std::vector<int>{0});  // the update runs before the poll
  EXPECT_EQ(plugin->receives, 3);                    // two chunks, then none
  EXPECT_EQ(scripts.messages, std::vector<std::string>{"hello"});
  ASSERT_EQ(plugin->sent.size(), 1u);
  EXPECT_EQ(plugin->sent[0], PackagePacker::Pack(ToBytes("me")));

  // These four frames only run the countdown down. The fifth, after the send below, updates and
  // polls again, and its single empty receive raises the count from 3 to 4.
  for (int frame = 0; frame < 4; ++frame) m_world.Frame();
  EXPECT_EQ(plugin->receives, 3);  // no poll between two updates
  client->SendAsync(ToBytes("up"));
  m_world.Frame();
  EXPECT_EQ(plugin->receives, 4);
  ASSERT_EQ(plugin->sent.size(), 2u);  // the login went out once per connect
  EXPECT_EQ(plugin->sent[1], PackagePacker::Pack(ToBytes("up")));

  // A new connect sends the login again at the next poll.
  plugin->connected = false;
  // The flag is cleared first because a connect while connected does nothing. The five frames that
  // follow are exactly one interval since the last update, so they contain one poll.
  client->ConnectAsync();
  plugin->connected = true;
  for (int frame = 0; frame < 5; ++frame) m_world.Frame();
  ASSERT_EQ(plugin->sent.size(), 3u);
  EXPECT_EQ(plugin->sent[2], PackagePacker::Pack(ToBytes("me")));
  // The test's reference goes first, then the one registered with the service. Once both are
  // released the plug-in must have been closed.
  client.reset();
  Network().RegisterAndroidTcpClient(nullptr);
  EXPECT_TRUE(plugin->closed);
}

TEST_F(PushChannelTest, WithoutAPluginTheAndroidClientSaysSoAndStaysDisconnected) {
  TcpClient::ForceAndroidTcpClient = true;
  Network();
  std::shared_ptr<TcpClient> client = TcpClient::Create("push.example", 4000, ToBytes("me"));
  // Both calls meet a missing plug-in, yet exactly one error is expected, so the problem is not
  // reported again for each call.
  client->ConnectAsync();
  client->SendAsync(ToBytes("x"));
  EXPECT_FALSE(client->Connected());
  EXPECT_EQ(m_shell.Errors(),
            std::vector<std::string>{"The TCP plug-in com.brackmoor.plugin.TcpClient is not available on this platform"});
  EXPECT_EQ(Rpc::ByteExtensions::ToBytes(std::nullopt), std::nullopt);
  // The conversion keeps the bit pattern: -1 becomes 255 and -128 becomes 128, while a missing
  // array stays missing instead of turning into an empty one.
  EXPECT_EQ(Rpc::ByteExtensions::ToBytes(std::vector<std::int8_t>{-1, 0, 127, -128}), (Bytes{255, 0, 127, 128}));
}

// ---- The package client against the loopback push server ----

TEST_F(PushChannelTest, EveryConnectionOpensWithTheLoginAndStaleBytesDoNotSurviveAReconnect) {
  // Declared before the server, so the mutex and the list outlive it and its frame callback never
  // touches destroyed objects.
  std::mutex framesMutex;
  std::vector<std::string> frames;
  Platform::Servers::PushServerOptions options;
  options.expectedLogin = "login:player-7";
  options.onFrame = [&](std::uint64_t, const std::string& payload) {
    std::lock_guard lock(framesMutex);
    frames.push_back(payload);
  };
  PushServer server(options);
  Initialise();
  std::shared_ptr<TcpClient> client = Client(server, "login:player-7");
  EXPECT_FALSE(client->Connected());
  client->SendAsync(ToBytes("dropped"));  // not connected: dropped silently
  client->ConnectAsync();
  client->ConnectAsync();  // connecting: nothing
  // Being connected is not enough: the server pushes only to connections whose login it has read,
  // so both sides must be ready before anything is pushed.
  ASSERT_TRUE(FramesUntil([&] { return client->Connected() && server.LoggedInConnections() == 1; }));
  client->SendAsync(ToBytes("hello server"));

  // Two frames in one write, then a frame cut inside its length.
  const Bytes two = PackagePacker::Combine(PackagePacker::Pack(ToBytes("first")), PackagePacker::Pack(ToBytes("second")));
  EXPECT_EQ(server.PushRawToAll(two), 1u);
  ASSERT_TRUE(FramesUntil([&] { return scripts.messages.size() == 2; }));
  // Both messages came in one write and must be handed over in the same frame, not one message per
  // frame.
  EXPECT_EQ(scripts.messageFrames[0], scripts.messageFrames[1]);
  const Bytes third = PackagePacker::Pack(ToBytes("third"));
  server.PushRawToAll(std::span(third).first(2));
  // The pause makes it likely that the two parts are read separately. If they arrive together
  // anyway, the expected messages are the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  server.PushRawToAll(std::span(third).subspan(2));
  ASSERT_TRUE(FramesUntil([&] { return scripts.messages.size() == 3; }));
  EXPECT_EQ(scripts.messages, (std::vector<std::string>{"first", "second", "third"}));

  // A partial frame, then the server drops the connection; the scripts reconnect.
  server.PushRawToAll(Bytes{9, 0, 0, 0, 'x'});
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  server.DisconnectAll();
  ASSERT_TRUE(FramesUntil([&] { return !client->Connected(); }));
  client->ConnectAsync();
  ASSERT_TRUE(FramesUntil([&] { return client->Connected() && server.LoggedInConnections() == 1; }));
  EXPECT_EQ(server.PushToAll("after"), 1u);
  ASSERT_TRUE(FramesUntil([&] { return scripts.messages.size() == 4; }));
  EXPECT_EQ(scripts.messages.back(), "after");

  EXPECT_EQ(server.Logins(), (std::vector<std::string>{"login:player-7", "login:player-7"}));
  EXPECT_EQ(server.RefusedConnections(), 0u);
  {
    // The server may still call back from its own thread, so the list is read under the same lock
    // that the callback takes.
    std::lock_guard lock(framesMutex);
    EXPECT_EQ(frames, std::vector<std::string>{"hello server"});
  }
  const auto info = m_shell.log.Messages(LogLevel::Info);
  // The client is still connected here, which is why two connects stand against one disconnect.
  EXPECT_EQ(std::count(info.begin(), info.end(), "TCP client connected"), 2);
  EXPECT_EQ(std::count(info.begin(), info.end(), "TCP client disconnected"), 1);
  EXPECT_TRUE(m_shell.Errors().empty());
}

TEST_F(PushChannelTest, AServerFloodingTinyFramesFillsABoundedQueueIsReportedAndTheChannelGoesOn) {
  PushServer server;
  Initialise();
  std::shared_ptr<TcpClient> client = Client(server, "login");
  client->ConnectAsync();
  ASSERT_TRUE(FramesUntil([&] { return client->Connected() && server.LoggedInConnections() == 1; }));

  // 30,000 one-byte frames while the main thread runs no frame: the queue stops at its bound.
  constexpr std::size_t kFlood = 30000;
  Bytes flood;
  for (std::size_t i = 0; i < kFlood; ++i) {
    const Bytes frame = PackagePacker::Pack(ToBytes("x"));
    flood.insert(flood.end(), frame.begin(), frame.end());
  }
  ASSERT_EQ(server.PushRawToAll(flood), 1u);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);  // a hang guard
  // No frame runs in this loop, so nothing drains the queue and it can only grow until it reaches
  // its bound.
  while (Network().QueuedPushMessages() < PushReceiveQueue::MaxMessages && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(Network().QueuedPushMessages(), PushReceiveQueue::MaxMessages);

  // Every frame is either handed to the scripts or counted in an error; none is lost unsaid.
  const auto accounted = [&] {
    std::size_t dropped = 0;
    for (const std::string& error : m_shell.Errors()) {
      const std::string prefix = "The push channel dropped ";
      // The number follows the prefix directly and `stoul` stops at the space after it. An error
      // that reports 500 dropped messages adds 500, and several such errors add up.
      if (error.rfind(prefix, 0) == 0) dropped += std::stoul(error.substr(prefix.size()));
    }
    return scripts.messages.size() + dropped;
  };
  m_world.Frame();
  EXPECT_EQ(scripts.messages.size(), PushReceiveQueue::MaxMessages) << "the first frame hands over what the queue held";
  ASSERT_FALSE(m_shell.Errors().empty());
  EXPECT_NE(m_shell.Errors()[0].find(" messages: the server pushes faster than they are handled (at most 1024 wait at once)"),
            std::string::npos)
      << m_shell.Errors()[0];
  // Part of the flood may still be on its way when the first frame runs, so frames continue until
  // delivered and dropped messages together make 30,000.
  ASSERT_TRUE(FramesUntil([&] { return accounted() == kFlood; })) << accounted();

  // The channel goes on: the next message arrives.
  const std::size_t before = scripts.messages.size();
  EXPECT_EQ(server.PushToAll("after the flood"), 1u);
  ASSERT_TRUE(FramesUntil([&] { return scripts.messages.size() == before + 1; }));
  EXPECT_EQ(scripts.messages.back(), "after the flood");
  EXPECT_TRUE(client->Connected());
}

TEST_F(PushChannelTest, ARefusedConnectionIsReportedByNameAndTheNextConnectTriesAgain) {
  // A server is started only to obtain a port and is destroyed at once, so the connection attempts
  // below find nothing listening there.
  std::uint16_t closedPort = 0;
  { closedPort = PushServer().Port(); }
  Initialise();
  m_clients.push_back(TcpClient::Create("127.0.0.1", closedPort, ToBytes("me")));
  std::shared_ptr<TcpClient> client = m_clients.back();
  client->ConnectAsync();
  const std::string refused = "TCP client caught an error with code ConnectionRefused";
  ASSERT_TRUE(FramesUntil([&] { return m_shell.Errors().size() == 1; }));
  EXPECT_EQ(m_shell.Errors()[0], refused);
  // The failed attempt must leave the client ready to connect again; if it still counted as
  // connecting, this call would do nothing and no second error would come.
  client->ConnectAsync();
  ASSERT_TRUE(FramesUntil([&] { return m_shell.Errors().size() == 2; }));
  EXPECT_EQ(m_shell.Errors()[1], refused);
  EXPECT_FALSE(client->Connected());
}

TEST_F(PushChannelTest, AHostWithoutAnAddressCreatesNoClientAndSaysWhere) {
  std::shared_ptr<TcpClient> client = TcpClient::Create("", 4000, ToBytes("me"));
  // Connecting and asking for the state must both work although no inner client was created; the
  // last line confirms that there is none.
  client->ConnectAsync();
  EXPECT_FALSE(client->Connected());
  const std::vector<std::string> errors = m_shell.Errors();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), "Can not connect to ");
  EXPECT_EQ(static_cast<TcpClient::NetCoreWrapper&>(client->ClientWrapper()).Client(), nullptr);
}

// ---- The push server's own rules ----

// A bare package client that records what it receives.
class RawClient final : public Platform::Net::TcpClient {
 public:
  explicit RawClient(std::uint16_t port) : Platform::Net::TcpClient({{127, 0, 0, 1}, port}) {}
  // Stop has to be called here and not left to the base class: by the time the base destructor
  // runs, the mutex and the buffer used by the callbacks are already gone.
  ~RawClient() override { Stop(); }
  Bytes Received() {
    // Returns a copy made under the lock, because bytes can arrive on another thread while the
    // test compares them.
    std::lock_guard lock(m_mutex);
    return m_received;
  }
  std::atomic<int> disconnects{0};

 protected:
  void OnReceived(const std::uint8_t* buffer, std::size_t offset, std::size_t size) override {
    std::lock_guard lock(m_mutex);
    m_received.insert(m_received.end(), buffer + offset, buffer + offset + size);
  }
  void OnDisconnected() override { ++disconnects; }

 private:
  std::mutex m_mutex;
  Bytes m_received;
};

bool WaitFor(const std::function<bool()>& done) {
  // The same wait as the fixture's, but without frames, for tests that have no world to run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(PushServer, PushesOnlyAfterTheLoginAndClosesConnectionsThatDoNotOpenWithIt) {
  Platform::Servers::PushServerOptions options;
  options.expectedLogin = "hi";
  PushServer server(options);
  // `good` sends the expected login, `silent` sends nothing, `wrong` sends a well-formed message
  // with other text, and `badLength` sends a length of zero before the right letters. The last two
  // are refused and closed, while `silent` counts neither as logged in nor as refused and just
  // gets no pushes.
  RawClient good(server.Port()), silent(server.Port()), wrong(server.Port()), badLength(server.Port());
  for (RawClient* client : {&good, &silent, &wrong, &badLength}) {
    client->ConnectAsync();
    ASSERT_TRUE(WaitFor([&] { return client->IsConnected(); }));
  }
  good.SendAsync(PackagePacker::Pack(ToBytes("hi")));
  wrong.SendAsync(PackagePacker::Pack(ToBytes("hello")));
  badLength.SendAsync(Bytes{0, 0, 0, 0, 'h', 'i'});
  ASSERT_TRUE(WaitFor([&] { return server.LoggedInConnections() == 1 && server.RefusedConnections() == 2; }));
  ASSERT_TRUE(WaitFor([&] { return wrong.disconnects == 1 && badLength.disconnects == 1; }));
  EXPECT_EQ(server.PushToAll("news"), 1u);
  // "news" arrives as eight bytes, four of length and four of text.
  ASSERT_TRUE(WaitFor([&] { return good.Received().size() == 8; }));
  EXPECT_EQ(good.Received(), PackagePacker::Pack(ToBytes("news")));
  EXPECT_TRUE(silent.Received().empty());
  EXPECT_EQ(server.Logins(), std::vector<std::string>{"hi"});
  // The payload limit is 4096 bytes inclusive. One byte more throws, and the push after it shows
  // that the connection still works.
  EXPECT_THROW(server.PushToAll(std::string(4097, 'x')), std::length_error);
  EXPECT_EQ(server.PushToAll(std::string(4096, 'x')), 1u);
}

TEST(PushServer, TheDeploymentCarriesItsAddressAndTheReaderChecksTheForm) {
  // The process id in the name keeps test processes running at the same time from overwriting each
  // other's file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vorn_push_deployment_" + std::to_string(::getpid()) + ".json");
  struct Case {
    std::string value;
    bool accepted;
  };
  // The port must be a whole number from 1 to 65535: 0 and 65536 fall just outside, and "41x" has
  // a character left over. A missing host, a missing port and a scheme in front are refused as
  // well.
  for (const Case& test : std::vector<Case>{{"127.0.0.1:4100", true},
                                            {"push.example:65535", true},
                                            {"127.0.0.1", false},
                                            {":4100", false},
                                            {"127.0.0.1:0", false},
                                            {"127.0.0.1:65536", false},
                                            {"127.0.0.1:41x", false},
                                            {"tcp://127.0.0.1:4100", false}}) {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before LoadDeployment reads it. Opening it again in the next round replaces the old content.
    std::ofstream(file) << "{\"push_address\": \"" << test.value << "\"}";
    if (test.accepted) {
      EXPECT_EQ(Platform::LoadDeployment(file).PushAddress, test.value);
    } else {
      EXPECT_THROW(Platform::LoadDeployment(file), Platform::DeploymentError) << test.value;
    }
  }
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace VORN::BrackMoor
