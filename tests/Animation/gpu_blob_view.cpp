// The engine's reading of baked animation blobs as JSON, for comparing with the independent
// reader in tools/read-blob.py.
//   gpu_blob_view write DIR   writes the test blobs (good and damaged) into DIR
//   gpu_blob_view show BLOB   prints what the engine reads from BLOB; exit 1 when it refuses it

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Animation/Gpu/AnimationBlob.h"
#include "tests/Animation/GpuBlobWriter.h"

namespace {

using namespace VORN::ZQ_AnimationSystem;
using VORN::Testing::BlobDescription;
using VORN::Testing::Translation;
using Json = nlohmann::ordered_json;

// Returns each blob under the file stem that main writes it to. The good ones come first. Each
// damaged one starts from a small or already used description and departs from it in one place, so
// a refusal points to that one fault.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> TestBlobs() {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> blobs;
  BlobDescription smallest;
  smallest.Clips = {{.Name = "idle", .Frames = 2}};
  blobs.emplace_back("smallest", smallest.Write());

  BlobDescription ids;
  // The five clips mix set and defaulted fields, so the view shows defaults as well as stored
  // values.
  ids.Clips = {{.Name = "idle", .Frames = 10, .Fps = 24.9f, .AnimationIndex = 3},
               {.Name = "walk", .Frames = 20, .WrapMode = 1, .TextureIndex = 2},
               {.Name = "spin", .Frames = 5, .RootMotion = true},
               {.Name = "attack", .Frames = 7, .WrapMode = 0, .Fps = 60.0f},
               {.Name = "spin2", .Frames = 3}};
  ids.Width = 3;
  // Equals the frame total, 10 + 20 + 5 + 7 + 3 = 45, and divides into five blocks of height 9.
  // Changing a clip's frame count means changing this too.
  ids.Height = 45;
  ids.BlockWidth = 3;
  ids.BlockHeight = 9;
  blobs.emplace_back("clip_ids", ids.Write());

  BlobDescription soldier;
  soldier.Clips = {{.Name = "idle", .Frames = 2}, {.Name = "attack", .Frames = 3, .WrapMode = 0}, {.Name = "die", .Frames = 1}};
  // Listed out of clip order on purpose for the reading side: View walks clip by clip, so "breath"
  // of clip 0 is printed before both events of clip 1.
  soldier.Events = {{.Clip = 1, .Name = "hit", .TriggerFrame = 2},
                    {.Clip = 0, .Name = "breath", .TriggerFrame = 1, .Type = 1},
                    {.Clip = 1, .Name = "swing", .TriggerFrame = 0}};
  // Each attachment has one matrix array per clip, here three, and an array may be empty: "weapon"
  // has 2, 1 and 0 matrices.
  soldier.Attachments = {
      {.Name = "weapon", .Matrices = {{Translation(0.5f, 1, 0), Translation(0.25f, 1.5f, -2)}, {Translation(1, 2, 3)}, {}}},
      {.Name = "head", .Matrices = {{Translation(0, 1.75f, 0)}, {}, {Translation(0, 0.1f, 0)}}}};
  soldier.ExtraMatrices = 2;
  soldier.Width = 2;
  soldier.Height = 6;
  blobs.emplace_back("soldier", soldier.Write());

  BlobDescription unicode;
  // Six letters take twelve bytes here, so a reader that counted letters instead of bytes would
  // lose its place in the blob.
  unicode.Clips = {{.Name = "\xD0\xBF\xD1\x80\xD1\x8B\xD0\xB6\xD0\xBE\xD0\xBA", .Frames = 4},  // Cyrillic
                   {.Name = std::string(200, 'x'), .Frames = 1}};                              // two-byte length
  unicode.Events = {{.Clip = 1, .Name = "\xE8\xB7\xB3", .TriggerFrame = 0}};
  blobs.emplace_back("unicode", unicode.Write());

  // Damaged ones: both readers must refuse them.
  BlobDescription pair;
  pair.Clips = {{.Name = "action"}, {.Name = "action1"}};
  blobs.emplace_back("action_pair", pair.Write());
  BlobDescription twice = smallest;
  twice.Events = {{.Clip = 0, .Name = "step"}, {.Clip = 0, .Name = "step", .TriggerFrame = 1}};
  blobs.emplace_back("event_twice", twice.Write());
  BlobDescription arrays = smallest;
  // Two matrix arrays, while the description copied from smallest has a single clip.
  arrays.Attachments = {{.Name = "weapon", .Matrices = {{}, {}}}};
  blobs.emplace_back("attachment_arrays", arrays.Write());
  std::vector<std::uint8_t> truncated = soldier.Write();
  // Drops only the last byte, so everything before the end still reads as in the good soldier
  // blob.
  truncated.resize(truncated.size() - 1);
  blobs.emplace_back("truncated", truncated);
  std::vector<std::uint8_t> byteCount = smallest.Write();
  // Overwrites one byte near the end and keeps the length, so the blob contradicts itself without
  // being short.
  byteCount[byteCount.size() - 12] = 16;
  blobs.emplace_back("byte_count", byteCount);
  return blobs;
}

// The reader moves forward through the bytes, so the calls that take it must stay in blob order:
// clips, extra matrices, texture. A BlobFormatError passes through to main.
Json View(const std::vector<std::uint8_t>& bytes) {
  BlobReader reader(bytes);
  const std::vector<AnimationClipInfo> clips = ReadAnimationInfo(reader);
  AnimationInfo info = CreateAnimationInfo(clips, "view", {});
  // Fills the start frames that the clip list below reads; the event dictionary built next
  // supplies the event ids.
  BuildClipStartFrame(info);
  BuildAnimationEventDict(info);
  const std::size_t beforeExtra = reader.Position();
  SkipExtraMatrices(reader);
  // The skipped part is a 4-byte count followed by matrices of 16 floats, 64 bytes each. For the
  // soldier blob that is 132 bytes: (132 - 4) / 64 = 2.
  const std::size_t extraMatrices = (reader.Position() - beforeExtra - 4) / 64;
  const AnimationTexture texture = *ReadTexture(reader, "view", false);

  Json view;
  Json clipList = Json::array();
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const AnimationClipInfo& clip = clips[i];
    // Every inner pair starts with a string, so the braces build a JSON object, and ordered_json
    // prints its keys in the order written here.
    clipList.push_back({{"name", clip.AnimationName},
                        {"index", i},
                        {"id", info.ClipNameDict.at(clip.AnimationName)},
                        {"animationIndex", clip.AnimationIndex},
                        {"textureIndex", clip.TextureIndex},
                        {"frames", info.ClipFrameCounts[i]},
                        {"fps", clip.Fps},
                        {"rootMotion", clip.RootMotion},
                        {"wrapMode", clip.WrapMode},
                        {"loop", static_cast<bool>(info.IsLoopClip[i])},
                        {"startFrame", info.ClipStartFrame[i]}});
  }
  view["clips"] = clipList;
  Json events = Json::array();
  for (std::size_t clip = 0; clip < info.EventList.size(); ++clip) {
    for (const AnimationEvent& event : info.EventList[clip]) {
      events.push_back({{"clip", clip},
                        {"name", event.EventName},
                        {"triggerFrame", event.TriggerFrame},
                        {"type", static_cast<int>(event.EventType)},
                        {"id", info.EventDict.at(event.EventName).first}});
    }
  }
  view["events"] = events;
  Json attachments = Json::array();
  std::vector<std::pair<std::int32_t, std::string>> byId;
  for (const auto& [name, id] : info.AttachmentNameDict) byId.emplace_back(id, name);
  // The id comes first in each pair, so the sort goes by id and the output does not depend on the
  // dictionary's own order.
  std::sort(byId.begin(), byId.end());
  for (const auto& [id, name] : byId) {
    Json translations = Json::array();
    // The list is indexed by clip, then attachment id, then frame. A clip without matrices still
    // adds an empty array, which keeps positions equal to clip indices.
    for (const auto& perClip : info.DynamicAttachmentMatList) {
      Json frames = Json::array();
      // Column 3 of the first three rows is the translation; the rest of the matrix is not shown.
      // Three numbers in braces make an array, such as [0.5, 1, 0].
      for (const Matrix4& m : perClip[static_cast<std::size_t>(id)]) frames.push_back({m.At(0, 3), m.At(1, 3), m.At(2, 3)});
      translations.push_back(frames);
    }
    attachments.push_back({{"name", name}, {"id", id}, {"translations", translations}});
  }
  view["attachments"] = attachments;
  view["extraMatrices"] = extraMatrices;
  view["texture"] = {{"blockWidth", texture.BlockWidth},
                     {"blockHeight", texture.BlockHeight},
                     {"width", texture.Width},
                     {"height", texture.Height},
                     {"byteCount", texture.Texels.size()}};
  return view;
}

}  // namespace

int main(int argc, char** argv) {
  // Any other argument count leaves the mode empty, which matches neither branch and ends at the
  // usage text with exit code 2.
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode == "write") {
    for (const auto& [name, bytes] : TestBlobs()) {
      // The directory must already exist, since opening a stream does not create it. Binary mode
      // keeps bytes equal to a newline unchanged on every platform.
      std::ofstream out(std::string(argv[2]) + "/" + name + ".bytes", std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      // A failed open also leaves the stream in a failed state, so this one test covers opening
      // and writing. Files written earlier stay in place.
      if (!out) {
        std::cerr << "gpu_blob_view: cannot write " << name << "\n";
        return 2;
      }
    }
    return 0;
  }
  if (mode == "show") {
    std::ifstream in(argv[2], std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
      // View finishes before any JSON is printed, so a refused blob leaves standard output empty
      // and the message goes to standard error.
      std::cout << View(bytes).dump(2) << "\n";
    } catch (const BlobFormatError& e) {
      std::cerr << "gpu_blob_view: " << argv[2] << ": " << e.what() << "\n";
      return 1;
    }
    return 0;
  }
  std::cerr << "usage: gpu_blob_view write DIR | show BLOB\n";
  return 2;
}
