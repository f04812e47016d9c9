// The members of QuarneManager that the app-level scripts call: settings, device facts, time and
// identity, sign-in, translation, template copies, app control and launch diagnostics.

#include <openssl/rand.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "Engine/Host/Debug/PerformanceOverlay.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "Shell/Launch/GameLaunchDiagnoser.h"
#include "Shell/Launch/RestartManager.h"
#include "Shell/Services/Application.h"
#include "Shell/Services/FirebaseManager.h"
#include "Shell/Services/GameKernel.h"
#include "Shell/Services/NPCManager.h"
#include "Engine/Data/Loading/CustomMedia.h"
#include "Shell/Services/QuarneManager.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/analytics/EventLogger.h"
#include "platform/assets/Asset.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/device/Device.h"
#include "platform/localization/Localization.h"
#include "platform/services/ShellServiceFacades.h"
#include "platform/text/RichText.h"
#include "Shell/Services/TerrainHost.h"
#include "Shell/Services/WeatherHost.h"
#include "platform/scene/SceneLight.h"

namespace VORN::BrackMoor {

namespace {

// Process-wide values behind the static members below. An empty `clock`, `clipboard` or `quit`
// means the built-in behaviour applies: the system clock, the app's own clipboard text, and a
// plain process exit.
struct ApiState {
  std::int32_t asyncUploadTimeSlice = 2;   // milliseconds per frame, the engine's default
  std::int32_t asyncUploadBufferSize = 4;  // megabytes, the engine's default
  QuarneManager::UtcClock clock;
  QuarneManager::ClipboardHandler clipboard;
  std::string clipboardText;  // the app's own clipboard when no handler is set
  QuarneManager::QuitHandler quit;
};

// A function-local static is built on first use, so a call made while other files' statics are
// still being set up finds it ready.
ApiState& State() {
  static ApiState state;
  return state;
}

// ---- Text elements ----

// The length of a code point's UTF-8 form (a replacement character counts its own 3 bytes).
std::size_t Utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Both ends of a pair are inclusive, so a single code point is written as a pair of equal values.
bool InRanges(char32_t c, std::initializer_list<std::pair<char32_t, char32_t>> ranges) {
  for (const auto& [low, high] : ranges) {
    if (c >= low && c <= high) return true;
  }
  return false;
}

// Code points that extend the character before them: combining marks, variation selectors,
// emoji modifiers, tags, the joiners and common spacing vowel signs.
bool IsExtend(char32_t c) {
  // The joiner U+200D is itself in this table (0x200C to 0x200D). It is therefore attached to the
  // element before it, and GetNameStringLength then attaches the code point after it as well.
  return InRanges(c, {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
                      {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
                      {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0900, 0x0903},
                      {0x093A, 0x094F}, {0x0951, 0x0957}, {0x0962, 0x0963}, {0x0981, 0x0983}, {0x09BC, 0x09D7},
                      {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
                      {0x200C, 0x200D}, {0x20D0, 0x20FF}, {0x302A, 0x302F}, {0x3099, 0x309A}, {0xFE00, 0xFE0F},
                      {0xFE20, 0xFE2F}, {0x1F3FB, 0x1F3FF}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF}});
}

// Two of these in a row make one flag; GetNameStringLength does the pairing.
bool IsRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

}  // namespace

// ---- Settings and device facts ----
bool QuarneManager::IsPlayMusic() { return GameKernel::IsPlayMusic(); }
// This setter and its neighbours pass straight through to GameKernel. No copy is kept here, so a
// value changed through the kernel shows up in these getters too.
void QuarneManager::SetIsPlayMusic(bool on) { GameKernel::SetIsPlayMusic(on); }
bool QuarneManager::IsPlaySound() { return GameKernel::IsPlaySound(); }
void QuarneManager::SetIsPlaySound(bool on) { GameKernel::SetIsPlaySound(on); }
bool QuarneManager::IsFps30() { return GameKernel::IsFps30(); }
void QuarneManager::SetIsFps30(bool on) { GameKernel::SetIsFps30(on); }
bool QuarneManager::IsUsingDynamicShadow() { return GameKernel::IsUsingDynamicShadow(); }
void QuarneManager::SetIsUsingDynamicShadow(bool on) { GameKernel::SetIsUsingDynamicShadow(on); }
bool QuarneManager::IsUsingSpotlight() { return GameKernel::IsUsingSpotlight(); }
void QuarneManager::SetIsUsingSpotlight(bool on) { GameKernel::SetIsUsingSpotlight(on); }
std::int32_t QuarneManager::ResolutionLevel() { return GameKernel::ResolutionLevel(); }
void QuarneManager::SetResolutionLevel(std::int32_t level) { GameKernel::SetResolutionLevel(level); }
bool QuarneManager::AbleUseDynamicShadow() { return GameKernel::AbleUseDynamicShadow(); }
std::int32_t QuarneManager::MaximumResolutionLevel() { return GameKernel::MaximumResolutionLevel(); }
std::optional<std::string> QuarneManager::ResVersion() { return GameKernel::ResVersion(); }

std::int32_t QuarneManager::AsyncUploadTimeSlice() { return State().asyncUploadTimeSlice; }
void QuarneManager::SetAsyncUploadTimeSlice(std::int32_t value) {
  // Logged before the assignment, because the line shows both the old value and the new one.
  Platform::Log::Info("AsyncUploadTimeSlice: " + std::to_string(State().asyncUploadTimeSlice) + " -> " +
                      std::to_string(value));
  State().asyncUploadTimeSlice = value;
}
std::int32_t QuarneManager::AsyncUploadBufferSize() { return State().asyncUploadBufferSize; }
void QuarneManager::SetAsyncUploadBufferSize(std::int32_t value) {
  Platform::Log::Info("AsyncUploadBufferSize: " + std::to_string(State().asyncUploadBufferSize) + " -> " +
                      std::to_string(value));
  State().asyncUploadBufferSize = value;
}

bool QuarneManager::IsIPhonePlayer() { return Application::Platform() == RuntimePlatform::IPhonePlayer; }
bool QuarneManager::IsAndroidPlayer() { return Application::Platform() == RuntimePlatform::Android; }

// ---- Time and identity ----
void QuarneManager::SetClockForTests(UtcClock clock) { State().clock = std::move(clock); }

// GetUnixTime and the sign-in's lateness measurement read time through here, so a test clock moves
// both. The timeouts of AccountAuthenticate and Translate count down by frame time instead and
// don't follow it.
std::chrono::system_clock::time_point QuarneManager::UtcNow() {
  return State().clock ? State().clock() : std::chrono::system_clock::now();
}

std::int32_t QuarneManager::GetUnixTime() {
  // The cast drops the fraction toward zero: 1.9 seconds after the base gives 1.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(UtcNow() - UnixTimeBase()).count();
  return static_cast<std::int32_t>(seconds);
}

std::tm QuarneManager::GetLocalTime(std::int32_t ts) {
  // Widened into a local first because localtime_r takes a pointer to a time_t.
  const std::time_t seconds = ts;
  std::tm local{};
  // Converts to the device's time zone. The _r form fills the caller's own struct, where plain
  // localtime would return a shared buffer that another call can overwrite.
  localtime_r(&seconds, &local);
  return local;
}

std::string QuarneManager::NewUuid() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    // The generator cannot fail on a working system; an identifier is never made of weak bits.
    throw std::runtime_error("the random generator failed");
  }
  // Keeps the low four random bits and forces the high four to 4: 0xAB becomes 0x4B, so the third
  // group starts with "4".
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  // Keeps six random bits and forces the top two to binary 10: 0xFF becomes 0xBF. The fourth group
  // therefore starts with 8, 9, a or b.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char Digits[] = "0123456789abcdef";
  std::string uuid;
  // 32 hex digits plus 4 hyphens.
  uuid.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // A hyphen goes before bytes 4, 6, 8 and 10, which gives digit groups of 8-4-4-4-12.
    if (i == 4 || i == 6 || i == 8 || i == 10) uuid.push_back('-');
    uuid.push_back(Digits[bytes[i] >> 4]);
    uuid.push_back(Digits[bytes[i] & 15]);
  }
  return uuid;
}

// Measures a name by what a reader sees as characters. Code points are gathered into elements, and
// each element costs its UTF-8 byte count minus one, but at least 1. "a" (1 byte) costs 1, a
// two-byte letter 1, a three-byte ideograph 2 and a four-byte emoji 3, so one of each adds up to
// 7. Empty text gives 0.
std::int32_t QuarneManager::GetNameStringLength(std::string_view text) {
  std::int64_t total = 0;
  std::size_t elementBytes = 0;
  bool open = false;           // an element is being gathered
  bool afterJoiner = false;    // the last code point was a zero-width joiner
  bool pendingRegional = false;  // the element is one regional indicator waiting for its pair
  // Adds the finished element to the total. With nothing open it adds nothing, which covers both
  // the first code point and empty text.
  const auto close = [&] {
    if (open) total += std::max<std::int64_t>(static_cast<std::int64_t>(elementBytes) - 1, 1);
    open = false;
    elementBytes = 0;
  };
  char32_t previous = 0;
  for (const char32_t c : Platform::Text::DecodeUtf8(text)) {
    // The byte count of 1 demands that the carriage return stands alone in its element. One that
    // was pulled into a longer element by a joiner doesn't take the line feed with it.
    const bool crBefore = open && previous == U'\r' && elementBytes == 1;
    // Decided from the state left by the previous code point, before any of it is updated for `c`.
    // A CR LF pair joins into one element of 2 bytes and costs 1.
    const bool joins = open && (IsExtend(c) || afterJoiner || (pendingRegional && IsRegionalIndicator(c)) ||
                                (crBefore && c == U'\n'));
    if (!joins) {
      close();
      open = true;
      pendingRegional = IsRegionalIndicator(c);
    } else if (pendingRegional && IsRegionalIndicator(c)) {
      // The pair is complete, so a third indicator starts a new element. Four indicators in a row
      // make two flags of 8 bytes each, costing 7 + 7 = 14.
      pendingRegional = false;
    }
    elementBytes += Utf8Length(c);
    // Set after the join test, so it acts on the next code point only. Two four-byte emoji linked
    // by a joiner form one element of 4 + 3 + 4 = 11 bytes, which costs 10.
    afterJoiner = c == 0x200D;
    previous = c;
  }
  close();
  // The sum is kept in 64 bits and capped here, so a huge text gives the largest 32-bit value
  // rather than wrapping to a negative length.
  return static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX));
}

// ---- Sign-in ----
bool QuarneManager::AccountAuthenticated() { return Platform::ShellServiceFacades::Current().Games->IsAuthenticated(); }

// Nullopt means not signed in, which a caller can tell apart from an id that is merely empty. The
// id is read only after the sign-in check.
std::optional<std::string> QuarneManager::GetAccountId() {
  const Platform::GameServices& games = *Platform::ShellServiceFacades::Current().Games;
  return games.IsAuthenticated() ? std::optional<std::string>(games.UserId()) : std::nullopt;
}

std::optional<std::string> QuarneManager::GetAccountName() {
  const Platform::GameServices& games = *Platform::ShellServiceFacades::Current().Games;
  return games.IsAuthenticated() ? std::optional<std::string>(games.UserName()) : std::nullopt;
}

// Starts the platform sign-in and waits frame by frame until it is answered or the time runs out.
// A timeout ends the routine without calling `callback`; an answer that comes later still reaches
// it.
Platform::Routine QuarneManager::AccountAuthenticate(AuthenticateCallback callback) {
  // A missing callback is only reported. The sign-in goes on, and the answer handler tests the
  // callback again before using it.
  if (!callback) {
    if (FirebaseManager* crash = FirebaseManager::Instance()) {
      crash->LogApplicationError("Game Authentication Null Callback");
    }
  }
  Platform::GameServices& games = *Platform::ShellServiceFacades::Current().Games;
  games.Activate();
  // Shared with the answer handler, which may come after this routine has ended.
  struct SignIn {
    bool finished = false;
    bool timedOut = false;
    std::chrono::system_clock::time_point timeoutMoment;
  };
  const auto state = std::make_shared<SignIn>();
  // Only a starting value: the handler reads this moment solely when `timedOut` is set, and the
  // timeout branch rewrites it then.
  state->timeoutMoment = UtcNow();
  VivideUtil::LogTiming("Start Game Authentication.");
  // State and callback are captured by value, so the handler owns what it needs even when this
  // routine's frame is gone.
  games.Authenticate([state, callback](bool succeeded, std::string reason) {
    if (state->timedOut) {
      // Seconds with a fraction between the timeout and the answer: a timeout at 10.0 and an
      // answer at 12.5 report 2.5.
      const double late = std::chrono::duration<double>(UtcNow() - state->timeoutMoment).count();
      Platform::EventLogger::LogEvent("Application Error", {{"type", std::string("Game Authentication Result After Timeout")},
                                                            {"numberValue", late}});
    }
    // Means answered, not succeeded: a refused sign-in also ends the wait.
    state->finished = true;
    if (succeeded) {
      // Looked up afresh instead of capturing the `games` reference, as the answer may come long
      // after this routine took it.
      const Platform::GameServices& answered = *Platform::ShellServiceFacades::Current().Games;
      VivideUtil::LogTiming("Game Authentication Succeeded: \n      ID: " + answered.UserId() + "\n      Name: " +
                            answered.UserName());
    } else {
      Platform::EventLogger::LogEvent("Application Error",
                                      {{"type", std::string("Game Authentication Failed")}, {"stringValue", reason}});
    }
    // `reason` is moved only here, after the failure event has read it.
    if (callback) callback(succeeded, std::move(reason));
  });
  float timer = AuthenticateTimeoutSeconds;
  // The first pass subtracts nothing, since the current frame's delta covers time from before the
  // call.
  for (bool first = true;; first = false) {
    if (!first) timer -= Platform::Device::DeltaTime();
    if (timer < 0.0f) {
      // Both fields are written before the routine ends, because a late answer uses them to
      // recognise that it is late and by how much.
      state->timedOut = true;
      state->timeoutMoment = UtcNow();
      Platform::EventLogger::LogEvent("Application Error", {{"type", std::string("Game Authentication Timeout")}});
      co_return;
    }
    // An answer given inside the Authenticate call itself ends the routine here on the first pass,
    // without waiting a frame.
    if (state->finished) co_return;
    co_await Platform::NextFrame{};
  }
}

// ---- Translation ----
Platform::Routine QuarneManager::Translate(std::string text, TextCallback callback, TextCallback failureCallback) {
  // Shared with the service's handler, so an answer after the timeout still writes into live
  // memory. Nobody reads it by then, and it is dropped without a callback.
  struct Answer {
    bool arrived = false;
    std::string translated;
    std::string error;
  };
  const auto answer = std::make_shared<Answer>();
  float remaining = TranslateTimeoutSeconds;
  Platform::ShellServiceFacades::Current().Translation->Translate(
      text, "auto", Platform::LocalizationManager::CurrentLanguageCode(),
      [answer](std::string translated, std::string error) {
        answer->arrived = true;
        answer->translated = std::move(translated);
        answer->error = std::move(error);
      });
  for (bool first = true;; first = false) {
    if (!first) remaining -= Platform::Device::DeltaTime();
    // Tested before the deadline, so an answer that arrives in the last frame still counts. The
    // callbacks run from this loop and not inside the service's handler.
    if (answer->arrived) {
      // An empty error text is what marks success; the translated text is not examined, so it may
      // be empty too.
      if (answer->error.empty()) {
        if (callback) callback(answer->translated);
      } else {
        Platform::Log::Error("Auto Translation Failed: " + answer->error);
        if (failureCallback) failureCallback(answer->error);
      }
      co_return;
    }
    if (remaining <= 0.0f) {
      if (failureCallback) failureCallback("Time Out");
      co_return;
    }
    co_await Platform::NextFrame{};
  }
}

// ---- Template copies ----
Platform::Routine QuarneManager::Instantiate(std::string key, InstanceCallback callback, Platform::SceneObjectId parent,
                                             bool instantiateInWorldSpace) {
  std::shared_ptr<Platform::ObjectTemplate> found;
  // The lambda may hold `found` by reference because this routine stays suspended, with its locals
  // alive, until the load has ended.
  co_await VivideUtil::LoadAsset<Platform::ObjectTemplate>(
      key, [&found](std::shared_ptr<Platform::ObjectTemplate> loaded) { found = std::move(loaded); });
  // A failed load still answers the caller, with nullopt, so a script waiting on the callback
  // isn't left hanging. The kernel is told as well, if there is one.
  if (!found) {
    Platform::Log::Error("Cannot find asset: " + key);
    Platform::EventLogger::LogEvent("Application Error", {{"type", std::string("FailedToLoadAsset")}, {"stringValue", key}});
    if (GameKernel* kernel = GameKernel::Instance()) kernel->OnFailedLoadAssetbundle();
    if (callback) callback(std::nullopt);
    co_return;
  }
  // A template is placed at its own origin: in world space that is the world's origin, else the
  // parent's.
  Platform::SceneWorld& world = World();
  // The parent is tested only now, after the load, because it may have been destroyed during the
  // wait; the copy then gets a default id as its parent. An unnamed template lends the copy its
  // asset key as a name.
  const Platform::SceneObjectId copy = world.CreateObject(found->Name.empty() ? key : found->Name,
                                                          world.IsAlive(parent) ? parent : Platform::SceneObjectId{});
  if (instantiateInWorldSpace && world.IsAlive(parent)) {
    world.Graph().SetWorldPosition(copy, {});
  }
  if (callback) callback(copy);
}

// ---- Assets ----
Platform::Routine QuarneManager::LoadAsset(std::string path, std::function<void(std::shared_ptr<Platform::Asset>)> callback) {
  return VivideUtil::LoadAsset<Platform::Asset>(std::move(path), std::move(callback));
}

Platform::Routine QuarneManager::LoadSprite(std::string path,
                                            std::function<void(std::shared_ptr<Engine::QVBridge::Sprite>)> callback) {
  return VivideUtil::LoadAsset<Engine::QVBridge::Sprite>(std::move(path), std::move(callback));
}

void QuarneManager::DestroyGpuAnimationManager() {
  // Destroys the whole object that carries the host, not just the component. Without a host this
  // does nothing.
  if (GpuAnimationHost* host = World().FindComponent<GpuAnimationHost>()) World().Destroy(host->Object());
}

// ---- The scene's light, terrain and weather ----
Platform::SceneLight* QuarneManager::GetLight() const { return Platform::SceneLight::FindActive(World()); }

Platform::Routine QuarneManager::LoadTerrain(std::string jsonPath) {
  TerrainHost* host = World().FindComponent<TerrainHost>();
  // The host is made on first use and reused by later loads, until DestroyTerrain removes its
  // object.
  if (host == nullptr) host = &World().AddComponent<TerrainHost>(World().CreateObject(TerrainHost::ObjectName));
  return host->Load(std::move(jsonPath));
}

void QuarneManager::DestroyTerrain() {
  if (TerrainHost* host = World().FindComponent<TerrainHost>()) World().Destroy(host->Object());
}
Platform::Routine QuarneManager::LoadWeather(std::int32_t timeOfDay, std::int32_t weather, bool hasRain, bool hasSnow,
                                             bool hasCloud) {
  WeatherHost* host = World().FindComponent<WeatherHost>();
  // Same find-or-create step as in LoadTerrain, so repeated weather loads go to one host.
  if (host == nullptr) host = &World().AddComponent<WeatherHost>(World().CreateObject(WeatherHost::ObjectName));
  return host->Load(timeOfDay, weather, hasRain, hasSnow, hasCloud);
}
// ---- end of the scene's light, terrain and weather ----

// ---- App control and diagnostics ----
void QuarneManager::RestartApplication() {
  // The restart flag and the crash key are set before the restart is requested, so whatever reads
  // them during it finds them in place.
  Platform::EventLogger::IsRestart = true;
  if (FirebaseManager* crash = FirebaseManager::Instance()) crash->SetCustomKey("Restart Time", DateTimeUtcNowString());
  RestartManager::Restart(World());
}

void QuarneManager::UpdateLaunchState(std::string_view state) {
  // Launch reports are optional: with no diagnoser, this call and the two below do nothing.
  if (GameLaunchDiagnoser* diagnoser = GameLaunchDiagnoser::Get()) diagnoser->UpdateState(state);
}

void QuarneManager::SetLaunchProperty(std::string_view key, std::string_view value) {
  if (GameLaunchDiagnoser* diagnoser = GameLaunchDiagnoser::Get()) diagnoser->SetProperty(key, value);
}

void QuarneManager::FinishLaunch() {
  if (GameLaunchDiagnoser* diagnoser = GameLaunchDiagnoser::Get()) diagnoser->Finish();
}

// ---- Clipboard, quitting, resources, canvas and the performance overlay ----
void QuarneManager::SetClipboardHandler(ClipboardHandler handler) { State().clipboard = std::move(handler); }

void QuarneManager::CopyToClipboard(std::string_view text) {
  // Stored first, so ClipboardText answers the same with or without a handler, and the handler
  // receives the stored string instead of the caller's view.
  State().clipboardText.assign(text);
  if (State().clipboard) State().clipboard(State().clipboardText);
}

std::string QuarneManager::ClipboardText() { return State().clipboardText; }

void QuarneManager::SetQuitHandler(QuitHandler handler) { State().quit = std::move(handler); }

void QuarneManager::QuitApplication() {
  if (State().quit) {
    // A handler replaces the exit entirely; control returns to the caller and the process keeps
    // running unless the handler ends it.
    State().quit();
    return;
  }
  // Runs static destructors and atexit functions, but not the destructors of objects still on the
  // call stack.
  std::exit(0);
}

Platform::Routine QuarneManager::UnloadResources() {
  // Cleared before the wait, so a memory warning raised during that frame stays visible
  // afterwards.
  MemoryWarningFlag = false;
  co_await Platform::NextFrame{};
}

bool QuarneManager::SetupCanvasForPortraitMode(Platform::Canvas::Canvas& canvas, float width, float height) {
  return Engine::QVBridge::UiManager::SetupCanvasForPortraitMode(canvas, width, height);
}

void QuarneManager::ShowPerformanceStatsOverlay() { Engine::QVBridge::PerformanceStatsOverlay::Show(); }

}  // namespace VORN::BrackMoor
