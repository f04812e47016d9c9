#pragma once
// The scripting interface as data: every function that level scripts call as VORN.<Name>, with
// its parameters (types, defaults, the game-data kind a name parameter takes), its return type,
// its documentation and its tooling markers, plus the script-visible values (the Triggering...
// fields and the read-only handles). The Lua binding is generated from this registry, and the
// tooling that describes the interface (the trigger editor's type model) reads the same
// descriptors, so adding a function is one line of registration:
//
//   registry.Add("TriggerAddUnitDiedEvent", {"unit", "trigger", "simple"}, &TriggerAddUnitDiedEvent);
//
// The C++ signature gives the parameter and return types; the names come with the registration,
// and the defaults from the interface's one table of them (ParameterDefaults.cpp), or, for a
// function it does not cover, with the registration. Functions registered under one name are its
// overloads, tried in registration order.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Engine/Scripting/Api/JoystickOptions.h"
#include "Engine/Scripting/Runtime/ScriptingSystem.h"
#include "platform/canvas/CanvasTree.h"

namespace VORN::Engine::Data {
struct BehaviorModifier;
struct DynamicWaveOptions;
struct DynamicGroupUnit;
}  // namespace VORN::Engine::Data

namespace VORN::Engine::Scripting {

enum class ApiType : std::int32_t {
  Void,
  Bool,
  Int,
  Float,
  Double,
  String,
  Unit,
  Region,
  Float2,
  Float3,
  Callback,  // any script value; registrations check it with ValidateCallback
  Table,     // a Lua table (a handle)
  StringList,
  EffectContext,
  Object,   // a value handed back as whatever it holds
  UnitList,
  Any,      // any script value, seen as its text form (recorded interface calls)
  AnyList,  // a Lua array of such values
  BehaviorModifier,
  WaypointOptions,
  SpawnWaveOptions,
  SpawnGroupUnitList,
  RandomGenerator,  // an opaque handle made by NewRandomGenerator
  Frame,            // a frame of the script-built UI; a destroyed frame reads as nil
  JoystickOptions,  // an on-screen joystick's layout (JoystickOptions.h)
  JoystickButtonOptions,
  TextOptions,       // the placement of a HUD text bound to a unit
  UnitLabelOptions,  // the same with the unit's attachment point
  // ---- The direct HUD calls and the script-built UI's animations ----
  Offset,                   // right, up, front
  ScreenBackgroundOptions,  // the screen mask's colour and fade
  TextParameters,           // a table of names to values, each seen as its text form
  Tween,                    // a tween handle of the UI animations
  BigHeadMessageOptions,  // a talking-head message's options (ApiBigHeadMessageOptions)
  // ---- The level's own store ----
  CustomIapProduct,      // a product id and its price (ApiCustomIapProduct)
  CustomIapProductList,  // a Lua array of products or bare product ids (price 0)
};
const char* ApiTypeName(ApiType type);

// A Lua table handed to the interface (nil gives an empty value).
struct ApiTable {
  ScriptObject Value;
};
// Units handed back to scripts as an array of handles; nil when absent.
struct ApiUnitList {
  std::optional<std::vector<ScriptingSystem::Unit>> Units;
};
// Any value handed back to scripts (a number or a string, say).
struct ApiObject {
  ScriptObject Value;
};

// Any script value as its text: bools "True"/"False", numbers in invariant text, strings as
// themselves, points as "({0},{1})" and "({0},{1},{2})". Nil has no text; a handle type known
// to have none (Unit, Region, Collection) is Known; anything else is Unknown, with its type name.
struct ApiAny {
  enum class Kind : std::int32_t { None, Text, Known, Unknown };
  Kind What = Kind::None;
  std::string Text;
  std::string TypeName;
};

// The script's form of a behaviour stat modifier: the engine's six fixed-point fields as floats.
struct BehaviorModifier {
  float scaled = 0;
  float unscaled = 0;
  float additive_factor = 0;
  float positive_unified_factor = 0;
  float negative_unified_factor = 0;
  float multiplier_factor = 0;

  static BehaviorModifier From(const Data::BehaviorModifier& modifier);
  // Field by field with the float-to-fixed-point rule of script numbers.
  Data::BehaviorModifier ToEngineModifier() const;
  friend bool operator==(const BehaviorModifier&, const BehaviorModifier&) = default;
};

// How ApplyWaypoint puts a unit on a lane.
struct WaypointOptions {
  std::string waypoint_name;
  float dispersal = 0;
  bool use_natural_dispersal = false;
  std::int32_t node_index = 0;
};

// A dynamic wave and a script spawn group as the script's tables give them (read whole by the
// binding; fields that are missing or of another type keep their defaults).
struct ApiSpawnWaveOptions {
  std::shared_ptr<const Data::DynamicWaveOptions> Value;
};
struct ApiSpawnGroupUnits {
  std::shared_ptr<const std::vector<Data::DynamicGroupUnit>> Value;
};

// A random generator of the running level, by its index among the level's generators.
struct ApiRandomGenerator {
  std::int32_t Id = -1;
};

// A frame of the script-built UI, held weakly: the script's handle never keeps a destroyed
// frame alive, and reads as no frame once it is gone.
struct ApiFrame {
  Platform::Canvas::NodeHandle Node;
  friend bool operator==(const ApiFrame&, const ApiFrame&) = default;
};
// A frame argument resolved once for one call: its live node, or null for nil or a destroyed
// frame. A function that works on the frame only within the call takes this form (by value), so
// the call neither copies nor locks the script's weak handle; the script sees a frame parameter.
struct ApiFrameNode {
  Platform::Canvas::Node* Node = nullptr;
};

// ---- The direct HUD calls and the script-built UI's animations ----
// The screen mask's colour (its alpha is the call's) and the seconds it fades in over.
struct ScreenBackgroundOptions {
  ColorRGBA color;
  float duration = 0;
};
// Named texts in the order the script's table gives them (a translation's parameters).
struct ApiTextParameters {
  std::vector<std::pair<std::string, std::string>> Values;
};
// A tween of the script-built UI's animations: the engine that runs it, its target key and the
// serial the engine gave it, so a tween that has ended (its storage reused by another) is never
// reached through an old handle. Empty (no engine): no tween.
struct ApiTween {
  const void* Engine = nullptr;
  const void* Target = nullptr;
  std::uint64_t Serial = 0;
  friend bool operator==(const ApiTween&, const ApiTween&) = default;
};
// A talking-head message's options as the script's table gives them: a missing or mistyped
// field keeps its default; `on_dismiss` holds the script's function, or nothing.
struct ApiBigHeadMessageOptions {
  bool pause = false;
  ScriptObject on_dismiss;
  double delay = 0.0;
  ColorRGBA message_box_color;
  ColorRGBA title_box_color;
  friend bool operator==(const ApiBigHeadMessageOptions&, const ApiBigHeadMessageOptions&) = default;
};

// A product of the level's own store: its id and its price (0 for a product named by its id alone).
struct ApiCustomIapProduct {
  std::string product_id;
  float price = 0;
  friend bool operator==(const ApiCustomIapProduct&, const ApiCustomIapProduct&) = default;
};

using ApiValue = std::variant<std::monostate, bool, std::int32_t, float, double, std::string, ScriptingSystem::Unit,
                              ScriptingSystem::Region, ScriptingSystem::Float2, ScriptingSystem::Float3, ScriptObject,
                              ApiTable, ApiObject, ApiUnitList, std::vector<std::string>, ScriptingSystem::EffectContext, ApiAny,
                              std::vector<ApiAny>, BehaviorModifier, WaypointOptions, ApiSpawnWaveOptions,
                              ApiSpawnGroupUnits, ApiRandomGenerator, ApiFrame, JoystickOptions, JoystickButtonOptions,
                              ScriptingSystem::TextOptions, ScriptingSystem::UnitLabelOptions,
                              ScriptingSystem::Offset, ScreenBackgroundOptions, ApiTextParameters, ApiTween,
                              ApiBigHeadMessageOptions, ApiCustomIapProduct, std::vector<ApiCustomIapProduct>>;

// The kind of game data a name parameter takes (the trigger schema's TriggerDataType values).
enum class TriggerDataType : std::int32_t {
  None = 0, UNIT = 101, ABILITY = 201, WEAPON = 301, BEHAVIOR = 401, EFFECT = 501, MUSIC = 1601, SOUND = 1701
};

struct ApiParameter {
  std::string Name;
  ApiType Type = ApiType::Void;
  std::optional<ApiValue> Default;  // a trailing parameter the script may leave out
  TriggerDataType DataType = TriggerDataType::None;
};

struct ApiDeprecation {
  std::string StartTime;  // "yyyy-MM-dd"
  std::string Message;
  std::string Replace;
};

// The arguments of one call read by type straight from where the script gave them, for
// functions whose parameters all have plain forms: a binding that has checked the arguments
// calls ApiFunction::Direct with it and builds no ApiValue per argument. The numbers, flags and
// resolved frames among the first kPlainSlots arguments are read once, while the binding checks
// them, into plain slots that the typed call reads without a virtual call; texts, handles,
// points and frame handles are read through the virtual functions when the call takes them.
class ApiArgumentReader {
 public:
  static constexpr std::size_t kPlainSlots = 8;
  // An argument of type Bool (Flag), Int (Int), Float or Double (Number) or Frame (Node: the
  // live node, null for nil or a destroyed frame), as the binding read it.
  union PlainSlot {
    double Number;
    std::int32_t Int;
    bool Flag;
    Platform::Canvas::Node* Node;
  };
  const PlainSlot& Plain(std::size_t index) const noexcept { return m_plain[index]; }

  virtual bool GetBool(std::size_t index) const = 0;
  virtual std::int32_t GetInt(std::size_t index) const = 0;
  virtual float GetFloat(std::size_t index) const = 0;
  virtual double GetDouble(std::size_t index) const = 0;
  virtual std::string GetString(std::size_t index) const = 0;
  virtual ScriptingSystem::Unit GetUnit(std::size_t index) const = 0;
  virtual ScriptingSystem::Region GetRegion(std::size_t index) const = 0;
  virtual ScriptingSystem::Float2 GetFloat2(std::size_t index) const = 0;
  virtual ScriptingSystem::Float3 GetFloat3(std::size_t index) const = 0;
  virtual ApiFrame GetFrame(std::size_t index) const = 0;
  virtual Platform::Canvas::Node* GetFrameNode(std::size_t index) const = 0;

 protected:
  ~ApiArgumentReader() = default;
  // The binding fills the slot of every Bool, Int, Float, Double and Frame argument below
  // kPlainSlots before the typed call (left unset until then: a call fills only its own).
  PlainSlot m_plain[kPlainSlots];
};

struct ApiFunction {
  std::string Name;
  std::vector<ApiParameter> Parameters;
  ApiType ReturnType = ApiType::Void;
  std::string Summary;
  std::optional<ApiDeprecation> Deprecated;
  bool HideInWiki = false;
  std::string HideInTriggerGuiReason;  // empty: shown in the palette
  // Its number parameters get infinities and NaN as the script gave them, for the function to
  // refuse with its own message; every other function's do not accept them.
  bool TakesNonFinite = false;
  std::function<ApiValue(std::span<const ApiValue> arguments)> Invoke;
  // The same call with every argument given and read by type; empty when a parameter has no
  // plain form (then only Invoke serves). The registered C++ function and the one typed call of
  // its signature, both plain function pointers: no closure sits between the binding and it.
  // The call stores the function's result in `result`; a function without one (ReturnType
  // Void) leaves it alone, and may be given null, so that such a call builds no ApiValue.
  struct DirectCall {
    using Target = void (*)();  // the registered function, its type erased
    void (*Call)(Target function, const ApiArgumentReader& arguments, ApiValue* result) = nullptr;
    Target Function = nullptr;
    explicit operator bool() const noexcept { return Call != nullptr; }
    void operator()(const ApiArgumentReader& arguments, ApiValue* result) const { Call(Function, arguments, result); }
  };
  DirectCall Direct;

  // Arguments the script must give.
  std::size_t RequiredCount() const;
};

// A script-visible value of the VORN table. A value without a setter is read-only.
struct ApiStatic {
  std::string Name;
  ApiType Type = ApiType::Void;
  std::function<ApiValue()> Get;
  std::function<void(const ApiValue&)> Set;
};

// A parameter as a registration names it: its name, and its default when it may be left out.
struct ApiParameterSpec {
  ApiParameterSpec(const char* name) : Name(name) {}  // NOLINT: the common case is a bare name
  template <class T>
  ApiParameterSpec(const char* name, T defaultValue) : Name(name), Default(ApiValue(defaultValue)) {}
  ApiParameterSpec(const char* name, TriggerDataType dataType) : Name(name), DataType(dataType) {}
  std::string Name;
  std::optional<ApiValue> Default;
  TriggerDataType DataType = TriggerDataType::None;
};

namespace Detail {
template <class T>
constexpr ApiType ApiTypeOf() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_void_v<U>) return ApiType::Void;
  else if constexpr (std::is_same_v<U, bool>) return ApiType::Bool;
  else if constexpr (std::is_same_v<U, std::int32_t>) return ApiType::Int;
  else if constexpr (std::is_same_v<U, float>) return ApiType::Float;
  else if constexpr (std::is_same_v<U, double>) return ApiType::Double;
  else if constexpr (std::is_same_v<U, std::string>) return ApiType::String;
  else if constexpr (std::is_same_v<U, ScriptingSystem::Unit>) return ApiType::Unit;
  else if constexpr (std::is_same_v<U, ScriptingSystem::Region>) return ApiType::Region;
  else if constexpr (std::is_same_v<U, ScriptingSystem::Float2>) return ApiType::Float2;
  else if constexpr (std::is_same_v<U, ScriptingSystem::Float3>) return ApiType::Float3;
  else if constexpr (std::is_same_v<U, ScriptObject>) return ApiType::Callback;
  else if constexpr (std::is_same_v<U, ApiTable>) return ApiType::Table;
  else if constexpr (std::is_same_v<U, std::vector<std::string>>) return ApiType::StringList;
  else if constexpr (std::is_same_v<U, ScriptingSystem::EffectContext>) return ApiType::EffectContext;
  else if constexpr (std::is_same_v<U, ApiAny>) return ApiType::Any;
  else if constexpr (std::is_same_v<U, ApiObject>) return ApiType::Object;
  else if constexpr (std::is_same_v<U, ApiUnitList>) return ApiType::UnitList;
  else if constexpr (std::is_same_v<U, std::vector<ApiAny>>) return ApiType::AnyList;
  else if constexpr (std::is_same_v<U, BehaviorModifier>) return ApiType::BehaviorModifier;
  else if constexpr (std::is_same_v<U, WaypointOptions>) return ApiType::WaypointOptions;
  else if constexpr (std::is_same_v<U, ApiSpawnWaveOptions>) return ApiType::SpawnWaveOptions;
  else if constexpr (std::is_same_v<U, ApiSpawnGroupUnits>) return ApiType::SpawnGroupUnitList;
  else if constexpr (std::is_same_v<U, ApiRandomGenerator>) return ApiType::RandomGenerator;
  else if constexpr (std::is_same_v<U, ApiFrame>) return ApiType::Frame;
  else if constexpr (std::is_same_v<U, ApiFrameNode>) return ApiType::Frame;
  else if constexpr (std::is_same_v<U, JoystickOptions>) return ApiType::JoystickOptions;
  else if constexpr (std::is_same_v<U, JoystickButtonOptions>) return ApiType::JoystickButtonOptions;
  else if constexpr (std::is_same_v<U, ScriptingSystem::TextOptions>) return ApiType::TextOptions;
  else if constexpr (std::is_same_v<U, ScriptingSystem::UnitLabelOptions>) return ApiType::UnitLabelOptions;
  else if constexpr (std::is_same_v<U, ScriptingSystem::Offset>) return ApiType::Offset;
  else if constexpr (std::is_same_v<U, ScreenBackgroundOptions>) return ApiType::ScreenBackgroundOptions;
  else if constexpr (std::is_same_v<U, ApiTextParameters>) return ApiType::TextParameters;
  else if constexpr (std::is_same_v<U, ApiTween>) return ApiType::Tween;
  else if constexpr (std::is_same_v<U, ApiBigHeadMessageOptions>) return ApiType::BigHeadMessageOptions;
  else if constexpr (std::is_same_v<U, ApiCustomIapProduct>) return ApiType::CustomIapProduct;
  else if constexpr (std::is_same_v<U, std::vector<ApiCustomIapProduct>>) return ApiType::CustomIapProductList;
  else static_assert(sizeof(U) == 0, "type has no scripting-interface form");
}

// Parameter types an ApiArgumentReader reads.
template <class T>
constexpr bool IsDirectArgument() {
  constexpr ApiType type = ApiTypeOf<T>();
  return type == ApiType::Bool || type == ApiType::Int || type == ApiType::Float || type == ApiType::Double ||
         type == ApiType::String || type == ApiType::Unit || type == ApiType::Region || type == ApiType::Float2 ||
         type == ApiType::Float3 || type == ApiType::Frame;
}

template <class T, std::size_t I>
std::remove_cvref_t<T> ReadArgument(const ApiArgumentReader& reader) {
  constexpr ApiType type = ApiTypeOf<T>();
  constexpr bool plain = I < ApiArgumentReader::kPlainSlots;
  if constexpr (type == ApiType::Bool) return plain ? reader.Plain(I).Flag : reader.GetBool(I);
  else if constexpr (type == ApiType::Int) return plain ? reader.Plain(I).Int : reader.GetInt(I);
  else if constexpr (type == ApiType::Float) return plain ? static_cast<float>(reader.Plain(I).Number) : reader.GetFloat(I);
  else if constexpr (type == ApiType::Double) return plain ? reader.Plain(I).Number : reader.GetDouble(I);
  else if constexpr (type == ApiType::String) return reader.GetString(I);
  else if constexpr (type == ApiType::Unit) return reader.GetUnit(I);
  else if constexpr (type == ApiType::Region) return reader.GetRegion(I);
  else if constexpr (type == ApiType::Float2) return reader.GetFloat2(I);
  else if constexpr (std::is_same_v<std::remove_cvref_t<T>, ApiFrameNode>)
    return ApiFrameNode{plain ? reader.Plain(I).Node : reader.GetFrameNode(I)};
  else if constexpr (type == ApiType::Frame) return reader.GetFrame(I);
  else return reader.GetFloat3(I);
}

template <class T>
T ArgumentAs(const ApiValue& value) {
  if constexpr (std::is_same_v<std::remove_cvref_t<T>, ApiFrameNode>) {
    static_assert(std::is_same_v<T, ApiFrameNode>, "a resolved frame is taken by value");
    return ApiFrameNode{std::get<ApiFrame>(value).Node.Get()};
  } else {
    return std::get<std::remove_cvref_t<T>>(value);
  }
}
}  // namespace Detail

class ScriptingApiRegistry {
 public:
  template <class R, class... A>
  ApiFunction& Add(std::string name, std::vector<ApiParameterSpec> parameters, R (*function)(A...),
                   std::string summary = {}) {
    if (parameters.size() != sizeof...(A))
      throw std::logic_error("scripting interface function " + name + ": parameter names do not match its signature");
    ApiFunction entry;
    entry.Name = std::move(name);
    entry.Summary = std::move(summary);
    entry.ReturnType = Detail::ApiTypeOf<R>();
    constexpr ApiType types[] = {Detail::ApiTypeOf<A>()..., ApiType::Void};
    for (std::size_t i = 0; i < parameters.size(); ++i)
      entry.Parameters.push_back({parameters[i].Name, types[i], parameters[i].Default, parameters[i].DataType});
    entry.Invoke = [function](std::span<const ApiValue> arguments) -> ApiValue {
      return Call(function, arguments, std::index_sequence_for<A...>{});
    };
    if constexpr ((Detail::IsDirectArgument<A>() && ...)) {
      // A function pointer converted to another function pointer type and back is the same
      // function; it is only ever called as its own type.
      entry.Direct.Function = reinterpret_cast<ApiFunction::DirectCall::Target>(function);
      entry.Direct.Call = &CallDirectAs<R, A...>;
    }
    return AddFunction(std::move(entry));
  }
  ApiFunction& AddFunction(ApiFunction function);
  void AddStatic(ApiStatic value) { m_statics.push_back(std::move(value)); }

  // Every function, in registration order.
  const std::vector<ApiFunction>& Functions() const noexcept { return m_functions; }
  const std::vector<ApiStatic>& Statics() const noexcept { return m_statics; }
  // The overloads of a name, in registration order (empty for an unknown name).
  std::vector<const ApiFunction*> Overloads(const std::string& name) const;
  // The distinct names, in order of their first registration.
  std::vector<std::string> Names() const;

  // The interface of this build: every function group and every script-visible value.
  static const ScriptingApiRegistry& Default();

 private:
  template <class R, class... A, std::size_t... I>
  static ApiValue Call(R (*function)(A...), std::span<const ApiValue> arguments, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
      function(Detail::ArgumentAs<A>(arguments[I])...);
      return std::monostate{};
    } else {
      return ApiValue(function(Detail::ArgumentAs<A>(arguments[I])...));
    }
  }

  template <class R, class... A>
  static void CallDirectAs(ApiFunction::DirectCall::Target function, const ApiArgumentReader& arguments,
                           ApiValue* result) {
    CallDirect(reinterpret_cast<R (*)(A...)>(function), arguments, result, std::index_sequence_for<A...>{});
  }

  template <class R, class... A, std::size_t... I>
  static void CallDirect(R (*function)(A...), const ApiArgumentReader& arguments, ApiValue* result,
                         std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
      function(Detail::ReadArgument<A, I>(arguments)...);
    } else {
      *result = ApiValue(function(Detail::ReadArgument<A, I>(arguments)...));
    }
  }

  std::vector<ApiFunction> m_functions;
  std::vector<ApiStatic> m_statics;
};

// The function groups, each registering its own functions.
void RegisterFrameFunctions(ScriptingApiRegistry& registry);
void RegisterTriggerFunctions(ScriptingApiRegistry& registry);
void RegisterStatics(ScriptingApiRegistry& registry);
void RegisterDataFunctions(ScriptingApiRegistry& registry);
void RegisterRecordedCallFunctions(ScriptingApiRegistry& registry);
void RegisterRegionFunctions(ScriptingApiRegistry& registry);
void RegisterWeatherFunctions(ScriptingApiRegistry& registry);
void RegisterUnitLifeFunctions(ScriptingApiRegistry& registry);
void RegisterUnitStateFunctions(ScriptingApiRegistry& registry);
void RegisterUnitOrderFunctions(ScriptingApiRegistry& registry);
void RegisterCombatFunctions(ScriptingApiRegistry& registry);
void RegisterGameFlowFunctions(ScriptingApiRegistry& registry);
void RegisterBehaviorEffectFunctions(ScriptingApiRegistry& registry);
void RegisterCameraFunctions(ScriptingApiRegistry& registry);
void RegisterUiFrameFunctions(ScriptingApiRegistry& registry);
void RegisterUiTextFunctions(ScriptingApiRegistry& registry);
void RegisterUiBindingFunctions(ScriptingApiRegistry& registry);
void RegisterHudUiCommandFunctions(ScriptingApiRegistry& registry);
void RegisterPlatformFunctions(ScriptingApiRegistry& registry);
void RegisterEnvironmentFunctions(ScriptingApiRegistry& registry);
void RegisterHudDirectFunctions(ScriptingApiRegistry& registry);
void RegisterUiLayoutFunctions(ScriptingApiRegistry& registry);
void RegisterHudMenuFunctions(ScriptingApiRegistry& registry);
void RegisterSnapshotFunctions(ScriptingApiRegistry& registry);

// Sets the tooling markers (deprecation, wiki hiding, data kinds of name parameters) that the
// interface's tables give for the function's name; the registry applies them to every function.
void ApplyInterfaceMarkers(ApiFunction& function);
// Sets the defaults of the parameters that the interface's table of defaults lets scripts leave
// out (for texts the empty text stands for none); the registry applies them to every function.
void ApplyParameterDefaults(ApiFunction& function);
// Every (function name, parameter name) pair of that table, in table order.
std::vector<std::pair<std::string, std::string>> ParameterDefaultNames();

// The message of a call that fits none of a name's forms.
std::string InvalidArgumentsMessage(const std::string& name);

// The running level's runtime; raises when no level's scripting runtime is bound.
ScriptingSystem& ApiOwner();

}  // namespace VORN::Engine::Scripting
