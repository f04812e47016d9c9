#include "Engine/Simulation/Input/LocalInputProxy.h"

#include <stdexcept>

#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

namespace {

std::string Base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i + 1 == bytes.size()) {
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

}  // namespace

std::unique_ptr<FrameInput> LocalInputProxy::NewFrame() {
  auto frame = std::make_unique<FrameInput>();
  frame->PlayerCount = 1;
  return frame;
}

LocalInputProxy::LocalInputProxy(ReplayRecord::MapData replayData, bool keepHistory)
    : m_replayData(std::move(replayData)), m_keepHistory(keepHistory) {
  if (m_keepHistory) {
    m_frameInputs.push_back(NewFrame());
    m_frameInput = m_frameInputs.back().get();
  } else {
    m_frameInputCache[0] = NewFrame();
    m_frameInputCache[1] = NewFrame();
    m_frameInput = m_frameInputCache[0].get();
  }
}

bool LocalInputProxy::DequeueTriggerData(const std::string&, std::vector<std::uint8_t>& value) {
  value.clear();
  return false;
}
void LocalInputProxy::EnqueueTriggerData(const std::string& key, const std::vector<std::uint8_t>& value) {
  m_triggerDataKeys.push_back(key);
  m_triggerDataValues.emplace_back(value.begin(), value.end());
}
bool LocalInputProxy::DequeueTriggerData(const std::string&, std::string& value) {
  value.clear();
  return false;
}
void LocalInputProxy::EnqueueTriggerData(const std::string& key, const std::string& value) {
  m_triggerDataKeys.push_back(key);
  m_triggerDataValues.push_back(value);
}

void LocalInputProxy::RecordOrCheckTriggerFunctionCall(const std::string& name, const std::string* returnValue) {
  auto& call = m_triggerFunctionCalls.emplace_back();
  call.set_name(name);
  if (returnValue) call.set_return_value(*returnValue);
}

bool LocalInputProxy::NextFrame(FrameInput*& frameInput) {
  frameInput = m_frameInput;
  if (m_keepHistory) {
    m_frameInputs.push_back(NewFrame());
    m_frameInput = m_frameInputs.back().get();
    ++m_currentFrame;
  } else {
    ++m_currentFrame;
    m_frameInput = m_frameInputCache[m_currentFrame % 2].get();
    for (auto& [key, list] : m_frameInput->PlayerInputs) {
      if (key == 0) list.clear();
    }
    m_frameInput->FinishedPlayers.clear();
  }
  return true;
}

void LocalInputProxy::RecordInput(const OneInput& oneInput) { m_frameInput->InputsOf(0).push_back(oneInput); }

void LocalInputProxy::RecordCheckPoint(const std::string& name, std::int32_t value,
                                       const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot) {
  // Without history no replay can ever be saved: keeping checkpoints would only grow memory.
  if (!m_keepHistory) return;
  ReplayRecord::CheckPointData* data = nullptr;
  for (auto& entry : m_checkPointData) {
    if (entry.first == name) data = &entry.second;
  }
  if (!data) data = &m_checkPointData.emplace_back(name, ReplayRecord::CheckPointData{}).second;
  const std::int32_t expected = m_currentFrame - 1;
  if (data->frame_hashes_size() != expected) {
    throw std::runtime_error("CheckPoint frame mismatch: current frame " + std::to_string(expected) + " but we have recorded " +
                             std::to_string(data->frame_hashes_size()) + " frames.");
  }
  data->add_frame_hashes(value);
  auto* frame = data->add_frame_snapshots();
  for (const auto& [index, bytes] : snapshot) frame->add_entities()->set_data(Base64(bytes));
}

ReplayRecord LocalInputProxy::CreateReplayRecord() const {
  if (!m_keepHistory) throw std::logic_error("Saving replay is not supported.");
  ReplayRecord record;
  auto* playerInput = record.add_inputs();
  std::int32_t frameIndex = 0;
  for (const auto& frame : m_frameInputs) {
    auto* event = playerInput->add_events();
    event->set_frame(frameIndex++);
    for (const auto& [key, list] : frame->PlayerInputs) {
      for (const OneInput& input : list) *event->add_inputs() = input;
    }
  }
  auto* triggerData = record.mutable_context_data()->mutable_trigger_data();
  for (const std::string& key : m_triggerDataKeys) triggerData->add_keys(key);
  for (const std::string& value : m_triggerDataValues) triggerData->add_values(value);
  for (const auto& call : m_triggerFunctionCalls) *record.mutable_trigger_function_call_data()->add_calls() = call;
  for (const auto& [name, data] : m_checkPointData) {
    auto* entry = record.add_check_points();
    entry->set_key(name);
    *entry->mutable_value() = data;
  }
  *record.mutable_map_data() = m_replayData;
  return record;
}

void LocalInputProxy::SaveReplay() {
  if (!m_keepHistory || !m_replayWriter) {
    Platform::Log::Error("Saving replay is not supported.");
    return;
  }
  m_replayWriter(CreateReplayRecord());
}

Platform::Routine LocalInputProxy::Finish() {
  if (m_keepHistory) SaveReplay();
  co_return;
}

}  // namespace VORN::Engine::Simulation
