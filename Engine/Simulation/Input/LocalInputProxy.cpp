/*
 * Splits incoming data by two flags fixed at construction: with m_streaming set it goes to
 * m_recorder, otherwise into members that CreateReplayRecord later assembles. RecordInput writes
 * through m_frameInput, and NextFrame hands that frame out and points m_frameInput at a fresh one,
 * so a command given during one tick is played in the next. NextFrame also advances
 * m_currentFrame, which AddCheckPoint uses to verify that a checkpoint series gets one entry per
 * tick; NextFrame must therefore run before the tick's checkpoints. Saving a stream consumes the
 * recorder, and later calls then drop their data.
 */
#include "Engine/Simulation/Input/LocalInputProxy.h"

#include <stdexcept>

#include "Engine/Simulation/Replay/Base64.h"
#include "Engine/Simulation/Replay/ReplayFile.h"
#include "Engine/Simulation/Replay/ReplayReader.h"
#include "Engine/Simulation/Replay/ReplayRecorder.h"
#include "platform/log/Log.h"
#include "vorn/engine/multiplayer.pb.h"

namespace VORN::Engine::Simulation {

// Level serves both ways of saving: CreateReplayRecord copies it and SaveRecording passes it to
// the recorder.
struct LocalInputProxy::Record {
  MapData Level;
  std::vector<std::pair<std::string, ReplayRecord::CheckPointData>> CheckPoints;  // in first-recorded order
  std::vector<ReplayRecord::TriggerFunctionCallData::TriggerFunctionCall> TriggerFunctionCalls;
};

std::unique_ptr<FrameInput> LocalInputProxy::NewFrame() {
  auto frame = std::make_unique<FrameInput>();
  frame->PlayerCount = 1;
  return frame;
}

LocalInputProxy::LocalInputProxy(bool keepHistory) : LocalInputProxy(MapData{}, keepHistory) {}

LocalInputProxy::LocalInputProxy(MapData replayData, bool keepHistory)
    : m_record(std::make_unique<Record>()), m_keepHistory(keepHistory) {
  m_record->Level = std::move(replayData);
  if (m_keepHistory) {
    m_frameInputs.push_back(NewFrame());
    m_frameInput = m_frameInputs.back().get();
  } else {
    m_frameInputCache[0] = NewFrame();
    m_frameInputCache[1] = NewFrame();
    m_frameInput = m_frameInputCache[0].get();
  }
}

// Delegating with keepHistory false sets up the two-frame ring, so m_keepHistory and m_streaming
// are never both true.
LocalInputProxy::LocalInputProxy(MapData replayData, std::unique_ptr<ReplayRecorder> recorder)
    : LocalInputProxy(std::move(replayData), false) {
  if (!recorder) throw std::invalid_argument("A streaming local input proxy needs a recorder.");
  m_streaming = true;
  m_recorder = std::move(recorder);
}

// Defaulted here because the header only forward-declares Record and ReplayRecorder, and
// unique_ptr needs the complete types to delete them.
LocalInputProxy::~LocalInputProxy() = default;

// Live play has no log to read back: the result is false and the caller's buffer is emptied, so no
// stale bytes remain in it.
bool LocalInputProxy::DequeueTriggerData(const std::string&, std::vector<std::uint8_t>& value) {
  value.clear();
  return false;
}
void LocalInputProxy::EnqueueTriggerData(const std::string& key, const std::vector<std::uint8_t>& value) {
  // Tests m_streaming rather than m_recorder, so that once the recording is saved, values are
  // dropped instead of piling up in the vectors below.
  if (m_streaming) {
    if (m_recorder) m_recorder->AddTriggerData(key, std::string_view(reinterpret_cast<const char*>(value.data()), value.size()));
    return;
  }
  // Keys and values are parallel lists: the value at index i belongs to the key at index i, so
  // both must be appended together.
  m_triggerDataKeys.push_back(key);
  m_triggerDataValues.emplace_back(value.begin(), value.end());
}
bool LocalInputProxy::DequeueTriggerData(const std::string&, std::string& value) {
  value.clear();
  return false;
}
void LocalInputProxy::EnqueueTriggerData(const std::string& key, const std::string& value) {
  if (m_streaming) {
    if (m_recorder) m_recorder->AddTriggerData(key, value);
    return;
  }
  m_triggerDataKeys.push_back(key);
  m_triggerDataValues.push_back(value);
}

void LocalInputProxy::RecordOrCheckTriggerFunctionCall(const std::string& name, const std::string* returnValue) {
  if (m_streaming) {
    if (m_recorder) m_recorder->AddTriggerFunctionCall(name, returnValue);
    return;
  }
  auto& call = m_record->TriggerFunctionCalls.emplace_back();
  call.set_name(name);
  // A null returnValue leaves the field unset, while an empty string is still set explicitly.
  if (returnValue) call.set_return_value(*returnValue);
}

// The caller gets a pointer to a frame this object still owns. In the ring it keeps its contents
// only until the next call, which empties that slot for collecting.
bool LocalInputProxy::NextFrame(FrameInput*& frameInput) {
  frameInput = m_frameInput;
  if (m_keepHistory) {
    m_frameInputs.push_back(NewFrame());
    m_frameInput = m_frameInputs.back().get();
    ++m_currentFrame;
  } else {
    // The frame handed over is complete: commands given from now on go to the next one.
    if (m_recorder) m_recorder->AddFrame(m_frameInput->PlayerInputs);
    ++m_currentFrame;
    // Slots alternate: the first call hands over slot 0 and makes m_currentFrame 1, so slot 1
    // collects; the second hands over slot 1 and clears slot 0 for reuse.
    m_frameInput = m_frameInputCache[m_currentFrame % 2].get();
    for (auto& [key, list] : m_frameInput->PlayerInputs) {
      // Key 0 is the one RecordInput files under. The list is emptied but its map entry stays.
      if (key == 0) list.clear();
    }
    m_frameInput->FinishedPlayers.clear();
  }
  return true;
}

void LocalInputProxy::RecordInput(const OneInput& oneInput) { m_frameInput->InputsOf(0).push_back(oneInput); }

void LocalInputProxy::RecordCheckPoint(const std::string& name, std::int32_t value,
                                       const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot) {
  AddCheckPoint(name, value, snapshot, nullptr);
}

void LocalInputProxy::RecordSparseCheckPoint(const std::string& name, std::int32_t value,
                                             const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot,
                                             const NonZeroRanges& nonZero) {
  AddCheckPoint(name, value, snapshot, &nonZero);
}

void LocalInputProxy::AddCheckPoint(const std::string& name, std::int32_t value,
                                    const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot,
                                    const NonZeroRanges* nonZero) {
  // The entries a series must already hold before this one. In the third tick m_currentFrame is 3,
  // so 2 are expected; a series first recorded then has 0 and raises the mismatch.
  const std::int32_t expected = m_currentFrame - 1;
  auto checkStep = [&](std::int32_t recorded) {
    if (recorded != expected) {
      throw std::runtime_error("CheckPoint frame mismatch: current frame " + std::to_string(expected) + " but we have recorded " +
                               std::to_string(recorded) + " frames.");
    }
  };
  if (m_recorder) {
    checkStep(m_recorder->CheckPointCount(name));
    m_recorder->AddCheckPoint(name, value, snapshot, nonZero);
    return;
  }
  // Without history no replay can ever be saved: keeping checkpoints would only grow memory.
  if (!m_keepHistory) return;
  ReplayRecord::CheckPointData* data = nullptr;
  for (auto& entry : m_record->CheckPoints) {
    if (entry.first == name) data = &entry.second;
  }
  // Added only when the search found nothing, so names stay unique and the series keep
  // first-recorded order.
  if (!data) data = &m_record->CheckPoints.emplace_back(name, ReplayRecord::CheckPointData{}).second;
  checkStep(data->frame_hashes_size());
  data->add_frame_hashes(value);
  auto* frame = data->add_frame_snapshots();
  // The map's keys are not stored: entities are written in ascending key order, so position alone
  // identifies them.
  for (const auto& [index, bytes] : snapshot) {
    std::string text;
    AppendBase64(text, bytes.data(), bytes.size());
    frame->add_entities()->set_data(std::move(text));
  }
}

ReplayRecord LocalInputProxy::CreateReplayRecord() const {
  if (!m_keepHistory) throw std::logic_error("Saving replay is not supported.");
  ReplayRecord record;
  auto* playerInput = record.add_inputs();
  // Frames are numbered from 0, and one without commands still gets its event. After three
  // NextFrame calls there are four events, 0 to 3, the last being the frame still collecting.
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
  for (const auto& call : m_record->TriggerFunctionCalls) *record.mutable_trigger_function_call_data()->add_calls() = call;
  for (const auto& [name, data] : m_record->CheckPoints) {
    auto* entry = record.add_check_points();
    entry->set_key(name);
    *entry->mutable_value() = data;
  }
  *record.mutable_map_data() = m_record->Level;
  return record;
}

void LocalInputProxy::SaveRecording(const std::filesystem::path& path, bool withCollectingFrame) {
  if (!m_recorder) throw std::logic_error(m_streaming ? "The recording was saved already." : "The proxy does not stream a recording.");
  // Taking the recorder out of the member first ends recording: RecordingSaved turns true and a
  // second call raises the "saved already" error.
  const std::unique_ptr<ReplayRecorder> recorder = std::move(m_recorder);
  // NextFrame has already added the frames it handed over, so only the collecting one can be
  // absent. After three ticks the recording has four frames with it and three without.
  if (withCollectingFrame) recorder->AddFrame(m_frameInput->PlayerInputs);  // the frame being filled
  recorder->Save(path, m_record->Level);
}

void LocalInputProxy::MarkCheats() {
  const std::string name(ReplayData::CheatsCheckPoint);
  if (m_recorder) {
    m_recorder->AddEmptyCheckPoint(name);
    return;
  }
  // Without history or a recorder no record is ever built, so there is nothing to mark.
  if (!m_keepHistory) return;
  for (const auto& entry : m_record->CheckPoints) {
    if (entry.first == name) return;
  }
  m_record->CheckPoints.emplace_back(name, ReplayRecord::CheckPointData{});
}

void LocalInputProxy::SaveReplay() {
  if (m_streaming) {
    if (!m_recorder) {
      Platform::Log::Error("Saving replay is not supported.");
      return;
    }
    if (m_recordingPath) {
      SaveRecording(*m_recordingPath);
      return;
    }
    ReplayFile::SaveToReplaysFolder([this](const std::filesystem::path& path) { SaveRecording(path); });
    return;
  }
  if (!m_keepHistory || !m_replayWriter) {
    Platform::Log::Error("Saving replay is not supported.");
    return;
  }
  m_replayWriter(CreateReplayRecord());
}

Platform::Routine LocalInputProxy::Finish() {
  // A recording saved earlier through SaveRecording has left m_recorder null, so finishing the
  // game does not attempt a second save.
  if (m_keepHistory || m_recorder) SaveReplay();
  co_return;
}

}  // namespace VORN::Engine::Simulation
