/*
 * Creates the shell's services, brings them up one at a time, and holds the addresses and player
 * settings that other code reads. Awake fills m_services, and Initialize later walks that list and
 * turns each service's own progress into its share of the whole, so Awake has to come first. The
 * class-wide addresses live in one function-local state: the accessors set it up on first use,
 * ApplyDeployment overwrites parts of it, and GetServerAddress reads from it. Player settings are
 * not cached here but go to the preferences store each time.
 */
#include "Shell/Services/GameKernel.h"

#include "Shell/Launch/App.h"
#include "Shell/Launch/LaunchPagePopup.h"
#include "Shell/Lua/BindNet.h"
#include "Shell/Services/AdvertisementManager.h"
#include "Shell/Services/AndroidPerformanceTunerManager.h"
#include "Shell/Services/Application.h"
#include "Shell/Services/DataManager.h"
#include "Shell/Services/FacebookManager.h"
#include "Shell/Services/FirebaseManager.h"
#include "Shell/Services/InAppPurchaseManager.h"
#include "Shell/Services/NPCManager.h"
#include "Shell/Services/NetworkManager.h"
#include "Shell/Services/NotificationManager.h"
#include "Shell/Services/PlatformManager.h"
#include "Shell/Services/QuarneManager.h"
#include "Shell/Services/SMSManager.h"
#include "Shell/Services/SimulationManager.h"
#include "Shell/Services/UISoundManager.h"
#include "math/Utilities/LocalizationUtil.h"
#include "math/Utilities/PerfettoHelper.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/analytics/EventLogger.h"
#include "platform/device/Device.h"
#include "platform/prefs/Preferences.h"

namespace VORN::BrackMoor {

namespace {

// An empty optional means that nobody has set the value. The two paths are plain strings because
// EnsureClassInitialised gives them a placeholder to start from.
struct ClassState {
  bool initialised = false;
  std::optional<std::string> resVersion;
  std::string resPath;
  std::string expandResPath;
  std::optional<std::string> defaultServerAddress;
  std::optional<std::string> pushAddress;
};

// A function-local static is built on the first call, so the state exists even for a caller that
// runs during static initialisation.
ClassState& Statics() {
  static ClassState state;
  return state;
}

// Only a stored 1 counts as on; 0, 2 or -1 all read as off. The default is in the same integer
// form: 1 makes a switch start on, as for music, and 0 makes it start off, as for the spotlight.
bool ReadSwitch(std::string_view key, std::int32_t defaultValue) {
  return Platform::Preferences::Shared().GetInt(key, defaultValue) == 1;
}

void WriteSwitch(std::string_view key, bool on) { Platform::Preferences::Shared().SetInt(key, on ? 1 : 0); }

template <class Service>
void CreateService(Platform::SceneWorld& world, Platform::SceneObjectId parent,
                   std::vector<BaseTamsoSingleton*>& services) {
  services.push_back(Service::Create(world, parent));
}

}  // namespace

void GameKernel::EnsureClassInitialised() {
  ClassState& state = Statics();
  if (state.initialised) return;
  // Set before the work below, so that an accessor called from within it would return at once
  // instead of starting the set-up again.
  state.initialised = true;
  state.resPath = std::string(PlaceholderResPath);
  state.expandResPath = std::string(PlaceholderResPath);
  PerfettoHelper::PerfettoInitialize();
}

std::optional<std::string>& GameKernel::ResVersion() {
  EnsureClassInitialised();
  return Statics().resVersion;
}

std::string& GameKernel::ResPath() {
  EnsureClassInitialised();
  return Statics().resPath;
}

std::string& GameKernel::ExpandResPath() {
  EnsureClassInitialised();
  return Statics().expandResPath;
}

std::optional<std::string>& GameKernel::DefaultServerAddress() {
  EnsureClassInitialised();
  return Statics().defaultServerAddress;
}

std::optional<std::string>& GameKernel::PushAddress() {
  EnsureClassInitialised();
  return Statics().pushAddress;
}

// The state is assigned over in place, so references handed out by the accessors stay valid but
// now see the cleared values. The `initialised` flag is cleared too: the next accessor puts the
// placeholders back and calls PerfettoInitialize again. The patch key is not part of ClassState
// and needs its own reset.
void GameKernel::ResetStatics() {
  Statics() = ClassState{};
  PatchPublicKey().reset();
}

void GameKernel::StartLogGameTime() { StartRoutine(Platform::EventLogger::LogGameTime()); }

void GameKernel::ApplyDeployment(const Platform::DeploymentSettings& settings) {
  // Must come first. The lines below write to the state directly, and if the set-up ran only
  // later, it would put the placeholder back over the content address set here.
  EnsureClassInitialised();
  if (settings.GameServerUrl) Statics().defaultServerAddress = settings.GameServerUrl;
  if (settings.PushAddress) Statics().pushAddress = settings.PushAddress;
  // The multiplayer lobby of the simulation service's connect operations.
  if (settings.LobbyAddress) {
    // An address that does not parse leaves the lobby as it was.
    if (auto lobby = Engine::Multiplayer::LobbySettings::FromAddress(*settings.LobbyAddress)) SimulationManager::Lobby() = std::move(*lobby);
  }
  if (settings.ContentUrl) {
    // Both paths get the same address here, but they are separate strings, so either can be
    // changed later through its accessor without the other.
    Statics().resPath = *settings.ContentUrl;
    Statics().expandResPath = *settings.ContentUrl;
  }
  // The Lua host's file key ("file_key").
  QuarneManager::ApplyDeployment(settings, Platform::Device::Facts().IsDevelopmentBuild);

  // The content platform of published level packages.
  PlatformManager::ApplyDeployment(settings);

  // The content patch's signing key.
  if (settings.PatchPublicKey) PatchPublicKey() = settings.PatchPublicKey;
}

void GameKernel::Awake() {
  EnsureClassInitialised();
  Platform::SceneWorld& world = World();
  world.DontDestroyOnLoad(Object());
  // The scripts' network clients, bound into every Lua environment the Lua host makes.
  Lua::RegisterNetBindings();
  // The table's order, which is also the order of initialisation.
  CreateService<AndroidPerformanceTunerManager>(world, Object(), m_services);
  CreateService<PlatformManager>(world, Object(), m_services);
  CreateService<FirebaseManager>(world, Object(), m_services);
  CreateService<QuarneManager>(world, Object(), m_services);
  CreateService<DataManager>(world, Object(), m_services);
  CreateService<SimulationManager>(world, Object(), m_services);
  CreateService<UISoundManager>(world, Object(), m_services);
  CreateService<NetworkManager>(world, Object(), m_services);
  CreateService<SMSManager>(world, Object(), m_services);
  CreateService<NPCManager>(world, Object(), m_services);
  CreateService<AdvertisementManager>(world, Object(), m_services);
  CreateService<FacebookManager>(world, Object(), m_services);
  CreateService<InAppPurchaseManager>(world, Object(), m_services);
  CreateService<NotificationManager>(world, Object(), m_services);
}

// Progress is a weighted share of the whole. With weights 1, 1 and 2 the total is 4; when the
// third service reports 0.5, the caller gets (2 + 2 * 0.5) / 4 = 0.75. The total is summed before
// the first wait and stays the divisor for the whole run.
Platform::Routine GameKernel::Initialize(ProgressCallback progressCallback) {
  float total = 0.0f;
  for (const BaseTamsoSingleton* service : m_services) total += service->LoadingWeight();
  float loaded = 0.0f;
  // Each service is looked up again by its object before it starts, so that one destroyed on its
  // own meanwhile is skipped instead of reached through a stale pointer.
  std::vector<Platform::SceneObjectId> objects;
  for (const BaseTamsoSingleton* service : m_services) objects.push_back(service->Object());
  for (const Platform::SceneObjectId id : objects) {
    BaseTamsoSingleton* service = World().GetComponent<BaseTamsoSingleton>(id);
    if (service == nullptr) continue;
    const float weight = service->LoadingWeight();
    // Captured by value below, so a report is measured from the weight that was loaded when this
    // service started, even after `loaded` has moved on.
    const float before = loaded;
    const Platform::SceneObject* object = World().Graph().Get(id);
    // Copied before the service starts, because the object may be gone by the time the name is
    // logged.
    const std::string name = object != nullptr ? object->Name : std::string(service->ClassName());
    // The reference is to this routine's own parameter, which lives in the routine's frame until
    // the routine ends.
    co_await service->Initialize([&progressCallback, before, weight, total](float progress) {
      if (progressCallback) progressCallback(WeightedProgress(before, weight, progress, total));
    });
    loaded += weight;
    // Reports the service's full share even if it sent no progress itself: with two services of
    // weight 1, the first ends at 0.5.
    if (progressCallback) progressCallback(loaded / total);
    VivideUtil::LogTiming("Finished loading {0}", name);
    // Also waits after the last service, so the routine ends a frame after its final report.
    co_await Platform::NextFrame{};
  }
}

Platform::Routine GameKernel::LoadLanguage(std::function<void()> onLoadingFailed) {
  std::shared_ptr<Platform::LanguageSource> source;
  // The loader gives its result to a callback, which fills the local above; that local stays alive
  // in this routine's frame during the wait. If the callback gets null or is not called, `source`
  // stays empty and the load counts as failed.
  co_await LocalizationUtil::LoadLanguageSource(
      [&source](std::shared_ptr<Platform::LanguageSource> loaded) { source = std::move(loaded); });
  if (source) {
    // Assigned only on success, so a failed load leaves an earlier language source in place.
    LoadedLanguageSource = std::move(source);
    co_return;
  }
  Platform::EventLogger::LogEvent("Application Error", {{"type", std::string("FailedToLoadAssetBundle")},
                                                        {"stringValue", std::string("LanguageSource")}});
  OnFailedLoadAssetbundle();
  if (onLoadingFailed) onLoadingFailed();
}

void GameKernel::OnFailedLoadAssetbundle() {
  // Written before the popup is looked up, so the request to clear the cache is kept even when
  // there is no popup to show.
  Platform::Preferences::Shared().SetInt(NeedToClearCacheKey, 1);
  // The popup is kept as an object id and looked up at each use, so one destroyed since
  // SetPopupObject is not reached through an old pointer.
  LaunchPagePopup* popup = World().GetComponent<LaunchPagePopup>(m_popup);
  if (popup == nullptr) return;
  const auto text = [](std::string_view term) {
    // Falls back to the term itself, so the popup still has some text when there is no
    // translation, as can happen when the language data is what failed to load.
    return Platform::LocalizationManager::GetTranslation(term).value_or(std::string(term));
  };
  popup->Open().SetContent(text("ui/application/bundle_error_hint")).SetRightButton(text("ui/general/ok"), nullptr);
}

void GameKernel::SetPopupObject(LaunchPagePopup* popup) {
  m_popup = popup != nullptr ? popup->Object() : Platform::SceneObjectId{};
}

// Strips every slash at the joint, not just one: "host//" and "//v1" give "host/v1". One slash is
// added even for an empty side, so "host" and "" give "host/"; GetServerAddress avoids that by not
// calling this with an empty path.
std::string GameKernel::CombineUrl(std::string_view server, std::string_view path) {
  while (!server.empty() && server.back() == '/') server.remove_suffix(1);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::string url;
  url.reserve(server.size() + 1 + path.size());
  url.append(server).append("/").append(path);
  return url;
}

std::string GameKernel::GetServerAddress(std::string_view path) {
  std::string base;
  // A configuration without a web block falls back to the deployment's address as well.
  const Platform::App* app = Platform::App::Instance().get();
  if (auto address = app != nullptr ? app->HttpsServerAddress() : std::nullopt) {
    base = *address;
  } else if (DefaultServerAddress()) {
    base = *DefaultServerAddress();
  }
  Platform::Preferences& preferences = Platform::Preferences::Shared();
  // Tested by key and not by content: a stored empty string also replaces the base, and the result
  // is then empty, whatever the path.
  if (preferences.HasKey(ServerAddressKey)) base = preferences.GetString(ServerAddressKey, base);
  // Without a path the base is returned exactly as configured, including any trailing slash.
  if (base.empty() || path.empty()) return base;
  return CombineUrl(base, path);
}

bool GameKernel::IsPlayMusic() { return ReadSwitch("PlayMusic", 1); }
void GameKernel::SetIsPlayMusic(bool on) { WriteSwitch("PlayMusic", on); }
bool GameKernel::IsPlaySound() { return ReadSwitch("PlaySound", 1); }
void GameKernel::SetIsPlaySound(bool on) { WriteSwitch("PlaySound", on); }
bool GameKernel::IsUsingDynamicShadow() { return ReadSwitch("settings_dynamic_shadow", 1); }
void GameKernel::SetIsUsingDynamicShadow(bool on) { WriteSwitch("settings_dynamic_shadow", on); }
bool GameKernel::IsUsingSpotlight() { return ReadSwitch("settings_spot_light", 0); }
void GameKernel::SetIsUsingSpotlight(bool on) { WriteSwitch("settings_spot_light", on); }
bool GameKernel::IsFps30() { return ReadSwitch("settings_max_fps_30", 0); }

void GameKernel::SetIsFps30(bool on) {
  WriteSwitch("settings_max_fps_30", on);
  Application::SetTargetFrameRate(on ? 30 : Application::DefaultFrameRate(Application::Platform()));
}

// Without a stored level the device's maximum applies. A stored level is returned as it is,
// because the limit is applied on writing.
std::int32_t GameKernel::ResolutionLevel() {
  return Platform::Preferences::Shared().GetInt("settings_resolution_level", MaximumResolutionLevel());
}

void GameKernel::SetResolutionLevel(std::int32_t level) {
  Platform::Preferences::Shared().SetInt("settings_resolution_level", std::min(level, MaximumResolutionLevel()));
}

// The conditional covers the whole "or": a device without instancing or with low memory gets 1,
// and the rest get 2.
std::int32_t GameKernel::MaximumResolutionLevel() {
  return !Platform::Device::Facts().SupportsInstancing || VivideUtil::IsLowMemoryMachine() ? 1 : 2;
}

// Starts from the same two conditions that give a maximum resolution level of 2. A handheld must
// also have a shader level above 40, so 45 passes and 40 does not; other devices skip that test.
bool GameKernel::AbleUseDynamicShadow() {
  const Platform::DeviceFacts& facts = Platform::Device::Facts();
  return facts.SupportsInstancing && !VivideUtil::IsLowMemoryMachine() &&
         (!facts.IsHandheld || facts.GraphicsShaderLevel > 40);
}

}  // namespace VORN::BrackMoor
