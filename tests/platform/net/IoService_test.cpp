// The socket service against a loopback peer: results on the socket thread, handed to the main
// thread through the job queue; the loop's codes; what disposal does with live sockets.

#include "platform/net/IoService.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/net/JobQueue.h"
#include "tests/platform/net/BytePeer.h"

namespace VORN::Platform::Net {
namespace {

using namespace std::chrono_literals;

// Polls about once a millisecond on the calling thread. When a queue is given, its pending jobs
// run here before each check, so state changed only by queued jobs needs no lock. Without a queue
// the predicate must read state that is atomic or guarded by a mutex, since other threads change
// it meanwhile.
template <class Predicate>
// Two minutes of real time only catch a hang.
bool WaitFor(Predicate predicate, JobQueue* queue = nullptr, std::chrono::milliseconds limit = 120s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (queue) queue->RunPending();
    if (predicate()) return true;
    std::this_thread::sleep_for(1ms);
  }
  // One last look, for a predicate that came true during the final sleep. The queue is not run
  // again before it.
  return predicate();
}

// What one socket callback reported, with the thread it ran on; `data` stays empty for connects
// and sends.
struct Result {
  std::uint32_t code = 0;
  std::string message;
  std::optional<std::string> data;
  std::thread::id thread;
};

// The set merges equal codes, so a size of 3 proves them distinct. Zero has to stay free because
// callbacks report success with it.
TEST(IoService, ErrorCodesAreDistinctAndNeverZeroOrOne) {
  const std::set<std::uint32_t> codes{IoService::ErrorCodeEndOfFile(), IoService::ErrorCodeConnectionReset(),
                                      IoService::ErrorCodeOperationAborted()};
  EXPECT_EQ(codes.size(), 3u);
  EXPECT_EQ(codes.count(0), 0u);
  EXPECT_EQ(codes.count(1), 0u);
}

TEST(IoService, ConnectSendReceiveOnTheSocketThreadAndEndOfFile) {
  Testing::BytePeer peer;
  IoService service;
  JobQueue queue;
  auto socket = service.NewSocket();
  std::vector<Result> results;  // touched on the main thread only, through the queue
  auto record = [&](std::uint32_t code, std::string message, std::optional<std::string> data = std::nullopt) {
    // Taken before posting: the posted job runs inside WaitFor on the test's thread, where get_id
    // would name the wrong thread.
    const auto thread = std::this_thread::get_id();
    queue.Post([&results, code, message, data, thread] { results.push_back({code, message, data, thread}); });
  };
  socket->Connect("localhost", peer.Port(), [&](std::uint32_t code, std::string message) { record(code, message); });
  ASSERT_TRUE(WaitFor([&] { return results.size() == 1; }, &queue));
  ASSERT_EQ(results[0].code, 0u) << results[0].message;
  EXPECT_NE(results[0].thread, std::this_thread::get_id());

  // Overlapping sends reach the wire whole and in call order.
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    // Piece i is 1000 + i copies of one letter, from 1000 'a' to 1049 'x', 51225 bytes in all.
    // Neighbours differ in letter, so a swapped or interleaved piece changes the text the peer
    // receives.
    const std::string piece(1000 + i, static_cast<char>('a' + i % 26));
    expected += piece;
    socket->Send(piece, [&](std::uint32_t code, std::string message) { record(code, message); });
  }
  // One connect and 50 sends make 51 results.
  ASSERT_TRUE(WaitFor([&] { return results.size() == 51; }, &queue));
  for (const Result& r : results) EXPECT_EQ(r.code, 0u) << r.message;
  // A completed send does not mean the peer has read the bytes: it takes at most 4096 per read on
  // its own thread. Hence the wait for the full size before comparing.
  ASSERT_TRUE(WaitFor([&] { return peer.Received().size() == expected.size(); }));
  EXPECT_EQ(peer.Received(), expected);

  socket->Receive([&](std::uint32_t code, std::string message, std::optional<std::string> data) {
    record(code, message, std::move(data));
  });
  peer.Write("x");
  ASSERT_TRUE(WaitFor([&] { return results.size() == 52; }, &queue));
  EXPECT_EQ(results[51].code, 0u);
  EXPECT_EQ(results[51].data, std::optional<std::string>("x"));

  // Each Receive yields one result, so seeing the close takes a second one. The "x" is already
  // consumed, which leaves this receive nothing but the end of the stream.
  socket->Receive([&](std::uint32_t code, std::string message, std::optional<std::string> data) {
    record(code, message, std::move(data));
  });
  peer.Close();
  ASSERT_TRUE(WaitFor([&] { return results.size() == 53; }, &queue));
  EXPECT_EQ(results[52].code, IoService::ErrorCodeEndOfFile()) << results[52].message;
  EXPECT_FALSE(results[52].data.has_value());
  socket->Dispose();
  service.Dispose();
  // The registries are static, shared by all services, so a callback left behind by an earlier
  // test would count here too.
  EXPECT_EQ(IoService::ConnectCallbacks().Count() + IoService::SendCallbacks().Count() +
                IoService::ReceiveCallbacks().Count(),
            0u);
}

TEST(IoService, RefusedConnectAndAbortedReceiveComplete) {
  std::uint16_t closedPort = 0;
  {
    // Port 0 lets the system pick a free port. Leaving the block closes the acceptor and joins the
    // peer's thread, so nothing listens there when the connect is tried.
    Testing::BytePeer gone;
    closedPort = gone.Port();
  }
  IoService service;
  JobQueue queue;
  std::vector<std::uint32_t> codes;
  auto refused = service.NewSocket();
  refused->Connect("127.0.0.1", closedPort, [&](std::uint32_t code, std::string) { queue.Post([&codes, code] { codes.push_back(code); }); });
  ASSERT_TRUE(WaitFor([&] { return codes.size() == 1; }, &queue));
  EXPECT_NE(codes[0], 0u);
  EXPECT_NE(codes[0], 1u);

  Testing::BytePeer peer;
  auto socket = service.NewSocket();
  socket->Connect("127.0.0.1", peer.Port(), [&](std::uint32_t code, std::string) { queue.Post([&codes, code] { codes.push_back(code); }); });
  ASSERT_TRUE(WaitFor([&] { return codes.size() == 2; }, &queue));
  ASSERT_EQ(codes[1], 0u);
  socket->Receive([&](std::uint32_t code, std::string, std::optional<std::string>) {
    queue.Post([&codes, code] { codes.push_back(code); });
  });
  // The peer never writes, so only the disposal can complete the pending receive; its callback
  // still runs, with the aborted code.
  socket->Dispose();
  ASSERT_TRUE(WaitFor([&] { return codes.size() == 3; }, &queue));
  EXPECT_EQ(codes[2], IoService::ErrorCodeOperationAborted());
  // The inner handler checks the text and rethrows, so that EXPECT_THROW can still check the type.
  EXPECT_THROW(
      {
        try {
          socket->Receive({});
        } catch (const std::logic_error& e) {
          EXPECT_STREQ(e.what(), "Socket is already disposed.");
          throw;
        }
      },
      std::logic_error);
}

TEST(IoService, DisposingTheServiceReportsAndDisposesLiveSockets) {
  std::vector<std::string> errors;
  IoService::SetLogError([&](const std::string& message) { errors.push_back(message); });
  Testing::BytePeer peer;
  auto service = std::make_unique<IoService>();
  JobQueue queue;
  auto first = service->NewSocket();
  // Never connected, yet it counts as live: the message below says 2.
  auto second = service->NewSocket();
  std::atomic<int> connected{0};
  // Runs on the socket thread and sets an atomic directly, so the waits here need no queue. A
  // failed connect would leave the count at 0.
  first->Connect("127.0.0.1", peer.Port(), [&](std::uint32_t code, std::string) { if (code == 0) ++connected; });
  ASSERT_TRUE(WaitFor([&] { return connected == 1; }));
  std::atomic<std::uint32_t> receiveCode{0};
  first->Receive([&](std::uint32_t code, std::string, std::optional<std::string>) { receiveCode = code; });

  service->Dispose();  // returns: the outstanding receive was aborted, the thread ended
  // The sink is static and refers to the local `errors`, so it is removed before that vector goes
  // away.
  IoService::SetLogError({});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "2 socket(s) are not yet disposed. Disposing IoService before sockets may cause crash!");
  EXPECT_EQ(receiveCode.load(), IoService::ErrorCodeOperationAborted());
  // Disposing the service disposed its sockets as well, so using one now throws.
  EXPECT_THROW(first->Send("late", {}), std::logic_error);
  try {
    service->NewSocket();
    FAIL() << "a disposed service made a socket";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "IoService is already disposed.");
  }
  // The sockets outlive their service harmlessly.
  service.reset();
  first.reset();
  second.reset();
}

TEST(IoService, ExceptionsOfCallbacksReachTheSinkAndTheLoopGoesOn) {
  std::vector<std::string> caught;
  std::mutex mutex;
  // The sink is called on the socket thread while the test polls `caught`, hence the mutex.
  IoService::SetLogException([&](const std::exception& e) {
    std::lock_guard<std::mutex> lock(mutex);
    caught.push_back(e.what());
  });
  Testing::BytePeer peer;
  IoService service;
  auto socket = service.NewSocket();
  std::atomic<bool> sent{false};
  socket->Connect("127.0.0.1", peer.Port(), [](std::uint32_t, std::string) { throw std::runtime_error("from connect"); });
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return caught.size() == 1;
  }));
  // A send that succeeds after the throw shows that the loop still runs and the connection is
  // still usable.
  socket->Send("ok", [&](std::uint32_t code, std::string) { sent = code == 0; });
  ASSERT_TRUE(WaitFor([&] { return sent.load(); }));
  socket->Dispose();
  service.Dispose();
  IoService::SetLogException({});
  EXPECT_EQ(caught, std::vector<std::string>{"from connect"});
}

TEST(CallbackRegistry, KeysStartAtOneAndLoadRemoves) {
  IoService::CallbackRegistry<std::function<int()>> registry;
  EXPECT_EQ(registry.Save([] { return 7; }), 1);
  EXPECT_EQ(registry.Save([] { return 8; }), 2);
  auto callback = registry.Load(1);
  ASSERT_TRUE(callback);
  EXPECT_EQ(callback(), 7);
  // The first Load took key 1 out, so it now gives an empty function, as the never issued key 99
  // does. Only key 2 is left to count.
  EXPECT_FALSE(registry.Load(1));
  EXPECT_FALSE(registry.Load(99));
  EXPECT_EQ(registry.Count(), 1u);
}

TEST(JobQueue, RunsInOrderIncludingJobsPostedMeanwhile) {
  JobQueue queue;
  std::vector<int> order;
  queue.Post([&] {
    order.push_back(1);
    queue.Post([&] { order.push_back(3); });
  });
  queue.Post([&] { order.push_back(2); });
  // The first job posts its own job behind the second, giving 1, 2, 3. RunPending goes on until
  // the queue is empty, so the late job counts in the same call.
  EXPECT_EQ(queue.RunPending(), 3);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  queue.Post([] { throw std::runtime_error("job"); });
  queue.Post([&] { order.push_back(4); });
  // The exception leaves RunPending at once. The throwing job is already off the queue and the one
  // behind it stays, so the next call runs exactly 1.
  EXPECT_THROW(queue.RunPending(), std::runtime_error);
  EXPECT_FALSE(queue.IsEmpty());
  EXPECT_EQ(queue.RunPending(), 1);
  EXPECT_EQ(order.back(), 4);
}

}  // namespace
}  // namespace VORN::Platform::Net
