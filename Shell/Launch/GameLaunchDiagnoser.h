#pragma once
// The launch diagnoser: reports how far each launch of the app gets. Launch states and
// properties become small JSON records stamped with a per-run key and the time; a sender
// routine posts the queued records to the launch-diagnostics service ("/api/events" under the
// deployment's diagnostics address) until the launch is declared finished or 300 seconds have
// passed, repeating the last state every 5 seconds while nothing new happens, and retrying a
// failed delivery after 10, 20, 40 and then every 60 seconds.
//
// There is one diagnoser per run of the app (GetOrCreate); it survives soft restarts. Nothing
// waits for a delivery: every operation returns at once. The host pumps the sender once per
// frame with Update. Main thread only.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "Shell/Launch/DiagnosticsTransport.h"
#include "platform/routines/Routine.h"

namespace VORN::BrackMoor {

// What the diagnoser needs from its surroundings; every member has a working default.
struct DiagnoserEnvironment {
  // None, or no server address: nothing is sent and nothing is dropped, as without internet.
  DiagnosticsTransport* Transport = nullptr;
  std::string ServerAddress;  // the deployment's diagnostics address (scheme and host)
  std::function<float()> SecondsSinceStart;  // default: the engine's time since the app started
  std::function<std::chrono::system_clock::time_point()> UtcNow;  // default: the system clock
  std::function<bool()> InternetReachable;  // default: always reachable
};

// The properties recorded when the diagnoser is created.
struct LaunchFacts {
  std::string Identifier;
  std::string Platform;
  std::string Version;
  std::string DeviceName;
  std::string OperatingSystem;
  // This app on this machine.
  static LaunchFacts Detect();
};

class GameLaunchDiagnoser {
 public:
  static constexpr std::string_view ObjectName = "GameLaunchDiagnoser";
  static constexpr std::string_view ServerPath = "/api/events";
  static constexpr std::string_view ContentType = "application/json";
  static constexpr float StartDelay = 5.0f;
  static constexpr float MaxDelay = 60.0f;
  static constexpr float LaunchTimeout = 300.0f;

  // Records the five launch properties and "Awake", then starts the sender.
  GameLaunchDiagnoser(DiagnoserEnvironment environment, LaunchFacts facts);
  GameLaunchDiagnoser(const GameLaunchDiagnoser&) = delete;
  GameLaunchDiagnoser& operator=(const GameLaunchDiagnoser&) = delete;

  // The diagnoser of this run, created on first use with the surroundings set by Configure.
  static GameLaunchDiagnoser& GetOrCreate();
  // The diagnoser of this run, or none before GetOrCreate.
  static GameLaunchDiagnoser* Get();
  // The surroundings and facts for the diagnoser GetOrCreate makes.
  static void Configure(DiagnoserEnvironment environment, LaunchFacts facts);
  // Drops the diagnoser of this run and the configuration (tests).
  static void ResetForTests();

  void UpdateState(std::string_view state);
  void SetProperty(std::string_view key, std::string_view value);
  // Records "Finish", then accepts nothing more.
  void Finish();

  // Advances the sender by one frame.
  void Update();

  std::string ConvertStateToEvent(std::string_view state) const;
  std::string ConvertPropertyToEvent(std::string_view key, std::string_view value) const;
  // Takes every record out of `queue`: a single record unchanged, several as one batch.
  static std::string CombinePayload(std::deque<std::string>& queue);
  // The current UTC time as "yyyy-MM-dd HH:mm:ssZ".
  std::string GetCurrentUtcDateTime() const;
  std::string ServerUrl() const;

  const std::string& Key() const noexcept { return m_key; }
  bool IsFinished() const noexcept { return m_finish; }
  const std::string& LastState() const noexcept { return m_lastState; }
  std::size_t QueuedCount() const noexcept { return m_events.size(); }
  // True while the sender has records or repeats to deliver.
  bool IsSending() const noexcept { return m_runner.RunningCount() != 0; }

 private:
  Platform::Routine Run();
  Platform::Routine SendEvent(std::string payload, std::function<void(bool)> callback);
  float Now() const;

  DiagnoserEnvironment m_environment;
  std::string m_key;
  std::deque<std::string> m_events;
  bool m_finish = false;
  std::string m_lastState;
  Platform::RoutineRunner m_runner;
};

}  // namespace VORN::BrackMoor
