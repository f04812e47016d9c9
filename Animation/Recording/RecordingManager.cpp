/*
 * Carries out unit calls on animators that draw nothing and records them as text. The Record...
 * methods first apply the call to the animator or the base manager and then pass its name and
 * arguments to Record, so a call that throws on the way leaves no entry. Spawn, SpawnShadowed and
 * Transform do the work without recording. Bounds and finish answers can be set beforehand:
 * m_bounds is keyed by model name and m_finished by unit id.
 */
#include "Animation/Recording/RecordingManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace VORN::ZQ_AnimationSystem {

namespace Detail {
std::string FormatArg(std::int32_t value) { return std::to_string(value); }
// Gives the shortest text that reads back as the same float: 0.1f becomes 0.1, where
// std::to_string would give 0.100000.
std::string FormatArg(float value) { return fmt::format("{}", value); }
std::string FormatArg(bool value) { return value ? "true" : "false"; }
std::string FormatArg(std::string_view value) { return fmt::format("\"{}\"", value); }
// Needed for string literals: without it a pointer would convert to bool and print as true.
std::string FormatArg(const char* value) { return FormatArg(std::string_view(value)); }
std::string FormatArg(const std::string& value) { return FormatArg(std::string_view(value)); }
std::string FormatArg(Vector3 value) { return fmt::format("({}, {}, {})", value.x, value.y, value.z); }
std::string FormatArg(const Quaternion& value) {
  return fmt::format("({}, {}, {}, {})", value.x, value.y, value.z, value.w);
}
std::string FormatArg(const Color& value) {
  return fmt::format("({}, {}, {}, {})", value.r, value.g, value.b, value.a);
}
std::string FormatArg(const std::vector<std::string>& values) {
  std::string text = "[";
  // The elements go through the string overload and keep their quotes: a and b give ["a", "b"].
  for (std::size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + FormatArg(values[i]);
  return text + "]";
}
}  // namespace Detail

void RecordingManager::SetUnitBounds(const std::string& modelName, Vector3 centre, float radius) {
  m_bounds[modelName] = Bounds{centre, radius};
}

void RecordingManager::SetFinishPlaying(std::int32_t unitId, bool finished) {
  Require(unitId);
  // Overrides the animator's own state in FinishOf until the unit is removed; a stored false holds
  // even after the animator has stopped.
  m_finished[unitId] = finished;
}

std::unique_ptr<RecordingAnimator> RecordingManager::CreateAnimator(const std::string& unitType, std::int32_t id) {
  // The arguments swap places: the animator takes the id first.
  return std::make_unique<RecordingAnimator>(id, unitType);
}

void RecordingManager::RemoveAnimator(std::int32_t id) {
  // Destroy runs while the animator is still in the table.
  Require(id).Destroy();
  m_table->Remove(id);
  // Dropped with the unit, so a stored answer cannot apply to a later unit under the same id.
  m_finished.erase(id);
}

void RecordingManager::DestoryAllAnimator() {
  BaseAnimationManager::DestoryAllAnimator();
  m_finished.clear();
}

const std::string& RecordingManager::ModelName(std::int32_t typeId) const {
  // A type id is a position in m_modelNames, so the -1 that TypeIdOf gives for an unknown name
  // throws here.
  if (typeId < 0 || static_cast<std::size_t>(typeId) >= m_modelNames.size()) {
    throw std::out_of_range("No loaded model has type id " + std::to_string(typeId));
  }
  return m_modelNames[static_cast<std::size_t>(typeId)];
}

std::int32_t RecordingManager::TypeIdOf(const std::string& modelName) const {
  // The first match counts if a name is listed twice.
  const auto it = std::find(m_modelNames.begin(), m_modelNames.end(), modelName);
  return it == m_modelNames.end() ? -1 : static_cast<std::int32_t>(it - m_modelNames.begin());
}

void RecordingManager::BoundsOf(const std::string& modelName, Vector3& centre, float& radius) const {
  const auto it = m_bounds.find(modelName);
  // A model without stored bounds is no error: both outputs are still written, as a zero centre
  // and radius 0.
  centre = it == m_bounds.end() ? Vector3{} : it->second.centre;
  radius = it == m_bounds.end() ? 0.0f : it->second.radius;
}

bool RecordingManager::FinishOf(std::int32_t unitId) {
  const RecordingAnimator& animator = Require(unitId);
  const auto it = m_finished.find(unitId);
  // Without a stored answer, a unit counts as finished when its animator is not playing, which
  // includes one never started.
  return it == m_finished.end() ? !animator.IsPlaying() : it->second;
}

std::int32_t RecordingManager::Spawn(std::int32_t typeId, Vector3 position, const Quaternion& rotation, Vector3 scale) {
  // Looked up first, so a bad type id throws before an animator is added.
  const std::string& name = ModelName(typeId);
  const std::int32_t unitId = AddAnimator(name);
  RecordingAnimator& animator = Require(unitId);
  animator.Name = name;
  Transform(animator, position, rotation, scale);
  return unitId;
}

void RecordingManager::Transform(RecordingAnimator& animator, Vector3 position, const Quaternion& rotation,
                                 Vector3 scale) {
  animator.SetRootPosition(position);
  animator.SetRootRotation(rotation);
  animator.Scale = scale;
}

void RecordingManager::RecordSetTint(std::int32_t unitId, Color tintColor, std::int32_t labelId, std::int32_t priority) {
  BaseAnimationManager::SetUnitTintColor(unitId, tintColor, labelId, priority);
  Record("SetUnitTintColor", unitId, tintColor, labelId, priority);
}

void RecordingManager::RecordClearTint(std::int32_t unitId, std::int32_t labelId) {
  BaseAnimationManager::ClearUnitTintColor(unitId, labelId);
  Record("ClearUnitTintColor", unitId, labelId);
}

void RecordingManager::RecordRemove(std::int32_t unitId) {
  // RemoveAnimator also clears the stored finish answer; the record needs only the id, which
  // outlives the unit.
  RemoveAnimator(unitId);
  Record("RemoveUnit", unitId);
}

void RecordingManager::RecordPlay(std::int32_t unitId, std::int32_t clipId) {
  // Playing also ends a pause, since the animator clears Paused whenever it starts.
  Require(unitId).Play(clipId);
  Record("PlayClip", unitId, clipId);
}

void RecordingManager::RecordSpeed(std::int32_t unitId, float speed) {
  Require(unitId).SetSpeed(speed);
  Record("SetUnitAnimationSpeed", unitId, speed);
}

void RecordingManager::RecordVisible(std::int32_t unitId, bool visible) {
  Require(unitId).SetIsVisibale(visible);
  Record("SetVisible", unitId, visible);
}

void RecordingManager::RecordBounds(const std::string& modelName, Vector3& centre, float& radius) {
  // Must come before Record: it fills `centre` and `radius`, so the entry shows the answer and not
  // what the caller passed in.
  BoundsOf(modelName, centre, radius);
  Record("GetUnitBoundsInfo", modelName, centre, radius);
}

std::int32_t RecordingManager::SpawnShadowed(std::int32_t typeId, Vector3 position, const Quaternion& rotation,
                                             Vector3 scale, bool hideShadow, Vector3 scaleMultiplier) {
  const std::int32_t unitId = Spawn(typeId, position, rotation, scale);
  RecordingAnimator& animator = Require(unitId);
  animator.SetHideShadow(hideShadow);
  // The multiplier is kept in InitialScale, apart from the Scale that Transform sets; the two are
  // not multiplied here.
  animator.InitialScale = scaleMultiplier;
  return unitId;
}

void RecordingManager::RecordShadowedTransform(std::int32_t unitId, Vector3 position, const Quaternion& rotation,
                                               Vector3 scale, bool hideShadow, Vector3 scaleMultiplier) {
  RecordingAnimator& animator = Require(unitId);
  // Sets the same values as SpawnShadowed, on an existing unit, and replaces all of them on each
  // call.
  Transform(animator, position, rotation, scale);
  animator.SetHideShadow(hideShadow);
  animator.InitialScale = scaleMultiplier;
  Record("UpdateUnitTransform", unitId, position, rotation, scale, hideShadow, scaleMultiplier);
}

}  // namespace VORN::ZQ_AnimationSystem
