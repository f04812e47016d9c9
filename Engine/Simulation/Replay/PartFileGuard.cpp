#include "Engine/Simulation/Replay/PartFileGuard.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace VORN::Engine::Simulation {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE, SIGALRM, SIGXCPU, SIGXFSZ,
                            SIGUSR1, SIGUSR2, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = static_cast<int>(sizeof kSignals / sizeof kSignals[0]);

// Read by the handler: set before the handlers go in and kept until they are out again.
char g_path[PATH_MAX];
struct sigaction g_previous[kSignalCount];
std::atomic<bool> g_inUse{false};

int IndexOf(int signal) {
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == signal) return i;
  return -1;
}

// Only async-signal-safe calls: unlink, sigaction, raise.
void OnSignal(int signal) {
  unlink(g_path);
  const int index = IndexOf(signal);
  if (index >= 0) sigaction(signal, &g_previous[index], nullptr);
  raise(signal);  // the previous handler, or the default action, once this handler returns
}

}  // namespace

bool PartFileGuard::Arm(const std::filesystem::path& path) {
  Disarm();
  const std::string& text = path.native();
  if (text.size() >= sizeof g_path) return false;
  bool expected = false;
  if (!g_inUse.compare_exchange_strong(expected, true)) return false;
  std::memcpy(g_path, text.c_str(), text.size() + 1);
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) sigaddset(&action.sa_mask, signal);  // one handler at a time
  action.sa_flags = SA_RESETHAND;
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction previous {};
    sigaction(kSignals[i], nullptr, &previous);
    g_previous[i] = previous;
    // A signal the process ignores stays ignored: it ends nothing.
    if (previous.sa_handler == SIG_IGN) continue;
    sigaction(kSignals[i], &action, nullptr);
  }
  m_armed = true;
  return true;
}

void PartFileGuard::Disarm() noexcept {
  if (!m_armed) return;
  for (int i = 0; i < kSignalCount; ++i) {
    if (g_previous[i].sa_handler == SIG_IGN) continue;
    sigaction(kSignals[i], &g_previous[i], nullptr);
  }
  m_armed = false;
  g_inUse.store(false);
}

}  // namespace VORN::Engine::Simulation
