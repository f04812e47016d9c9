/*
 * Queues launch records as JSON text and delivers them from a coroutine. UpdateState and
 * SetProperty append to m_events; Run, resumed by Update through m_runner, drains that queue into
 * one pending payload, posts it through SendEvent and keeps it until the transport reports
 * delivery. m_finish closes the queue to new records, and the coroutine ends once nothing is
 * queued or pending. The static functions share one slot with the instance and its configuration,
 * so Configure matters only before the GetOrCreate call that builds the instance.
 */
#include "Shell/Launch/GameLaunchDiagnoser.h"

#include <sys/utsname.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <utility>

#include "Shell/Launch/BuildInfo.h"
#include "Shell/Services/Application.h"
#include "platform/device/Device.h"

namespace VORN::BrackMoor {

namespace {

using Json = nlohmann::ordered_json;

// Replaces invalid UTF-8, which a device name or property could contain, because the default
// handler would throw.
std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A random GUID in its usual text form: 8-4-4-4-12 lower-case hexadecimal digits.
std::string NewGuid() {
  std::random_device device;
  std::mt19937_64 generator((static_cast<std::uint64_t>(device()) << 32) ^ device());
  std::array<unsigned char, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    const std::uint64_t word = generator();
    for (std::size_t j = 0; j < 8; ++j) bytes[i + j] = static_cast<unsigned char>(word >> (8 * j));
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4: random
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the standard variant
  static constexpr char Hex[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(Hex[bytes[i] >> 4]);
    text.push_back(Hex[bytes[i] & 0x0F]);
  }
  return text;
}

// The engine's single-precision time as the JSON number that reads back as the same float.
Json SecondsNumber(float seconds) {
  // Widening directly would print 0.1f as 0.10000000149011612. Writing the shortest float text and
  // reading that text as a double gives 0.1.
  std::array<char, 32> buffer{};
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds).ptr;
  double value = 0;
  std::from_chars(buffer.data(), end, value);
  return value;
}

struct DiagnoserSlot {
  std::unique_ptr<GameLaunchDiagnoser> diagnoser;
  std::optional<std::pair<DiagnoserEnvironment, LaunchFacts>> configuration;
};

DiagnoserSlot& Slot() {
  static DiagnoserSlot slot;
  return slot;
}

// Waits until a clock reaches a time.
struct WaitUntil {
  // Held by reference, so the function must outlive the wait; Run passes the one stored in
  // m_environment.
  const std::function<float()>& clock;
  float until;
  bool IsDone() const { return clock() >= until; }
};

// Waits for a request to end.
struct WaitRequest {
  const DiagnosticsRequest& request;
  bool IsDone() const { return request.IsDone(); }
};

}  // namespace

LaunchFacts LaunchFacts::Detect() {
  LaunchFacts facts;
  facts.Identifier = "vorn.brackmoor";
  facts.Platform = BuildInfo::Platform();
  facts.Version = Application::Version();
  utsname names{};
  // When uname fails, the device name and operating system stay empty and the other facts still
  // hold.
  if (uname(&names) == 0) {
    facts.DeviceName = names.nodename;
    facts.OperatingSystem = std::string(names.sysname) + " " + names.release;
  }
  return facts;
}

GameLaunchDiagnoser::GameLaunchDiagnoser(DiagnoserEnvironment environment, LaunchFacts facts)
    : m_environment(std::move(environment)), m_key(NewGuid()) {
  // The defaults go in before the first record is made, because each record reads UtcNow, state
  // records also read SecondsSinceStart, and calling an empty std::function throws.
  if (!m_environment.SecondsSinceStart) m_environment.SecondsSinceStart = [] { return Platform::Device::RealtimeSinceStartup(); };
  if (!m_environment.UtcNow) m_environment.UtcNow = [] { return std::chrono::system_clock::now(); };
  if (!m_environment.InternetReachable) m_environment.InternetReachable = [] { return true; };
  SetProperty("identifier", facts.Identifier);
  SetProperty("platform", facts.Platform);
  SetProperty("version", facts.Version);
  SetProperty("deviceName", facts.DeviceName);
  SetProperty("operatingSystem", facts.OperatingSystem);
  UpdateState("Awake");
  // Started last, so the sender's first pass finds the five properties and "Awake" queued and can
  // post them as one batch.
  m_runner.Start(Run());
}

GameLaunchDiagnoser& GameLaunchDiagnoser::GetOrCreate() {
  DiagnoserSlot& slot = Slot();
  if (!slot.diagnoser) {
    // value_or copies the stored configuration, which therefore stays in the slot. Its argument is
    // evaluated first, so Detect runs even when a configuration exists.
    auto [environment, facts] = slot.configuration.value_or(std::pair{DiagnoserEnvironment{}, LaunchFacts::Detect()});
    slot.diagnoser = std::make_unique<GameLaunchDiagnoser>(std::move(environment), std::move(facts));
  }
  return *slot.diagnoser;
}

GameLaunchDiagnoser* GameLaunchDiagnoser::Get() { return Slot().diagnoser.get(); }

void GameLaunchDiagnoser::Configure(DiagnoserEnvironment environment, LaunchFacts facts) {
  Slot().configuration.emplace(std::move(environment), std::move(facts));
}

void GameLaunchDiagnoser::ResetForTests() {
  Slot().diagnoser.reset();
  Slot().configuration.reset();
}

void GameLaunchDiagnoser::UpdateState(std::string_view state) {
  // After Finish or the timeout, records are dropped silently and the last state keeps its value.
  if (m_finish) return;
  m_lastState = std::string(state);
  m_events.push_back(ConvertStateToEvent(state));
}

void GameLaunchDiagnoser::SetProperty(std::string_view key, std::string_view value) {
  if (m_finish) return;
  m_events.push_back(ConvertPropertyToEvent(key, value));
}

void GameLaunchDiagnoser::Finish() {
  // Must come before the flag is set, or UpdateState would discard the final record. A second
  // Finish adds nothing.
  UpdateState("Finish");
  m_finish = true;
}

void GameLaunchDiagnoser::Update() { m_runner.Pump(); }

float GameLaunchDiagnoser::Now() const { return m_environment.SecondsSinceStart(); }

std::string GameLaunchDiagnoser::ConvertStateToEvent(std::string_view state) const {
  Json record;
  record["key"] = m_key;
  record["time"] = GetCurrentUtcDateTime();
  record["type"] = "event";
  record["event"] = Json{{"time", SecondsNumber(Now())}, {"state", std::string(state)}};
  return Dump(record);
}

std::string GameLaunchDiagnoser::ConvertPropertyToEvent(std::string_view key, std::string_view value) const {
  Json record;
  record["key"] = m_key;
  record["time"] = GetCurrentUtcDateTime();
  record["type"] = "property";
  record["property"] = Json{{"key", std::string(key)}, {"value", std::string(value)}};
  return Dump(record);
}

// Batch elements are the records' JSON texts as strings, not nested objects, so a receiver has to
// parse each one again. An empty queue would give an empty batch; Run calls this only with records
// queued.
std::string GameLaunchDiagnoser::CombinePayload(std::deque<std::string>& queue) {
  if (queue.size() == 1) {
    std::string single = std::move(queue.front());
    queue.pop_front();
    return single;
  }
  Json batch = Json::array();
  batch.get_ref<Json::array_t&>().reserve(queue.size());
  for (std::string& record : queue) batch.push_back(std::move(record));
  queue.clear();
  Json payload;
  payload["type"] = "batch";
  payload["batch"] = std::move(batch);
  return Dump(payload);
}

std::string GameLaunchDiagnoser::GetCurrentUtcDateTime() const {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(m_environment.UtcNow());
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  std::array<char, 32> text{};
  const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%SZ", &utc);
  return std::string(text.data(), length);
}

std::string GameLaunchDiagnoser::ServerUrl() const {
  std::string_view address = m_environment.ServerAddress;
  while (!address.empty() && address.back() == '/') address.remove_suffix(1);
  return std::string(address) + std::string(ServerPath);
}

Platform::Routine GameLaunchDiagnoser::Run() {
  const float startTime = Now();
  float delay = StartDelay;
  std::optional<std::string> pending;
  while (true) {
    if (!pending) {
      if (m_events.empty()) {
        // Reached only with no payload pending and an empty queue, so the "Finish" record is
        // retried until delivered before the routine ends.
        if (m_finish) co_return;
        // Checked only when nothing is waiting, so a long run of failed deliveries can push the
        // timeout past its limit. The "Timeout" record is already in pending and still goes out
        // after the flag closes the queue.
        if (Now() - startTime > LaunchTimeout) {
          pending = ConvertStateToEvent("Timeout");
          m_finish = true;
        } else {
          pending = ConvertStateToEvent(m_lastState);
        }
      } else {
        pending = CombinePayload(m_events);
      }
    }
    const bool canSend = m_environment.Transport != nullptr && !m_environment.ServerAddress.empty();
    // When sending is impossible the payload stays pending and the delay does not grow, while new
    // records gather in m_events for a later batch.
    if (canSend && m_environment.InternetReachable()) {
      bool delivered = false;
      // The payload is copied into the call, so a failure leaves the original for the next
      // attempt.
      co_await SendEvent(*pending, [&delivered](bool success) { delivered = success; });
      if (delivered) {
        pending.reset();
        delay = StartDelay;
      } else {
        delay = std::min(delay * 2.0f, MaxDelay);
      }
    }
    // Waits after a success too, which lets records from the meantime go out together.
    co_await WaitUntil{m_environment.SecondsSinceStart, Now() + delay};
  }
}

Platform::Routine GameLaunchDiagnoser::SendEvent(std::string payload, std::function<void(bool)> callback) {
  const std::unique_ptr<DiagnosticsRequest> request =
      m_environment.Transport->Post(ServerUrl(), std::move(payload), ContentType, 0);
  // A transport that returns no request counts as a failed delivery, so Run backs off and tries
  // again.
  if (!request) {
    callback(false);
    co_return;
  }
  // The request lives in this coroutine's frame, which keeps the reference valid for the whole
  // wait.
  co_await WaitRequest{*request};
  callback(request->Succeeded());
}

}  // namespace VORN::BrackMoor
