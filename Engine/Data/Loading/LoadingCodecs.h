#pragma once
// Codecs the level loader applies to the files it reads: gzip streams, UTF-8 text and generic
// JSON values. Each bounds what it produces, since its input comes from outside.

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace VORN::Engine::QVBridge {

using JsonValue = nlohmann::ordered_json;

// A level file that cannot be used as it stands: the load ends with this error.
class LevelLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest file the loader reads whole, and the largest text a gzip stream may expand to.
inline constexpr std::size_t MaxLevelFileBytes = 256u << 20;
// JSON values nest at most this deep.
inline constexpr int MaxJsonDepth = 512;

// What each side file of a level may hold, in whichever form it comes: the bytes of the file,
// the content of its gzip stream, the JSON text of its binary form. Each bound is many times
// what a level of the kind holds (a waypoint cross-section is about 100 bytes of JSON, a placed
// unit or region a few hundred, a terrain control point about 160) and keeps what reading the
// file takes (its text, parsed once, and the copies the load keeps) to a few hundred MiB. A
// file beyond its bound is refused before it is read, inflated or parsed: the load ends with an
// error naming the file. The path-finding graph has its own bound,
// Platform::Pathfinding::MaxPathfindingDataBytes.
inline constexpr std::size_t MaxWaypointsBytes = 8u << 20;        // some 80,000 cross-sections
inline constexpr std::size_t MaxGameEntityListBytes = 16u << 20;  // tens of thousands of units and regions
inline constexpr std::size_t MaxTerrainBytes = 32u << 20;         // a 256 x 256 grid several times over
// A module's UI.xml: a level's whole script-built UI is some tens of KiB.
inline constexpr std::size_t MaxUiXmlBytes = 4u << 20;

// The definitions (map entries of its catalogues: units, weapons, actors, localization entries
// and the rest, all together) that one data file may hold, and that the data files of all of a
// level's modules may hold together (a definition named in two files counts in each). The sample
// level holds fewer than a hundred and a large level a few thousand; every definition costs the
// load some 2 KiB beyond its bytes (its defaults, parents, validation records), so these keep a
// load within a few hundred MiB where a 16 MiB file of empty definitions would take gigabytes.
// Definitions are counted on the file's bytes or text before any is built, so a file past a
// bound is refused cheaply: the load ends with an error naming it.
inline constexpr std::size_t MaxDataFileDefinitions = 32768;
inline constexpr std::size_t MaxLevelDefinitions = 65536;

// The messages (each definition with its map entry, and every record, list element and map entry
// inside: a unit's weapon list, an actor's events, a trigger's statements) that one data file (or
// JSON section file) may hold, and that a level's data files may hold together. An empty nested message is 2
// bytes on the wire and 3 in JSON, but some 240 in memory, so a 16 MiB file of them within the
// definition bounds took 2 GB. Counted on the bytes or text, before anything is built, like
// definitions; the sample level holds about 3,000, so a level a hundred times its size is far
// inside. A file at the bound takes some 250 MiB to load.
inline constexpr std::size_t MaxDataFileMessages = std::size_t{1} << 20;
inline constexpr std::size_t MaxLevelMessages = std::size_t{1} << 21;

// What one data file holds, as counted before it is built.
struct DataFileCounts {
  std::size_t definitions = 0;
  std::size_t messages = 0;
};

// The gzip stream (RFC 1952) of `bytes`.
std::string GzipCompress(std::string_view bytes);
// The content of a gzip stream. Throws LevelLoadError naming `file` when the stream is not a
// valid gzip stream, is cut short, has data after its end, or expands beyond `limit` bytes (a
// multiple of 1 MiB); nothing beyond the limit is ever held.
std::string GzipDecompress(std::string_view bytes, std::string_view file, std::size_t limit = MaxLevelFileBytes);

// UTF-8 bytes as text: a byte-order mark at the start is dropped; the rest is kept unchanged.
std::string DecodeUtf8(std::string bytes);

// Parses JSON text, in time linear in its length. Throws nlohmann::json::exception on malformed
// text and on nesting deeper than MaxJsonDepth, and std::bad_alloc when memory runs out (the
// value read so far is taken apart with DismantleJson first).
JsonValue ParseJsonText(std::string_view text);

// Empties `value` from its innermost members outwards, without allocating anything. The
// library's own destructor first moves the members of a large value into a list it allocates;
// when memory has run out that allocation fails inside a destructor and ends the program. A
// value read from a file is taken apart with this before it dies wherever memory may have run
// out (a read that failed half-way, an owner unwinding past it), and by the owners that keep
// one after the load. Values nested deeper than MaxJsonDepth are left to the destructor below
// that depth.
void DismantleJson(JsonValue& value) noexcept;

// Takes the value apart with DismantleJson when it goes out of scope (a value moved away in
// the meantime is null and costs nothing).
class JsonDismantler {
 public:
  explicit JsonDismantler(JsonValue& value) noexcept : m_value(value) {}
  ~JsonDismantler() { DismantleJson(m_value); }
  JsonDismantler(const JsonDismantler&) = delete;
  JsonDismantler& operator=(const JsonDismantler&) = delete;

 private:
  JsonValue& m_value;
};

// A shared read-only JSON value that is taken apart (DismantleJson) when its last owner lets go.
std::shared_ptr<const JsonValue> ShareJson(JsonValue value);

}  // namespace VORN::Engine::QVBridge
