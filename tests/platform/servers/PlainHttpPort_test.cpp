// The plain-HTTP port: the request reader on byte streams (pipelined, cut anywhere, bounded,
// garbage refused) and the listener over real sockets: pipelined requests answered in order on
// one connection, refusals answered and closed, closes asked for, idle connections dropped, and
// a stop with connections still open.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/servers/PlainHttpPort.h"

namespace VORN::Platform::Servers {
namespace {

// The length is computed from the body, so several results can be joined into one pipelined
// stream. `extra` must consist of whole header lines, each with its own \r\n, because the blank
// line follows it directly.
std::string Post(const std::string& path, const std::string& body, const std::string& extra = "") {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra +
         "\r\n" + body;
}

struct ReaderOutcome {
  // Each entry reads "METHOD path body", for example "POST /a one", so a request with an empty
  // body still shows up, as "POST /b ".
  std::vector<std::string> bodies;  // of the whole requests, in order
  std::optional<int> refusal;
};

// Feeds the bytes in pieces of `chunk`, which must not be 0 or the loop would never advance. Next
// is drained after each piece because one piece can complete several requests.
ReaderOutcome Read(const std::string& bytes, std::size_t chunk, const PlainHttpLimits& limits = {}) {
  PlainHttpReader reader(limits);
  ReaderOutcome outcome;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    reader.Append(std::string_view(bytes).substr(at, chunk));
    while (auto parsed = reader.Next()) outcome.bodies.push_back(parsed->request.method + " " + parsed->request.path + " " + parsed->request.body);
    // Asked after the draining, so the whole requests that came before the bad bytes are kept.
    // Nothing is fed after a refusal, since the start of a next request can no longer be told.
    if (reader.Refused()) {
      outcome.refusal = reader.Refused()->status;
      break;
    }
  }
  return outcome;
}

TEST(PlainHttpReader, CutsPipelinedRequestsInAnyChunkingAndRefusesWhatItCannotRead) {
  // Bounds low enough for the cases to pass by a little: a body of 17 bytes against 16, and five
  // headers against four.
  PlainHttpLimits small;
  small.maxHeaderBytes = 256;
  small.maxBodyBytes = 16;
  small.maxHeaderCount = 4;
  struct Case {
    const char* name;
    std::string bytes;
    PlainHttpLimits limits;
    std::vector<std::string> bodies;
    std::optional<int> refusal;
  };
  const std::string big(small.maxHeaderBytes, 'a');
  // Two different lengths leave it open where the body ends and the next request starts, so they
  // are refused, while the same length twice is harmless. A length too big for 64 bits counts as
  // too large, 413, and not as malformed. The first garbage case and the endless first line never
  // send a line end, so the reader has to refuse them without waiting for one.
  const std::vector<Case> cases = {
      {"three pipelined", Post("/a", "one") + Post("/b?x=1", "") + "GET /c HTTP/1.1\r\nHost: h\r\n\r\n", {}, {"POST /a one", "POST /b ", "GET /c "}, {}},
      {"garbage before the first space", "\x16\x03\x01 hello", {}, {}, 400},
      {"garbage line", "hello\r\n\r\n", {}, {}, 400},
      {"no version", "GET /\r\n\r\n", {}, {}, 400},
      {"bad version", "GET / HTTP/2.0\r\n\r\n", {}, {}, 400},
      {"absolute target", "GET http://h/ HTTP/1.1\r\n\r\n", {}, {}, 400},
      {"space before the colon", "GET / HTTP/1.1\r\nHost : h\r\n\r\n", {}, {}, 400},
      {"folded header", "GET / HTTP/1.1\r\nA: b\r\n  c\r\n\r\n", {}, {}, 400},
      {"signed length", "POST /a HTTP/1.1\r\nContent-Length: +1\r\n\r\nx", {}, {}, 400},
      {"two lengths", "POST /a HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", {}, {}, 400},
      {"same length twice", "POST /a HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nab", {}, {"POST /a ab"}, {}},
      {"huge length", "POST /a HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", {}, {}, 413},
      {"chunked", "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", {}, {}, 501},
      {"body over its bound", Post("/a", std::string(17, 'b')), small, {}, 413},
      {"header over its bound", "GET /" + big + " HTTP/1.1\r\n\r\n", small, {}, 431},
      {"endless first line", "GET /" + big, small, {}, 431},
      {"too many headers", "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\n\r\n", small, {}, 431},
      {"control in a value", "GET / HTTP/1.1\r\nA: \x01\r\n\r\n", {}, {}, 400},
      {"not UTF-8 in the target", "GET /\xff\xfe HTTP/1.1\r\n\r\n", {}, {}, 400},
      {"a good request, then garbage", Post("/a", "ok") + "garbage\r\n", {}, {"POST /a ok"}, 400},
  };
  for (const Case& c : cases) {
    // One byte at a time cuts inside every token and between \r and \n, seven bytes cuts at
    // shifting places, and the full size delivers all at once. The outcome must be the same for
    // all three.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, c.bytes.size()}) {
      const ReaderOutcome outcome = Read(c.bytes, chunk, c.limits);
      EXPECT_EQ(outcome.bodies, c.bodies) << c.name << ", chunk " << chunk;
      EXPECT_EQ(outcome.refusal, c.refusal) << c.name << ", chunk " << chunk;
    }
  }
}

TEST(PlainHttpReader, KeepsAliveByVersionAndConnectionHeaderAndDecodesTheQuery) {
  // All four requests are buffered before the first Next, and each Next takes one off the front,
  // so the calls below follow the order of the appends.
  PlainHttpReader reader({});
  reader.Append("GET /q?key=a%2Bb&v=1 HTTP/1.1\r\n\r\n");
  // The header is a list whose words match in any letter case, and here its close wins over both
  // the keep-alive beside it and the HTTP/1.1 default. For HTTP/1.0 the default is the reverse:
  // closed unless keep-alive is asked for.
  reader.Append("GET / HTTP/1.1\r\nConnection: keep-alive, Close\r\n\r\n");
  reader.Append("GET / HTTP/1.0\r\n\r\n");
  reader.Append("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  const auto first = reader.Next();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->keepAlive);
  EXPECT_EQ(first->request.get_param_value("key"), "a+b");
  // The target keeps the raw text while the parameter is decoded, so %2B stays in one and becomes
  // a plus sign in the other.
  EXPECT_EQ(first->request.target, "/q?key=a%2Bb&v=1");
  EXPECT_FALSE(reader.Next()->keepAlive);
  EXPECT_FALSE(reader.Next()->keepAlive);
  EXPECT_TRUE(reader.Next()->keepAlive);
  EXPECT_FALSE(reader.Next());
  // No bytes of a further request are left over after the four.
  EXPECT_FALSE(reader.Partial());
}

// A raw client socket on loopback.
class RawClient {
 public:
  explicit RawClient(int port) : m_fd(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { close(m_fd); }
  bool Connected() const { return m_connected; }
  void Send(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      // send may take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
      // closed connection into an error instead of a SIGPIPE that would end the test program; the
      // rest is then dropped, as the tests judge by what they receive.
      const ssize_t sent = send(m_fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (sent <= 0) return;
      at += static_cast<std::size_t>(sent);
    }
  }
  // Everything until the peer closes, or until nothing arrives for `quiet`.
  std::string Receive(std::chrono::milliseconds quiet = std::chrono::milliseconds(3000)) {
    std::string text;
    // Closed speaks about the latest Receive, so it has a meaning only after one.
    m_closed = false;
    for (;;) {
      pollfd wait{m_fd, POLLIN, 0};
      // The quiet time starts again with each piece that arrives, so the whole call can last
      // longer than `quiet`. Running out of it returns the text so far and leaves the connection
      // marked as open.
      if (poll(&wait, 1, static_cast<int>(quiet.count())) <= 0) return text;
      char chunk[4096];
      const ssize_t got = recv(m_fd, chunk, sizeof chunk, 0);
      // Zero is an orderly close and a negative result an error such as a reset; both count as
      // closed by the peer.
      if (got <= 0) {
        m_closed = true;
        return text;
      }
      text.append(chunk, static_cast<std::size_t>(got));
    }
  }
  bool Closed() const { return m_closed; }

 private:
  int m_fd;
  bool m_connected = false;
  bool m_closed = false;
};

struct Answer {
  int status = 0;
  std::string head;
  std::string body;
};

// Cuts whole answers (each with a Content-Length) out of `text`.
std::vector<Answer> Answers(std::string_view text) {
  // Stops at the first answer that is incomplete or unreadable and returns those before it. A
  // caller may therefore add more received text and cut the whole of it again from the start.
  std::vector<Answer> answers;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n\r\n");
    if (end == std::string_view::npos || text.substr(0, 9) != "HTTP/1.1 ") break;
    Answer answer;
    answer.head = text.substr(0, end);
    answer.status = std::stoi(std::string(text.substr(9, 3)));
    const std::size_t length = answer.head.find("Content-Length: ");
    if (length == std::string::npos) break;
    // 16 is the length of "Content-Length: ", and stoul stops at the \r after the digits.
    const std::size_t size = std::stoul(answer.head.substr(length + 16));
    // The 4 is the blank line \r\n\r\n. With a head of 40 bytes and a body of 5, the answer needs
    // 49 bytes to be whole.
    if (text.size() < end + 4 + size) break;
    answer.body = text.substr(end + 4, size);
    answers.push_back(answer);
    text.remove_prefix(end + 4 + size);
  }
  return answers;
}

class PlainHttpPortTest : public ::testing::Test {
 protected:
  static PlainHttpLimits Limits() {
    PlainHttpLimits limits;
    // Short enough for the idle test to see the close long before its own receive gives up. The
    // body bound below is what the 2000-byte request exceeds.
    limits.keepAlive = std::chrono::milliseconds(400);
    limits.maxBodyBytes = 1024;
    return limits;
  }
  PlainHttpPortTest()
      : port("test",
             {{"POST", "/echo",
               [](const httplib::Request& request, httplib::Response& response) {
                 response.set_content("echo:" + request.body, "application/x-protobuf");
               }},
              {"POST", "/fail", [](const httplib::Request&, httplib::Response&) { throw std::runtime_error("boom"); }},
              {"POST", "/big",
               [](const httplib::Request& request, httplib::Response& response) {
                 // The request's body comes first and acts as a label in front of 307200 filler
                 // bytes, so the order of large answers can be checked.
                 response.set_content(request.body + std::string(300 * 1024, 'b'), "application/octet-stream");
               }}},
             [this](const RequestRecord& record) {
               std::lock_guard lock(mutex);
               records.push_back(record);
             },
             Limits()) {}

  std::mutex mutex;
  std::vector<RequestRecord> records;
  // Declared last and so destroyed first: the port's callback uses the mutex and the records,
  // which must outlive it.
  PlainHttpPort port;
};

TEST_F(PlainHttpPortTest, PipelinedRequestsInOneWriteAreAnsweredInOrderOnOneConnection) {
  RawClient client(port.Port());
  ASSERT_TRUE(client.Connected());
  std::string burst;
  for (int i = 0; i < 20; ++i) burst += Post("/echo", "call " + std::to_string(i));
  // After the 20 echoes come an unknown path (404), a known path with the wrong method (405) and a
  // handler that throws (500). None of them may end the connection or shift the order of the
  // answers.
  burst += Post("/nowhere", "") + "GET /echo HTTP/1.1\r\n\r\n" + Post("/fail", "");
  client.Send(burst);
  // Then one more, sent in pieces after the burst.
  const std::string late = Post("/echo", "late");
  // Ten bytes are exactly "POST /echo", so the first piece stops before the space that ends the
  // path.
  client.Send(late.substr(0, 10));
  client.Send(late.substr(10));
  std::vector<Answer> answers;
  std::string text;
  // Waits in steps of 100 ms, at most 50 of them, and cuts all the text again each time, so an
  // answer split over two reads is found whole in a later round.
  for (int i = 0; i < 50 && answers.size() < 24; ++i) {
    text += client.Receive(std::chrono::milliseconds(100));
    answers = Answers(text);
  }
  ASSERT_EQ(answers.size(), 24u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(answers[i].status, 200);
    EXPECT_EQ(answers[i].body, "echo:call " + std::to_string(i));
    EXPECT_NE(answers[i].head.find("Content-Type: application/x-protobuf"), std::string::npos);
  }
  EXPECT_EQ(answers[20].status, 404);
  EXPECT_EQ(answers[21].status, 405);
  EXPECT_EQ(answers[22].status, 500);
  EXPECT_EQ(answers[23].body, "echo:late");
  for (const Answer& answer : answers) EXPECT_EQ(answer.head.find("Connection: close"), std::string::npos);
  std::lock_guard lock(mutex);
  ASSERT_EQ(records.size(), 24u);
  EXPECT_EQ(records[0].service, "test");
  EXPECT_EQ(records[0].path, "/echo");
  // Counts the body without the head: "echo:call 0" is 11 bytes.
  EXPECT_EQ(records[0].bytes, answers[0].body.size());
}

TEST_F(PlainHttpPortTest, AnswersLargerThanOneWriteStillComeWholeAndInOrder) {
  RawClient client(port.Port());
  std::string burst;
  for (int i = 0; i < 12; ++i) burst += Post("/big", std::to_string(i));
  // The client starts reading only after the whole burst is sent, while the twelve answers come to
  // more than 3.5 million bytes, so the port has to carry on with an answer that was partly
  // written.
  client.Send(burst);
  std::string text;
  std::vector<Answer> answers;
  for (int i = 0; i < 100 && answers.size() < 12; ++i) {
    text += client.Receive(std::chrono::milliseconds(100));
    answers = Answers(text);
  }
  ASSERT_EQ(answers.size(), 12u);
  // The label consists of digits and the filler of the letter b, so the text before the first b is
  // the request's number.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(answers[i].body.substr(0, answers[i].body.find('b')), std::to_string(i));
}

TEST_F(PlainHttpPortTest, GarbageAndOversizeAreAnsweredThenClosedAfterTheGoodRequestsBeforeThem) {
  struct Case {
    const char* name;
    std::string bytes;
    int status;
  };
  const std::vector<Case> cases = {
      {"garbage", "\x16\x03\x01\x02\x00 hello", 400},
      {"a good request, then garbage", Post("/echo", "x") + "GARBAGE\r\n\r\n", 400},
      {"a body over the bound", Post("/echo", std::string(2000, 'b')), 413},
      {"chunked", "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
  };
  for (const Case& c : cases) {
    RawClient client(port.Port());
    client.Send(c.bytes);
    const std::vector<Answer> answers = Answers(client.Receive());
    EXPECT_TRUE(client.Closed()) << c.name;
    ASSERT_FALSE(answers.empty()) << c.name;
    EXPECT_EQ(answers.back().status, c.status) << c.name;
    EXPECT_NE(answers.back().head.find("Connection: close"), std::string::npos) << c.name;
    // Two answers come from the case with a good request in front; its echo must precede the
    // refusal.
    if (answers.size() == 2) {
      EXPECT_EQ(answers[0].body, "echo:x");
    }
  }
}

TEST_F(PlainHttpPortTest, ACloseAskedForAndAnIdleConnectionEndTheConnection) {
  {
    RawClient client(port.Port());
    // The second request arrives together with the first, but the close applies right after the
    // first answer, so it gets none.
    client.Send(Post("/echo", "a", "Connection: close\r\n") + Post("/echo", "never answered"));
    const std::vector<Answer> answers = Answers(client.Receive());
    EXPECT_TRUE(client.Closed());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].body, "echo:a");
  }
  {
    // Idle past the keep-alive time, and half a request held as long: both are closed.
    for (const std::string& bytes : {std::string(), std::string("POST /echo HTTP/1.1\r\nContent-Le")}) {
      RawClient client(port.Port());
      client.Send(bytes);
      const auto start = std::chrono::steady_clock::now();
      // Half a request is dropped without an error answer, just like a silent connection.
      EXPECT_EQ(client.Receive(), "");
      EXPECT_TRUE(client.Closed());
      // Receive would give up by itself after 3000 ms of silence, so the smaller bound shows that
      // the port closed the connection near its 400 ms.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    }
  }
}

TEST(PlainHttpPortLifetime, StopsWithConnectionsOpenAndHalfRead) {
  // Lives outside the inner block, so the connections are still open on the client side when the
  // port is destroyed.
  std::vector<std::unique_ptr<RawClient>> clients;
  {
    PlainHttpPort port("test", {{"POST", "/echo", [](const httplib::Request&, httplib::Response&) {}}});
    for (int i = 0; i < 8; ++i) {
      clients.push_back(std::make_unique<RawClient>(port.Port()));
      // Even clients send a whole request and odd ones just a request line, so the stop meets both
      // idle and half-read connections.
      clients.back()->Send(i % 2 ? "POST /echo HTTP/1.1\r\n" : Post("/echo", "x"));
    }
    // Gives the port time to accept and read before it is destroyed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (auto& client : clients) {
    // The even clients may still read their answer here; what counts is that the close follows
    // within the quiet time.
    client->Receive(std::chrono::milliseconds(1000));
    EXPECT_TRUE(client->Closed());
  }
}

}  // namespace
}  // namespace VORN::Platform::Servers
