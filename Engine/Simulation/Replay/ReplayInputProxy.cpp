#include "Engine/Simulation/Replay/ReplayInputProxy.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "Engine/Data/Loading/PublishedMedia.h"
#include "Engine/Simulation/Actions/SimulationErrors.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

namespace {

std::string Hex8(std::int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

using Snapshot = std::map<std::int32_t, std::vector<std::uint8_t>>;

}  // namespace

// ---- SnapshotFormat

std::int32_t SnapshotFormat::RotateXorHash(const Bytes& record) noexcept {
  std::uint32_t h = 0;
  for (const std::uint8_t b : record) h = ((h << 7) | (h >> 25)) ^ b;
  return static_cast<std::int32_t>(h);
}

std::int32_t SnapshotFormat::IdOf(const Bytes& record) const {
  if (record.size() < 4) return -1;
  const std::uint32_t bits = std::uint32_t{record[0]} | (std::uint32_t{record[1]} << 8) | (std::uint32_t{record[2]} << 16) |
                             (std::uint32_t{record[3]} << 24);
  return static_cast<std::int32_t>(bits);
}

std::int32_t SnapshotFormat::Hash(const Bytes& record) const { return RotateXorHash(record); }

std::optional<std::string> SnapshotFormat::Diff(const Bytes& recorded, const Bytes& current) const {
  if (recorded == current) return std::nullopt;
  const auto [a, b] = std::mismatch(recorded.begin(), recorded.end(), current.begin(), current.end());
  return "Difference in record byte " + std::to_string(a - recorded.begin());
}

std::string SnapshotFormat::Format(const Bytes& record) const { return std::to_string(IdOf(record)); }

std::string SnapshotFormat::FormatDetail(const Bytes& record) const {
  return "# = " + Hex8(Hash(record)) + "\nId = " + std::to_string(IdOf(record)) + "\n";
}

// ---- ReplayInputProxy

ReplayInputProxy::ReplayInputProxy(const ReplayFile& replayFile, std::filesystem::path dumpFolder,
                                   std::shared_ptr<const SnapshotFormat> format)
    : m_dumpFolder(std::move(dumpFolder)), m_format(format ? std::move(format) : std::make_shared<SnapshotFormat>()) {
  const ReplayRecord& record = replayFile.Record;
  m_emptyFrame.Ready = true;
  if (record.has_map_data() && record.map_data().frame_rate() != 0) m_targetFrameRate = record.map_data().frame_rate();

  std::int32_t player = 0;
  for (const auto& playerInput : record.inputs()) {
    for (const auto& event : playerInput.events()) {
      const std::int32_t frame = event.frame();
      if (frame < 0 || frame >= MaxFrames) {
        throw ReplayFileError("Replay record has frame number " + std::to_string(frame) + " (player " + std::to_string(player) +
                              "); frame numbers run from 0 to " + std::to_string(MaxFrames - 1) + ".");
      }
      m_frameCount = std::max(m_frameCount, frame + 1);
      FrameInput& slot = m_frameInputs[frame];
      slot.Ready = true;
      slot.InputsOf(player).assign(event.inputs().begin(), event.inputs().end());
    }
    ++player;
  }
  // Map entries: a later entry of the same name replaces the earlier one, as in a map.
  for (const auto& entry : record.check_points()) {
    const auto same = std::find_if(m_checkPointData.begin(), m_checkPointData.end(),
                                   [&](const auto& known) { return known.first == entry.key(); });
    if (same != m_checkPointData.end()) {
      same->second = entry.value();
    } else {
      m_checkPointData.emplace_back(entry.key(), entry.value());
    }
  }
  if (!m_checkPointData.empty() && !m_dumpFolder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(m_dumpFolder, ec);
    if (ec) Platform::Log::Error("Cannot create the folder " + m_dumpFolder.generic_string() + ": " + ec.message());
  }
  if (record.has_context_data() && record.context_data().has_trigger_data()) {
    const auto& data = record.context_data().trigger_data();
    if (data.keys_size() == data.values_size()) {
      m_triggerDataKeys.assign(data.keys().begin(), data.keys().end());
      m_triggerDataValues.assign(data.values().begin(), data.values().end());
    } else {
      Platform::Log::Error("Replay file contains corrupted trigger data.");
    }
  }
  if (record.has_trigger_function_call_data()) {
    const auto& calls = record.trigger_function_call_data().calls();
    m_triggerFunctionCalls.assign(calls.begin(), calls.end());
  }
}

bool ReplayInputProxy::NextFrame(FrameInput*& frameInput) {
  if (m_currentFrame >= m_frameCount) {
    frameInput = nullptr;
    return false;
  }
  const auto found = m_frameInputs.find(m_currentFrame);
  frameInput = found != m_frameInputs.end() ? &found->second : &m_emptyFrame;
  ++m_currentFrame;
  return true;
}

bool ReplayInputProxy::NextTriggerData(const std::string& key, const std::string*& value) {
  value = nullptr;
  if (m_triggerDataDesync) return false;
  if (static_cast<std::size_t>(m_triggerDataIndex) >= m_triggerDataKeys.size()) {
    Platform::Log::Error("Deterministic issue: some trigger APIs are called more times than expected.");
    m_triggerDataDesync = true;
    return false;
  }
  const std::string& expected = m_triggerDataKeys[static_cast<std::size_t>(m_triggerDataIndex)];
  if (key != expected) {
    Platform::Log::Error("Deterministic issue: unexpected trigger API call with key " + key + " (expected " + expected + ").");
    m_triggerDataDesync = true;
    return false;
  }
  value = &m_triggerDataValues[static_cast<std::size_t>(m_triggerDataIndex)];
  ++m_triggerDataIndex;
  return true;
}

bool ReplayInputProxy::DequeueTriggerData(const std::string& key, std::vector<std::uint8_t>& value) {
  const std::string* recorded = nullptr;
  if (!NextTriggerData(key, recorded)) {
    value.clear();
    return false;
  }
  value.assign(recorded->begin(), recorded->end());
  return true;
}

bool ReplayInputProxy::DequeueTriggerData(const std::string& key, std::string& value) {
  const std::string* recorded = nullptr;
  if (!NextTriggerData(key, recorded)) {
    value.clear();
    return false;
  }
  value = *recorded;
  return true;
}

void ReplayInputProxy::RecordOrCheckTriggerFunctionCall(const std::string& name, const std::string* returnValue) {
  if (static_cast<std::size_t>(m_triggerCallIndex) >= m_triggerFunctionCalls.size()) {
    throw SimulationError("Deterministic issue: trigger API " + name + " is called but it's not expected.");
  }
  const auto& call = m_triggerFunctionCalls[static_cast<std::size_t>(m_triggerCallIndex)];
  ++m_triggerCallIndex;
  const std::string given = returnValue ? *returnValue : std::string();
  if (call.name() == name && call.return_value() == given) return;
  throw SimulationError("Deterministic issue: trigger API " + name + " is called with return value " + given +
                        " but expected is " + call.name() + " with return value " + call.return_value() + ".");
}

void ReplayInputProxy::RecordCheckPoint(const std::string& name, std::int32_t value, const Snapshot& snapshot) {
  if (m_checkPointDesync) return;
  ReplayRecord::CheckPointData* data = nullptr;
  for (auto& entry : m_checkPointData) {
    if (entry.first == name) data = &entry.second;
  }
  if (!data) data = &m_checkPointData.emplace_back(name, ReplayRecord::CheckPointData{}).second;
  const std::int32_t frame = m_currentFrame - 1;
  if (frame < 0 || data->frame_hashes_size() < m_currentFrame) return;

  const std::string stem = std::to_string(frame) + "-" + name;
  if (!m_dumpFolder.empty()) DumpSnapshot(m_dumpFolder / (stem + ".txt"), snapshot, *m_format);
  ++m_comparedCheckPoints;
  const std::int32_t expected = data->frame_hashes(frame);
  if (value == expected) return;

  m_checkPointDesync = true;
  m_firstMismatch = Mismatch{frame, name, value, expected};
  // The recorded records of that frame, by id (a later entry replaces an earlier one).
  Snapshot recorded;
  if (frame < data->frame_snapshots_size()) {
    for (const auto& entity : data->frame_snapshots(frame).entities()) {
      std::optional<std::string> bytes = QVBridge::DecodeBase64(entity.data());
      if (!bytes) {
        Platform::Log::Error("Replay file has a unit snapshot of frame " + std::to_string(frame) + " that is not base64.");
        continue;
      }
      std::vector<std::uint8_t> record(bytes->begin(), bytes->end());
      recorded[m_format->IdOf(record)] = std::move(record);
    }
  }
  if (!m_dumpFolder.empty()) DumpSnapshot(m_dumpFolder / (stem + "-old.txt"), recorded, *m_format);

  std::string report;
  std::int32_t c = 0;
  for (const auto& [id, record] : snapshot) {
    c ^= m_format->Hash(record);
    const auto old = recorded.find(id);
    if (old == recorded.end()) {
      report += m_format->Format(record) + " is new\n";
    } else if (std::optional<std::string> diff = m_format->Diff(old->second, record)) {
      report += m_format->Format(record) + " differs from " + m_format->Format(old->second) + " on " + *diff + "\n";
    }
  }
  std::int32_t r = 0;
  for (const auto& [id, record] : recorded) {
    r ^= m_format->Hash(record);
    if (!snapshot.contains(id)) report += m_format->Format(record) + " is gone\n";
  }
  if (c == r && report.empty()) {
    Platform::Log::Warning("Snapshot inconsistent hashes:  " + std::to_string(expected) + " in snapshot, " + std::to_string(c) +
                           " is new calculated, " + std::to_string(c) + " and " + std::to_string(value) + " is current");
    return;
  }
  Platform::Log::Error(report);
  Platform::Log::Error("CheckPoint " + name + " failed on frame " + std::to_string(frame) + ": " + std::to_string(value) +
                       " (actual) != " + std::to_string(expected) + " (expected). " + std::to_string(r) + " vs. " +
                       std::to_string(c));
}

void ReplayInputProxy::DumpSnapshot(const std::filesystem::path& path, const Snapshot& snapshot, const SnapshotFormat& format) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const auto& [id, record] : snapshot) out << format.FormatDetail(record);  // std::map: ids ascending
  out.close();
  if (!out) Platform::Log::Error("Cannot write the snapshot dump " + path.generic_string());
}

Platform::Routine ReplayInputProxy::Finish() { co_return; }

}  // namespace VORN::Engine::Simulation
