// The keep-alive connection's response parser: responses cut at every byte, the header rules and
// their messages, the size bounds, and what a refused response leaves.

#include "Shell/Net/HttpResponseParser.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace VORN::BrackMoor::NetworkHelper {
namespace {

struct Delivered {
  int status;
  std::string body;
  bool operator==(const Delivered&) const = default;
};

// The callback captures `this`, so a Recorder has to stay where it was built; a copy or move would
// leave the parser writing into the old object.
struct Recorder {
  std::vector<Delivered> delivered;
  // Returning no value accepts the response. Returning a string refuses it and makes Push fail, as
  // the refusal test further down relies on.
  HttpResponseParser parser{[this](int status, std::string body) -> std::optional<std::string> {
    delivered.push_back({status, std::move(body)});
    return std::nullopt;
  }};
};

// Three responses: a body, an empty one with the name in lower case, and a header holding a lone
// LF and a lone CR, which are text.
const std::string Stream = std::string("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") +
                           "HTTP/1.1 404 Not Found\r\ncontent-length: 0\r\n\r\n" +
                           "HTTP/1.1 201 Created\r\nX-Odd: a\nb\rc\r\nContent-Length: 3\r\n\r\n\r\n!";
// The third body begins with CRLF, so a parser that looked for line ends in the body instead of
// counting three bytes would lose it.
const std::vector<Delivered> Expected{{200, "hello"}, {404, ""}, {201, "\r\n!"}};

// `first` visits each offset of the 148-byte stream and `second` moves on from it in steps of 7.
// When the two are equal the middle chunk is empty, and at the ends the first or last chunk is
// empty too, so Push must accept an empty string without disturbing its state.
TEST(HttpResponseParser, EveryPairOfCutsDeliversTheSameResponsesInOrder) {
  for (std::size_t first = 0; first <= Stream.size(); ++first) {
    for (std::size_t second = first; second <= Stream.size(); second += 7) {
      Recorder recorder;
      ASSERT_TRUE(recorder.parser.Push(Stream.substr(0, first)));
      ASSERT_TRUE(recorder.parser.Push(Stream.substr(first, second - first)));
      ASSERT_TRUE(recorder.parser.Push(Stream.substr(second)));
      ASSERT_EQ(recorder.delivered, Expected) << "cuts at " << first << " and " << second;
      // No bytes are pending after the last body, so the count has to be back at zero wherever the
      // cuts fell.
      EXPECT_EQ(recorder.parser.ReceivedBytes(), 0);
    }
  }
  // A byte at a time, from an offset into the first chunk.
  Recorder recorder;
  // The second argument makes Push start at index 4, past "junk"; if it were ignored, the first
  // header line would be malformed.
  ASSERT_TRUE(recorder.parser.Push("junk" + Stream.substr(0, 1), 4));
  for (std::size_t i = 1; i < Stream.size(); ++i) ASSERT_TRUE(recorder.parser.Push(Stream.substr(i, 1)));
  EXPECT_EQ(recorder.delivered, Expected);
}

// The first response takes 39 bytes and the start of the second takes 17, both in one chunk of 56.
// After the push the count is 56, not 17: the whole chunk is counted for the response still being
// read. It drops to 0 once that response completes with nothing after it.
TEST(HttpResponseParser, ReceivedBytesCountsTheChunkAgainForTheNextResponse) {
  Recorder recorder;
  const std::string first = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nA";
  const std::string chunk = first + "HTTP/1.1 200 OK\r\n";
  ASSERT_TRUE(recorder.parser.Push(chunk));
  EXPECT_EQ(recorder.delivered.size(), 1u);
  EXPECT_EQ(recorder.parser.ReceivedBytes(), static_cast<std::int64_t>(chunk.size()));
  ASSERT_TRUE(recorder.parser.Push("Content-Length: 0\r\n\r\n"));
  EXPECT_EQ(recorder.delivered.size(), 2u);
  EXPECT_EQ(recorder.parser.ReceivedBytes(), 0);
}

TEST(HttpResponseParser, HeaderRulesAndTheirMessages) {
  struct Case {
    std::string header;  // up to and including the empty line
    std::string message;  // empty: accepted
  };
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  // A refused header is quoted with its lines joined by LF and no line end after the last. The
  // numbers sit on the edges: 2147483648 is one more than a signed 32-bit integer holds and fails
  // to parse, while 67108865 parses but is one byte over the limit. Of two Content-Length lines
  // the last wins: with 9 then 0 the response is complete at once, whereas 9 would still be
  // waiting for a body.
  const std::vector<Case> cases{
      {"\r\n", "Invalid header: empty header. Header:\n"},
      {"HTTP/1.1\r\n\r\n", "Invalid header: invalid header first line. Header:\nHTTP/1.1"},
      {"HTTP/1.1  200 OK\r\nContent-Length: 0\r\n\r\n",
       "Invalid header: invalid http status code. Header:\nHTTP/1.1  200 OK\nContent-Length: 0"},
      {"HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n",
       "Invalid header: invalid http status code. Header:\nHTTP/1.1 2x0 OK\nContent-Length: 0"},
      {ok + "\r\n", "Invalid header: cannot find valid content length. Header:\nHTTP/1.1 200 OK"},
      {ok + "Transfer-Encoding: chunked\r\n\r\n",
       "Invalid header: cannot find valid content length. Header:\nHTTP/1.1 200 OK\nTransfer-Encoding: chunked"},
      {ok + "Content-Length : 0\r\n\r\n",
       "Invalid header: cannot find valid content length. Header:\nHTTP/1.1 200 OK\nContent-Length : 0"},
      {ok + "Content-Length: -1\r\n\r\n",
       "Invalid header: cannot find valid content length. Header:\nHTTP/1.1 200 OK\nContent-Length: -1"},
      {ok + "Content-Length: 1x\r\n\r\n",
       "Invalid header: failed to parse content length: 1x. Header:\nHTTP/1.1 200 OK\nContent-Length: 1x"},
      {ok + "Content-Length: 2147483648\r\n\r\n",
       "Invalid header: failed to parse content length: 2147483648. Header:\nHTTP/1.1 200 OK\nContent-Length: 2147483648"},
      {ok + "Content-Length: 67108865\r\n\r\n",
       "Invalid header: content length 67108865 is over the limit of 67108864 bytes. Header:\nHTTP/1.1 200 OK\n"
       "Content-Length: 67108865"},
      // Header bytes are characters 0 to 255; the message carries them as UTF-8.
      {ok + "X-Name: caf\xE9\r\n\r\n",
       "Invalid header: cannot find valid content length. Header:\nHTTP/1.1 200 OK\nX-Name: caf\xC3\xA9"},
      {ok + "CONTENT-LENGTH: 0\r\n\r\n", ""},
      {ok + "content-length:\t0 \r\n\r\n", ""},
      {ok + "Content-Length: 9\r\nContent-Length: 0\r\n\r\n", ""},
      {ok + "Content-Length: +0\r\nConnection: close\r\n\r\n", ""},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    const bool accepted = recorder.parser.Push(c.header);
    EXPECT_EQ(accepted, c.message.empty()) << c.header;
    EXPECT_EQ(recorder.parser.ErrorMessage(), c.message) << c.header;
    // Each accepted case ends up with length 0, so the header alone completes a response and no
    // body has to be pushed.
    EXPECT_EQ(recorder.delivered.size(), accepted ? 1u : 0u) << c.header;
  }
}

TEST(HttpResponseParser, HeaderIsBoundedTo64KiB) {
  Recorder recorder;
  // `head` has 24 bytes and `tail` 23, so 65489 filler bytes give exactly 65536. The bound covers
  // the whole header, including the status line and the closing empty line.
  const std::string head = "HTTP/1.1 200 OK\r\nX-Big: ";
  const std::string tail = "\r\nContent-Length: 0\r\n\r\n";
  const std::string fits = head + std::string(HttpResponseParser::MaxHeaderBytes - head.size() - tail.size(), 'a') + tail;
  ASSERT_EQ(fits.size(), HttpResponseParser::MaxHeaderBytes);
  EXPECT_TRUE(recorder.parser.Push(fits));
  EXPECT_EQ(recorder.delivered.size(), 1u);
  // One byte more, even cut into single bytes, and even as a run of empty-looking CRs.
  for (const char filler : {'a', '\r'}) {
    Recorder over;
    const std::string tooLong =
        head + std::string(HttpResponseParser::MaxHeaderBytes - head.size() - tail.size() + 1, filler) + tail;
    bool ok = true;
    // The 65537 bytes go in as sixteen pieces of 4096 and one last byte, so the bound must hold
    // across pushes and not just within one chunk. The loop stops at the first refused push, which
    // keeps the message of that refusal.
    for (std::size_t i = 0; i < tooLong.size() && ok; i += 4096) ok = over.parser.Push(tooLong.substr(i, 4096));
    EXPECT_FALSE(ok);
    EXPECT_EQ(over.parser.ErrorMessage(), "Invalid header: header longer than 65536 bytes");
    EXPECT_TRUE(over.delivered.empty());
  }
}

// The chunk holds a complete response and the start of another. Refusing the first ends the push,
// so the callback runs once. The received count and the message stay readable until Reset clears
// both.
TEST(HttpResponseParser, RefusedResponseFailsThePushAndResetStartsOver) {
  int calls = 0;
  HttpResponseParser parser([&](int, std::string) -> std::optional<std::string> {
    ++calls;
    return std::string("received data without requests");
  });
  EXPECT_FALSE(parser.Push("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nHTTP/1.1 200 OK\r\n"));
  EXPECT_EQ(parser.ErrorMessage(), "Failed to accept response: received data without requests");
  EXPECT_EQ(calls, 1);
  EXPECT_GT(parser.ReceivedBytes(), 0);
  parser.Reset();
  EXPECT_EQ(parser.ReceivedBytes(), 0);
  EXPECT_TRUE(parser.ErrorMessage().empty());
}

TEST(HeaderParser, EndsAtTheFirstEmptyLineAndRefusesMore) {
  HeaderParser parser;
  bool done = false;
  // A CR that no LF follows is ordinary text, so "A\r\rB" remains one header line. The check at
  // the top of the loop fails if Push reports the end before the final LF.
  for (const char c : std::string("A\r\rB\r\n\r\n")) {
    ASSERT_FALSE(done);
    done = parser.Push(static_cast<std::uint8_t>(c));
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(std::vector<std::string>(parser.Headers().begin(), parser.Headers().end()), std::vector<std::string>{"A\r\rB"});
  try {
    // A finished parser throws instead of ignoring the byte, so a caller must stop at the first
    // true result or call Clear before the next header.
    parser.Push('x');
    FAIL() << "a finished header took a byte";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Cannot push in status Finish");
  }
  parser.Clear();
  EXPECT_EQ(parser.CurrentStatus(), HeaderParser::Status::Start);
  EXPECT_TRUE(parser.Headers().empty());
}

}  // namespace
}  // namespace VORN::BrackMoor::NetworkHelper
