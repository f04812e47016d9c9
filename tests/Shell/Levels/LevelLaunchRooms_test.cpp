// The level launch from the shell in a multiplayer game: the main-thread queue with the room
// choice, and the connect operations and the scripts' multiplayer wrappers against the loopback
// lobby and relay.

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
#include <nlohmann/json.hpp>

#include "Engine/Host/VORNPlayer.h"
#include "Shell/Services/SimulationManager.h"
#include "Shell/Ui/ZendoAdapters.h"
#include "tests/Engine/Simulation/MultiplayerLoopback.h"
#include "tests/Shell/ShellTesting.h"

namespace VORN::BrackMoor {
namespace {

using Engine::QVBridge::VORNPlayer;

// ---- The main-thread queue and the room choice

TEST(LevelLaunchRooms, QueuedActionsRunOnePerFrameInOrder) {
  Testing::ShellFixture fixture;
  Platform::SceneWorld world;
  SimulationManager* manager = SimulationManager::Create(world);
  std::vector<int> ran;
  // The index is captured by value, so each action records its own number and the final list shows
  // the order in which they ran.
  for (int i = 0; i < 3; ++i) manager->Enqueue([&ran, i] { ran.push_back(i); });
  EXPECT_EQ(manager->QueuedActions(), 3u);
  // Checking after each frame is what proves the pace: a queue emptied in one go would already
  // hold three entries after frame 1.
  for (int frame = 1; frame <= 3; ++frame) {
    world.Frame();
    EXPECT_EQ(ran.size(), static_cast<std::size_t>(frame));
  }
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  // A further frame on the empty queue adds nothing, so an action leaves the queue when it runs.
  world.Frame();
  EXPECT_EQ(ran.size(), 3u);
}

TEST(LevelLaunchRooms, ChoosesTheFirstRoomOfTheLevelWithAFreeSeat) {
  using Engine::Multiplayer::PlayerInfo;
  using Engine::Multiplayer::RoomInfo;
  auto room = [](std::string game, std::string id, std::int32_t max, std::vector<PlayerInfo> players) {
    RoomInfo info;
    info.gameName = std::move(game);
    info.roomId = std::move(id);
    info.maxPlayers = max;
    info.players = std::move(players);
    return info;
  };
  // A player counts as present through the id; the default-made one has none and stands for an
  // empty seat.
  const PlayerInfo present{std::string("p1"), std::nullopt};
  const PlayerInfo absent{};
  // For "lvl", r2 has two ids for two seats and is full. r3 lists two players but only one id, so
  // one seat is free. r4 is free as well, but r3 comes first and wins.
  const std::vector<RoomInfo> rooms = {room("other", "r1", 2, {}), room("lvl", "r2", 2, {present, present}),
                                       room("lvl", "r3", 2, {present, absent}), room("lvl", "r4", 2, {})};
  const RoomInfo* chosen = SimulationManager::ChooseRoom(rooms, "lvl");
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->roomId, "r3") << "another game's room and a full room skipped, an absent player not counted";
  EXPECT_EQ(SimulationManager::ChooseRoom(rooms, "none"), nullptr);
  EXPECT_TRUE(SimulationManager::AllPlayersJoined(rooms[1]));
  EXPECT_FALSE(SimulationManager::AllPlayersJoined(rooms[2]));
  // An id that is set but empty does not count as a joined player either.
  EXPECT_FALSE(SimulationManager::AllPlayersJoined(room("lvl", "r5", 2, {present, PlayerInfo{std::string(), std::nullopt}})));
}

// ---- The connect operations against the loopback lobby and relay

struct LobbyShell {
  LobbyShell() {
    // The lobby needs the relay's port before anyone connects, and the shared lobby slot has to be
    // filled before the manager makes a connection.
    lobby.RelayPort = relay.Port();
    SimulationManager::Lobby() = Engine::Multiplayer::Testing::Loopback(lobby);
    manager = SimulationManager::Create(world);
    // The level the shell will ask for; the other players in these tests use the same name so that
    // they meet in one pool or room.
    VORNPlayer::OverridingLevelSource = SimulationManager::PlayLevelSource("Level", "", std::nullopt, "");
  }
  // Both slots are static and outlive this object. Left set, they would point the next test at a
  // lobby that no longer exists and at this test's level.
  ~LobbyShell() {
    SimulationManager::Lobby() = {};
    VORNPlayer::OverridingLevelSource.reset();
  }
  // Frames of the shell and of the other player until `done`, within five seconds.
  template <class Done>
  bool Until(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);  // a hang guard
    // Both players run on this one thread in turns, so a wait on either side has to advance both;
    // pumping only one would leave it waiting for the other.
    while (!done() && std::chrono::steady_clock::now() < end) {
      world.Frame();
      other.Pump();
      // Gives the loopback time to answer instead of spinning through frames.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asks once more, so a condition met in the last pass still counts. The predicate is called
    // many times and must bear that.
    return done();
  }
  // Records what a connect operation reports. The callback keeps a pointer to this object, so the
  // object must stay in place for as long as the callback can run. Tests wait on called and look
  // at success only afterwards, because false alone could also mean that no answer has come yet.
  struct Outcome {
    bool called = false, success = false;
    std::string reason;
    Engine::Multiplayer::MultiplayerManager::ResultCallback Callback() {
      return [this](bool ok, const std::string& why) {
        called = true;
        success = ok;
        reason = why;
      };
    }
  };

  // Members go in reverse order, so the other player's runner and the world, with the manager in
  // it, are gone before the lobby and the relay they talk to.
  Testing::ShellFixture shell;
  Engine::Multiplayer::Testing::LoopbackRelay relay;
  Engine::Multiplayer::Testing::LoopbackLobby lobby;
  Platform::SceneWorld world;
  SimulationManager* manager = nullptr;
  // Runs the other player's routines outside the world; they advance only inside Until.
  Platform::RoutineRunner other;
};

TEST(LevelLaunchRooms, MatchmakesForTheLevelInTheSlotWhenMatchmakingStarts) {
  LobbyShell shell;
  LobbyShell::Outcome mine, theirs;
  shell.manager->StartRoutine(shell.manager->StartMatchmake(nullptr, mine.Callback()));
  VORNPlayer::OverridingLevelSource->Level = "Rewritten";  // after the start: not read
  Engine::Multiplayer::MultiplayerManager peer(Engine::Multiplayer::Testing::Loopback(shell.lobby));
  peer.OverridingLevel = [] { return std::optional<std::string>("Level"); };
  shell.other.Start(peer.Matchmake(nullptr, theirs.Callback()));
  ASSERT_TRUE(shell.Until([&] { return mine.called && theirs.called; }));
  EXPECT_TRUE(mine.success) << mine.reason;
  EXPECT_TRUE(theirs.success) << theirs.reason;
  ASSERT_NE(shell.manager->Multiplayer(), nullptr);
  // Either player may be placed first: the positions are 1 and 2 in some order, so the sum is 3 in
  // both cases.
  EXPECT_EQ(shell.manager->GetPlayerPosition() + peer.PlayerPosition(), 3);
  EXPECT_TRUE(shell.world.IsAlive(shell.world.Find(MultiplayerManagerComponent::ObjectName)));
  int tickets = 0;
  for (const auto& command : shell.lobby.Received()) {
    // The lobby records other commands too; only tickets are counted, one for each player.
    if (command["cmd"] != "addTicket") continue;
    ++tickets;
    // Had the rewritten slot been read, the shell's ticket would name "Rewritten" here and the two
    // players would wait in different pools.
    EXPECT_EQ(command["poolName"], "Level");
    EXPECT_EQ(command["numPlayers"], 2);
  }
  EXPECT_EQ(tickets, 2);
}

TEST(LevelLaunchRooms, ConnectMultiplayerCreatesARoomThatTheHostStartsOnceItIsFull) {
  LobbyShell shell;
  EXPECT_THROW(shell.manager->IsGameHost(), std::logic_error) << "no manager before a connect";
  LobbyShell::Outcome mine, theirs;
  shell.manager->StartRoutine(shell.manager->ConnectMultiplayer(nullptr, mine.Callback()));
  // No room of the level yet: the shell creates one and hosts it.
  ASSERT_TRUE(shell.Until([&] {
    auto* m = shell.manager->Multiplayer();
    // These come up in stages: the manager, then its client, then the room id once the room
    // exists. The null checks must come first because early frames have neither.
    return m != nullptr && m->Client() != nullptr && !m->Client()->RoomId.empty();
  }));
  EXPECT_TRUE(shell.manager->IsGameHost());
  Engine::Multiplayer::MultiplayerManager guest(Engine::Multiplayer::Testing::Loopback(shell.lobby));
  std::vector<Engine::Multiplayer::RoomInfo> rooms;
  // Each new list replaces the last one, so rooms holds the latest state. The result callback
  // fires later, when the game has started.
  shell.other.Start(guest.ConnectAndPlay([&rooms](const auto& list) { rooms = list; }, nullptr, nullptr, theirs.Callback()));
  ASSERT_TRUE(shell.Until([&] { return !rooms.empty(); }));
  ASSERT_EQ(rooms[0].gameName, "Level");
  EXPECT_EQ(rooms[0].roomName, "test");
  EXPECT_EQ(rooms[0].maxPlayers, 2);
  guest.JoinRoom(*rooms[0].roomId);
  // The full room's update makes the host start the game: both relay links come up.
  ASSERT_TRUE(shell.Until([&] { return mine.called && theirs.called; }));
  EXPECT_TRUE(mine.success) << mine.reason;
  EXPECT_TRUE(theirs.success) << theirs.reason;
  const auto infos = shell.shell.log.Messages(Platform::LogLevel::Info);
  // Only the presence of these lines is checked, not their order: the shell found no room, saw
  // both seats taken and started the game as host.
  for (const char* line : {"Multiplayer: no room to join, create a new one", "Multiplayer: all players joined",
                           "Multiplayer: host starting game"}) {
    EXPECT_NE(std::find(infos.begin(), infos.end(), line), infos.end()) << line;
  }

  // CreateMultiplayer replaces the manager with one that survives scene loads; DestroyMultiplayer removes it.
  shell.manager->CreateMultiplayer(nullptr, nullptr);
  EXPECT_TRUE(shell.world.SurvivesSceneLoads(shell.world.Find(MultiplayerManagerComponent::ObjectName)));
  shell.manager->DestroyMultiplayer();
  shell.world.Frame();
  EXPECT_EQ(shell.manager->Multiplayer(), nullptr);
}

// ---- The multiplayer wrappers from the scripts' table, against the loopback lobby and relay

struct LuaLobbyShell : LobbyShell {
  // The base has already set up the lobby link and the manager when the functions are bound.
  LuaLobbyShell() {
    SimulationManager::BindLua(env.State());
    env.DoString("Events = {}", "events");
  }
  // Joins the entries in the order they were added, so one comparison covers both content and
  // order. A result that is not a string reads as "?".
  std::string Events() { return env.DoString("return table.concat(Events, ',')", "events")[0].AsString().value_or("?"); }
  // Wraps the text in tostring, so it must be a single expression; false and nil come back as the
  // words "false" and "nil".
  std::string Lua(const char* expression) {
    return env.DoString(std::string("return tostring(") + expression + ")", "lua")[0].AsString().value_or("?");
  }
  Lua::LuaEnv env;
};

TEST(LevelLaunchRoomsFromLua, ConnectMultiplayerReportsTheRelayAndTheGameStartOnTheMainThread) {
  LuaLobbyShell shell;
  // What is a std::logic_error for C++ callers reaches the scripts as a Lua error.
  EXPECT_THROW(shell.env.DoString("SimulationService.IsGameHost()", "c"), Lua::LuaError) << "no manager before a connect";
  // Both callbacks write to the one global Events list. The start callback is registered in the
  // same chunk as the connect, before any frame runs, so the start cannot be missed. Handle stays
  // global for the check further down.
  shell.env.DoString(R"(
    Handle = SimulationService.ConnectMultiplayer(nil, function(ok, reason) Events[#Events + 1] = "result " .. tostring(ok) .. " " .. tostring(reason) end)
    SimulationService.OnGameStart(function() Events[#Events + 1] = "game start" end))", "connect");
  // No room of the level yet: the shell creates one and hosts it; a guest joins it.
  ASSERT_TRUE(shell.Until([&] {
    auto* m = shell.manager->Multiplayer();
    return m != nullptr && m->Client() != nullptr && !m->Client()->RoomId.empty();
  }));
  EXPECT_EQ(shell.Lua("SimulationService.IsGameHost()"), "true");
  Engine::Multiplayer::MultiplayerManager guest(Engine::Multiplayer::Testing::Loopback(shell.lobby));
  std::vector<Engine::Multiplayer::RoomInfo> rooms;
  LobbyShell::Outcome theirs;
  shell.other.Start(guest.ConnectAndPlay([&rooms](const auto& list) { rooms = list; }, nullptr, nullptr, theirs.Callback()));
  ASSERT_TRUE(shell.Until([&] { return !rooms.empty(); }));
  guest.JoinRoom(*rooms[0].roomId);
  // Waits for the game start and not for the connect result, because the start is the later of the
  // two events on this side.
  ASSERT_TRUE(shell.Until([&] { return shell.Events().find("game start") != std::string::npos && theirs.called; }));
  EXPECT_TRUE(theirs.success) << theirs.reason;
  EXPECT_TRUE(shell.Until([&] { return shell.Lua("Routine.IsDone(Handle)") == "true"; })) << "the handle ends with the routine";
  EXPECT_EQ(shell.Events(), "result true nil,game start") << "the game start runs through the queue, a frame later";
  // The shell created the room and holds position 1; in the next test, where the scripts join
  // another player's room, they get 2.
  EXPECT_EQ(shell.Lua("SimulationService.GetPlayerPosition()"), "1");
  EXPECT_EQ(shell.Lua("SimulationService.IsPlayerQuit()"), "false");
  // next gives nil for an empty table but raises an error for nil, so this also shows that a table
  // is returned before any game has ended.
  EXPECT_EQ(shell.Lua("next(SimulationService.GetGameResult())"), "nil") << "no game has ended";
}

TEST(LevelLaunchRoomsFromLua, CreateMultiplayerHandsRoomsToTheScriptsWhichJoinOneAndHearTheStart) {
  LuaLobbyShell shell;
  // Another player hosts a room of the level.
  Engine::Multiplayer::MultiplayerManager host(Engine::Multiplayer::Testing::Loopback(shell.lobby));
  LobbyShell::Outcome theirs;
  std::vector<Engine::Multiplayer::RoomInfo> hostRooms;
  shell.other.Start(host.ConnectAndPlay(nullptr, [&hostRooms](const auto& room) { hostRooms.push_back(room); }, nullptr, theirs.Callback()));
  // The host asks for its room only when it has a player id from the lobby, and the scripts start
  // only when the room has its id, so the room is there for them to find.
  ASSERT_TRUE(shell.Until([&] { return host.Client() != nullptr && !host.Client()->PlayerId.empty(); }));
  host.CreateRoom("Level", "their room", 2);
  ASSERT_TRUE(shell.Until([&] { return !host.Client()->RoomId.empty(); }));

  // The scripts list the rooms, join the one of the level with the table they were given, and
  // see each room update with its players.
  shell.env.DoString(R"(
    SimulationService.CreateMultiplayer(function(rooms)
      for _, room in ipairs(rooms) do
        Events[#Events + 1] = "room " .. room.gameName .. "/" .. room.roomName .. " of " .. room.maxPlayers
        if room.gameName == "Level" then SimulationService.JoinRoom(room) end
      end
    end, function(room) Events[#Events + 1] = "update " .. #room.players end)
    SimulationService.OnGameStart(function() Events[#Events + 1] = "game start" end))", "create");
  // An update with two players means the scripts' JoinRoom went through and both seats are taken.
  ASSERT_TRUE(shell.Until([&] { return shell.Events().find("update 2") != std::string::npos; })) << shell.Events();
  EXPECT_EQ(shell.Lua("SimulationService.IsGameHost()"), "false");
  // Started by hand: this host uses the manager directly, whereas the shell's ConnectMultiplayer
  // in the tests above starts the game by itself once the room is full.
  host.StartGame();
  ASSERT_TRUE(shell.Until([&] { return shell.Events().find("game start") != std::string::npos && theirs.called; })) << shell.Events();
  EXPECT_TRUE(theirs.success) << theirs.reason;
  // Searching backwards from position 0 is a starts-with test. Only the beginning is fixed, so
  // later entries such as the game start may follow it.
  EXPECT_EQ(shell.Events().rfind("room Level/their room of 2,update 2", 0), 0u) << shell.Events();
  EXPECT_EQ(shell.Lua("SimulationService.GetPlayerPosition()"), "2");

  // Bad arguments are errors naming the function; DestroyMultiplayer leaves no manager.
  for (const char* call : {"SimulationService.JoinRoom('r1')", "SimulationService.JoinRoom({ maxPlayers = 'two' })",
                           "SimulationService.CreateRoom('a', 'b', 'x')", "SimulationService.CreateRoom('a', 'b', 2.5)",
                           "SimulationService.OnGameStart(5)", "SimulationService.ConnectMultiplayer(nil, 'x')",
                           "SimulationService.OnRoomListUpdate('r1')", "SimulationService.OnRoomListUpdate({ 'r1' })",
                           "SimulationService.OnRoomInfoUpdate(nil)"}) {
    // The manager still exists at this point, so these errors come from the arguments and not from
    // a missing connection. That is why the loop has to stay ahead of DestroyMultiplayer.
    EXPECT_THROW(shell.env.DoString(call, "bad"), Lua::LuaError) << call;
  }
  shell.env.DoString("SimulationService.DestroyMultiplayer()", "destroy");
  shell.world.Frame();
  EXPECT_EQ(shell.manager->Multiplayer(), nullptr);
  // With the manager gone, a call that needs one raises an error again, as it did before the first
  // connect.
  EXPECT_THROW(shell.env.DoString("SimulationService.StartGame()", "c"), Lua::LuaError);
}

TEST(LevelLaunchRoomsFromLua, ReconnectTakesThePlayerIdFromTheInputFieldAndRejoinsTheGame) {
  LuaLobbyShell shell;
  // A game of two launched by matchmaking; this player's id is kept.
  LobbyShell::Outcome first, peerOutcome;
  shell.manager->StartRoutine(shell.manager->StartMatchmake(nullptr, first.Callback()));
  Engine::Multiplayer::MultiplayerManager peer(Engine::Multiplayer::Testing::Loopback(shell.lobby));
  peer.OverridingLevel = [] { return std::optional<std::string>("Level"); };
  shell.other.Start(peer.Matchmake(nullptr, peerOutcome.Callback()));
  ASSERT_TRUE(shell.Until([&] { return first.called && peerOutcome.called; }));
  ASSERT_TRUE(first.success) << first.reason;
  // Id and position are copied now, while the launched game's manager is in place, to be compared
  // with those after the reconnect.
  const std::string playerId = shell.manager->Multiplayer()->Client()->PlayerId;
  const std::int32_t position = shell.manager->GetPlayerPosition();

  // The field the scripts' reconnect page shows: a scene object's canvas input field.
  Platform::Canvas::Canvas canvas;
  Platform::Canvas::Node& fieldNode = canvas.Root().CreateChild("PlayerId");
  // Makes the node an input field; without this part the object would have no text to read.
  fieldNode.InputComponent.emplace();
  // The reconnect looks the field up by this name among active scene objects, and the view added
  // next leads from the object to the canvas node.
  const Platform::SceneObjectId field = shell.world.CreateObject(std::string(SimulationManager::PlayerIdFieldName));
  shell.world.AddComponent<ZENDO::UiView>(field, fieldNode.Handle());
  // The chunk clears Events first, so each of the four runs below sees only its own result.
  const char* reconnect = R"(
    Events = {}
    Handle = SimulationService.Reconnect(nil, function(ok, reason) Events[#Events + 1] = tostring(ok) .. " " .. tostring(reason) end))";

  // An empty field and a missing one report the reason and connect nothing.
  shell.env.DoString(reconnect, "empty");
  // No frame has run since the call: a reconnect without an id reports its failure straight away.
  EXPECT_EQ(shell.Events(), "false No player id to reconnect: the player id field is empty.");
  // An inactive object is not found, so hiding the field stands for a page without one.
  shell.world.SetActive(field, false);
  shell.env.DoString(reconnect, "missing");
  EXPECT_EQ(shell.Events(),
            "false No player id to reconnect: no active \"PlayerIdInputField\" with an input field.");
  shell.world.SetActive(field, true);
  EXPECT_EQ(shell.manager->GetPlayerPosition(), position) << "the game's manager is still the one in place";

  // The kept id rejoins the launched game in its place.
  fieldNode.InputComponent->Value = playerId;
  shell.env.DoString(reconnect, "reconnect");
  ASSERT_TRUE(shell.Until([&] { return shell.Events() != ""; }));
  EXPECT_EQ(shell.Events(), "true nil");
  EXPECT_EQ(shell.manager->Multiplayer()->Client()->PlayerId, playerId);
  // The same position shows that the player got the old seat back and did not enter as somebody
  // new.
  EXPECT_EQ(shell.manager->GetPlayerPosition(), position);
  bool sentId = false;
  // Goes through everything the lobby has received and needs one command that both opens a
  // connection and carries the kept id.
  for (const auto& command : shell.lobby.Received())
    sentId = sentId || (command["cmd"] == "initConnection" && command["playerId"] == playerId);
  EXPECT_TRUE(sentId) << "the field's id went to the lobby";

  // Text that is no UTF-8 cannot be sent: a failure, not a crash.
  fieldNode.InputComponent->Value = "\xff\xfe";
  shell.env.DoString(reconnect, "bytes");
  ASSERT_TRUE(shell.Until([&] { return shell.Events() != ""; }));
  // Only the failure is fixed here; the wording of the reason is left open and printed if the
  // check fails.
  EXPECT_EQ(shell.Events().rfind("false ", 0), 0u) << shell.Events();
}

}  // namespace
}  // namespace VORN::BrackMoor
