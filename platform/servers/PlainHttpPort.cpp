/*
 * Serves a fixed list of routes over plain HTTP/1.0 and 1.1 on a loopback port, with keep-alive
 * and pipelining. A connection feeds the bytes it receives to its reader, takes whole requests out
 * one by one, has the matching route answer each and writes the answers back in order, in batches.
 * Several threads run one io context; a strand per connection keeps its own handlers apart, while
 * routes and the observer are shared and may be called from several threads at once. Pending
 * socket operations own the connection, so closing its socket is what ends it. Shutdown therefore
 * stops and joins the threads before it closes the connections.
 */
#include "platform/servers/PlainHttpPort.h"

#include <array>
#include <atomic>
#include <charconv>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include <asio.hpp>

namespace VORN::Platform::Servers {
namespace {

constexpr std::string_view kCrLf = "\r\n";
// Answers written at once: a client that pipelines faster than it reads waits for the socket.
constexpr std::size_t kBatchBytes = std::size_t{1} << 20;

// RFC 9110 token characters.
bool IsTokenChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// An empty text is no token, which is what refuses a request line that starts with a space and a
// header line that starts with a colon.
bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!IsTokenChar(c)) return false;
  }
  return true;
}

// Visible characters of a request target (no controls, no spaces, no bytes over 127).
bool IsTargetText(std::string_view text) {
  for (const char c : text) {
    // char may be signed, and a byte over 127 would then compare as negative.
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F) return false;
  }
  return true;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only, so the result does not depend on the locale.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// True when the comma-separated list `value` holds `option` (case-insensitive).
bool ListHas(std::string_view value, std::string_view option) {
  // For "keep-alive, close" the first round compares "keep-alive", drops 11 characters, and the
  // second compares " close" once trimmed. Without a comma, substr takes the rest, so the last or
  // only element is compared too.
  while (true) {
    const std::size_t comma = value.find(',');
    if (EqualsIgnoringCase(TrimSpaces(value.substr(0, comma)), option)) return true;
    if (comma == std::string_view::npos) return false;
    value.remove_prefix(comma + 1);
  }
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    // Clients act on the number, so an unlisted status still makes a valid status line.
    default: return "Status";
  }
}

}  // namespace

// A refusal is final: Next returns nothing from then on, since the start of a following request
// can no longer be told. Clearing the buffer invalidates the views Next holds into it, so Next
// must return at once with this result.
std::optional<PlainHttpReader::Parsed> PlainHttpReader::Refuse(int status, std::string reason) {
  m_refused = Refusal{status, std::move(reason)};
  m_buffer.clear();
  return std::nullopt;
}

// Takes the first whole request out of the buffer. Nothing returned means either that more bytes
// are needed or that the input was refused, which Refused() tells apart. No progress is kept
// between calls: an incomplete request stays in the buffer and is parsed again from its start when
// more has arrived.
std::optional<PlainHttpReader::Parsed> PlainHttpReader::Next() {
  if (m_refused) return std::nullopt;
  const std::string_view bytes = m_buffer;

  // The request line is checked as soon as it can be, so garbage is refused before its end.
  const std::size_t lineEnd = bytes.find(kCrLf);
  const std::string_view firstLine = bytes.substr(0, lineEnd);
  const std::size_t methodEnd = firstLine.find(' ');
  // Before a space has arrived this checks all that is there: "GE" passes and waits, while a TLS
  // handshake, whose first byte is 0x16, is refused at once.
  for (const char c : firstLine.substr(0, methodEnd)) {
    if (!IsTokenChar(c)) return Refuse(400, "the request line is malformed");
  }
  if (lineEnd == std::string_view::npos) {
    if (bytes.size() > m_limits.maxHeaderBytes) return Refuse(431, "the request header is too large");
    return std::nullopt;
  }
  const std::size_t headerEnd = bytes.find("\r\n\r\n");
  // The limit includes the blank line's 4 bytes. A header that ends beyond it means the buffer is
  // over the limit as well, so the inner test catches it. A header merely unfinished goes on, to
  // have its request line checked before the wait for more.
  if (headerEnd == std::string_view::npos || headerEnd + 4 > m_limits.maxHeaderBytes) {
    if (bytes.size() > m_limits.maxHeaderBytes) return Refuse(431, "the request header is too large");
  }

  Parsed parsed;
  httplib::Request& request = parsed.request;
  {
    // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters from
    // 4 and the path is "/a". Without the guard, npos + 1 would wrap to 0 and search from the
    // start.
    const std::size_t targetEnd = methodEnd == std::string_view::npos ? methodEnd : firstLine.find(' ', methodEnd + 1);
    if (methodEnd == std::string_view::npos || targetEnd == std::string_view::npos) {
      return Refuse(400, "the request line is malformed");
    }
    const std::string_view method = firstLine.substr(0, methodEnd);
    const std::string_view target = firstLine.substr(methodEnd + 1, targetEnd - methodEnd - 1);
    const std::string_view version = firstLine.substr(targetEnd + 1);
    // Only targets that start with a slash are taken; "*" and absolute URLs are refused.
    if (!IsToken(method) || target.empty() || target.front() != '/' || !IsTargetText(target)) {
      return Refuse(400, "the request line is malformed");
    }
    // The version is everything after the second space, so an extra space or word on the line
    // fails here too.
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return Refuse(400, "the request line is malformed");
    request.method = method;
    request.target = target;
    request.version = version;
    const std::size_t question = target.find('?');
    request.path = target.substr(0, question);
    if (question != std::string_view::npos) httplib::detail::parse_query_text(std::string(target.substr(question + 1)), request.params);
  }
  if (headerEnd == std::string_view::npos) return std::nullopt;

  std::optional<std::size_t> contentLength;
  bool closeAsked = false;
  bool keepAliveAsked = false;
  std::size_t count = 0;
  std::size_t at = lineEnd + 2;
  // The last header's CR LF is the first half of the blank-line mark, so the bound is headerEnd +
  // 2 and the search for a line end always succeeds. With no headers, lineEnd equals headerEnd and
  // the loop does not run.
  while (at < headerEnd + 2) {
    const std::size_t end = bytes.find(kCrLf, at);
    const std::string_view line = bytes.substr(at, end - at);
    at = end + 2;
    if (++count > m_limits.maxHeaderCount) return Refuse(431, "the request has too many headers");
    const std::size_t colon = line.find(':');
    // The name must be a token right up to the colon, so a space before the colon and a
    // continuation line that starts with a space are both refused.
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) return Refuse(400, "a request header is malformed");
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = TrimSpaces(line.substr(colon + 1));
    for (const char c : value) {
      const auto b = static_cast<unsigned char>(c);
      // Tabs and bytes over 127 are allowed in a value; other control characters are not.
      if ((b < 0x20 && c != '\t') || b == 0x7F) return Refuse(400, "a request header is malformed");
    }
    if (EqualsIgnoringCase(name, "Content-Length")) {
      std::size_t length = 0;
      const auto [end2, error] = std::from_chars(value.data(), value.data() + value.size(), length);
      // The number must fill the whole value: "+5", "-5", "12, 12" and "12x" are refused. One too
      // large for size_t gets 413, like a body over the limit.
      if (value.empty() || error != std::errc() || end2 != value.data() + value.size()) {
        return Refuse(error == std::errc::result_out_of_range ? 413 : 400, "the Content-Length is not a plain number");
      }
      // Repeating the same length is accepted. Two different lengths would leave the end of the
      // body undecided.
      if (contentLength && *contentLength != length) return Refuse(400, "the Content-Length is given twice");
      contentLength = length;
    } else if (EqualsIgnoringCase(name, "Transfer-Encoding")) {
      // Ignoring the header would leave a chunked body in the buffer to be read as the next
      // request.
      return Refuse(501, "transfer codings are not read");
    } else if (EqualsIgnoringCase(name, "Connection")) {
      // The header may come more than once, so what was asked accumulates over the lines.
      closeAsked = closeAsked || ListHas(value, "close");
      keepAliveAsked = keepAliveAsked || ListHas(value, "keep-alive");
    }
    request.headers.emplace(std::string(name), std::string(value));
  }
  const std::size_t bodyLength = contentLength.value_or(0);
  if (bodyLength > m_limits.maxBodyBytes) return Refuse(413, "the request body is too large");
  const std::size_t bodyStart = headerEnd + 4;
  // headerEnd was found, so bodyStart is at most the buffer's size and the subtraction cannot
  // wrap. Adding bodyLength to bodyStart instead could overflow under a very large limit.
  if (bytes.size() - bodyStart < bodyLength) return std::nullopt;

  request.body = bytes.substr(bodyStart, bodyLength);
  // HTTP/1.1 stays open unless told to close, HTTP/1.0 closes unless asked to stay; "close" wins
  // when both are given.
  parsed.keepAlive = !closeAsked && (request.version == "HTTP/1.1" || keepAliveAsked);
  // Removes exactly this request, so a pipelined one after it starts the buffer. The request holds
  // copies by now, because this invalidates the views.
  m_buffer.erase(0, bodyStart + bodyLength);
  return parsed;
}

// Of the response's own headers only Content-Type is sent. The length is written even for an empty
// body, because on a kept connection it is how the client finds the answer's end. A negative
// status means that none was set and counts as 200.
std::string FormatPlainHttpAnswer(const httplib::Response& response, bool close) {
  const int status = response.status < 0 ? 200 : response.status;
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) + "\r\n";
  const std::string type = response.get_header_value("Content-Type");
  if (!type.empty()) text += "Content-Type: " + type + "\r\n";
  text += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  if (close) text += "Connection: close\r\n";
  text += "\r\n";
  text += response.body;
  return text;
}

struct PlainHttpPort::Impl {
  Impl(std::string s, std::vector<Route> r, RequestObserver o, PlainHttpLimits l)
      : service(std::move(s)), routes(std::move(r)), observer(std::move(o)), limits(l) {}

  class Connection;

  // Runs the route for `request`, answering 404/405 where none fits.
  httplib::Response Answer(const httplib::Request& request) const {
    httplib::Response response;
    bool pathKnown = false;
    for (const Route& route : routes) {
      if (route.path != request.path) continue;
      pathKnown = true;
      // Another route may have the same path with this method, so the search goes on; pathKnown
      // then decides between 405 and 404.
      if (route.method != request.method) continue;
      try {
        route.handler(request, response);
      } catch (const std::exception&) {
        // Drops whatever the handler had filled in before it threw.
        response = {};
        response.status = 500;
        response.set_content("the handler failed", "text/plain");
      }
      if (response.status < 0) response.status = 200;
      return response;
    }
    response.status = pathKnown ? 405 : 404;
    response.set_content(pathKnown ? "method not allowed" : "not found", "text/plain");
    return response;
  }

  void Record(const std::string& method, const std::string& path, const httplib::Response& response) const {
    if (observer) observer({service, method, path, response.status, response.body.size()});
  }

  void Accept();

  // Closes every open connection, so each one's outstanding operations end.
  void CloseAll();

  std::string service;
  std::vector<Route> routes;
  RequestObserver observer;
  PlainHttpLimits limits;
  // The open connections, declared before the io context: handlers it still holds when it goes
  // release connections, which count themselves out here.
  std::mutex openMutex;
  // Weak, so that the list does not keep a finished connection alive or counted.
  std::vector<std::weak_ptr<Connection>> open;
  std::atomic<std::size_t> connections{0};
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io};
  int port = 0;
  std::vector<std::thread> threads;
};

// One client's connection. Each pending read or write holds a shared_ptr to it, so it lives while
// an operation is outstanding and goes when the last handler returns without starting another. Its
// count goes up and down with construction and destruction, so a closed socket still counts until
// its handlers have run.
class PlainHttpPort::Impl::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Impl& port, asio::ip::tcp::socket socket)
      : m_port(&port), m_socket(std::move(socket)), m_timer(m_socket.get_executor()), m_reader(port.limits) {
    ++m_port->connections;
  }
  ~Connection() { --m_port->connections; }

  // Not part of the constructor, because shared_from_this works only once a shared_ptr owns the
  // object.
  void Start() {
    std::error_code ignored;
    m_socket.set_option(asio::ip::tcp::no_delay(true), ignored);  // answers leave whole, at once
    Read();
  }

 private:
  void Read() {
    ArmTimer();
    auto self = shared_from_this();
    m_socket.async_read_some(asio::buffer(m_chunk), [self](const std::error_code& error, std::size_t size) {
      if (error) return self->Close();
      self->m_reader.Append(std::string_view(self->m_chunk.data(), size));
      self->AnswerWhatArrived();
    });
  }

  // Answers the whole requests held, in order, in one write of at most about kBatchBytes (the
  // rest after it); then reads on, or closes.
  void AnswerWhatArrived() {
    std::string out;
    bool close = false;
    // The size is tested before each answer, so a batch can exceed kBatchBytes by the last answer
    // in it.
    while (!close && out.size() < kBatchBytes) {
      std::optional<PlainHttpReader::Parsed> parsed = m_reader.Next();
      if (!parsed) break;
      const httplib::Response response = m_port->Answer(parsed->request);
      close = !parsed->keepAlive;
      out += FormatPlainHttpAnswer(response, close);
      m_port->Record(parsed->request.method, parsed->request.path, response);
    }
    // Valid requests ahead of the refused one are answered first, in the same write. The refusal
    // is recorded with an empty method and path, as there is no parsed request to name.
    if (!close && m_reader.Refused()) {
      httplib::Response refusal;
      refusal.status = m_reader.Refused()->status;
      refusal.set_content(m_reader.Refused()->reason, "text/plain");
      out += FormatPlainHttpAnswer(refusal, true);
      m_port->Record("", "", refusal);
      close = true;
    }
    // Nothing whole has arrived yet, so wait for more bytes.
    if (out.empty()) return Read();
    // async_write refers to the bytes until it completes, so they must live in the connection and
    // not in this function.
    m_out = std::move(out);
    // Bounds the write as well: a client that does not read its answers is closed when the timer
    // runs out.
    ArmTimer();
    auto self = shared_from_this();
    asio::async_write(m_socket, asio::buffer(m_out), [self, close](const std::error_code& error, std::size_t) {
      if (error) return self->Close();
      if (close) {
        // Half-close, so the answer is not cut off by a reset for bytes the client still sends.
        std::error_code ignored;
        self->m_socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        return self->Drain();
      }
      self->AnswerWhatArrived();  // what the batch left, else a read
    });
  }

  // After a refusal or a requested close: reads and drops what the client still sends until it
  // closes or the timer runs out.
  void Drain() {
    ArmTimer();
    auto self = shared_from_this();
    m_socket.async_read_some(asio::buffer(m_chunk), [self](const std::error_code& error, std::size_t) {
      if (error) return self->Close();
      self->Drain();
    });
  }

  void ArmTimer() {
    // Setting a new expiry cancels the wait before it, so one timer covers whichever operation is
    // current.
    m_timer.expires_after(m_port->limits.keepAlive);
    // A weak reference, so that a waiting timer does not keep a finished connection alive.
    std::weak_ptr<Connection> weak = weak_from_this();
    m_timer.async_wait([weak](const std::error_code& error) {
      if (error) return;  // re-armed or cancelled
      if (const auto self = weak.lock()) self->Close();
    });
  }

  // May run more than once: closing the socket ends the pending operation with an error, and that
  // handler calls Close again, which then has no effect.
  void Close() {
    std::error_code ignored;
    m_timer.cancel();
    m_socket.close(ignored);
  }

  friend struct Impl;

  Impl* m_port;
  asio::ip::tcp::socket m_socket;  // on the connection's strand, as is the timer
  asio::steady_timer m_timer;
  PlainHttpReader m_reader;
  std::array<char, 16 * 1024> m_chunk{};
  std::string m_out;
};

void PlainHttpPort::Impl::Accept() {
  // Each connection gets a strand of its own: its socket and timer handlers never run at once.
  acceptor.async_accept(asio::make_strand(io), [this](const std::error_code& error, asio::ip::tcp::socket socket) {
    // Ends the chain of accepts once the acceptor is closed. Any other error drops only this
    // attempt, and the next accept follows below.
    if (error == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (!error) {
      // One accept is pending at a time, so no other connection can be added between this test and
      // the count going up. A client over the limit is closed at once instead of waiting
      // unanswered.
      if (connections.load() >= limits.maxConnections) {
        std::error_code ignored;
        socket.close(ignored);
      } else {
        auto connection = std::make_shared<Connection>(*this, std::move(socket));
        {
          std::lock_guard lock(openMutex);
          // Expired entries are swept at each new connection, which keeps the list from growing
          // with every client ever served.
          std::erase_if(open, [](const std::weak_ptr<Connection>& c) { return c.expired(); });
          open.push_back(connection);
        }
        connection->Start();
      }
    }
    Accept();
  });
}

// Closes sockets from outside their strands, so it must run only when no thread runs the io
// context.
void PlainHttpPort::Impl::CloseAll() {
  std::lock_guard lock(openMutex);
  for (const std::weak_ptr<Connection>& weak : open) {
    if (const auto connection = weak.lock()) connection->Close();
  }
  open.clear();
}

PlainHttpPort::PlainHttpPort(std::string service, std::vector<Route> routes, RequestObserver observer, PlainHttpLimits limits,
                             int threads)
    : m_impl(std::make_unique<Impl>(std::move(service), std::move(routes), std::move(observer), limits)) {
  Impl& impl = *m_impl;
  std::error_code error;
  // Port 0 lets the system choose; the chosen port is read back after listening.
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl.acceptor.open(endpoint.protocol(), error);
  if (!error) impl.acceptor.bind(endpoint, error);
  if (!error) impl.acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) throw std::runtime_error(impl.service + " stand-in: cannot bind 127.0.0.1 for plain http: " + error.message());
  impl.port = impl.acceptor.local_endpoint().port();
  // The first accept must be pending before the threads start, because run() returns at once when
  // there is no work.
  impl.Accept();
  for (int i = 0; i < std::max(threads, 1); ++i) {
    impl.threads.emplace_back([&impl] { impl.io.run(); });
  }
}

PlainHttpPort::~PlainHttpPort() {
  Impl& impl = *m_impl;
  // Makes run() return without waiting for idle connections, so the joins do not last until a
  // keep-alive timer ends.
  impl.io.stop();
  for (std::thread& thread : impl.threads) thread.join();
  std::error_code ignored;
  impl.acceptor.close(ignored);
  // Closing ends every outstanding operation; running what that makes ready lets go of the
  // connections before the io context goes.
  impl.CloseAll();
  // A stopped context runs nothing until it is restarted; without this, poll() would return at
  // once and the closed connections' handlers would stay queued.
  impl.io.restart();
  impl.io.poll();
}

int PlainHttpPort::Port() const noexcept { return m_impl->port; }

std::string PlainHttpPort::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_impl->port) + "/"; }

}  // namespace VORN::Platform::Servers
