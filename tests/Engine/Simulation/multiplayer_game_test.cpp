// A two-client multiplayer game over the loopback lobby and relay: both clients play the services
// fixture level in lockstep through their multiplayer proxies until it ends, and the end of game
// hands the result to both managers (the match's result, and the match finished).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Flow/CheckPointSystem.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Multiplayer/MultiplayerInputProxy.h"
#include "Engine/Simulation/Multiplayer/MultiplayerManager.h"
#include "platform/routines/Routine.h"
#include "tests/Engine/Simulation/MultiplayerLoopback.h"
#include "tests/Engine/Simulation/SampleLevelTesting.h"

namespace VORN::Engine::Multiplayer {
namespace {

namespace Sim = Simulation;

using Testing::Loopback;

// One client: its manager, proxy and game, on a level of its own (a game changes its level's
// players and gold).
struct Client {
  explicit Client(const Testing::LoopbackLobby& lobby) : manager(Loopback(lobby)) {
    manager.OverridingLevel = [] { return std::optional<std::string>("services_level"); };
  }
  void Start() {
    level = Sim::Testing::LoadLevel(VORN_SERVICES_LEVEL);
    level->CurrentPlayerId = manager.PlayerPosition();
    level->PlayerCount = static_cast<std::int32_t>(manager.Players().size());
    proxy = std::make_unique<MultiplayerInputProxy>(manager, ReplayRecord::MapData{});
    game = std::make_unique<Sim::HeadlessGame>(level, 1234, 1.0f, proxy.get(), true);
  }
  bool Ended() const { return game->EndGame().GameEnded(); }

  MultiplayerManager manager;
  bool launched = false;
  std::shared_ptr<Sim::SharedData> level;
  std::unique_ptr<MultiplayerInputProxy> proxy;
  std::unique_ptr<Sim::HeadlessGame> game;
};

TEST(MultiplayerGame, BothManagersHoldTheResultWhenTheGameEnds) {
  Testing::LoopbackRelay relay;
  Testing::LoopbackLobby lobby;
  lobby.RelayPort = relay.Port();
  Client host(lobby), guest(lobby);
  Platform::RoutineRunner runner;
  for (Client* client : {&host, &guest}) {
    runner.Start(client->manager.Matchmake(nullptr, [client](bool ok, const std::string& why) {
      EXPECT_TRUE(ok) << why;
      client->launched = true;
    }));
  }
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!(host.launched && guest.launched) && std::chrono::steady_clock::now() < bound) {
    runner.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(host.launched && guest.launched);
  ASSERT_EQ(host.manager.GameId(), guest.manager.GameId());
  for (Client* client : {&host, &guest}) {
    client->Start();
    runner.Start(client->manager.UploadLooper());
  }
  EXPECT_FALSE(host.manager.Finished);

  // The relay closes one frame per round; each client uploads its commands (the wave calls of
  // its headless player) and steps its game, which admits a tick for every frame it has.
  while (!(host.Ended() && guest.Ended()) && std::chrono::steady_clock::now() < bound) {
    relay.EmitFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    runner.Pump();
    for (Client* client : {&host, &guest}) {
      for (int step = 0; step < 4 && !client->Ended() && client->game->Step(); ++step) {
      }
    }
  }
  ASSERT_TRUE(host.Ended() && guest.Ended()) << "frames " << relay.FrameCount() << ", ticks " << host.game->Input().FrameCount();
  EXPECT_EQ(host.game->EndGame().EndReason(), "waves finished, no enemy left");
  EXPECT_EQ(host.game->Input().FrameCount(), guest.game->Input().FrameCount());
  EXPECT_EQ(Sim::CheckPointSystem::ComputeHash(host.game->Actions().GetUnitComponentGroup()),
            Sim::CheckPointSystem::ComputeHash(guest.game->Actions().GetUnitComponentGroup()));
  const Sim::PlayerEndResults victory = {{1, Sim::PlayerEndResult{Sim::EndStatus::Victory, std::nullopt}}};
  for (Client* client : {&host, &guest}) {
    EXPECT_TRUE(client->manager.Finished);
    EXPECT_FALSE(client->manager.PlayerQuit);
    EXPECT_EQ(client->manager.GameResult, victory);
    EXPECT_EQ(client->manager.GameResult, client->game->EndGame().PlayerEndResults());
  }
}

}  // namespace
}  // namespace VORN::Engine::Multiplayer
