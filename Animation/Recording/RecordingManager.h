#pragma once
// RecordingManager: the shared part of the recording managers, which stand in for the drawing
// managers in tests and tools. Each per-unit call is applied to the unit's RecordingAnimator and
// appended to a plain call log, one line per call in the order received:
//   Name(arg, arg, ...)            for an operation
//   Name(arg, ...) -> result       for a query and for SpawnNewUnit
// Integers print as decimals, floats in their shortest round-trip form, booleans as true/false,
// strings in double quotes, vectors, quaternions and colours as (x, y, z[, w]) and (r, g, b, a),
// out-parameters after the inputs. FormatCall builds a line the same way for a test to compare.
//
// What a caller reads back is scriptable: the loaded model names (type id = position), bounds by
// name and, per unit, IsFinishPlaying (otherwise: not playing). A stand-in is strict: a unit id
// it did not hand out, or has removed, throws NoSuchUnitError and is neither applied nor logged
// (except where a manager's contract says the call does nothing), and a type id outside the
// loaded names throws std::out_of_range.
//
// Unit ids, the table and its order are those of BaseAnimationManager. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Animation/Managers/BaseAnimationManager.h"
#include "Animation/Recording/RecordingAnimator.h"

namespace VORN::ZQ_AnimationSystem {

namespace Detail {
std::string FormatArg(std::int32_t value);
std::string FormatArg(float value);
std::string FormatArg(bool value);
std::string FormatArg(std::string_view value);
std::string FormatArg(const char* value);
std::string FormatArg(const std::string& value);
std::string FormatArg(Vector3 value);
std::string FormatArg(const Quaternion& value);
std::string FormatArg(const Color& value);
std::string FormatArg(const std::vector<std::string>& values);
}  // namespace Detail

// "name(a, b, ...)" as the call log writes it.
template <class... Args>
std::string FormatCall(std::string_view name, const Args&... args) {
  std::string line(name);
  line += '(';
  bool first = true;
  ((line += (first ? "" : ", ") + Detail::FormatArg(args), first = false), ...);
  line += ')';
  (void)first;
  return line;
}

class RecordingManager : public BaseAnimationManager<RecordingAnimator> {
 public:
  // ---- Scripting ----
  // The models the manager has "loaded"; a model's type id is its first position here.
  void LoadModels(std::vector<std::string> modelNames) { m_modelNames = std::move(modelNames); }
  const std::vector<std::string>& ModelNames() const { return m_modelNames; }
  // What GetUnitBoundsInfo answers for `modelName` (otherwise (0, 0, 0) and 0).
  void SetUnitBounds(const std::string& modelName, Vector3 centre, float radius);
  // What IsFinishPlaying answers for the unit until it is removed (otherwise: not playing).
  void SetFinishPlaying(std::int32_t unitId, bool finished);

  // ---- The call log ----
  const std::vector<std::string>& Calls() const { return m_calls; }
  void ClearCalls() { m_calls.clear(); }

  // ---- BaseAnimationManager ----
  std::unique_ptr<RecordingAnimator> CreateAnimator(const std::string& unitType, std::int32_t id) override;
  AnimatorTable* AnimatorCollection() override { return m_table.get(); }
  void SetAnimatorCollection(std::unique_ptr<AnimatorTable> table) override { m_table = std::move(table); }
  // Destroys and removes the unit; throws NoSuchUnitError for an id that is not present.
  void RemoveAnimator(std::int32_t id) override;
  void DestoryAllAnimator() override;
  void UpdateAllAnimator() override {}

 protected:
  template <class... Args>
  void Record(std::string_view name, const Args&... args) {
    m_calls.push_back(FormatCall(name, args...));
  }
  template <class Result, class... Args>
  void RecordQuery(std::string_view name, const Result& result, const Args&... args) {
    m_calls.push_back(FormatCall(name, args...) + " -> " + Detail::FormatArg(result));
  }

  // The model name of a type id; std::out_of_range outside the loaded names.
  const std::string& ModelName(std::int32_t typeId) const;
  std::int32_t TypeIdOf(const std::string& modelName) const;
  void BoundsOf(const std::string& modelName, Vector3& centre, float& radius) const;
  bool FinishOf(std::int32_t unitId);
  // Spawns a unit of the type at the transform (rotation normalised) and returns its id.
  std::int32_t Spawn(std::int32_t typeId, Vector3 position, const Quaternion& rotation, Vector3 scale);
  void Transform(RecordingAnimator& animator, Vector3 position, const Quaternion& rotation, Vector3 scale);
  // The tint pair: validated, applied through the base, then logged.
  void RecordSetTint(std::int32_t unitId, Color tintColor, std::int32_t labelId, std::int32_t priority);
  void RecordClearTint(std::int32_t unitId, std::int32_t labelId);
  void RecordRemove(std::int32_t unitId);

  // The bodies that several kinds share, each applied to the unit and logged under the call's name.
  void RecordPlay(std::int32_t unitId, std::int32_t clipId);             // "PlayClip"
  void RecordSpeed(std::int32_t unitId, float speed);                    // "SetUnitAnimationSpeed"
  void RecordVisible(std::int32_t unitId, bool visible);                 // "SetVisible"
  void RecordBounds(const std::string& modelName, Vector3& centre, float& radius);  // "GetUnitBoundsInfo"
  // Spawn with the shadow flag and the scale multiplier of the kinds that cast shadows.
  std::int32_t SpawnShadowed(std::int32_t typeId, Vector3 position, const Quaternion& rotation, Vector3 scale,
                             bool hideShadow, Vector3 scaleMultiplier);
  void RecordShadowedTransform(std::int32_t unitId, Vector3 position, const Quaternion& rotation, Vector3 scale,
                               bool hideShadow, Vector3 scaleMultiplier);  // "UpdateUnitTransform"
  // A call that only needs the unit to exist: checked, then logged as name(unitId, args...).
  template <class... Args>
  void RecordFor(std::int32_t unitId, std::string_view name, const Args&... args) {
    Require(unitId);
    Record(name, unitId, args...);
  }

 private:
  struct Bounds {
    Vector3 centre;
    float radius = 0.0f;
  };

  std::unique_ptr<AnimatorTable> m_table;
  std::vector<std::string> m_modelNames;
  std::map<std::string, Bounds, std::less<>> m_bounds;
  std::map<std::int32_t, bool> m_finished;  // scripted IsFinishPlaying by unit id
  std::vector<std::string> m_calls;
};

}  // namespace VORN::ZQ_AnimationSystem
