#pragma once
// A byte-level HTTP peer on loopback for the keep-alive connection's tests: it records what the
// client writes, cuts it into requests, and writes exactly the bytes a test gives it, when the
// test says so: pipelined answers, answers cut at any byte, two answers in one write, malformed
// answers, a close while idle or in the middle of an answer, bytes nobody asked for.
//
// The peer runs its own loop thread; every method may be called from the test's thread. Writes
// and closes go to the newest connection and return once done.

#include <array>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

namespace VORN::Testing {

class BytePeer {
 public:
  BytePeer() : m_acceptor(m_io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    Accept();
    m_thread = std::thread([this] { m_io.run(); });
  }
  ~BytePeer() {
    asio::post(m_io, [this] {
      std::error_code ignored;
      m_acceptor.close(ignored);
      for (auto& connection : m_connections) connection->socket.close(ignored);
    });
    m_work.reset();
    m_thread.join();
  }
  BytePeer(const BytePeer&) = delete;
  BytePeer& operator=(const BytePeer&) = delete;

  std::uint16_t Port() const { return m_acceptor.local_endpoint().port(); }

  int Connections() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_connections.size());
  }
  // Complete requests (head and body) from every connection, in arrival order.
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
  }
  // Every byte the newest connection has received.
  std::string Received() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections.empty() ? std::string() : m_connections.back()->received;
  }
  // Whether the newest connection has seen the client close it.
  bool PeerClosed() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_connections.empty() && m_connections.back()->closedByClient;
  }

  // One write of `bytes` on the newest connection.
  void Write(std::string bytes) {
    RunOnLoop([this, bytes = std::move(bytes)] {
      std::error_code ignored;
      if (!m_connections.empty()) asio::write(m_connections.back()->socket, asio::buffer(bytes), ignored);
    });
  }
  // `bytes` in pieces ending at each of `cuts`, one write each, with a pause between them so
  // that the client reads them apart.
  void WriteInPieces(const std::string& bytes, const std::vector<std::size_t>& cuts,
                     std::chrono::milliseconds pause = std::chrono::milliseconds(30)) {
    std::size_t start = 0;
    for (const std::size_t cut : cuts) {
      Write(bytes.substr(start, cut - start));
      start = cut;
      std::this_thread::sleep_for(pause);
    }
    Write(bytes.substr(start));
  }
  // Closes the newest connection.
  void Close() {
    RunOnLoop([this] {
      if (m_connections.empty()) return;
      std::error_code ignored;
      m_connections.back()->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
      m_connections.back()->socket.close(ignored);
    });
  }
  // Answers every request with `answer(request)` from now on (nothing: the test answers).
  void SetAutoAnswer(std::function<std::string(const std::string& request)> answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answer = std::move(answer);
  }

 private:
  struct Connection {
    explicit Connection(asio::io_context& io) : socket(io) {}
    asio::ip::tcp::socket socket;
    std::string received;
    std::size_t parsed = 0;  // bytes of `received` already cut into requests
    std::array<char, 4096> buffer{};
    bool closedByClient = false;
  };

  template <class Work>
  void RunOnLoop(Work work) {
    std::promise<void> done;
    asio::post(m_io, [&] {
      work();
      done.set_value();
    });
    done.get_future().wait();
  }

  void Accept() {
    auto connection = std::make_shared<Connection>(m_io);
    m_acceptor.async_accept(connection->socket, [this, connection](const std::error_code& ec) {
      if (ec) return;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connections.push_back(connection);
      }
      Read(connection);
      Accept();
    });
  }

  void Read(const std::shared_ptr<Connection>& connection) {
    connection->socket.async_read_some(asio::buffer(connection->buffer),
                                       [this, connection](const std::error_code& ec, std::size_t size) {
                                         if (ec) {
                                           std::lock_guard<std::mutex> lock(m_mutex);
                                           connection->closedByClient = true;
                                           return;
                                         }
                                         std::vector<std::string> answers;
                                         {
                                           std::lock_guard<std::mutex> lock(m_mutex);
                                           connection->received.append(connection->buffer.data(), size);
                                           for (std::string request; CutRequest(*connection, request);) {
                                             m_requests.push_back(request);
                                             if (m_answer) answers.push_back(m_answer(request));
                                           }
                                         }
                                         for (const std::string& answer : answers) {
                                           std::error_code ignored;
                                           asio::write(connection->socket, asio::buffer(answer), ignored);
                                         }
                                         Read(connection);
                                       });
  }

  static bool CutRequest(Connection& connection, std::string& request) {
    const std::string& text = connection.received;
    const std::size_t end = text.find("\r\n\r\n", connection.parsed);
    if (end == std::string::npos) return false;
    std::size_t length = 0;
    std::string head = text.substr(connection.parsed, end - connection.parsed);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = head.find("\r\ncontent-length:");
    if (at != std::string::npos) length = std::stoul(head.substr(at + 17));
    const std::size_t total = end + 4 + length;
    if (text.size() < total) return false;
    request = text.substr(connection.parsed, total - connection.parsed);
    connection.parsed = total;
    return true;
  }

  asio::io_context m_io;
  asio::executor_work_guard<asio::io_context::executor_type> m_work = asio::make_work_guard(m_io);
  asio::ip::tcp::acceptor m_acceptor;
  std::thread m_thread;
  mutable std::mutex m_mutex;
  std::vector<std::shared_ptr<Connection>> m_connections;
  std::vector<std::string> m_requests;
  std::function<std::string(const std::string&)> m_answer;
};

}  // namespace VORN::Testing
