#pragma once
// FocusChangeNotice: the level host's notice that the app gained or lost focus (a window's focus
// events on a desktop, the app sent to the background and back on a phone). Whoever raises it
// (the program's frame loop) passes the new state; subscribers (the scripts' focus triggers
// through the local player, the HUD's pause path) run in subscription order. A handler may
// subscribe or unsubscribe others while the notice runs: the run goes over the handlers as they
// stood when it began, skipping those removed meanwhile.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace VORN::Engine::QVBridge {

class FocusChangeNotice {
 public:
  using Handler = std::function<void(bool hasFocus)>;
  using Token = std::uint64_t;  // never 0, never reused

  Token Add(Handler handler) {
    m_handlers.push_back({++m_lastToken, std::move(handler)});
    return m_lastToken;
  }
  // Does nothing for a token that is not subscribed (0, removed already).
  void Remove(Token token) {
    for (std::size_t i = 0; i < m_handlers.size(); ++i) {
      if (m_handlers[i].Id != token) continue;
      m_handlers.erase(m_handlers.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
  void Raise(bool hasFocus) {
    const Token last = m_lastToken;
    // Walks by token, so that handlers removed or added by a handler are neither run nor skipped
    // wrongly; the copy keeps a handler alive while it runs even if it removes itself.
    Token after = 0;
    for (;;) {
      const Entry* next = nullptr;
      for (const Entry& entry : m_handlers)
        if (entry.Id > after && entry.Id <= last) {
          next = &entry;
          break;
        }
      if (next == nullptr) return;
      after = next->Id;
      const Handler handler = next->Call;
      if (handler) handler(hasFocus);
    }
  }
  std::size_t Count() const noexcept { return m_handlers.size(); }

 private:
  struct Entry {
    Token Id = 0;
    Handler Call;
  };
  std::vector<Entry> m_handlers;  // in subscription order, so ascending ids
  Token m_lastToken = 0;
};

}  // namespace VORN::Engine::QVBridge
