// The platform, account and online functions: the host's named commands (settings, save history,
// mail, notifications, SMS, restart, in-app review, server time, user identity, leaderboards,
// consumable items), ads, analytics, the developer flag and a few facts about the Lua engine and
// the level load.
//
// Commands go to the host through the level's ScriptPlatform (HUD -> game controller -> the app's
// OnCommand), which also applies the host's trust filter; a game without one answers every
// command with nothing. Answers that come later (callbacks) come back as trigger-callback inputs
// recorded for a later tick, so a replay sees them in the same ticks; the level source's
// simulated settings (SimulateOnline, SimulateServerTime, SimulateLeaderBoard ...) answer without
// a host, one second later. Every value read from outside that a script can branch on goes
// through the replay log under its key (LoggedReadKeys), which also refuses it in a multiplayer
// game.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/ScriptPlatform.h"
#include "Engine/Scripting/Api/ScriptSimulation.h"
#include "Engine/Scripting/Api/ScriptingApiRegistry.h"
#include "Engine/Scripting/Lua/ScriptingApiTables.h"
#include "Engine/Scripting/Runtime/TriggerEventManagers.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"

namespace VORN::Engine::Scripting {

namespace {
using Api = ScriptingSystem::ScriptingApi;
using Json = nlohmann::ordered_json;
using Args = std::vector<ScriptObject>;
namespace Keys = LoggedReadKeys;

// The most rows a simulated leaderboard list holds, however many a script asks for.
constexpr std::int32_t MaxSimulatedRows = 1000;

ScriptSimulation* Simulation() {
  ScriptingSystem* owner = Api::m_owner;
  return owner != nullptr ? owner->GetWorld().Simulation : nullptr;
}
ScriptPlatform* Platform() {
  ScriptSimulation* simulation = Simulation();
  return simulation != nullptr ? simulation->Platform : nullptr;
}
const Simulation::SharedData* Level() {
  return ScriptingApiTables::CurrentHost != nullptr ? ScriptingApiTables::CurrentHost->LevelData : nullptr;
}

// ---- Number and text conversions

// Truncated toward zero and held inside the int range (NaN gives 0): a host or a script can hand
// any double, and a cast of one outside the range would be undefined.
std::int32_t TruncateToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}
// A number result truncated (ints arrive as whole doubles), anything else 0.
std::int32_t ResultAsInt(const ScriptObject& result) {
  const double* number = std::get_if<double>(&result);
  return number != nullptr ? TruncateToInt(*number) : 0;
}
std::string ResultAsText(const ScriptObject& result) {
  const std::string* text = std::get_if<std::string>(&result);
  return text != nullptr ? *text : std::string();
}
std::string JsonText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }
// Seconds since 1970-01-01, universal time.
std::int32_t NowSeconds() { return TruncateToInt(static_cast<double>(std::time(nullptr))); }

// A text read through the replay log (an absent live value is logged as the empty text).
std::string LoggedText(const char* key, const std::function<std::optional<std::string>()>& live) {
  return LoggedTriggerValues::Get(key, live);
}

// ---- The host channel

ScriptObject Command(const std::string& command, Args args = {}) {
  ScriptPlatform* platform = Platform();
  return platform != nullptr ? platform->SendCommand(command, args) : ScriptObject();
}
// [a, b, c]: a command's three optional values, every place present.
Args Three(ScriptObject a = {}, ScriptObject b = {}, ScriptObject c = {}) { return {std::move(a), std::move(b), std::move(c)}; }
Args Four(ScriptObject a = {}, ScriptObject b = {}, ScriptObject c = {}, ScriptObject d = {}) {
  return {std::move(a), std::move(b), std::move(c), std::move(d)};
}

std::int32_t RegisterOnce(const ScriptObject& callback) { return ApiOwner().TriggerCallbacks().RegisterOnce(callback); }

// The host calls the handler with an int; recorded for `instanceId` while the runtime lives.
void CommandWithIntCallback(const std::string& command, std::int32_t instanceId, Args args) {
  if (ScriptPlatform* platform = Platform())
    platform->SendCommandWithIntResult(command, args, HostCallbacks::IntResult(instanceId));
}
// The host calls the handler with a text: no data when empty or absent, else a table value.
void CommandWithTableCallback(const std::string& command, std::int32_t instanceId, Args args) {
  if (ScriptPlatform* platform = Platform())
    platform->SendCommandWithTextResult(command, args, HostCallbacks::TableResult(instanceId));
}

// ---- Logged reads of any value: its JSON text in the log ("" for nothing)

std::string ObjectJson(const ScriptObject& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return JsonText(*text);
  if (const auto* number = std::get_if<double>(&value)) return std::isfinite(*number) ? JsonText(*number) : std::string();
  if (const auto* flag = std::get_if<bool>(&value)) return JsonText(*flag);
  return {};  // nothing, or a handle of the host's, which no replay can carry
}
// The logged text back as a script value: tables through the scripting engine.
ApiObject FromJson(const std::string& text) {
  if (text.empty()) return {};
  const Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded() || value.is_null()) return {};
  if (value.is_string()) return ApiObject{ScriptObject(value.get<std::string>())};
  if (value.is_boolean()) return ApiObject{ScriptObject(value.get<bool>())};
  if (value.is_number()) return ApiObject{ScriptObject(value.get<double>())};
  ScriptingEngine* engine = ApiOwner().GetScriptingEngine();
  if (engine == nullptr) return {};
  return ApiObject{ScriptingApiTables::HoldReturnedTable(engine->JsonToLuaTable(text))};
}
std::optional<std::string> ContextJson(const std::string& key) {
  const Simulation::SharedData* level = Level();
  if (level == nullptr || !level->TriggerContext) return std::nullopt;
  const auto entry = level->TriggerContext->find(key);
  if (entry == level->TriggerContext->end()) return std::nullopt;
  return JsonText(entry->second);
}

// ---- The simulated leaderboard

std::int32_t SimulatedRank() {
  const Simulation::SharedData* level = Level();
  const double top = level != nullptr ? level->SimulateLeaderBoardTopScore : 0.0;
  const std::int32_t behind = TruncateToInt(top - SimulatedLeaderBoard::Score);
  return behind == std::numeric_limits<std::int32_t>::max() ? behind : behind + 1;
}
std::int32_t SimulatedGroup() { return Level() != nullptr ? Level()->SimulateLeaderBoardGroup : 0; }
std::string SimulatedUserId() { return Level() != nullptr ? Level()->SimulateUserId : std::string(); }
bool SimulatesLeaderBoard() { return Level() != nullptr && Level()->SimulateLeaderBoard; }

// The player's row: rank .. time.
void PutPlayerFields(Json& row) {
  row["rank"] = SimulatedRank();
  row["score"] = SimulatedLeaderBoard::Score;
  row["uuid"] = SimulatedUserId();
  row["payload"] = SimulatedLeaderBoard::Payload;
  row["time"] = SimulatedLeaderBoard::Time;
}
std::string SimulatedEntry() {
  Json entry = Json::object();
  entry["group"] = SimulatedGroup();
  PutPlayerFields(entry);
  return JsonText(entry);
}
// Rows for ranks first .. first + count - 1 (at most MaxSimulatedRows, none for count <= 0).
// `timeByRank`: a stranger's time is now minus the rank, else minus the row's position.
std::string SimulatedList(std::int64_t first, std::int64_t count, bool timeByRank) {
  const Simulation::SharedData* level = Level();
  const double top = level != nullptr ? level->SimulateLeaderBoardTopScore : 0.0;
  const std::int32_t player = SimulatedRank();
  const std::int64_t now = NowSeconds();
  Json users = Json::array();
  const std::int64_t rows = std::min<std::int64_t>(std::max<std::int64_t>(count, 0), MaxSimulatedRows);
  for (std::int64_t position = 1; position <= rows; ++position) {
    const std::int64_t rank = first + position - 1;
    Json row = Json::object();
    if (rank == player) {
      PutPlayerFields(row);
    } else {
      row["rank"] = rank;
      row["score"] = top - static_cast<double>(rank) + 1.0;
      row["uuid"] = "fake_" + std::to_string(rank);
      row["payload"] = "";
      row["time"] = now - (timeByRank ? rank : position);
    }
    users.push_back(std::move(row));
  }
  Json list = Json::object();
  list["group"] = SimulatedGroup();
  list["users"] = std::move(users);
  return JsonText(list);
}

// ---- Ads, pause and developer flag

bool IsAdsReady() {
  return GetLoggedTriggerValue<bool>(Keys::IsAdsReady, [] {
    const Simulation::SharedData* level = Level();
    return level != nullptr && level->IsAdsReady && level->IsAdsReady();
  });
}

void ShowAds(ScriptObject callback, bool fallbackToVivideAds) {
  const std::int32_t id = RegisterOnce(callback);
  const Simulation::SharedData* level = Level();
  if (level == nullptr || !level->ShowAds) {
    HostCallbacks::BoolResult(id)(false);
    return;
  }
  level->ShowAds(HostCallbacks::BoolResult(id), fallbackToVivideAds);
}

// ---- The level's own store

// A product of the level's own store with its price, for InitializeInAppPurchase's list.
ApiCustomIapProduct CreateCustomIapProduct(std::string productId, float price) { return {std::move(productId), price}; }

// Keeps the purchase callback (it runs with the product id in the tick that carries a confirmed
// purchase) and sends the products to the app through the level host: each element of the list
// is a product made by CreateCustomIapProduct or a bare product id (price 0). The initialisation
// callback stays registered: the store tells each of its initialisations, as a recorded input.
void InitializeInAppPurchase(ScriptObject purchaseCallback, std::vector<ApiCustomIapProduct> productIds, ScriptObject initializationCallback) {
  ScriptingSystem& owner = ApiOwner();
  owner.SetSlot(ScriptingSystem::Slot::CustomIap, owner.ValidateCallback(purchaseCallback));
  std::function<void(bool)> initialized;
  if (!std::holds_alternative<std::monostate>(initializationCallback))
    initialized = HostCallbacks::BoolResult(owner.TriggerCallbacks().RegisterPersistent(initializationCallback));
  std::vector<Simulation::CustomIapProduct> products;
  products.reserve(productIds.size());
  for (ApiCustomIapProduct& product : productIds) products.push_back({std::move(product.product_id), product.price});
  const Simulation::SharedData* level = Level();
  if (level == nullptr || !level->InitializeInAppPurchase) return;
  level->InitializeInAppPurchase(products, std::move(initialized));
}

// Asks the app to buy one of the level's products; a confirmed purchase runs the purchase callback.
void PurchaseIapProduct(std::string productId) {
  const Simulation::SharedData* level = Level();
  if (level != nullptr && level->PurchaseIapProduct) level->PurchaseIapProduct(productId);
}

// The store's price text of a product (logged; empty when the store has none).
std::string GetIapProductLocalizedPrice(std::string productId) {
  return LoggedText(Keys::GetIapProductLocalizedPrice, [&productId]() -> std::optional<std::string> {
    const Simulation::SharedData* level = Level();
    if (level == nullptr || !level->GetIapProductLocalizedPrice) return std::nullopt;
    return level->GetIapProductLocalizedPrice(productId);
  });
}

// The simulation keeps the choice (whether ticks go on after the end, in the game and in its
// replays); the HUD pauses or not when its end screen shows.
void SetEndgamePause(bool toPause) {
  ScriptSimulation* simulation = Simulation();
  if (simulation != nullptr && simulation->EndGame != nullptr) simulation->EndGame->SetEndgamePause(toPause);
  if (ScriptPlatform* platform = Platform()) platform->SetEndgamePause(toPause);
}

bool IsOnlineInternal() {
  const Simulation::SharedData* level = Level();
  if (level != nullptr && level->SimulateOnline) return true;
  const ScriptObject result = Command("IsOnline");
  const bool* online = std::get_if<bool>(&result);
  return online != nullptr && *online;
}
bool IsOnline() { return GetLoggedTriggerValue<bool>(Keys::IsOnline, &IsOnlineInternal); }

bool IsDev() {
  return GetLoggedTriggerValue<bool>(Keys::IsDev, [] {
    ScriptPlatform* platform = Platform();
    return platform != nullptr && platform->IsDev();
  });
}

// ---- Host commands

void ShowSettings() { Command("ShowSettings"); }
void GetSaveDataHistory(std::int32_t count, ScriptObject callback) {
  CommandWithTableCallback("GetSaveDataHistory", RegisterOnce(callback), Four(static_cast<double>(count)));
}
void ResetSavedMapDataByIndex(std::int32_t index) { Command("ResetSavedMapDataByIndex", {ScriptObject(), static_cast<double>(index)}); }
void GetMail(ScriptObject callback, bool forceFetch) { CommandWithTableCallback("GetMails", RegisterOnce(callback), Four(forceFetch)); }
void DeleteMail(std::int32_t instanceId) { Command("DeleteMail", {static_cast<double>(instanceId)}); }

// The id is logged: a script may keep or compare it inside the tick.
std::int32_t ScheduleNotification(std::string title, std::string body, double timeInSeconds) {
  return GetLoggedTriggerValue<std::int32_t>(Keys::ScheduleNotification, [&] {
    return ResultAsInt(Command("ScheduleNotification", {title, body, timeInSeconds}));
  });
}
void CancelNotification(std::int32_t id) { Command("CancelNotification", {static_cast<double>(id)}); }
ApiObject GetLastNotificationId() {
  return FromJson(LoggedText(Keys::GetLastNotificationId, [] {
    return std::optional<std::string>(ObjectJson(Command("GetLastNotificationId")));
  }));
}
// Negated as a double: the negation of the smallest int does not fit an int.
void ShowSendSMS(std::int32_t platform) { Command("ShowSendSMS", {-static_cast<double>(platform)}); }
void RestartApplication() { Command("RestartApplication"); }
void OpenUrl(std::string url) {
  if (ScriptPlatform* platform = Platform()) platform->OpenUrl(url);
}
void RequestAppStoreReview() {}
void RequestInAppReview(ScriptObject successCallback, ScriptObject failureCallback) {
  Command("LaunchAndroidInAppReview", {std::move(successCallback), std::move(failureCallback)});
}

void GetServerTime(ScriptObject callback) {
  const std::int32_t id = RegisterOnce(callback);
  const Simulation::SharedData* level = Level();
  if (level != nullptr && level->SimulateServerTime) ScriptingApiTables::EnqueueSimulatedTriggerCallback(id, NowSeconds());
  else CommandWithIntCallback("GetServerTime", id, Four());
}

// ---- User identity

std::string GetUserId() {
  return LoggedText(Keys::GetUserId, []() -> std::optional<std::string> {
    if (SimulatesLeaderBoard()) return SimulatedUserId();
    return ResultAsText(Command("GetUserId", Three()));
  });
}
std::string GetUserName() {
  return LoggedText(Keys::GetUserName, []() -> std::optional<std::string> {
    if (SimulatesLeaderBoard()) return SimulatedLeaderBoard::Name;
    return ResultAsText(Command("GetUserName", Three()));
  });
}
std::string GetUserTag() {
  return LoggedText(Keys::GetUserTag, []() -> std::optional<std::string> {
    if (SimulatesLeaderBoard()) return SimulatedUserId();
    return ResultAsText(Command("GetUserTag", Three()));
  });
}
void SetUserName(std::string name, ScriptObject callback) {
  const std::int32_t id = RegisterOnce(callback);
  if (SimulatesLeaderBoard()) {
    SimulatedLeaderBoard::Name = std::move(name);
    ScriptingApiTables::EnqueueSimulatedTriggerCallback(id, 1);
    return;
  }
  CommandWithIntCallback("SetUserName", id, Four(std::move(name)));
}

// ---- Leaderboards

void GetLeaderBoardScore(std::string type, ScriptObject callback) {
  const std::int32_t id = RegisterOnce(callback);
  if (SimulatesLeaderBoard()) ScriptingApiTables::EnqueueSimulatedTriggerCallback(id, SimulatedEntry());
  else CommandWithTableCallback("GetLeaderBoardScore", id, Four(std::move(type)));
}
void GetLeaderBoardScoreList(std::string type, std::int32_t skip, std::int32_t limit, ScriptObject callback) {
  const std::int32_t id = RegisterOnce(callback);
  if (SimulatesLeaderBoard())
    ScriptingApiTables::EnqueueSimulatedTriggerCallback(id, SimulatedList(std::int64_t{skip} + 1, limit, false));
  else
    CommandWithTableCallback("GetLeaderBoardScoreList", id,
                             Four(std::move(type), static_cast<double>(skip), static_cast<double>(limit)));
}
void GetLeaderBoardSurroundingUsers(std::string type, std::int32_t count, ScriptObject callback) {
  const std::int32_t id = RegisterOnce(callback);
  if (SimulatesLeaderBoard()) {
    const std::int64_t first = std::max<std::int64_t>(1, std::int64_t{SimulatedRank()} - count / 2);
    ScriptingApiTables::EnqueueSimulatedTriggerCallback(id, SimulatedList(first, count, true));
  } else {
    CommandWithTableCallback("GetLeaderBoardSurroundingUsers", id, Four(std::move(type), static_cast<double>(count)));
  }
}
void PostLeaderBoardScore(std::string type, double score, std::string payload, std::int32_t spentGems, ScriptObject callback) {
  const std::int32_t id = RegisterOnce(callback);
  if (SimulatesLeaderBoard()) {
    SimulatedLeaderBoard::Score = score;
    SimulatedLeaderBoard::Payload = std::move(payload);
    SimulatedLeaderBoard::Time = NowSeconds();
    ScriptingApiTables::EnqueueSimulatedTriggerCallback(id, SimulatedEntry());
    return;
  }
  // The host's order: gems, payload, score, type.
  CommandWithTableCallback("PostLeaderBoardScore", id,
                           Four(static_cast<double>(spentGems), std::move(payload), score, std::move(type)));
}

// ---- Consumable items and analytics

std::int32_t GetConsumableItemCount(std::string key) {
  return GetLoggedTriggerValue<std::int32_t>(Keys::GetConsumableItemCount, [&] {
    const ScriptObject result = Command("GetConsumableItemCount", {key});
    const double* number = std::get_if<double>(&result);
    return number != nullptr ? TruncateToInt(std::nearbyint(*number)) : 0;  // ties to even
  });
}
void AddItem(const std::string& key, double amount) { Command("AddConsumableItem", {key, amount}); }
void AddConsumableItem(std::string key, std::int32_t amount) { AddItem(key, amount); }
void ReduceConsumableItem(std::string key, std::int32_t amount) { AddItem(key, -static_cast<double>(amount)); }

void LogEvent(std::string name, std::string json) {
  if (ScriptPlatform* platform = Platform()) platform->LogEvent(name, json);
}

// ---- The level's context and load, and the Lua engine

ApiObject GetDataContextValue(std::string key) {
  return FromJson(LoggedText(Keys::GetDataContextValue, [&] { return ContextJson(key); }));
}
ApiObject GetPlayerDeckCards() {
  const std::string text =
      LoggedText(Keys::GetPlayerDeckCards, [] { return ContextJson("PlayerDeckCards"); });
  // An array only: anything else under the key is no deck.
  if (text.empty() || text.front() != '[') return {};
  return FromJson(text);
}
void GarbageCollect() {
  if (ScriptingEngine* engine = ApiOwner().GetScriptingEngine()) engine->GarbageCollect();
}
std::int32_t GetLuaMemorySize() {
  return GetLoggedTriggerValue<std::int32_t>(Keys::GetLuaMemorySize, [] {
    ScriptingEngine* engine = ApiOwner().GetScriptingEngine();
    return engine != nullptr ? engine->GetMemorySize() : 0;
  });
}
std::int32_t GetLuaOsTime() { return GetLoggedTriggerValue<std::int32_t>(Keys::GetLuaOsTime, &NowSeconds); }
double GetLevelDataLoadingTime() {
  const std::string text = LoggedText(Keys::GetLevelDataLoadingTime, []() -> std::optional<std::string> {
    ScriptPlatform* platform = Platform();
    const double seconds = platform != nullptr ? platform->LevelLoadingTime() : 0.0;
    return JsonText(std::isfinite(seconds) ? seconds : 0.0);
  });
  const Json value = Json::parse(text, nullptr, false);
  return value.is_number() ? value.get<double>() : 0.0;
}

}  // namespace

std::int32_t GetGemsInternal() {
  const Simulation::SharedData* level = Level();
  if (level != nullptr && level->SimulateGems) return *level->SimulateGems;
  return ResultAsInt(Command("GetGems"));
}

void RegisterPlatformFunctions(ScriptingApiRegistry& r) {
  r.Add("IsAdsReady", {}, &IsAdsReady, "Whether the host has an ad ready (logged).");
  r.Add("ShowAds", {"callback", "fallbackToVivideAds"}, &ShowAds,
        "Shows an ad; the callback gets whether it was watched (false at once without the host's ad hook).");
  r.Add("CreateCustomIapProduct", {"productId", "price"}, &CreateCustomIapProduct,
        "A product of the level's own store with its price, for InitializeInAppPurchase.");
  r.Add("InitializeInAppPurchase", {"purchaseCallback", "productIds", "initializationCallback"}, &InitializeInAppPurchase,
        "Opens the level's own store with these products (made by CreateCustomIapProduct, or bare ids at price 0); the "
        "purchase callback gets the id of each confirmed purchase.");
  r.Add("PurchaseIapProduct", {"productId"}, &PurchaseIapProduct,
        "Buys one of the products the level's store opened with; its purchase callback runs once it is confirmed.");
  r.Add("GetIapProductLocalizedPrice", {"productId"}, &GetIapProductLocalizedPrice,
        "The store's price text of one of the level's products, empty when the store has none (logged).");
  r.Add("SetEndgamePause", {"toPause"}, &SetEndgamePause,
        "true: the simulation pauses when the end-of-game screen shows; false: it keeps running behind it.");
  r.Add("IsOnline", {}, &IsOnline, "Whether the device is online (logged).");
  r.Add("IsDev", {}, &IsDev, "The HUD's developer flag (logged).");
  r.Add("ShowSettings", {}, &ShowSettings, "Asks the host to show its settings.");
  r.Add("GetSaveDataHistory", {"count", "callback"}, &GetSaveDataHistory);
  r.Add("ResetSavedMapDataByIndex", {"index"}, &ResetSavedMapDataByIndex);
  r.Add("GetMail", {"callback", "forceFetch"}, &GetMail);
  r.Add("DeleteMail", {"instanceId"}, &DeleteMail);
  r.Add("ScheduleNotification", {"title", "body", "timeInSeconds"}, &ScheduleNotification,
        "Schedules a local notification; its id, 0 when the host gives none (logged).");
  r.Add("CancelNotification", {"id"}, &CancelNotification);
  r.Add("GetLastNotificationId", {}, &GetLastNotificationId, "The host's last notification id (logged).");
  r.Add("ShowSendSMS", {"platform"}, &ShowSendSMS);
  r.Add("RestartApplication", {}, &RestartApplication);
  r.Add("OpenUrl", {"url"}, &OpenUrl, "Opens the address in the browser, when the host lets the level.");
  r.Add("RequestAppStoreReview", {}, &RequestAppStoreReview, "Does nothing.");
  r.Add("RequestInAppReview", {"successCallback", "failureCallback"}, &RequestInAppReview);
  r.Add("GetServerTime", {"callback"}, &GetServerTime, "The callback gets the server time, seconds since 1970-01-01.");
  r.Add("GetUserId", {}, &GetUserId, "The player's id (logged).");
  r.Add("GetUserName", {}, &GetUserName, "The player's name (logged).");
  r.Add("GetUserTag", {}, &GetUserTag, "The player's tag (logged).");
  r.Add("SetUserName", {"name", "callback"}, &SetUserName);
  r.Add("GetLeaderBoardScore", {"type", "callback"}, &GetLeaderBoardScore);
  r.Add("GetLeaderBoardScoreList", {"type", "skip", "limit", "callback"}, &GetLeaderBoardScoreList);
  r.Add("GetLeaderBoardSurroundingUsers", {"type", "count", "callback"}, &GetLeaderBoardSurroundingUsers);
  r.Add("PostLeaderBoardScore", {"type", "score", "payload", "spentGems", "callback"}, &PostLeaderBoardScore);
  r.Add("GetConsumableItemCount", {"key"}, &GetConsumableItemCount, "The player's count of the item (logged).");
  r.Add("AddConsumableItem", {"key", "amount"}, &AddConsumableItem);
  r.Add("ReduceConsumableItem", {"key", "amount"}, &ReduceConsumableItem);
  r.Add("LogEvent", {"name", "json"}, &LogEvent, "An analytics event with the JSON object's parameters.");
  r.Add("GetDataContextValue", {"key"}, &GetDataContextValue, "The level context's value of the key, or nil (logged).");
  r.Add("GetPlayerDeckCards", {}, &GetPlayerDeckCards, "The level context's PlayerDeckCards as an array, or nil (logged).");
  r.Add("GarbageCollect", {}, &GarbageCollect, "A full collection of the Lua engine.");
  r.Add("GetLuaMemorySize", {}, &GetLuaMemorySize, "The Lua engine's memory use (logged).");
  r.Add("GetLuaOsTime", {}, &GetLuaOsTime, "Seconds since 1970-01-01, universal time (logged).");
  r.Add("GetLevelDataLoadingTime", {}, &GetLevelDataLoadingTime, "The level's loading time in seconds (logged).");
}

}  // namespace VORN::Engine::Scripting
