// `vorn play --multiplayer`: the match through the deployment's lobby.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Engine/Simulation/Multiplayer/MultiplayerManager.h"
#include "apps/vorn/GameSummary.h"
#include "apps/vorn/PlayCommand.h"
#include "platform/build/Build.h"
#include "platform/deployment/Deployment.h"
#include "platform/prefs/PersistentData.h"
#include "platform/routines/Routine.h"

namespace VORN::App::Playing {
namespace {

namespace fs = std::filesystem;

// The lobby of the deployment in force; none (with the reason printed) when it names none.
std::optional<Engine::Multiplayer::LobbySettings> MultiplayerLobby(const PlayOptions& options) {
  Platform::DeploymentSettings deployment;
  try {
    std::optional<fs::path> given;
    // An empty --deployment leaves `given` unset rather than holding an empty path, so Resolve can
    // tell "no file named" from a file.
    if (!options.deployment.empty()) given = options.deployment;
    deployment = Platform::Deployment::Resolve(given, Platform::PersistentData::Folder(), Platform::Build::IsDevelopmentBuild);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vorn play: %s\n", error.what());
    return std::nullopt;
  }
  if (!deployment.LobbyAddress) {
    std::fprintf(stderr, "vorn play: --multiplayer needs a lobby, and the deployment names none (\"lobby_address\"; vorn serve "
                         "writes a deployment.json with one: give it with --deployment FILE)\n");
    return std::nullopt;
  }
  // An address that does not parse comes back empty and is returned as it is: the caller sees the
  // same empty result for each failure, with its reason already on stderr.
  auto lobby = Engine::Multiplayer::LobbySettings::FromAddress(*deployment.LobbyAddress);
  if (!lobby) std::fprintf(stderr, "vorn play: the deployment's lobby address is not host:port\n");
  return lobby;
}

}  // namespace

// The runner holds routines that work on the manager, so it is declared after it: members are
// destroyed in reverse order, and the routines go first.
struct PlayMultiplayer::Parts {
  explicit Parts(Engine::Multiplayer::LobbySettings lobby) : manager(std::move(lobby)) {}
  Engine::Multiplayer::MultiplayerManager manager;
  Platform::RoutineRunner routines;
};

// Null means no usable lobby; the reason is already printed, so Play just returns 1.
std::unique_ptr<PlayMultiplayer> PlayMultiplayer::Open(const PlayOptions& options, const std::string& level) {
  std::optional<Engine::Multiplayer::LobbySettings> lobby = MultiplayerLobby(options);
  if (!lobby) return nullptr;
  std::unique_ptr<PlayMultiplayer> match(new PlayMultiplayer(std::make_unique<Parts>(std::move(*lobby))));
  // The name is captured by copy, as the manager may ask for it long after `level` has gone.
  match->m_parts->manager.OverridingLevel = [level] { return std::optional<std::string>(level); };
  return match;
}

PlayMultiplayer::PlayMultiplayer(std::unique_ptr<Parts> parts) : m_parts(std::move(parts)) {}
// Defined here because destroying m_parts needs the complete Parts.
PlayMultiplayer::~PlayMultiplayer() = default;

// The reference points into Parts, so this object must outlive the level scene that is given it.
Engine::Multiplayer::MultiplayerManager& PlayMultiplayer::Manager() noexcept { return m_parts->manager; }

// Starts the matchmaking without waiting for it. The callback writes through both references from
// a later Pump, so the caller's variables must live until one is set: `launched` on success,
// `failure` with the reason otherwise.
void PlayMultiplayer::Matchmake(bool& launched, std::optional<std::string>& failure) {
  m_parts->routines.Start(m_parts->manager.Matchmake(nullptr, [&launched, &failure](bool ok, const std::string& reason) {
    if (ok) launched = true;
    else failure = reason;
  }));
}

void PlayMultiplayer::Pump() { m_parts->routines.Pump(); }

// Call once, after `launched` is set: each call starts another upload loop, which the same Pump
// then drives.
void PlayMultiplayer::Launched() {
  const Engine::Multiplayer::MultiplayerManager& manager = m_parts->manager;
  std::fprintf(stderr, "game %s launched: player %d of %zu\n", manager.GameId().c_str(), manager.PlayerPosition(),
               manager.Players().size());
  m_parts->routines.Start(m_parts->manager.UploadLooper());
}

void PlayMultiplayer::PrintResult() const {
  const Engine::Multiplayer::MultiplayerManager& manager = m_parts->manager;
  std::printf("multiplayer game: player %d of %zu\n", manager.PlayerPosition(), manager.Players().size());
  std::printf("match result: %s\n", MatchResultText(manager.GameResult).c_str());
}

}  // namespace VORN::App::Playing
