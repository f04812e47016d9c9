// A two-player game over the loopback relay, played by a real game on one client while the
// other client sends its commands, and its replay: `vorn replay` of the client's record starts
// with the record's two players and ends on the game's final checkpoint. The level's script
// reads the player count, so a replay that started with one player would play another game.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Flow/CheckPointSystem.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputProxy.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Multiplayer/MultiplayerClient.h"
#include "Engine/Simulation/Replay/ReplayFile.h"
#include "tests/Engine/Data/LoadingTesting.h"
#include "tests/Engine/Simulation/MultiplayerLoopback.h"
#include "tests/apps/RunVorn.h"

namespace VORN::Testing {
namespace {

namespace fs = std::filesystem;
namespace Sim = Engine::Simulation;
using Engine::Multiplayer::MultiplayerClient;
using Engine::Multiplayer::PlayerInfo;

// The game's side of a client: frames from the relay, commands to it. Scripts may read no
// outside value in a multiplayer game; this level's script reads none.
class RelayProxy final : public Sim::InputProxy {
 public:
  explicit RelayProxy(MultiplayerClient& client) : m_client(client) {}
  bool DequeueTriggerData(const std::string&, std::vector<std::uint8_t>& value) override {
    value.clear();
    return false;
  }
  void EnqueueTriggerData(const std::string&, const std::vector<std::uint8_t>&) override {}
  bool DequeueTriggerData(const std::string&, std::string& value) override {
    value.clear();
    return false;
  }
  void EnqueueTriggerData(const std::string&, const std::string&) override {}
  void RecordOrCheckTriggerFunctionCall(const std::string&, const std::string*) override {}
  bool NextFrame(Sim::FrameInput*& frame) override { return m_client.NextFrame(frame); }
  void RecordInput(const Sim::OneInput& input) override { m_client.RecordInput(input); }
  void RecordCheckPoint(const std::string&, std::int32_t, const std::map<std::int32_t, std::vector<std::uint8_t>>&) override {}
  Platform::Routine Finish() override { co_return; }
  std::int32_t GetTargetFrameRate() override { return 32; }

 private:
  MultiplayerClient& m_client;
};

// The sample level with a script that records the player count and builds one more tower per
// player after the first.
fs::path PlayerCountLevel(const fs::path& root) {
  const fs::path level = root / "levels" / "duel";
  fs::create_directories(level);
  for (const auto& entry : fs::directory_iterator(VORN_SAMPLE_LEVEL)) fs::copy(entry.path(), level / entry.path().filename());
  std::ofstream(level / "Trigger.lua.txt", std::ios::app) << R"(
VORN.OnMapStart(function()
  VORN.LogEndGameNumberValue("Players", VORN.GetPlayerCount())
  for i = 2, VORN.GetPlayerCount() do
    VORN.CreateUnit(VORN.GetPlayerTeamId(1), 1, "ArrowTower", 12 + 4 * i, 8, 0, 1)
  end
end)
)";
  return level;
}

template <class Done>
bool WaitFor(Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(VornReplayMultiplayer, ATwoClientGamesReplayEndsOnItsFinalCheckPoint) {
  VORN::Test::TempTree tree;
  const fs::path level = PlayerCountLevel(tree.Root());
  Engine::QVBridge::SharedDataLoader::Builder builder("duel");
  builder.LoadFromDisk(level.parent_path().generic_string(), std::map<std::string, std::string>{{"duel", level.generic_string()}});
  builder.PackagesDiskPath = VORN_PACKAGES;
  const auto loader = builder.Build();
  Engine::QVBridge::SharedDataLoader::MapData mapData;
  ASSERT_FALSE(VORN::Test::RunToEnd(loader->Load([](float) {}, &mapData)));
  constexpr std::int32_t Seed = 4321;
  mapData.set_random_seed(Seed);
  mapData.set_frame_rate(32);  // as the multiplayer proxy records it

  Engine::Multiplayer::Testing::LoopbackRelay relay;
  std::vector<std::string> log;
  MultiplayerClient host([&log](const std::string& line) { log.push_back(line); });
  MultiplayerClient guest([](const std::string&) {});
  const std::vector<PlayerInfo> players{{"p0", "Host"}, {"p1", "Guest"}};
  host.PlayerId = "p0";
  guest.PlayerId = "p1";
  for (MultiplayerClient* client : {&host, &guest}) {
    client->ResendAfterMs = 20;
    client->OnGameLaunch("duel", "127.0.0.1", relay.Port(), players);
  }
  ASSERT_TRUE(WaitFor([&] { return relay.ClientCount() == 2; }));

  // The host plays the level as player 1 of 2 and calls every wave; the guest sends a command
  // now and then. The relay closes a frame only once the host has played the one before.
  Sim::SharedData& shared = *loader->SharedData;
  shared.PlayerCount = 2;
  shared.CurrentPlayerId = 1;
  RelayProxy proxy(host);
  constexpr std::int32_t Ticks = 400;
  std::uint32_t finalHash = 0;
  {
    Sim::HeadlessGame game(loader->SharedData, Seed, 1.0f, &proxy);
    Engine::Scripting::LevelScriptHost scripts(game);
    while (game.Input().FrameCount() < Ticks) {
      const std::int32_t frame = game.Input().FrameCount();
      if (frame % 50 == 7) {
        Sim::OneInput input;
        input.mutable_text_command()->set_command("guest " + std::to_string(frame));
        guest.RecordInput(input);
        guest.UploadLocalInput(std::nullopt, std::nullopt);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      relay.EmitFrame();
      const bool ticked = WaitFor([&] {
        guest.ResendPendingUploads();
        host.ResendPendingUploads();
        if (!game.Step()) return false;
        scripts.AfterTick();
        host.UploadLocalInput(std::nullopt, std::nullopt);
        return true;
      });
      ASSERT_TRUE(ticked) << "frame " << frame << " did not arrive";
    }
    const auto counted = game.EndGame().EndGameStats.find("Players");
    ASSERT_NE(counted, game.EndGame().EndGameStats.end());
    EXPECT_EQ(std::get<double>(counted->second), 2.0);
    finalHash = static_cast<std::uint32_t>(Sim::CheckPointSystem::ComputeHash(game.Actions().GetUnitComponentGroup()));
  }

  const Sim::ReplayRecord record = host.CreateReplayRecord(mapData);
  ASSERT_EQ(record.inputs_size(), 2);
  bool guestCommands = false;
  for (const auto& event : record.inputs(1).events()) guestCommands |= event.inputs_size() > 0;
  EXPECT_TRUE(guestCommands);
  const fs::path file = tree.Root() / "duel.replay";
  Sim::ReplayFile(record).Save(file);

  const RunResult replayed = RunVorn({"replay", file.string()});
  ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
  EXPECT_NE(replayed.out.find("ticks run: " + std::to_string(Ticks) + "\n"), std::string::npos) << replayed.out;
  EXPECT_NE(replayed.out.find("script stat Players: 2\n"), std::string::npos) << replayed.out;
  char expected[64];
  std::snprintf(expected, sizeof expected, "checkpoint hash: %08X\n", finalHash);
  EXPECT_NE(replayed.out.find(expected), std::string::npos) << replayed.out;
}

}  // namespace
}  // namespace VORN::Testing
