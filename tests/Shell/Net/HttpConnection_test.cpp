// The keep-alive connection over real loopback sockets: against a byte-level peer that writes
// exactly what each case needs, and against a real HTTP/1.1 server in keep-alive mode.

#include "Shell/Net/HttpConnection.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/platform/net/BytePeer.h"

namespace VORN::BrackMoor::NetworkHelper {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Platform::Net::JobQueue;

// What one request's callback delivered, with the fields in the order of the callback's
// parameters. An answered request has code 0, an empty reason and the HTTP status. A failed one
// has a code other than 0, a reason, status 0 and an empty body.
struct Answer {
  int code;
  std::string reason;
  int status;
  std::string body;
  bool operator==(const Answer&) const = default;
};

// GoogleTest finds this operator through the namespace of Answer and uses it to print both sides
// of a failed comparison.
std::ostream& operator<<(std::ostream& out, const Answer& a) {
  return out << "{" << a.code << ", \"" << a.reason << "\", " << a.status << ", \"" << a.body << "\"}";
}

// Builds a whole answer whose Content-Length is the body's size in bytes, so Response(200,
// "first") announces 5. Several can be joined in one write, since the length marks where each
// ends.
std::string Response(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Members in this order: the service's thread posts into the queue until the service is gone.
struct KeepAlive : ::testing::Test {
  Testing::BytePeer peer;
  JobQueue queue;
  IoService service;
  // Declared last and so destroyed first, before the service that owns its socket's work. The
  // KeepAliveService test below shows the error logged when a service is disposed before a socket.
  HttpConnection connection{service, queue, "127.0.0.1", peer.Port()};
  std::vector<Answer> answers;

  // The callback appends to `answers` while Pump runs the queue on the test's own thread, so the
  // vector needs no lock.
  void Post(const std::string& path, std::optional<std::string> body) {
    connection.Post(path, std::move(body), [this](int code, std::string reason, int status, std::string data) {
      answers.push_back({code, std::move(reason), status, std::move(data)});
    });
  }
  // Runs the queue until `predicate` holds; two minutes of real time only catch a hang.
  template <class Predicate>
  bool Pump(Predicate predicate, std::chrono::milliseconds limit = 120s) {
    // The queue runs before each check, so the predicate sees what the latest jobs did. It is
    // asked once more after the limit, so a condition that became true during the last sleep still
    // counts.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      queue.RunPending();
      if (predicate()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return predicate();
  }
  // Runs the queue for a while, for cases where nothing more must happen.
  void Settle() { Pump([] { return false; }, 150ms); }
  bool Connected() { return connection.Status() == HttpConnectionStatus::Connected; }
};

TEST(HttpConnectionRequest, BytesOfPostAndGet) {
  // The explicit length 4 and the `s` suffix on the expected text keep the zero byte, at which a
  // plain literal would be cut. The body decides the method: a string, even an empty one, gives a
  // POST with a Content-Length, while nullopt gives a GET without content headers.
  EXPECT_EQ(HttpConnection::CreateHttpRequestData("h", "/rpc?key=%2F", std::string("ab\0c", 4)),
            "POST /rpc?key=%2F HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-protobuf\r\n"
            "Content-Length: 4\r\n\r\nab\0c"s);
  EXPECT_EQ(HttpConnection::CreateHttpRequestData("h", "/", std::string()),
            "POST / HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-protobuf\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(HttpConnection::CreateHttpRequestData("h", "/a", std::nullopt), "GET /a HTTP/1.1\r\nHost: h\r\n\r\n");
}

TEST_F(KeepAlive, TwoPostsWhileConnectingGoBackToBackAndOneChunkAnswersBothInOrder) {
  Post("/one", std::string("1"));
  Post("/two", std::string("22"));
  // The queue has not run yet, so the result of the connect cannot have been handled, even if the
  // socket is already open.
  EXPECT_EQ(connection.Status(), HttpConnectionStatus::Connecting);
  ASSERT_TRUE(Pump([&] { return peer.Requests().size() == 2; }));
  // The Host header carries the host without the port.
  EXPECT_EQ(peer.Received(), HttpConnection::CreateHttpRequestData("127.0.0.1", "/one", std::string("1")) +
                                 HttpConnection::CreateHttpRequestData("127.0.0.1", "/two", std::string("22")));
  // Both answers go out in one write. The connection has to end the first after the 5 bytes its
  // header announces and take the rest as the second, giving each to the request of the same rank.
  peer.Write(Response(200, "first") + Response(201, "second"));
  ASSERT_TRUE(Pump([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers[0], (Answer{0, "", 200, "first"}));
  EXPECT_EQ(answers[1], (Answer{0, "", 201, "second"}));
  // Connected: a new request goes out at once and is answered on the same connection.
  Post("/three", std::nullopt);
  ASSERT_TRUE(Pump([&] { return peer.Requests().size() == 3; }));
  EXPECT_EQ(peer.Requests()[2], "GET /three HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  peer.Write(Response(200, "3"));
  ASSERT_TRUE(Pump([&] { return answers.size() == 3; }));
  EXPECT_EQ(answers[2], (Answer{0, "", 200, "3"}));
  // Still one accepted connection after three requests, so none of them caused a reconnect.
  EXPECT_EQ(peer.Connections(), 1);
}

TEST_F(KeepAlive, AnswerCutBetweenCrAndLfAndEmptyBody) {
  Post("/a", std::string("x"));
  ASSERT_TRUE(Pump([&] { return peer.Requests().size() == 1; }));
  const std::string answer = Response(200, "body");
  // For this 41-byte answer the first CR is at 14 and the blank line's CR at 35, so the cuts fall
  // at 15, 36 and 39. The pieces end just after a CR, just after the other CR and in the middle of
  // the body, which makes the reader keep its state across reads at each of these places.
  const std::size_t firstCr = answer.find('\r');
  const std::size_t lastCr = answer.find("\r\n\r\n") + 2;
  peer.WriteInPieces(answer, {firstCr + 1, lastCr + 1, answer.size() - 2});
  ASSERT_TRUE(Pump([&] { return answers.size() == 1; }));
  EXPECT_EQ(answers[0], (Answer{0, "", 200, "body"}));

  Post("/b", std::string("y"));
  ASSERT_TRUE(Pump([&] { return peer.Requests().size() == 2; }));
  // With a length of 0 the answer is complete at the blank line, and waiting for body bytes would
  // hang the request.
  peer.Write("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
  ASSERT_TRUE(Pump([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers[1], (Answer{0, "", 204, ""}));
}

TEST_F(KeepAlive, NoContentLengthFailsEveryRequestWithTheFullReason) {
  Post("/a", std::string("1"));
  Post("/b", std::string("2"));
  ASSERT_TRUE(Pump([&] { return peer.Requests().size() == 2; }));
  const std::string header = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // The header alone: a body written after it may arrive in the same read and count as pending.
  peer.Write(header);
  ASSERT_TRUE(Pump([&] { return answers.size() == 2; }));
  // The pending count covers the whole header, blank line included: 47 bytes here. In the reason
  // the line ends appear as a single \n and the closing blank line is left out.
  const std::string reason = "fail while connected (" + std::to_string(header.size()) +
                             " bytes pending): fail to handle response: Invalid header: cannot find valid content "
                             "length. Header:\nHTTP/1.1 200 OK\nTransfer-Encoding: chunked";
  // Without a length there is no telling where the next answer would begin, so the second request
  // fails with the first. The status is 0 although the header said 200, because no answer was
  // completed.
  EXPECT_EQ(answers[0], (Answer{1, "failed in receive queue: " + reason, 0, ""}));
  EXPECT_EQ(answers[1], (Answer{1, "failed in receive queue: " + reason, 0, ""}));
  EXPECT_EQ(connection.Status(), HttpConnectionStatus::NotConnected);
  EXPECT_TRUE(Pump([&] { return peer.PeerClosed(); }));
}

TEST_F(KeepAlive, CapitalisedNameAcceptedSpaceBeforeColonRefused) {
  Post("/a", std::string("1"));
  ASSERT_TRUE(Pump([&] { return peer.Requests().size() == 1; }));
  // Header names are matched without regard to case, so this length is accepted.
  peer.Write("HTTP/1.1 200 OK\r\nCONTENT-LENGTH: 2\r\n\r\nok");
  ASSERT_TRUE(Pump([&] { return answers.size() == 1; }));
  EXPECT_EQ(answers[0], (Answer{0, "", 200, "ok"}));

  Post("/b", std::string("2"));
  ASSERT_TRUE(Pump([&] { return peer.Requests().size() == 2; }));
  // A space between the name and the colon makes the line no valid Content-Length, and the request
  // fails just as if the header were absent.
  const std::string header = "HTTP/1.1 200 OK\r\nContent-Length : 2\r\n\r\n";
  peer.Write(header);
  ASSERT_TRUE(Pump([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers[1].code, 1);
  EXPECT_EQ(answers[1].reason, "failed in receive queue: fail while connected (" + std::to_string(header.size()) +
                                   " bytes pending): fail to handle response: Invalid header: cannot find valid "
                                   "content length. Header:\nHTTP/1.1 200 OK\nContent-Length : 2");
}

TEST_F(KeepAlive, ThreeIdleClosesReconnectAndTheFourthStaysClosed) {
  connection.Connect();
  // Waits for both ends, because the client can be connected before the peer has counted the
  // connection, and peer.Close() needs one to close.
  ASSERT_TRUE(Pump([&] { return Connected() && peer.Connections() == 1; }));
  // No request is outstanding, so each close is an idle one. Closes 1, 2 and 3 lead to connections
  // 2, 3 and 4. Waiting for the new count also keeps the next close from hitting the old
  // connection.
  for (int close = 1; close <= 3; ++close) {
    peer.Close();
    ASSERT_TRUE(Pump([&] { return Connected() && peer.Connections() == close + 1; })) << "close " << close;
  }
  peer.Close();
  ASSERT_TRUE(Pump([&] { return connection.Status() == HttpConnectionStatus::NotConnected; }));
  // Gives a late reconnect the time to show itself. The status alone could be a passing state, and
  // the count of 4 confirms that no fifth connection was opened.
  Settle();
  EXPECT_EQ(connection.Status(), HttpConnectionStatus::NotConnected);
  EXPECT_EQ(peer.Connections(), 4);
  // The next request opens a connection again.
  Post("/after", std::string("1"));
  ASSERT_TRUE(Pump([&] { return peer.Requests().size() == 1; }));
  EXPECT_EQ(peer.Connections(), 5);
  peer.Write(Response(200, "back"));
  ASSERT_TRUE(Pump([&] { return answers.size() == 1; }));
  EXPECT_EQ(answers[0], (Answer{0, "", 200, "back"}));
}

TEST_F(KeepAlive, CloseBeforeTheAnswerResendsOnANewConnection) {
  Post("/once", std::string("idempotent"));
  ASSERT_TRUE(Pump([&] { return peer.Requests().size() == 1; }));
  // The request has arrived but no byte of an answer has been sent, which is the case where the
  // connection sends it again by itself. The server therefore sees the same bytes twice, while the
  // caller gets a single answer.
  peer.Close();
  ASSERT_TRUE(Pump([&] { return peer.Requests().size() == 2; }));
  EXPECT_EQ(peer.Connections(), 2);
  EXPECT_EQ(peer.Requests()[0], peer.Requests()[1]);
  peer.Write(Response(200, "done"));
  ASSERT_TRUE(Pump([&] { return answers.size() == 1; }));
  EXPECT_EQ(answers[0], (Answer{0, "", 200, "done"}));
}

TEST_F(KeepAlive, CloseMidAnswerFailsInsteadOfResending) {
  Post("/a", std::string("1"));
  ASSERT_TRUE(Pump([&] { return peer.Requests().size() == 1; }));
  const std::string part = "HTTP/1.1 200 OK\r\nContent-Le";
  peer.Write(part);
  // Leaves time for the part to be read before the close. A reset can discard bytes not yet read,
  // and the reason below counts on all 27 being pending.
  std::this_thread::sleep_for(30ms);
  peer.Close();
  ASSERT_TRUE(Pump([&] { return answers.size() == 1; }));
  // The system may report the peer's close as an end of file or as a reset, so either code is
  // accepted and the one that came is used to build the expected reason.
  EXPECT_TRUE(answers[0].code == static_cast<int>(IoService::ErrorCodeEndOfFile()) ||
              answers[0].code == static_cast<int>(IoService::ErrorCodeConnectionReset()))
      << answers[0].code;
  // Only the beginning is compared, since the text after the code is the error's own description.
  const std::string prefix = "failed in receive queue: fail while connected (" + std::to_string(part.size()) +
                             " bytes pending): receive failed (" + std::to_string(answers[0].code) + "): ";
  EXPECT_EQ(answers[0].reason.substr(0, prefix.size()), prefix);
  // A resend would come a little later, so the counts are checked only after the queue has run for
  // a while. Once part of an answer has been received, the request must not go out again.
  Settle();
  EXPECT_EQ(peer.Requests().size(), 1u);
  EXPECT_EQ(peer.Connections(), 1);
  EXPECT_EQ(connection.Status(), HttpConnectionStatus::NotConnected);
}

TEST_F(KeepAlive, BytesWithNoRequestCloseTheConnection) {
  connection.Connect();
  // Both ends: the peer writes to the connections it has accepted.
  ASSERT_TRUE(Pump([&] { return Connected() && peer.Connections() == 1; }));
  // Nothing was asked, so there is no request this answer could belong to, and the connection
  // closes instead of keeping it for the next one.
  peer.Write(Response(200, "stray"));
  ASSERT_TRUE(Pump([&] { return connection.Status() == HttpConnectionStatus::NotConnected; }));
  EXPECT_TRUE(Pump([&] { return peer.PeerClosed(); }));
  // An answer followed by one more in the same write: the request gets its answer, the extra
  // one closes the connection.
  Post("/a", std::string("1"));
  ASSERT_TRUE(Pump([&] { return peer.Requests().size() == 1; }));
  peer.Write(Response(200, "mine") + Response(200, "extra"));
  // The wait asks for both at once: one recorded answer and a closed connection. The extra answer
  // must not reach the callback of the finished request.
  ASSERT_TRUE(Pump([&] { return answers.size() == 1 && connection.Status() == HttpConnectionStatus::NotConnected; }));
  EXPECT_EQ(answers[0], (Answer{0, "", 200, "mine"}));
}

TEST_F(KeepAlive, ResetWhileConnectedAndWhileConnecting) {
  Post("/a", std::string("1"));
  ASSERT_TRUE(Pump([&] { return peer.Requests().size() == 1; }));
  // The status changes at once, but the request's failure is delivered through the queue. Unlike a
  // close by the peer, a reset does not send the unanswered request again. No byte of an answer
  // had come, hence "0 bytes pending" below.
  connection.Reset();
  EXPECT_EQ(connection.Status(), HttpConnectionStatus::NotConnected);
  ASSERT_TRUE(Pump([&] { return answers.size() == 1; }));
  EXPECT_EQ(answers[0],
            (Answer{1, "failed in receive queue: fail while connected (0 bytes pending): reset while connected", 0, ""}));

  Post("/b", std::string("2"));  // the connect result has not been handled yet
  ASSERT_EQ(connection.Status(), HttpConnectionStatus::Connecting);
  // The request was still waiting for the connection, so its reason names the send queue. In the
  // first half it had already been sent and failed in the receive queue.
  connection.Reset();
  ASSERT_TRUE(Pump([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers[1], (Answer{1, "failed in send queue: reset while connecting", 0, ""}));
  // The result of the abandoned connect may still arrive. It must neither bring the connection
  // back nor answer the request a second time.
  Settle();
  EXPECT_EQ(connection.Status(), HttpConnectionStatus::NotConnected);
  EXPECT_EQ(answers.size(), 2u);
}

TEST_F(KeepAlive, ConnectFailureAndUseAfterDispose) {
  // Takes a port that was in use a moment ago: the peer gets one, and its end at the close of the
  // block releases it, so nothing listens there when the connection tries it.
  std::uint16_t closedPort = 0;
  {
    Testing::BytePeer gone;
    closedPort = gone.Port();
  }
  HttpConnection refused(service, queue, "127.0.0.1", closedPort);
  refused.Post("/a", std::string("1"), [&](int code, std::string reason, int status, std::string) {
    answers.push_back({code, std::move(reason), status, ""});
  });
  ASSERT_TRUE(Pump([&] { return answers.size() == 1; }));
  // The code comes from the system, so the test requires only that it is not 0 and that the reason
  // repeats it. The rfind with position 0 checks that the reason starts with the expected text.
  EXPECT_NE(answers[0].code, 0);
  EXPECT_EQ(answers[0].reason.rfind("failed in send queue: connect failed (" + std::to_string(answers[0].code) + "): ", 0), 0u)
      << answers[0].reason;

  connection.Dispose();
  // The unary plus turns each lambda into a plain function pointer, because the braced list needs
  // one type for its elements. The calls throw straight away on a disposed connection, so the
  // empty callback given to Post is not needed.
  for (auto call : {+[](HttpConnection& c) { c.Post("/", std::nullopt, {}); }, +[](HttpConnection& c) { c.Connect(); },
                    +[](HttpConnection& c) { c.Disconnect(); }}) {
    try {
      call(connection);
      ADD_FAILURE() << "a disposed connection took a call";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "Assertion failure.");
    }
  }
}

// Uses its own objects instead of the fixture, because it disposes the service while the
// connection still has a socket, against the order the fixture keeps.
TEST(KeepAliveService, DisposingTheServiceFirstReportsTheLiveSocket) {
  std::vector<std::string> errors;
  // The handler is static and refers to the local `errors`, so it is removed again right after the
  // one message expected here.
  IoService::SetLogError([&](const std::string& message) { errors.push_back(message); });
  Testing::BytePeer peer;
  JobQueue queue;
  auto service = std::make_unique<IoService>();
  HttpConnection connection(*service, queue, "127.0.0.1", peer.Port());
  connection.Connect();
  const auto end = std::chrono::steady_clock::now() + 120s;
  while (connection.Status() != HttpConnectionStatus::Connected && std::chrono::steady_clock::now() < end) {
    queue.RunPending();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(connection.Status(), HttpConnectionStatus::Connected);
  service->Dispose();
  IoService::SetLogError({});
  EXPECT_EQ(errors, std::vector<std::string>{"1 socket(s) are not yet disposed. Disposing IoService before sockets may cause crash!"});
  queue.RunPending();  // the aborted receive of the disposed socket: ignored, nothing breaks
  // A request on a connection whose service is gone fails through its callback.
  std::vector<std::string> reasons;
  // A disposed service is reported through the callback once the queue runs, with code 1 and no
  // exception, whereas a disposed connection throws from the call itself.
  connection.Post("/late", std::string("1"), [&](int code, std::string reason, int, std::string) {
    reasons.push_back(std::to_string(code) + " " + reason);
  });
  queue.RunPending();
  EXPECT_EQ(reasons, std::vector<std::string>{"1 failed in send queue: connect failed (1): IoService is already disposed."});
  EXPECT_EQ(connection.Status(), HttpConnectionStatus::NotConnected);
  connection.Dispose();
}

// Runs the connection against a server on `port` and returns the answers to `requests`, each
// (path, body) posted at once (pipelined) or after the answer before it.
std::vector<Answer> Exchange(std::uint16_t port, const std::vector<std::pair<std::string, std::optional<std::string>>>& requests,
                             bool pipelined) {
  // Same order as in the fixture: the connection goes first, then the service, then the queue. The
  // answers are declared before both network objects, as the callback refers to them.
  JobQueue queue;
  std::vector<Answer> answers;
  IoService service;
  HttpConnection connection(service, queue, "127.0.0.1", port);
  auto record = [&](int code, std::string reason, int status, std::string body) {
    answers.push_back({code, std::move(reason), status, std::move(body)});
  };
  // A single deadline for the whole exchange. When it passes, the answers collected so far are
  // returned, so callers must check their number.
  const auto end = std::chrono::steady_clock::now() + 120s;  // a hang guard
  for (std::size_t i = 0; i < requests.size(); ++i) {
    connection.Post(requests[i].first, requests[i].second, record);
    // Without pipelining, request i is followed by a wait until i + 1 answers are in. With it the
    // loop is skipped, the requests are posted without a pause and the loop below collects the
    // answers.
    while (!pipelined && answers.size() <= i && std::chrono::steady_clock::now() < end) {
      queue.RunPending();
      std::this_thread::sleep_for(1ms);
    }
  }
  while (answers.size() < requests.size() && std::chrono::steady_clock::now() < end) {
    queue.RunPending();
    std::this_thread::sleep_for(1ms);
  }
  connection.Dispose();
  return answers;
}

// Eight echo bodies of 1, 1001 and so on up to 7001 bytes, each ending in its own digit, so a
// swapped, cut or merged answer is noticed. The GET at the end checks that a request without a
// body can follow them.
std::vector<std::pair<std::string, std::optional<std::string>>> EchoRequests() {
  std::vector<std::pair<std::string, std::optional<std::string>>> requests;
  for (int i = 0; i < 8; ++i) requests.emplace_back("/echo", std::string(static_cast<std::size_t>(i) * 1000, 'a') + std::to_string(i));
  requests.emplace_back("/ping", std::nullopt);
  return requests;
}

// Expects the answers in the order of EchoRequests(). The count is asserted first, because the
// lines below index the vector. A failed assertion leaves only this function, so callers do their
// cleaning up before calling it.
void ExpectEchoAnswers(const std::vector<Answer>& answers) {
  ASSERT_EQ(answers.size(), 9u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(answers[static_cast<std::size_t>(i)],
              (Answer{0, "", 200, "echo:" + std::string(static_cast<std::size_t>(i) * 1000, 'a') + std::to_string(i)}));
  }
  EXPECT_EQ(answers[8], (Answer{0, "", 200, "pong"}));
}

// The stand-ins' HTTP server keeps the connection across requests. (It reads each request with
// a fresh buffer, so requests that reach it in one read are lost: it is driven one at a time.)
TEST(KeepAliveHttpPeer, StandInServerAnswersEveryRequestOnOneKeptConnection) {
  httplib::Server server;
  std::atomic<int> connections{0};
  server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content("echo:" + request.body, "application/x-protobuf");
  });
  server.Get("/ping", [](const httplib::Request&, httplib::Response& response) { response.set_content("pong", "text/plain"); });
  server.set_socket_options([&](socket_t sock) {
    ++connections;
    httplib::default_socket_options(sock);
  });
  // Well above the nine requests sent, so the server does not end the connection on reaching its
  // limit.
  server.set_keep_alive_max_count(100);
  // Binding before the thread starts makes the port known here. The wait for is_running() then
  // makes sure that stop() finds a server that is already listening.
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(1ms);
  const std::vector<Answer> answers = Exchange(static_cast<std::uint16_t>(port), EchoRequests(), false);
  // The server is stopped and its thread joined before the answers are checked, since destroying a
  // thread that is still joinable would end the whole program.
  server.stop();
  thread.join();
  ExpectEchoAnswers(answers);
  EXPECT_EQ(connections.load(), 1);
}

// A plain HTTP/1.1 server that reads a connection as one stream answers all pipelined requests.
TEST(KeepAliveHttpPeer, HttpServerAnswersPipelinedRequestsInOrder) {
  // The two pipes become the child's standard input and output. It reports its port through the
  // second and learns from the closing of the first that it should end.
  int toPeer[2];
  int fromPeer[2];
  ASSERT_EQ(pipe(toPeer), 0);
  ASSERT_EQ(pipe(fromPeer), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(toPeer[0], 0);
    dup2(fromPeer[1], 1);
    // The child has to drop its copy of the writing end. While it held one, its own input would
    // never reach end of file, and the parent's waitpid below would not return.
    close(toPeer[1]);
    close(fromPeer[0]);
    // Returns only if the program could not be started. _exit then leaves at once, without running
    // the exit handlers and buffered output the child inherited from the test.
    execlp("python3", "python3", VORN_HTTP11_PEER, static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent closes the ends that belong to the child. With the writing end of the second pipe
  // gone here, a child that dies early gives an end of file below instead of a read that blocks
  // for ever.
  close(toPeer[0]);
  close(fromPeer[1]);
  std::string line;
  // Reads byte by byte up to the first newline; the line holds the port in decimal. An end of file
  // also stops the loop and leaves the line empty if nothing was written.
  for (char c = 0; read(fromPeer[0], &c, 1) == 1 && c != '\n';) line.push_back(c);
  close(fromPeer[0]);
  std::vector<Answer> answers;
  if (!line.empty()) answers = Exchange(static_cast<std::uint16_t>(std::stoi(line)), EchoRequests(), true);
  close(toPeer[1]);  // the peer ends when its input closes
  int status = 0;
  // Collects the child before any assertion can leave the test, so a failure leaves no process
  // behind.
  waitpid(pid, &status, 0);
  ASSERT_FALSE(line.empty()) << "the HTTP/1.1 peer did not start";
  ExpectEchoAnswers(answers);
}

}  // namespace
}  // namespace VORN::BrackMoor::NetworkHelper
