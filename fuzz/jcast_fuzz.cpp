// Lenient JSON readers on arbitrary JSON: every reader returns a value (no crash, no undefined
// behaviour on out-of-range numbers), and the field mappers only touch registered fields.

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "math/Utilities/JsonUtil.h"
#include "math/Utilities/SystemConfigurator.h"
#include "platform/log/Log.h"

namespace {

using namespace VORN::Engine::Common;
using Json = nlohmann::ordered_json;

// The log keeps a raw pointer to its sink, so the one instance is a function-local static that
// outlives every input.
class DiscardSink final : public VORN::Platform::LogSink {
 public:
  void Write(VORN::Platform::LogLevel, std::string_view) override {}
};

enum class Mode { Off, On };
// The pointer argument is never read; its type alone selects this overload, so no Mode object is
// needed to get the table.
constexpr auto EnumNames(const Mode*) { return std::array{std::pair{"Off", Mode::Off}, std::pair{"On", Mode::On}}; }

// One member per kind of destination the mapper converts to, integers of several widths included.
// A member added here also needs an entry in JsonFields below, or the mapping does not exercise
// it.
struct Target {
  FixedPointMath::FP a;
  std::int32_t b = 0;
  std::string c;
  bool d = false;
  float e = 0;
  VORN::Platform::Vector4 f;
  std::uint8_t g = 0;
  double h = 0;
  std::int64_t i = 0;
  Mode j = Mode::Off;
  std::any k;
  std::uint32_t l = 0;
};
constexpr auto JsonFields(const Target*) {
  return std::tuple{JsonField("a", &Target::a), JsonField("b", &Target::b), JsonField("c", &Target::c),
                    JsonField("d", &Target::d), JsonField("e", &Target::e), JsonField("f", &Target::f),
                    JsonField("g", &Target::g), JsonField("h", &Target::h), JsonField("i", &Target::i),
                    JsonField("j", &Target::j), JsonField("k", &Target::k), JsonField("l", &Target::l)};
}

// These are statics, so a value one input sets is still there for the next; a failure here can
// depend on the inputs that ran before.
struct Settings {
  static inline std::int32_t A;
  static inline FixedPointMath::FP B;
  static inline VORN::Platform::Vector3 C;
  static inline std::uint8_t D;
  static inline std::string E;
  static inline std::any F;
};

// Results are dropped because only the return matters: nothing here catches, so an exception from
// a reader escapes the fuzz target and ends the run. The keyed overloads are also called on values
// that are not objects, such as a bare number.
void ReadAll(const Json& value) {
  (void)Jcast::Byte(value);
  (void)Jcast::Int32(value);
  (void)Jcast::Uint32(value);
  (void)Jcast::Int64(value);
  (void)Jcast::Uint64(value);
  (void)Jcast::Float(value);
  (void)Jcast::Double(value);
  (void)Jcast::Bool(value);
  (void)Jcast::String(value);
  (void)Jcast::FP(value);
  (void)Jcast::Int32(value, "x", 1);
  (void)Jcast::FP(value, "x", FixedPointMath::FP(1));
  (void)Jcast::FRangeInterval(value);
  (void)Jcast::IntRangeInterval(value);
  (void)Jcast::Vector2(value);
  (void)Jcast::Vector3(value);
  (void)Jcast::Vector4(value);
  (void)Jcast::FpList(value, 8);
  std::int32_t number = 0;
  (void)NorvikExtensions::TryGetInt(&value, "x", number);
  (void)NorvikExtensions::GetString(&value, "x");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static DiscardSink sink;
  // The initialiser runs once per process. The string stream is static too, since std::cout goes
  // on writing to its buffer after the lambda returns.
  static const bool initialised = [] {
    VORN::Platform::Log::SetSink(&sink);
    static std::ostringstream discard;
    std::cout.rdbuf(discard.rdbuf());
    return true;
  }();
  (void)initialised;

  // With exceptions turned off, malformed text such as an unclosed brace gives a discarded value,
  // which ends this input early.
  Json root = Json::parse(std::string_view(reinterpret_cast<const char*>(data), size), nullptr, false);
  if (root.is_discarded()) return 0;
  ReadAll(root);
  // Iterating a scalar in this library yields the scalar itself, so the test avoids reading it
  // twice. For an object, each item is the member's value without its key.
  if (root.is_array() || root.is_object()) {
    std::size_t visited = 0;
    for (const auto& item : root) {
      // The 65th item stops the loop, so a huge array costs at most 64 further passes.
      if (++visited > 64) break;
      ReadAll(item);
    }
  }

  // A fresh target starts each input from the defaults, unlike the static settings.
  Target target;
  try {
    JsonUtil::MapObject(target, root);
  } catch (const JsonUtilError&) {
    // An enumeration text that names no member: the one failure that reaches the caller.
  }

  ConfigurableClasses registry;
  registry.Register("VORN.Engine.Common.Settings",
                    {StaticField("A", &Settings::A), StaticField("B", &Settings::B), StaticField("C", &Settings::C),
                     StaticField("D", &Settings::D), StaticField("E", &Settings::E), StaticField("F", &Settings::F)});
  // This call sits outside the try block, so whatever the root holds, an exception from it counts
  // as a failure.
  SystemConfigurator(registry).ConfigAllSystems(root);
  // The std::any setting is never configurable.
  if (Settings::F.has_value()) __builtin_trap();
  return 0;
}
