// The level launch from the shell with the store and the game server: a level's own store opened
// through the scripts, its purchases checked by the server, and the account commands the scripts
// answer from the game server.

#include <cstdint>
#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <functional>
#include <iterator>
#include <variant>

#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>
#include <nlohmann/json.hpp>

#include "Engine/Host/GameController/LevelGameController.h"
#include "Shell/Services/InAppPurchaseManager.h"
#include "Shell/Store/StoreLua.h"
#include "platform/services/StoreCalls.h"
#include "tests/platform/servers/ServersTesting.h"
#include "Shell/Lua/BindServices.h"
#include "Shell/Services/NetworkManager.h"
#include "Shell/Net/RpcClient.h"
#include "tests/Shell/Levels/LevelLaunchTesting.h"

namespace VORN::BrackMoor {
namespace {

namespace fs = std::filesystem;
using Engine::QVBridge::VORNPlayer;
using Testing::ShellLevel;

// ---- A level's own store: the level's command through the scripts to the store, a confirmed
// purchase back into the level as a recorded input

// The sample with a script that opens a store of `ids` (a Lua list) when it starts: the store's
// initialisation results, each purchase's product id and an error of the opening are recorded as
// end-of-game statistics.
// `buyWhenOpen`: once its store is open the script reads the product's price text and buys it.
fs::path StoreLevel(const fs::path& folder, const std::string& ids, bool buyWhenOpen = false) {
  const fs::path level = folder / "storelevel";
  fs::create_directories(level);
  fs::copy(fs::path(VORN_SOURCE_DIR) / "levels/sample", level, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::ofstream script(level / "Trigger.lua.txt", std::ios::app);
  script << "\nlocal storeBought = 0\n"
            "local opened, openError = pcall(VORN.InitializeInAppPurchase, function(productId)\n"
            "  storeBought = storeBought + 1\n"
            "  VORN.LogEndGameStringValue('Store bought ' .. storeBought, productId)\n"
            "end, "
         << ids
         << ", function(initialized)\n"
            "  VORN.LogEndGameBooleanValue('Store initialized', initialized)\n"
         << (buyWhenOpen ? "  if initialized then\n"
                           "    VORN.LogEndGameStringValue('Store price', VORN.GetIapProductLocalizedPrice('level.pack'))\n"
                           "    VORN.PurchaseIapProduct('level.pack')\n"
                           "  end\n"
                         : "")
         << "end)\n"
            "if not opened then VORN.LogEndGameStringValue('Store error', tostring(openError)) end\n";
  return folder;
}

// The shell's store over the local store SDK, which sells the level's product, and the app-level
// scripts of a running level: the real level scene object (its command table) and a data manager
// that keeps each purchase handed over.
struct StoreShell {
  // `buyWhenOpen`: the level buys its product itself (StoreLevel) and the app's own data manager
  // takes each purchase, in place of the one that keeps them.
  explicit StoreShell(const std::string& ids, bool buyWhenOpen = false)
      : levels(StoreLevel(fs::path(testing::TempDir()) / ("vorn-store-level-" + std::to_string(::getpid())), ids,
                          buyWhenOpen)),
        shell(levels, 1) {
    Application::SetPlatformForTests(RuntimePlatform::Android);
    Platform::LocalStore::Settings settings;
    settings.Products = {{"level.pack", "Level pack", "The level's own", "EUR", "0.99", "0,99 EUR"}};
    store = std::make_unique<Platform::LocalStore>(nullptr, settings);
    installed = std::make_unique<Platform::ScopedStoreFacades>(store->Facades());
    service = InAppPurchaseManager::Create(shell.world);
    shell.world.DontDestroyOnLoad(service->Object());
    service->SetScripts(Store::MakeLuaStoreScripts([this] { return &shell.env; }));
    Store::BindStore(shell.env.State());
    std::ifstream play(fs::path(VORN_SOURCE_DIR) / "content/shell/Lua/Play/LevelPlay.lua.txt");
    const std::string text((std::istreambuf_iterator<char>(play)), std::istreambuf_iterator<char>());
    shell.env.DoString(text, "LevelPlay");
    shell.env.DoString(R"(
      SceneManager:GetInstance().current_scene = LevelPlay.NewLevelScene("storelevel")
      Bought = {})", "scene");
    if (buyWhenOpen) return;
    shell.env.DoString(R"(
      function DataManager:BuyProduct(product, showRetryWindow, custom)
        Bought[#Bought + 1] = { product = product, custom = custom and custom.product_id, price = custom and custom.price }
      end)", "store");
  }
  ~StoreShell() {
    shell.world.Destroy(service->Object());
    shell.world.Frame();
    Application::SetPlatformForTests(std::nullopt);
    std::error_code ignored;
    fs::remove_all(levels, ignored);
  }

  Engine::Simulation::HeadlessGame* Game() {
    LevelScene* scene = shell.Scene();
    return scene != nullptr && scene->Host() != nullptr ? scene->Host()->Game() : nullptr;
  }
  // Frames until the level runs (at most 2000).
  bool Start() {
    if (!shell.manager->PlayLevel("storelevel", "Store level", std::nullopt, "")) return false;
    shell.Enter();
    for (int i = 0; i < 2000; ++i) {
      if (Game() != nullptr && shell.Scene()->Host()->IsRunning() && Game()->Input().FrameCount() > 0) return true;
      shell.world.Frame();
    }
    return false;
  }
  std::optional<std::string> Stat(const std::string& name) {
    Engine::Simulation::HeadlessGame* game = Game();
    if (game == nullptr) return std::nullopt;
    const auto& stats = game->EndGame().EndGameStats;
    const auto found = stats.find(name);
    if (found == stats.end()) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&found->second)) return *text;
    if (const auto* flag = std::get_if<bool>(&found->second)) return *flag ? "true" : "false";
    return "?";
  }
  std::string Lua(const std::string& expression) {
    return shell.env.DoString("return tostring(" + expression + ")", "q")[0].AsString().value_or("?");
  }
  // Buys the level's product and lets the store answer: the purchase is handed to the scripts.
  void Buy() {
    ASSERT_EQ(service->PurchaseProduct("player-1", "level.pack"), std::nullopt);
    for (int i = 0; i < 4 && Lua("#Bought") == "0"; ++i) service->Step(0.0f);
    ASSERT_EQ(Lua("#Bought"), "1");
  }

  fs::path levels;
  ShellLevel shell;
  std::unique_ptr<Platform::LocalStore> store;
  std::unique_ptr<Platform::ScopedStoreFacades> installed;
  InAppPurchaseManager* service = nullptr;
};

TEST(LevelCustomStore, TheLevelsStoreOpensThroughTheScriptsAndAConfirmedPurchaseRunsItsCallbackAtTheNextTick) {
  StoreShell f("{ VORN.CreateCustomIapProduct('level.pack', 1.5) }");
  ASSERT_TRUE(f.Start()) << (f.shell.Scene() ? f.shell.Scene()->Error() : "no scene");
  EXPECT_EQ(f.Stat("Store error"), std::nullopt);
  // The store SDK knows the level's product; its initialisation reaches the level as an input.
  for (int i = 0; i < 4 && !f.Stat("Store initialized"); ++i) {
    f.service->Step(0.0f);
    f.shell.world.Frame();
  }
  EXPECT_EQ(f.Stat("Store initialized"), "true");
  ASSERT_TRUE(f.service->Initialized());

  f.Buy();
  EXPECT_EQ(f.Lua("Bought[1].product.id"), "level.pack");
  EXPECT_EQ(f.Lua("Bought[1].custom"), "level.pack") << "handed over as the level's product";
  EXPECT_EQ(f.Lua("Bought[1].price"), "1.5") << "with the price the level gave it";
  // Handed over is not granted: nothing reaches the level until the scripts confirm it.
  f.shell.world.Frame();
  EXPECT_EQ(f.Stat("Store bought 1"), std::nullopt);

  f.shell.env.DoString("InAppPurchaseManager.ConfirmPurchase(Bought[1].product, true)", "confirm");
  const std::int32_t tick = f.Game()->Input().FrameCount();
  EXPECT_EQ(f.Stat("Store bought 1"), std::nullopt) << "never inside the confirmation, outside a tick";
  f.shell.world.Frame();
  ASSERT_EQ(f.Game()->Input().FrameCount(), tick + 1);
  EXPECT_EQ(f.Stat("Store bought 1"), "level.pack");
  for (int i = 0; i < 5; ++i) f.shell.world.Frame();
  EXPECT_EQ(f.Stat("Store bought 2"), std::nullopt) << "once";
  EXPECT_TRUE(f.store->OpenTransactions().empty());
}

TEST(LevelCustomStore, TwoProductsOfOneIdAreAnErrorTheLevelScriptSees) {
  StoreShell f("{ 'level.pack', 'level.pack' }");
  ASSERT_TRUE(f.Start()) << (f.shell.Scene() ? f.shell.Scene()->Error() : "no scene");
  const std::optional<std::string> error = f.Stat("Store error");
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("An item with the same key has already been added. Key: level.pack"), std::string::npos) << *error;
  EXPECT_FALSE(f.shell.Scene()->Failed()) << "the level plays on";
}

TEST(LevelCustomStore, APurchaseConfirmedAfterTheLevelEndedReachesNothing) {
  StoreShell f("{ 'level.pack' }");
  ASSERT_TRUE(f.Start());
  f.service->Step(0.0f);
  f.Buy();
  // The player leaves the level before the scripts confirm the purchase.
  f.shell.env.DoString("Scene.Load('Home')", "leave");
  f.shell.world.Frame();
  f.shell.world.Frame();
  ASSERT_EQ(f.shell.Scene(), nullptr);
  ASSERT_EQ(VORNPlayer::Instance, nullptr);
  f.shell.shell.log.Clear();
  f.shell.env.DoString("InAppPurchaseManager.ConfirmPurchase(Bought[1].product, true)", "confirm");
  EXPECT_EQ(f.shell.shell.log.Messages(Platform::LogLevel::Warning),
            std::vector<std::string>{"The level world of the custom store is gone; not announced: level.pack"});
  EXPECT_TRUE(f.store->OpenTransactions().empty()) << "still confirmed at the store";
  f.shell.world.Frame();
}


// The app's own purchase road for a level's product: the level script buys it, the store hands
// it to the app's data manager, whose network manager sends it to the game server stand-in over
// loopback; the server checks the receipt and grants it once without gems, the scripts confirm
// it and the level's callback runs.
struct ServedStore {
  ServedStore()
      : f("{ 'level.pack' }", true),
        certificates(Platform::Servers::MakeLocalCertificates(folder.Root())),
        server(certificates, Options(folder.Root(), f.store->ReceiptPublicKey())) {
    Application::SetVersionForTests("2.5.0");
    GameKernel::ResVersion() = "res-7";
    Rpc::RpcClient::DisableAndroidHttpClient = true;
    network = NetworkManager::Create(f.shell.world);
    f.shell.world.DontDestroyOnLoad(network->Object());
    environment.clock = [] {
      return std::chrono::duration<float>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    environment.deltaTime = [] { return 0.016f; };
    environment.developmentBuild = false;
    environment.caCertificatePath = certificates.caCertificate.string();
    client = Guest(&playerId);

    // The scripts' client: its calls go through this client to the server.
    lua_State* L = f.shell.env.State();
    lua_newtable(L);
    Lua::LuaEnv::SetFunction(L, "CallBinary", [this](lua_State* S) {
      const std::string key = luaL_checkstring(S, 2);
      std::size_t size = 0;
      const char* data = luaL_checklstring(S, 3, &size);
      Lua::LuaRef done = Lua::ArgCallback(S, 4, "CallBinary");
      client->CallBinary(key, std::string(data, size),
                         [done](int code, std::optional<std::string> reply, std::optional<std::string> message) {
                           Lua::CallBack(done, "CallBinary", [&](lua_State* C) {
                             lua_pushinteger(C, code);
                             if (reply) lua_pushlstring(C, reply->data(), reply->size()); else lua_pushnil(C);
                             if (message) lua_pushlstring(C, message->data(), message->size()); else lua_pushnil(C);
                             return 3;
                           });
                         });
      return 0;
    });
    Lua::LuaEnv::SetFunction(L, "CallBinaryWithPublicKey", [this](lua_State* S) {
      const std::string key = luaL_checkstring(S, 2);
      std::size_t size = 0;
      const char* data = luaL_checklstring(S, 3, &size);
      Lua::LuaRef done = Lua::ArgCallback(S, 4, "CallBinaryWithPublicKey");
      client->CallBinaryWithPublicKey(
          key, std::string(data, size),
          [done](int code, std::optional<std::string> reply, std::string, std::optional<std::string> message) {
            Lua::CallBack(done, "CallBinaryWithPublicKey", [&](lua_State* C) {
              lua_pushinteger(C, code);
              if (reply) lua_pushlstring(C, reply->data(), reply->size()); else lua_pushnil(C);
              lua_pushnil(C);
              if (message) lua_pushlstring(C, message->data(), message->size()); else lua_pushnil(C);
              return 4;
            });
          });
      return 0;
    });
    lua_setglobal(L, "ServerClient");
    // The app's data manager's purchase road and its network manager, on the fixture's instance.
    f.shell.env.DoString("Stub = DataManager; package.loaded['Home.CardData'] = { Starter = {} }", "stub");
    for (const char* file : {"DataManager", "NetworkManager"}) {
      std::ifstream in(fs::path(VORN_SOURCE_DIR) / "content/shell/Lua/Manager" / (std::string(file) + ".lua.txt"));
      f.shell.env.DoString(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), file);
    }
    f.shell.env.DoString(R"(
      Stub.BuyProduct, Stub.GetGems, Stub.AddGems = DataManager.BuyProduct, DataManager.GetGems, DataManager.AddGems
      DataManager = Stub
      QuarneManager = QuarneManager or { NewUuid = function() return "level-uuid" end }
      local network = NetworkManager:GetRawInstance()
      network.client, network.state, network.player_id = ServerClient, "online", ")" + playerId + R"("
      Handed = {}
      local buy = DataManager.BuyProduct
      function DataManager:BuyProduct(product, showRetryWindow, custom)
        Handed[#Handed + 1] = product
        return buy(self, product, showRetryWindow, custom)
      end)",
                         "app");
  }
  ~ServedStore() {
    f.shell.world.Destroy(network->Object());
    f.shell.world.Frame();
    client.reset();
    Rpc::RpcClient::DisableAndroidHttpClient = false;
    GameKernel::ResVersion().reset();
  }
  // A new guest at the server, with its token; `player` gets its id.
  std::unique_ptr<Rpc::RpcClient> Guest(std::string* player = nullptr) {
    auto guest = std::make_unique<Rpc::RpcClient>(server.BaseUrl(), environment);
    bool loggedIn = false;
    guest->CallBinaryWithPublicKey("account/guest", "",
                                   [&](int code, std::optional<std::string> reply, std::string, std::optional<std::string>) {
                                     ASSERT_EQ(code, 0);
                                     const nlohmann::json account = nlohmann::json::parse(*reply);
                                     const std::string hex = account.at("access_token").get<std::string>();
                                     std::string token;
                                     for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                                       token.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
                                     guest->SetAccessToken(token);
                                     if (player != nullptr) *player = std::to_string(account.at("player_id").get<std::int64_t>());
                                     loggedIn = true;
                                   });
    Until([&] { return loggedIn; });
    return guest;
  }
  // `client`'s call of `key` with `data`, answered: its reply ("" for none), or "failed <code>".
  std::string Call(Rpc::RpcClient& caller, const std::string& key, const std::string& data) {
    std::optional<std::string> answer;
    caller.CallBinary(key, data, [&](int code, std::optional<std::string> reply, std::optional<std::string>) {
      answer = code == 0 ? reply.value_or("") : "failed " + std::to_string(code);
    });
    Until([&] { return answer.has_value(); });
    return answer.value_or("no answer");
  }
  static Platform::Servers::GameServerOptions Options(const fs::path& folder, std::string receiptKey) {
    Platform::Servers::GameServerOptions options;
    options.accountsDatabase = folder / "accounts.db";
    options.storeReceiptPublicKey = std::move(receiptKey);
    return options;
  }
  // Frames (the level's ticks and the calls' answers) until `done` holds, at most about 20 s.
  template <class Done>
  bool Until(Done done) {
    for (int i = 0; i < 4000 && !done(); ++i) {
      f.shell.world.Frame();
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  std::string Log() {
    std::string all;
    for (const Platform::LogLevel level : {Platform::LogLevel::Info, Platform::LogLevel::Warning, Platform::LogLevel::Error})
      for (const std::string& line : f.shell.shell.log.Messages(level)) all += line + "\n";
    return all;
  }
  std::size_t Logged(const std::string& line) {
    const auto messages = f.shell.shell.log.Messages(Platform::LogLevel::Info);
    return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), line));
  }

  StoreShell f;
  VORN::Testing::ScratchFolder folder;
  Platform::Servers::LocalCertificates certificates;
  Platform::Servers::GameServer server;
  NetworkManager* network = nullptr;
  Rpc::RpcClientEnvironment environment;
  std::string playerId;  // the scripts' guest
  std::unique_ptr<Rpc::RpcClient> client;
};

TEST(LevelCustomStore, ALevelBuysItsOwnProductWhichTheServerChecksAndGrantsOnceWithoutGems) {
  ServedStore s;
  ASSERT_TRUE(s.f.Start()) << (s.f.shell.Scene() ? s.f.shell.Scene()->Error() : "no scene");
  // The level opens its store and, once it is open, buys through it.
  ASSERT_TRUE(s.Until([&] {
    s.f.service->Step(0.0f);
    return s.f.Stat("Store bought 1").has_value();
  })) << "the level's callback never ran:\n" << s.Log();
  EXPECT_EQ(s.f.Stat("Store price"), "0,99 EUR");
  EXPECT_EQ(s.f.Stat("Store bought 1"), "level.pack");
  EXPECT_EQ(s.Logged("DataManager: level.pack granted as the level's product"), 1u);
  EXPECT_EQ(s.f.Lua("DataManager:GetGems()"), "0") << "a level's product grants no gems";
  EXPECT_TRUE(s.f.store->OpenTransactions().empty()) << "confirmed at the store";

  // The same receipt sent again (a hand-over repeated after a restart): the server knows the
  // transaction, the scripts confirm it without a grant, and the level hears nothing more.
  ASSERT_EQ(s.f.Lua("#Handed"), "1");
  s.f.shell.env.DoString("DataManager:BuyProduct(Handed[1], false, { product_id = 'level.pack' })", "again");
  ASSERT_TRUE(s.Until([&] { return s.Logged("DataManager: level.pack was granted before; confirmed without a grant") == 1; }));
  for (int i = 0; i < 5; ++i) s.f.shell.world.Frame();
  EXPECT_EQ(s.f.Stat("Store bought 2"), std::nullopt) << "the callback ran once";
  EXPECT_EQ(s.Logged("DataManager: level.pack granted as the level's product"), 1u);
  EXPECT_EQ(s.f.Lua("DataManager:GetGems()"), "0");
}

// ---- The account and the leaderboard: a level's commands answered from the game server

// The running level's game controller sends the commands with the arguments the level's
// functions give them; the answers come back through the handlers.
struct AccountCommands {
  using Object = Scenes::LevelPlayer::GameController::ScriptObject;
  AccountCommands() {
    EXPECT_TRUE(s.f.Start()) << (s.f.shell.Scene() ? s.f.shell.Scene()->Error() : "no scene");
  }
  Scenes::LevelPlayer::GameController& Controller() { return *s.f.shell.Scene()->Controller(); }
  std::string Plain(const std::string& command) {
    const Object answer = Controller().OnCommand(command, {Object(), Object(), Object()});
    const auto* text = std::get_if<std::string>(&answer);
    return text != nullptr ? *text : "not a text";
  }
  // The int answer, or none when no answer came.
  std::optional<std::int32_t> Int(const std::string& command, std::vector<Object> args) {
    std::optional<std::int32_t> answer;
    Controller().OnCommandWithIntResult(command, args, [&](std::int32_t value) { answer = value; });
    s.Until([&] { return answer.has_value(); });
    return answer;
  }
  // The text answer as JSON: null for no data, "no answer" when the handler never ran.
  nlohmann::json Table(const std::string& command, std::vector<Object> args) {
    std::optional<std::optional<std::string>> answer;
    Controller().OnCommandWithTextResult(command, args, [&](std::optional<std::string> text) { answer = std::move(text); });
    s.Until([&] { return answer.has_value(); });
    if (!answer) return "no answer";
    return *answer ? nlohmann::json::parse(**answer, nullptr, false) : nlohmann::json();
  }
  // The level's argument lists: name / board, then a board's paging, the post's gems, payload,
  // score and board.
  static std::vector<Object> Board(const std::string& board) { return {Object(board), Object(), Object(), Object()}; }
  static std::vector<Object> Page(const std::string& board, double skip, double limit) {
    return {Object(board), Object(skip), Object(limit), Object()};
  }
  static std::vector<Object> Post(double score, const std::string& payload, const std::string& board) {
    return {Object(3.0), Object(payload), Object(score), Object(board)};
  }
  static nlohmann::json Row(int rank, int score, const std::string& uuid, const std::string& payload) {
    return {{"rank", rank}, {"score", score}, {"uuid", uuid}, {"payload", payload}};
  }
  // `json` without its rows' times (a post's time is the server's clock).
  static nlohmann::json Untimed(nlohmann::json json) {
    if (json.is_object()) json.erase("time");
    if (json.is_object() && json.contains("users"))
      for (nlohmann::json& row : json["users"]) row.erase("time");
    return json;
  }

  ServedStore s;
};

TEST(LevelAccountCommands, TheScriptsAnswerNameAndScoresFromTheGameServer) {
  AccountCommands c;
  // Another player leads the board; the scripts' guest chose a name before the level.
  std::string rivalId;
  const std::unique_ptr<Rpc::RpcClient> rival = c.s.Guest(&rivalId);
  ASSERT_NE(c.s.Call(*rival, "leaderboard/post", R"({"board": "weekly", "score": 300, "payload": "best"})").find("\"rank\":1"),
            std::string::npos);
  ASSERT_EQ(c.s.Call(*c.s.client, "account/rename", R"({"name": "Pre \"q\""})"), R"({"name":"Pre \"q\""})");
  c.s.f.shell.env.DoString("NetworkManager:GetRawInstance():LoadUserName()", "name");
  ASSERT_TRUE(c.s.Until([&] { return c.s.f.Lua("NetworkManager:GetRawInstance():UserName()") == "Pre \"q\""; }));
  const std::string me = c.s.playerId;

  EXPECT_EQ(c.Plain("GetUserId"), me);
  EXPECT_EQ(c.Plain("GetUserTag"), me);
  EXPECT_EQ(c.Plain("GetUserName"), "Pre \"q\"");
  EXPECT_EQ(c.Table("GetLeaderBoardScore", AccountCommands::Board("weekly")), nlohmann::json()) << "no data before a post";

  EXPECT_EQ(c.Int("SetUserName", AccountCommands::Board("Ana")), 1);
  EXPECT_EQ(c.Plain("GetUserName"), "Ana");
  EXPECT_EQ(c.s.Call(*c.s.client, "account/name", ""), R"({"name":"Ana"})") << "kept at the server";
  EXPECT_EQ(c.Int("SetUserName", AccountCommands::Board("")), 0) << "a name the server refuses";
  EXPECT_EQ(c.Plain("GetUserName"), "Ana");

  nlohmann::json entry = AccountCommands::Row(2, 120, me, "run-1");
  entry["group"] = 0;
  const nlohmann::json posted = c.Table("PostLeaderBoardScore", AccountCommands::Post(120, "run-1", "weekly"));
  ASSERT_TRUE(posted.is_object()) << posted.dump();
  EXPECT_GE(posted.value("time", 0), 1'600'000'000);
  EXPECT_EQ(AccountCommands::Untimed(posted), entry);
  EXPECT_EQ(AccountCommands::Untimed(c.Table("GetLeaderBoardScore", AccountCommands::Board("weekly"))), entry);
  const nlohmann::json kept = nlohmann::json::parse(c.s.Call(*c.s.client, "leaderboard/rank", R"({"board": "weekly"})"));
  EXPECT_EQ(kept.at("score"), 120) << "kept at the server";
  EXPECT_EQ(kept.at("payload"), "run-1");
  EXPECT_EQ(c.Table("PostLeaderBoardScore", AccountCommands::Post(7.5, "", "weekly")), nlohmann::json())
      << "a score the board cannot keep whole is not posted";

  const nlohmann::json both = {{"group", 0},
                               {"users", {AccountCommands::Row(1, 300, rivalId, "best"), AccountCommands::Row(2, 120, me, "run-1")}}};
  const nlohmann::json second = {{"group", 0}, {"users", {AccountCommands::Row(2, 120, me, "run-1")}}};
  const nlohmann::json none = {{"group", 0}, {"users", nlohmann::json::array()}};
  const struct {
    const char* command;
    std::vector<AccountCommands::Object> args;
    nlohmann::json answer;
  } lists[] = {
      {"GetLeaderBoardScoreList", AccountCommands::Page("weekly", 0, 5), both},
      {"GetLeaderBoardScoreList", AccountCommands::Page("weekly", 1, 1), second},
      {"GetLeaderBoardScoreList", AccountCommands::Page("weekly", 0, 0), none},
      {"GetLeaderBoardScoreList", AccountCommands::Page("other", 0, 5), none},
      // count rows from the player's rank - count / 2: two from rank 1, one from rank 2.
      {"GetLeaderBoardSurroundingUsers", AccountCommands::Page("weekly", 2, 0), both},
      {"GetLeaderBoardSurroundingUsers", AccountCommands::Page("weekly", 1, 0), second},
      {"GetLeaderBoardSurroundingUsers", AccountCommands::Page("other", 2, 0), nlohmann::json()},
  };
  for (const auto& list : lists) {
    SCOPED_TRACE(std::string(list.command) + " " + list.answer.dump());
    EXPECT_EQ(AccountCommands::Untimed(c.Table(list.command, list.args)), list.answer);
  }
}

// A server that cannot be reached, and a network manager that never logged in: every command
// gets the level's failure form, 0 for the name and no data for the board.
TEST(LevelAccountCommands, WithoutTheServerEveryCommandGetsItsFailureForm) {
  for (const bool loggedIn : {true, false}) {
    SCOPED_TRACE(loggedIn ? "unreachable" : "offline");
    AccountCommands c;
    if (loggedIn) {
      // A port nobody listens on: the calls fail.
      c.s.client = std::make_unique<Rpc::RpcClient>("https://127.0.0.1:1/", c.s.environment);
    } else {
      c.s.f.shell.env.DoString("NetworkManager:GetRawInstance().state = 'offline'", "offline");
    }
    EXPECT_EQ(c.Int("SetUserName", AccountCommands::Board("Ana")), 0);
    EXPECT_EQ(c.Plain("GetUserName"), "");
    EXPECT_EQ(c.Table("PostLeaderBoardScore", AccountCommands::Post(120, "p", "weekly")), nlohmann::json());
    EXPECT_EQ(c.Table("GetLeaderBoardScore", AccountCommands::Board("weekly")), nlohmann::json());
    EXPECT_EQ(c.Table("GetLeaderBoardScoreList", AccountCommands::Page("weekly", 0, 5)), nlohmann::json());
    EXPECT_EQ(c.Table("GetLeaderBoardSurroundingUsers", AccountCommands::Page("weekly", 2, 0)), nlohmann::json());
  }
}

}  // namespace
}  // namespace VORN::BrackMoor
