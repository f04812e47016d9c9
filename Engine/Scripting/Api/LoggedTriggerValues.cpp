/*
 * Puts one keyed log between scripts and the live sources of their values. A typed read asks the
 * running game's input proxy for a logged value first; only if there is none does it call the
 * producer and log the result. Fixed-size types share one template that pairs an encoder with a
 * decoder, so both must agree on field order and total size, while strings take their own path.
 * The second half turns an interface call into a line of text and hands it to the same proxy.
 */
#include "Engine/Scripting/Api/LoggedTriggerValues.h"

#include <cstring>
#include <set>
#include <stdexcept>

#include "Engine/Scripting/Api/ScriptingApiRegistry.h"
#include "Engine/Simulation/Input/InputProxy.h"
#include "platform/build/Build.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Scripting {

namespace {

// Null when no scripting system owns the interface or its world has no proxy. Callers then use the
// live value and log nothing.
Simulation::InputProxy* Inputs() {
  ScriptingSystem* owner = ScriptingSystem::ScriptingApi::m_owner;
  return owner != nullptr ? owner->GetWorld().Inputs : nullptr;
}

void Put32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  // Shifting puts the low byte first whatever the machine's own byte order: 0x01020304 becomes 04
  // 03 02 01.
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void Put64(std::vector<std::uint8_t>& bytes, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void PutFloat(std::vector<std::uint8_t>& bytes, float value) {
  std::uint32_t bits = 0;
  // Copies the bit pattern rather than converting the number, so fractions and negative zero come
  // back exactly; 1.0f travels as 00 00 80 3F.
  std::memcpy(&bits, &value, sizeof bits);
  Put32(bytes, bits);
}

// Reads a logged image; a replayed image shorter than the value is a broken replay.
class Reader {
 public:
  // The only bounds check: the reads below trust it, so `size` must cover all that the decoder
  // takes. Extra bytes are ignored. The reader keeps a reference, so `bytes` must outlive it.
  Reader(const std::string& key, const std::vector<std::uint8_t>& bytes, std::size_t size) : m_bytes(bytes) {
    if (bytes.size() < size)
      throw std::runtime_error("Deterministic issue: the logged value of " + key + " is " + std::to_string(bytes.size()) +
                               " bytes long, expected " + std::to_string(size) + ".");
  }
  std::uint32_t U32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(m_bytes[m_at++]) << (8 * i);
    return value;
  }
  std::uint64_t U64() {
    std::uint64_t value = 0;
    // Without the cast the byte would be promoted to int, which is too narrow for the shifts from
    // 32 up.
    for (int i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(m_bytes[m_at++]) << (8 * i);
    return value;
  }
  float Float() {
    const std::uint32_t bits = U32();
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  std::uint8_t Byte() { return m_bytes[m_at++]; }

 private:
  const std::vector<std::uint8_t>& m_bytes;
  std::size_t m_at = 0;
};

// The shared road of every typed form: replayed value, or the live one logged.
template <class T, class Encode, class Decode>
T Logged(const std::string& key, const std::function<T()>& producer, std::size_t size, Encode encode, Decode decode) {
  Simulation::InputProxy* inputs = Inputs();
  std::vector<std::uint8_t> bytes;
  // On a hit the producer is never called, so a producer must not have effects the game relies on.
  if (inputs != nullptr && inputs->DequeueTriggerData(key, bytes)) {
    Reader reader(key, bytes, size);
    return decode(reader);
  }
  const T value = producer();
  if (inputs != nullptr) {
    // The failed dequeue was handed this same buffer; the logged image must hold the encoded value
    // alone.
    bytes.clear();
    encode(bytes, value);
    inputs->EnqueueTriggerData(key, bytes);
  }
  return value;
}

}  // namespace

std::string LoggedTriggerValues::Get(const std::string& key, const std::function<std::optional<std::string>()>& producer) {
  Simulation::InputProxy* inputs = Inputs();
  std::string value;
  if (inputs != nullptr && inputs->DequeueTriggerData(key, value)) return value;
  // A missing value is logged and returned as an empty text, so live run and replay agree but
  // scripts can't tell the two apart.
  value = producer().value_or(std::string());
  if (inputs != nullptr) inputs->EnqueueTriggerData(key, value);
  return value;
}

bool LoggedTriggerValues::Get(const std::string& key, const std::function<bool()>& producer) {
  return Logged<bool>(
      key, producer, 1, [](auto& bytes, bool v) { bytes.push_back(v ? 1 : 0); }, [](Reader& r) { return r.Byte() != 0; });
}

std::int32_t LoggedTriggerValues::Get(const std::string& key, const std::function<std::int32_t()>& producer) {
  // The trip through unsigned keeps the sign: -1 is written as FF FF FF FF and reads back as -1.
  return Logged<std::int32_t>(
      key, producer, 4, [](auto& bytes, std::int32_t v) { Put32(bytes, static_cast<std::uint32_t>(v)); },
      [](Reader& r) { return static_cast<std::int32_t>(r.U32()); });
}

float LoggedTriggerValues::Get(const std::string& key, const std::function<float()>& producer) {
  return Logged<float>(key, producer, 4, [](auto& bytes, float v) { PutFloat(bytes, v); }, [](Reader& r) { return r.Float(); });
}

ScriptingSystem::Float2 LoggedTriggerValues::Get(const std::string& key, const std::function<Float2()>& producer) {
  return Logged<Float2>(
      key, producer, 8,
      [](auto& bytes, Float2 v) {
        PutFloat(bytes, v.x);
        PutFloat(bytes, v.y);
      },
      [](Reader& r) {
        // The reader only moves forward, so fields must be read in the order they were written.
        const float x = r.Float();
        return Float2{x, r.Float()};
      });
}

ScriptingSystem::Float3 LoggedTriggerValues::Get(const std::string& key, const std::function<Float3()>& producer) {
  return Logged<Float3>(
      key, producer, 12,
      [](auto& bytes, Float3 v) {
        PutFloat(bytes, v.x);
        PutFloat(bytes, v.y);
        PutFloat(bytes, v.z);
      },
      [](Reader& r) {
        const float x = r.Float();
        const float y = r.Float();
        return Float3{x, y, r.Float()};
      });
}

Common::FixedPointMath::FVector2 LoggedTriggerValues::Get(const std::string& key, const std::function<FVector2()>& producer) {
  return Logged<FVector2>(
      key, producer, 16,
      [](auto& bytes, FVector2 v) {
        // Raw fixed-point values keep every bit; going through float would round them.
        Put64(bytes, static_cast<std::uint64_t>(v.x.RawValue()));
        Put64(bytes, static_cast<std::uint64_t>(v.y.RawValue()));
      },
      [](Reader& r) {
        // x needs its own statement: the order in which constructor arguments in parentheses are
        // evaluated is unspecified, so two reads there could swap x and y.
        const FP x = FP::FromRaw(static_cast<std::int64_t>(r.U64()));
        return FVector2(x, FP::FromRaw(static_cast<std::int64_t>(r.U64())));
      });
}

bool RecordedCallText(const ApiAny& returnValue, const std::vector<ApiAny>& arguments, std::string& text) {
  static std::set<std::string> warnedTypes;
  bool recordable = false;
  text.clear();
  auto warn = [](const ApiAny& value) {
    // Each unknown type name is warned about once per process, as the set is static; insert
    // reports true only the first time.
    if (value.What == ApiAny::Kind::Unknown && warnedTypes.insert(value.TypeName).second)
      Platform::Log::Warning("Trigger function call with return value type " + value.TypeName + " is not recorded.");
  };
  warn(returnValue);
  if (returnValue.What == ApiAny::Kind::Text) {
    text = returnValue.Text;
    recordable = true;
  }
  for (const ApiAny& argument : arguments) {
    warn(argument);
    if (argument.What != ApiAny::Kind::Text) continue;
    // Arguments without a text leave no gap: a return value "5" with arguments "a", a unit and
    // "True" gives "5,a,True". Without a return text the line starts with the comma, as in ",a".
    text += "," + argument.Text;
    recordable = true;
  }
  return recordable;
}

namespace {
// DebugApi.RecordOrCheckTriggerFunctionCall: what the built-in Lua layer calls around every
// interface call while call recording is on.
bool RecordOrCheckTriggerFunctionCall(std::string name, ApiAny returnValue, std::vector<ApiAny> arguments) {
  std::string text;
  // False tells the caller that nothing was handed to the proxy, either for want of a text or,
  // below, of a proxy.
  if (!RecordedCallText(returnValue, arguments, text)) return false;
  Simulation::InputProxy* inputs = Inputs();
  if (inputs == nullptr) return false;
  inputs->RecordOrCheckTriggerFunctionCall(name, &text);
  return true;
}
}  // namespace

void RegisterRecordedCallFunctions(ScriptingApiRegistry& registry) {
  // `args` may be left out: it defaults to an empty list, and then the return value alone decides
  // whether there is a text.
  registry.Add("DebugApi.RecordOrCheckTriggerFunctionCall", {"name", "returnValue", {"args", std::vector<ApiAny>{}}},
               &RecordOrCheckTriggerFunctionCall,
               "Records the call (or checks it against the replay) when its return value or an argument has a text.");
}

}  // namespace VORN::Engine::Scripting
