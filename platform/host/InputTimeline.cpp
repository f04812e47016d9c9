/*
 * Reads a JSON text of input events and plays them back by frame number. Parse checks size and
 * nesting before the JSON library sees the text, then ReadEvent checks each entry strictly and
 * turns it into an InputEvent. The list is sorted by frame, and TakeEvents walks it with a cursor
 * that only moves forward, so each event is handed out once. Every rejection goes through Fail and
 * is thrown as InputTimelineError.
 */
#include "platform/host/InputTimeline.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/files/FileRead.h"

namespace VORN::Platform::Host {

namespace {

using Json = nlohmann::json;

[[noreturn]] void Fail(const std::string& message) { throw InputTimelineError("Input timeline: " + message); }
// The index is the event's place in the "events" array, counted from 0 and before sorting.
[[noreturn]] void FailAt(std::size_t index, const std::string& message) {
  Fail("event " + std::to_string(index) + ": " + message);
}

// The deepest nesting of arrays and objects, counted outside strings, so that no parser ever
// walks a text nested deeper than the format can be.
int NestingDepth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so that \" does not end the string and brackets after it
        // are not counted.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      // One level past the limit is enough for Parse to refuse the text, so the rest is not
      // scanned.
      if (deepest > InputTimeline::MaxDepth) return deepest;
    } else if (c == ']' || c == '}') {
      // Unmatched closing brackets can take the depth below 0; the parser rejects such a text
      // later.
      --depth;
    }
  }
  return deepest;
}

// Ties a type's name in the text to its enum value and to the members it must have. ReadEvent uses
// the same list to refuse extra members and to demand missing ones.
struct TypeInfo {
  std::string_view name;
  InputEventType type;
  std::initializer_list<std::string_view> members;  // besides "frame" and "type"
};

// A new type needs a row here and a case in ReadEvent's switch, which fills the event from these
// members.
const TypeInfo Types[] = {
    {"fingerDown", InputEventType::FingerDown, {"finger", "x", "y"}},
    {"fingerMove", InputEventType::FingerMove, {"finger", "x", "y"}},
    {"fingerUp", InputEventType::FingerUp, {"finger", "x", "y"}},
    {"fingerCancel", InputEventType::FingerCancel, {"finger", "x", "y"}},
    {"mouseMove", InputEventType::MouseMove, {"x", "y"}},
    {"mouseDown", InputEventType::MouseDown, {"button", "x", "y"}},
    {"mouseUp", InputEventType::MouseUp, {"button", "x", "y"}},
    {"wheel", InputEventType::Wheel, {"delta"}},
    {"keyDown", InputEventType::KeyDown, {"key"}},
    {"keyUp", InputEventType::KeyUp, {"key"}},
    {"focus", InputEventType::Focus, {"focused"}},
    {"quit", InputEventType::Quit, {}},
};

std::int64_t Integer(const Json& event, std::size_t index, const char* member, std::int64_t low, std::int64_t high) {
  const Json& value = event.at(member);
  if (!value.is_number_integer()) FailAt(index, std::string("\"") + member + "\" must be an integer");
  // An unsigned value above the range may not fit a signed 64-bit integer and could turn negative,
  // so it is replaced by high + 1 and fails the check below. With high = 6, 18446744073709551615
  // becomes 7.
  const std::int64_t number = value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(high)
                                  ? high + 1
                                  : value.get<std::int64_t>();
  if (number < low || number > high) {
    FailAt(index, std::string("\"") + member + "\" must lie in " + std::to_string(low) + ".." + std::to_string(high));
  }
  return number;
}

// Takes whole numbers as well as fractions. The bound is checked in double precision, before the
// value is narrowed to float.
float Number(const Json& event, std::size_t index, const char* member, float bound) {
  const Json& value = event.at(member);
  if (!value.is_number()) FailAt(index, std::string("\"") + member + "\" must be a number");
  const double number = value.get<double>();
  if (!std::isfinite(number) || std::fabs(number) > static_cast<double>(bound)) {
    FailAt(index, std::string("\"") + member + "\" must be a finite number of magnitude at most " +
                      std::to_string(static_cast<long long>(bound)));
  }
  return static_cast<float>(number);
}

// A key may be given by name or by number, and None is refused in both forms.
std::int32_t Key(const Json& event, std::size_t index) {
  const Json& value = event.at("key");
  if (value.is_string()) {
    const auto key = KeyCodeFromName(value.get_ref<const std::string&>());
    if (!key || *key == KeyCode::None) FailAt(index, "\"key\" names no key");
    return static_cast<std::int32_t>(*key);
  }
  const auto number = static_cast<std::int32_t>(Integer(event, index, "key", 1, KeyCodeLimit - 1));
  // The range has gaps, so a number inside it must still be a known key.
  if (!IsKeyCode(number)) FailAt(index, "\"key\" is no key number");
  return number;
}

// The type is settled first because it decides which members are allowed. Presence is checked
// before any value is read, since at() would otherwise throw the JSON library's own exception
// rather than an InputTimelineError.
InputEvent ReadEvent(const Json& event, std::size_t index, std::int32_t& frame) {
  if (!event.is_object()) FailAt(index, "must be an object");
  if (!event.contains("type") || !event["type"].is_string()) FailAt(index, "\"type\" must be a text");
  const std::string& typeName = event["type"].get_ref<const std::string&>();
  const TypeInfo* info = nullptr;
  for (const TypeInfo& candidate : Types) {
    if (candidate.name == typeName) info = &candidate;
  }
  if (!info) FailAt(index, "unknown type \"" + typeName + "\"");
  for (const auto& [key, value] : event.items()) {
    if (key == "frame" || key == "type") continue;
    // A misspelt member is reported here by its name instead of being ignored.
    if (std::find(info->members.begin(), info->members.end(), key) == info->members.end()) {
      FailAt(index, "unknown member \"" + key + "\" for type \"" + typeName + "\"");
    }
  }
  if (!event.contains("frame")) FailAt(index, "\"frame\" is missing");
  for (std::string_view member : info->members) {
    if (!event.contains(member)) FailAt(index, "\"" + std::string(member) + "\" is missing");
  }
  frame = static_cast<std::int32_t>(Integer(event, index, "frame", 0, InputTimeline::MaxFrame));

  InputEvent result;
  result.Type = info->type;
  switch (info->type) {
    case InputEventType::FingerDown:
    case InputEventType::FingerMove:
    case InputEventType::FingerUp:
    case InputEventType::FingerCancel:
      result.Id = static_cast<std::int32_t>(Integer(event, index, "finger", 0, InputTimeline::MaxFingerId));
      // Finger events carry a position just as mouse moves do, so they share the reading of x and
      // y.
      [[fallthrough]];
    case InputEventType::MouseMove:
      result.X = Number(event, index, "x", InputTimeline::MaxCoordinate);
      result.Y = Number(event, index, "y", InputTimeline::MaxCoordinate);
      break;
    case InputEventType::MouseDown:
    case InputEventType::MouseUp:
      result.Id = static_cast<std::int32_t>(Integer(event, index, "button", 0, InputState::MouseButtonCount - 1));
      result.X = Number(event, index, "x", InputTimeline::MaxCoordinate);
      result.Y = Number(event, index, "y", InputTimeline::MaxCoordinate);
      break;
    case InputEventType::Wheel:
      result.Value = Number(event, index, "delta", 1000.0f);
      break;
    case InputEventType::KeyDown:
    case InputEventType::KeyUp:
      result.Id = Key(event, index);
      break;
    case InputEventType::Focus:
      if (!event["focused"].is_boolean()) FailAt(index, "\"focused\" must be true or false");
      result.Value = event["focused"].get<bool>() ? 1.0f : 0.0f;
      break;
    case InputEventType::Quit:
      break;
  }
  return result;
}

}  // namespace

InputTimeline InputTimeline::Parse(std::string_view json) {
  if (json.size() > MaxBytes) Fail("the text is larger than " + std::to_string(MaxBytes) + " bytes");
  if (NestingDepth(json) > MaxDepth) Fail("the text is nested deeper than the format allows");
  // The last argument turns exceptions off: bad JSON comes back as a discarded value, which the
  // next line turns into this format's own error.
  const Json root = Json::parse(json.begin(), json.end(), nullptr, false);
  if (root.is_discarded()) Fail("the text is not JSON");
  if (!root.is_object()) Fail("the text must be an object with \"events\"");
  for (const auto& [key, value] : root.items()) {
    if (key != "events") Fail("unknown member \"" + key + "\"");
  }
  if (!root.contains("events") || !root["events"].is_array()) Fail("\"events\" must be an array");
  const Json& events = root["events"];
  // Checked before the reserve and the loop, which bounds the memory and work spent on events.
  if (events.size() > MaxEvents) Fail("more than " + std::to_string(MaxEvents) + " events");

  InputTimeline timeline;
  timeline.m_events.reserve(events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    std::int32_t frame = 0;
    InputEvent event = ReadEvent(events[i], i, frame);
    timeline.m_events.emplace_back(frame, event);
  }
  // Stability matters: events of one frame keep their written order, so a fingerDown listed before
  // a fingerUp of the same frame is still delivered first.
  std::stable_sort(timeline.m_events.begin(), timeline.m_events.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return timeline;
}

InputTimeline InputTimeline::Load(const std::filesystem::path& file) {
  std::string text;
  // The size limit is passed to the read itself, so an oversized file fails here with its path in
  // the message, not in Parse.
  const FileReadResult read = ReadWholeFile(file, MaxBytes, text);
  if (!read.ok()) {
    std::string reason;
    switch (read.error) {
      case FileReadError::TooLarge:
        reason = "it is larger than " + std::to_string(MaxBytes) + " bytes";
        break;
      case FileReadError::NotARegularFile:
        reason = "it is not a file";
        break;
      default:
        reason = read.detail.empty() ? "it cannot be read" : read.detail;
        break;
    }
    Fail("cannot read \"" + file.string() + "\": " + reason);
  }
  return Parse(text);
}

// Events of skipped frames are delivered late, not lost, because the test is <= and not ==. With
// events at frames 2, 2 and 5, a call for frame 4 appends the first two and a call for 5 the
// third. The output is appended to, never cleared.
void InputTimeline::TakeEvents(std::int32_t frame, std::vector<InputEvent>& out) {
  while (m_next < m_events.size() && m_events[m_next].first <= frame) out.push_back(m_events[m_next++].second);
}

}  // namespace VORN::Platform::Host
