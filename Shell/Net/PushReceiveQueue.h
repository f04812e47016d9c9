#pragma once
// PushReceiveQueue: messages handed from the push channel's receiving thread to the main
// thread without a lock. Producers push single messages; the one consumer takes everything
// queued at once, oldest first. Pushing never waits for the consumer.

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace VORN::BrackMoor {

class PushReceiveQueue {
 public:
  using Bytes = std::vector<std::uint8_t>;

  PushReceiveQueue() = default;
  PushReceiveQueue(const PushReceiveQueue&) = delete;
  PushReceiveQueue& operator=(const PushReceiveQueue&) = delete;
  ~PushReceiveQueue() { Free(m_head.exchange(nullptr)); }

  // Any thread.
  void Push(Bytes message) {
    Node* node = new Node{std::move(message), m_head.load(std::memory_order_relaxed)};
    while (!m_head.compare_exchange_weak(node->next, node, std::memory_order_release, std::memory_order_relaxed)) {
    }
  }

  // The consumer's thread only: every message queued so far, in the order pushed.
  std::vector<Bytes> TakeAll() {
    Node* node = m_head.exchange(nullptr, std::memory_order_acquire);
    std::vector<Bytes> messages;
    for (Node* at = node; at != nullptr; at = at->next) messages.push_back(std::move(at->message));
    Free(node);
    // The list holds the newest first.
    return {std::make_move_iterator(messages.rbegin()), std::make_move_iterator(messages.rend())};
  }

 private:
  struct Node {
    Bytes message;
    Node* next;
  };
  static void Free(Node* node) {
    while (node != nullptr) delete std::exchange(node, node->next);
  }
  std::atomic<Node*> m_head{nullptr};
};

}  // namespace VORN::BrackMoor
