/*
 * Turns lobby command records into JSON text and reads the lobby's room and player records back
 * out of parsed JSON. Writing goes from Serialize through the virtual ToJson, where a derived
 * command first takes the base object and then appends its own members, and ends in ToAscii.
 * Reading goes through Member, which finds a key without regard to case, and Text, which adds the
 * type check. MaskPlayerIds and DescribeReadError prepare text for the log and share no state with
 * the rest.
 */
#include "Engine/Simulation/Multiplayer/LobbyMessages.h"

#include <cctype>
#include <stdexcept>
#include <nlohmann/json.hpp>

namespace VORN::Engine::Multiplayer {

namespace {

// The casts to unsigned char are needed because std::tolower is undefined for negative values,
// which a plain char holding a byte above 0x7f can have.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Scans in insertion order, so of two keys that differ only in case the first one wins. The
// pointer refers into `object` and lasts only as long as that does; null means the key is absent.
const Json* Member(const Json& object, std::string_view name) {
  if (!object.is_object()) throw std::invalid_argument("expected an object");
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (SameName(it.key(), name)) return &it.value();
  }
  return nullptr;
}

// An absent member and an explicit null both give nullopt; a number or a list throws.
std::optional<std::string> Text(const Json& object, std::string_view name) {
  const Json* value = Member(object, name);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string()) throw std::invalid_argument(std::string(name) + " is not a text");
  return value->get<std::string>();
}

Json Nullable(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Json Players(const std::vector<PlayerInfo>& players) {
  Json list = Json::array();
  for (const PlayerInfo& player : players) list.push_back(Json{{"id", Nullable(player.id)}, {"name", Nullable(player.name)}});
  return list;
}

}  // namespace

PlayerInfo PlayerInfoFromJson(const Json& value) { return {Text(value, "id"), Text(value, "name")}; }

RoomInfo RoomInfoFromJson(const Json& value) {
  RoomInfo room;
  room.gameName = Text(value, "gameName");
  room.roomName = Text(value, "roomName");
  room.roomId = Text(value, "roomId");
  if (const Json* max = Member(value, "maxPlayers"); max && !max->is_null()) {
    if (!max->is_number_integer()) throw std::invalid_argument("maxPlayers is not an integer");
    room.maxPlayers = max->get<std::int32_t>();
  }
  if (const Json* players = Member(value, "players"); players && !players->is_null()) {
    if (!players->is_array()) throw std::invalid_argument("players is not a list");
    for (const Json& player : *players) room.players.push_back(PlayerInfoFromJson(player));
  }
  return room;
}

Json GameServerCmd::ToJson() const { return Json{{"cmdCategory", Nullable(cmdCategory)}, {"cmd", Nullable(cmd)}}; }

std::string GameServerCmd::Serialize() const {
  return ToAscii(ToJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Json RoomCmd::ToJson() const {
  Json json = GameServerCmd::ToJson();
  json["roomId"] = Nullable(roomId);
  json["maxPlayers"] = maxPlayers;
  json["playerId"] = Nullable(playerId);
  json["gameName"] = Nullable(gameName);
  json["roomName"] = Nullable(roomName);
  return json;
}

Json MatchmakeCmd::ToJson() const {
  Json json = GameServerCmd::ToJson();
  json["poolName"] = Nullable(poolName);
  json["gameName"] = Nullable(gameName);
  json["matchmakingTag"] = Nullable(matchmakingTag);
  json["numPlayers"] = numPlayers;
  json["players"] = Players(players);
  return json;
}

Json MetaCmd::ToJson() const {
  Json json = GameServerCmd::ToJson();
  json["playerId"] = Nullable(playerId);
  return json;
}

std::string DescribeReadError(const std::exception& error) {
  // The parse error is told apart by its dynamic type, so callers can catch std::exception and
  // pass it on as it is.
  if (const auto* parse = dynamic_cast<const nlohmann::json::parse_error*>(&error)) {
    return "JSON syntax error at byte " + std::to_string(parse->byte);
  }
  return error.what();
}

std::string ToAscii(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) > 0x7f) c = '?';
  }
  return out;
}

// Walks the text token by token instead of parsing it. {"id" : "p7"} becomes {"id" : "***"}, with
// the spacing kept, while "id" standing as a value stays as it is because no colon follows.
std::string MaskPlayerIds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '"') {
      out += text[i++];
      continue;
    }
    // A string token: copy it, then see whether it is a member name that is followed by a value.
    std::size_t end = i + 1;
    while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
    // An unterminated string or a trailing backslash can carry `end` past the text, so it is
    // clamped before it is used as a position.
    end = std::min(end + 1, text.size());
    const std::string_view token = text.substr(i, end - i);
    out += token;
    i = end;
    // A lone quote at the end gives a token of size 1, for which size minus 2 would wrap around.
    const std::string_view name = token.size() >= 2 ? token.substr(1, token.size() - 2) : std::string_view{};
    if (!SameName(name, "playerId") && !SameName(name, "id")) continue;
    std::size_t j = i;
    while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    if (j >= text.size() || text[j] != ':') continue;
    ++j;
    while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    // A value that is not a string, such as a number or null, is left to the main loop, which
    // continues right after the name.
    if (j >= text.size() || text[j] != '"') continue;
    std::size_t valueEnd = j + 1;
    while (valueEnd < text.size() && text[valueEnd] != '"') valueEnd += text[valueEnd] == '\\' ? 2 : 1;
    out += text.substr(i, j - i);
    out += "\"***\"";
    // A value cut off before its closing quote is masked up to the end of the text.
    i = std::min(valueEnd + 1, text.size());
  }
  return out;
}

}  // namespace VORN::Engine::Multiplayer
