#pragma once
// PushReceiveQueue: messages handed from the push channel's receiving thread to the main
// thread without a lock. Producers push single messages; the one consumer takes everything
// queued at once, oldest first. Pushing never waits for the consumer.
//
// The queue is bounded, since a server may push faster than the main thread takes: it holds at
// most MaxMessages messages and MaxBytes bytes (each message counted with a fixed overhead, so a
// flood of tiny frames is bounded too). A message that would pass either bound is dropped and
// counted; TakeDropped tells the consumer how many went since it last asked.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace VORN::BrackMoor {

class PushReceiveQueue {
 public:
  using Bytes = std::vector<std::uint8_t>;

  static constexpr std::size_t MaxMessages = 1024;
  static constexpr std::size_t MaxBytes = std::size_t{2} << 20;
  static constexpr std::size_t MessageOverheadBytes = 64;  // the node and the message's own block

  PushReceiveQueue() = default;
  PushReceiveQueue(const PushReceiveQueue&) = delete;
  PushReceiveQueue& operator=(const PushReceiveQueue&) = delete;
  ~PushReceiveQueue() { Free(m_head.exchange(nullptr)); }

  // Any thread. False when the message was dropped: the queue is full.
  bool Push(Bytes message) {
    // The message's share of both bounds is reserved first and given back when either is passed.
    const std::size_t cost = Cost(message);
    if (m_messages.fetch_add(1, std::memory_order_relaxed) >= MaxMessages) return Drop(0);
    if (m_bytes.fetch_add(cost, std::memory_order_relaxed) + cost > MaxBytes) return Drop(cost);
    Node* node = new Node{std::move(message), cost, m_head.load(std::memory_order_relaxed)};
    while (!m_head.compare_exchange_weak(node->next, node, std::memory_order_release, std::memory_order_relaxed)) {
    }
    return true;
  }

  // The consumer's thread only: every message queued so far, in the order pushed.
  std::vector<Bytes> TakeAll() {
    Node* node = m_head.exchange(nullptr, std::memory_order_acquire);
    std::vector<Bytes> messages;
    std::size_t bytes = 0;
    for (Node* at = node; at != nullptr; at = at->next) {
      bytes += at->cost;
      messages.push_back(std::move(at->message));
    }
    Free(node);
    m_bytes.fetch_sub(bytes, std::memory_order_relaxed);
    m_messages.fetch_sub(messages.size(), std::memory_order_relaxed);
    // The list holds the newest first.
    return {std::make_move_iterator(messages.rbegin()), std::make_move_iterator(messages.rend())};
  }

  // Messages queued now (any thread; a snapshot).
  std::size_t Size() const noexcept { return std::min(m_messages.load(std::memory_order_relaxed), MaxMessages); }
  // Messages dropped since the last call.
  std::size_t TakeDropped() noexcept { return m_dropped.exchange(0, std::memory_order_relaxed); }

 private:
  struct Node {
    Bytes message;
    std::size_t cost;
    Node* next;
  };
  static std::size_t Cost(const Bytes& message) noexcept { return message.size() + MessageOverheadBytes; }
  static void Free(Node* node) {
    while (node != nullptr) delete std::exchange(node, node->next);
  }
  bool Drop(std::size_t bytes) noexcept {
    m_bytes.fetch_sub(bytes, std::memory_order_relaxed);
    m_messages.fetch_sub(1, std::memory_order_relaxed);
    m_dropped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  std::atomic<Node*> m_head{nullptr};
  std::atomic<std::size_t> m_messages{0};
  std::atomic<std::size_t> m_bytes{0};
  std::atomic<std::size_t> m_dropped{0};
};

}  // namespace VORN::BrackMoor
