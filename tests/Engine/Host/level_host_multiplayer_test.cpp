// The level host in a multiplayer game matched over the loopback lobby and relay: the seed from
// the game id on every peer, and the lobby's players as the level's scripts read them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Simulation/Multiplayer/MultiplayerManager.h"
#include "platform/log/Log.h"
#include "tests/Engine/Host/HostTesting.h"
#include "tests/Engine/Scripting/ScriptEvaluation.h"
#include "tests/Engine/Simulation/MultiplayerLoopback.h"
#include "tests/Engine/Host/LevelHostTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using Testing::LevelHost;
using Testing::PumpLoad;
using Testing::SampleSource;

// Two lobby clients matched into one game over the loopback lobby and relay.
struct MatchedPair {
  MatchedPair() {
    lobby.RelayPort = relay.Port();
    for (auto* manager : {&first, &second}) {
      manager->OverridingLevel = [] { return std::optional<std::string>("sample"); };
      runner.Start(manager->Matchmake(nullptr, [this](bool ok, const std::string& why) {
        EXPECT_TRUE(ok) << why;
        ++launched;
      }));
    }
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (launched < 2 && std::chrono::steady_clock::now() < bound) {
      runner.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  Multiplayer::Testing::LoopbackRelay relay;
  Multiplayer::Testing::LoopbackLobby lobby;
  Multiplayer::MultiplayerManager first{Multiplayer::Testing::Loopback(lobby)};
  Multiplayer::MultiplayerManager second{Multiplayer::Testing::Loopback(lobby)};
  Platform::RoutineRunner runner;
  int launched = 0;
};

TEST_F(LevelHost, AMultiplayerGameSeedsFromItsGameIdSoEveryPeerAgreesAndItsScriptsReadTheLobby) {
  MatchedPair pair;
  ASSERT_EQ(pair.launched, 2);
  ASSERT_EQ(pair.first.GameId(), "game-match");
  // FNV-1a of "game-match": a fixed function of the id, never of the clock or of the peer.
  constexpr std::int32_t GameMatchSeed = -1146052265;
  const LevelSource source = SampleSource();
  for (auto* manager : {&pair.first, &pair.second}) {
    VORNPlayer peer(HostScene{.Multiplayer = manager});
    EXPECT_FALSE(peer.IsSinglePlayerGame());
    EXPECT_EQ(peer.NewSharedDataLoaderBuilder(source).Build()->RandomSeed(), GameMatchSeed);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(peer.NewSharedDataLoaderBuilder(source).Build()->RandomSeed(), GameMatchSeed);
    peer.RandomSeed = 77;
    EXPECT_EQ(peer.NewSharedDataLoaderBuilder(source).Build()->RandomSeed(), 77) << "a given seed still wins";
  }
  // A finished game is single player again: the next level seeds from the clock.
  pair.second.Finished = true;
  EXPECT_TRUE(VORNPlayer(HostScene{.Multiplayer = &pair.second}).IsSinglePlayerGame());

  // The whole load on the first peer: the level is multiplayer, seeded from the game id, the
  // local player is the lobby's position, and the scripts name the lobby's players.
  VORNPlayer::OverridingLevelSource = SampleSource();
  VORNPlayer host(HostScene{.Multiplayer = &pair.first});
  host.Start();
  PumpLoad(host);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  const Simulation::SharedData& data = *host.LevelData();
  EXPECT_TRUE(data.IsMultiplayer);
  EXPECT_EQ(data.RandomSeed, GameMatchSeed);
  EXPECT_EQ(data.CurrentPlayerId, pair.first.PlayerPosition());
  EXPECT_EQ(data.PlayerCount, 2);
  auto* engine = dynamic_cast<Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine*>(host.Scripts()->Runtime().GetScriptingEngine());
  ASSERT_NE(engine, nullptr);
  const auto players = pair.first.Players();
  ASSERT_EQ(players.size(), 2u);
  const auto eval = [&](const std::string& expression) {
    return Scripting::Testing::EvaluateAsText(*engine, host.Game()->EndGame(), expression);
  };
  EXPECT_EQ(eval("VORN.GetMultiplayerGamePlayerId(1)"), players[0].id.value_or("nil"));
  EXPECT_EQ(eval("VORN.GetMultiplayerGamePlayerId(2)"), players[1].id.value_or("nil"));
  EXPECT_EQ(eval("VORN.GetMultiplayerGamePlayerDisplayName(1)"), "nil") << "the lobby names no one";
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
