#include "Engine/Data/Loading/LoadingCodecs.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <vector>
#include <nlohmann/json.hpp>

#include "Engine/Data/Catalogs/NameIndex.h"

namespace VORN::Engine::QVBridge {

std::string GzipCompress(std::string_view bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("gzip: cannot start the compressor");
  }
  std::string out;
  out.resize(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("gzip: compression failed");
  return out;
}

std::string GzipDecompress(std::string_view bytes, std::string_view file, std::size_t limit) {
  const std::string prefix = "Invalid gzip stream in " + std::string(file) + ": ";
  if (bytes.size() > UINT_MAX) throw LevelLoadError(prefix + "too large");
  z_stream stream{};
  if (inflateInit2(&stream, 16 + 15) != Z_OK) throw LevelLoadError(prefix + "cannot start the decompressor");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[1 << 16];
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) {
      const std::string reason = stream.msg ? stream.msg : (result == Z_BUF_ERROR ? "the stream is cut short" : "damaged data");
      inflateEnd(&stream);
      throw LevelLoadError(prefix + reason);
    }
    const std::size_t produced = sizeof buffer - stream.avail_out;
    if (out.size() + produced > limit) {
      inflateEnd(&stream);
      throw LevelLoadError(prefix + "expands to more than " + std::to_string(limit >> 20) + " MiB");
    }
    out.append(buffer, produced);
    if (result == Z_OK && produced == 0 && stream.avail_in == 0) {
      inflateEnd(&stream);
      throw LevelLoadError(prefix + "the stream is cut short");
    }
  }
  const bool trailing = stream.avail_in != 0;
  inflateEnd(&stream);
  if (trailing) throw LevelLoadError(prefix + "data after the end of the stream");
  return out;
}

std::string DecodeUtf8(std::string bytes) {
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF && static_cast<unsigned char>(bytes[1]) == 0xBB &&
      static_cast<unsigned char>(bytes[2]) == 0xBF) {
    bytes.erase(0, 3);
  }
  return bytes;
}

namespace {

// Builds the parsed value as the library's own builder does (a repeated member name keeps its
// first place and takes the last value), with two differences: nesting deeper than
// MaxJsonDepth is refused as it is reached, and an object finds a repeated member name through
// an index once it has more than a few members. The library's builder looks for the name among
// all members before adding one, and its callback variant looks through the enclosing
// container each time an object ends: both make a long object or array quadratic.
class JsonBuilder {
 public:
  using Object = JsonValue::object_t;
  using Members = Object::Container;  // the object's members as a plain list

  explicit JsonBuilder(JsonValue& root) : m_root(root) {}

  bool null() { return Add(nullptr); }
  bool boolean(bool value) { return Add(value); }
  bool number_integer(JsonValue::number_integer_t value) { return Add(value); }
  bool number_unsigned(JsonValue::number_unsigned_t value) { return Add(value); }
  bool number_float(JsonValue::number_float_t value, const std::string&) { return Add(value); }
  bool string(JsonValue::string_t& value) { return Add(std::move(value)); }
  bool binary(JsonValue::binary_t& value) { return Add(JsonValue::binary(std::move(value))); }

  bool start_object(std::size_t) { return Open(JsonValue::object()); }
  bool start_array(std::size_t) { return Open(JsonValue::array()); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool key(JsonValue::string_t& name) {
    Level& level = m_levels.back();
    Members& members = level.value->get_ref<Object&>();
    std::size_t at = members.size();
    if (level.index) {
      if (const auto found = level.index->find(name); found != level.index->end()) at = found->second;
    } else {
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].first == name) {
          at = i;
          break;
        }
      }
    }
    if (at == members.size()) {
      members.emplace_back(name, nullptr);
      if (level.index) {
        (*level.index)[name] = at;
      } else if (members.size() > kScannedMembers) {
        level.index = std::make_unique<Data::NameIndex<std::size_t>>();
        for (std::size_t i = 0; i < members.size(); ++i) (*level.index)[members[i].first] = i;
      }
    }
    m_member = &members[at].second;
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& error) {
    throw error;
  }

 private:
  static constexpr std::size_t kScannedMembers = 32;  // objects this small are searched member by member

  struct Level {
    JsonValue* value;
    std::unique_ptr<Data::NameIndex<std::size_t>> index;  // member name to place, for a large object
  };

  // Where the next value goes: the root, the end of the open array, or the member just named.
  JsonValue* Place(JsonValue value) {
    if (m_levels.empty()) {
      m_root = std::move(value);
      return &m_root;
    }
    JsonValue& open = *m_levels.back().value;
    if (open.is_array()) {
      open.push_back(std::move(value));
      return &open.back();
    }
    *m_member = std::move(value);
    return m_member;
  }
  bool Add(JsonValue value) {
    Place(std::move(value));
    return true;
  }
  bool Open(JsonValue container) {
    if (m_levels.size() >= static_cast<std::size_t>(MaxJsonDepth)) {
      throw JsonValue::out_of_range::create(406, "JSON nested deeper than " + std::to_string(MaxJsonDepth), nullptr);
    }
    // The container's place stays put while it is open: nothing is added to its parent then.
    m_levels.push_back({Place(std::move(container)), nullptr});
    return true;
  }
  bool Close() {
    m_levels.pop_back();
    return true;
  }

  JsonValue& m_root;
  std::vector<Level> m_levels;     // the open containers, outermost first
  JsonValue* m_member = nullptr;   // the member of the innermost open object named last
};

}  // namespace

JsonValue ParseJsonText(std::string_view text) {
  JsonValue value;
  try {
    JsonBuilder builder(value);
    JsonValue::sax_parse(text.begin(), text.end(), &builder);
  } catch (...) {
    DismantleJson(value);
    throw;
  }
  return value;
}

void DismantleJson(JsonValue& value) noexcept {
  // The containers from `value` down to the one being emptied; each is the last member of the
  // one before it, so removing members from the back never moves one of them.
  std::array<JsonValue*, MaxJsonDepth + 1> path;
  std::size_t depth = 0;
  path[0] = &value;
  for (;;) {
    JsonValue& open = *path[depth];
    if ((open.is_array() || open.is_object()) && !open.empty()) {
      auto* items = open.is_array() ? open.get_ptr<JsonValue::array_t*>() : nullptr;
      auto* members = open.is_object() ? open.get_ptr<JsonValue::object_t*>() : nullptr;
      JsonValue& last = items != nullptr ? items->back() : members->back().second;
      if ((last.is_array() || last.is_object()) && !last.empty() && depth + 1 < path.size()) {
        path[++depth] = &last;
        continue;
      }
      // A member without members of its own (or below the depth bound) dies without allocating.
      if (items != nullptr) {
        items->pop_back();
      } else {
        members->pop_back();
      }
      continue;
    }
    if (depth == 0) break;
    --depth;
  }
  value = nullptr;
}

std::shared_ptr<const JsonValue> ShareJson(JsonValue value) {
  return std::shared_ptr<const JsonValue>(new JsonValue(std::move(value)), [](const JsonValue* shared) {
    DismantleJson(*const_cast<JsonValue*>(shared));
    delete shared;
  });
}

}  // namespace VORN::Engine::QVBridge
