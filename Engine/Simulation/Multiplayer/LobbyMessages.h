#pragma once
// What the lobby and the client say to each other: the command records the client writes (one
// bare JSON object each, every field of its kind present, unset texts as null and unset numbers
// as 0) and the room and player records the lobby reports (members matched without regard to
// case, other keys ignored). Also the masking of the player ids that the logs would show:
// a player id is what the lobby knows a player by, so no log line carries one in the clear.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace VORN::Engine::Multiplayer {

using Json = nlohmann::ordered_json;

struct PlayerInfo {
  std::optional<std::string> id;
  std::optional<std::string> name;
};

struct RoomInfo {
  std::optional<std::string> gameName;
  std::optional<std::string> roomName;
  std::optional<std::string> roomId;
  std::int32_t maxPlayers = 0;
  std::vector<PlayerInfo> players;
};

// Read by member name, ignoring case; a member of the wrong type raises std::invalid_argument.
PlayerInfo PlayerInfoFromJson(const Json& value);
RoomInfo RoomInfoFromJson(const Json& value);

class GameServerCmd {
 public:
  virtual ~GameServerCmd() = default;
  std::optional<std::string> cmdCategory;
  std::optional<std::string> cmd;
  // The command's JSON text in ASCII (characters outside ASCII become "?").
  std::string Serialize() const;
  virtual Json ToJson() const;

 protected:
  explicit GameServerCmd(std::string category) : cmdCategory(std::move(category)) {}
};

class RoomCmd final : public GameServerCmd {
 public:
  RoomCmd() : GameServerCmd("room") {}
  std::optional<std::string> roomId;
  std::int32_t maxPlayers = 0;
  std::optional<std::string> playerId;
  std::optional<std::string> gameName;
  std::optional<std::string> roomName;
  Json ToJson() const override;
};

class MatchmakeCmd final : public GameServerCmd {
 public:
  MatchmakeCmd() : GameServerCmd("matchmake") {}
  std::optional<std::string> poolName;
  std::optional<std::string> gameName;
  std::optional<std::string> matchmakingTag;
  std::int32_t numPlayers = 0;
  std::vector<PlayerInfo> players;
  Json ToJson() const override;
};

class MetaCmd final : public GameServerCmd {
 public:
  MetaCmd() : GameServerCmd("meta") {}
  std::optional<std::string> playerId;
  Json ToJson() const override;
};

// `text` with the string value of every "playerId" and "id" member (names of any case) replaced
// by "***"; works on text that is not valid JSON too.
std::string MaskPlayerIds(std::string_view text);
// The text of a failure while reading a message. A JSON parse error names only its position:
// its own text quotes the input, which may hold a player id.
std::string DescribeReadError(const std::exception& error);
// Bytes as ASCII text: every byte outside ASCII becomes "?".
std::string ToAscii(std::string_view bytes);

}  // namespace VORN::Engine::Multiplayer
