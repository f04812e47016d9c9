/*
 * Turns a model's keyframe tracks into one byte blob. Tracks are sampled into local transforms,
 * PoseNodeMatrices joins those along the parent links into model-space matrices, and
 * BakeAnimationBlob writes them out as attachment matrices and half-float skinning rows. The bake
 * first reads the options and counts the frames of every clip, and checks the size limits before
 * it poses anything. Nothing is shared between calls, and the checks made here report failure by
 * throwing GltfError with the model's name.
 */
#include "Animation/Gltf/GltfBake.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace VORN::ZQ_AnimationSystem::Gltf {

namespace {

// The key segment holding `time`: the index of its first key and the fraction into it.
struct Segment {
  std::size_t key = 0;
  float fraction = 0;
  // Seconds from this key to the next. Zero means there is no next key to blend with, so callers
  // must then read `key` alone.
  float span = 0;
};

// Needs ascending times. For keys at 0, 0.5 and 1 and time 0.75, the first later key is index 2,
// so key = 1, span = 0.5 and fraction = 0.5.
Segment Locate(const std::vector<float>& times, float time) {
  Segment s;
  if (times.size() < 2 || time <= times.front()) return s;
  if (time >= times.back()) {
    s.key = times.size() - 1;
    return s;
  }
  // The checks above leave a time strictly inside the range, so a later key exists and key + 1 is
  // a valid index. upper_bound skips keys equal to `time`, which keeps the span above zero even
  // where key times repeat.
  const auto after = std::upper_bound(times.begin(), times.end(), time);
  s.key = static_cast<std::size_t>(after - times.begin()) - 1;
  s.span = times[s.key + 1] - times[s.key];
  s.fraction = (time - times[s.key]) / s.span;
  return s;
}

Vector3 Lerp(Vector3 a, Vector3 b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

Quaternion Normalized(Quaternion q) {
  const double length = std::sqrt(static_cast<double>(q.x) * q.x + static_cast<double>(q.y) * q.y +
                                  static_cast<double>(q.z) * q.z + static_cast<double>(q.w) * q.w);
  // Written as a negated comparison so that a NaN length also ends in the identity rotation, as a
  // zero quaternion does.
  if (!(length > 1e-12)) return {0, 0, 0, 1};
  return {static_cast<float>(q.x / length), static_cast<float>(q.y / length), static_cast<float>(q.z / length),
          static_cast<float>(q.w / length)};
}

Quaternion Slerp(Quaternion a, Quaternion b, float t) {
  double dot = static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z +
               static_cast<double>(a.w) * b.w;
  // q and -q are the same rotation; flipping one end makes the blend take the shorter way round.
  if (dot < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    dot = -dot;
  }
  double wa = 1 - t;
  double wb = t;
  // Close to parallel, sin(theta) nears zero and the division loses precision, so the plain linear
  // weights stay. The final Normalized makes up for the length they lose.
  if (dot < 0.9995) {
    const double theta = std::acos(std::min(dot, 1.0));
    const double s = std::sin(theta);
    wa = std::sin((1 - t) * theta) / s;
    wb = std::sin(t * theta) / s;
  }
  return Normalized({static_cast<float>(wa * a.x + wb * b.x), static_cast<float>(wa * a.y + wb * b.y),
                     static_cast<float>(wa * a.z + wb * b.z), static_cast<float>(wa * a.w + wb * b.w)});
}

// Hermite blend of value p0 (out-tangent m0) to p1 (in-tangent m1) over a segment of length `span`.
float Hermite(float p0, float m0, float p1, float m1, float t, float span) {
  // Tangents are per second, hence the factor `span`. At t = 0 only p0 has weight and at t = 1
  // only p1; at t = 0.5 the result is 0.5 p0 + 0.125 span m0 + 0.5 p1 - 0.125 span m1.
  const float t2 = t * t;
  const float t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * p0 + (t3 - 2 * t2 + t) * span * m0 + (-2 * t3 + 3 * t2) * p1 +
         (t3 - t2) * span * m1;
}

Vector3 Sample(const KeyTrack<Vector3>& track, float time) {
  const Segment s = Locate(track.Times, time);
  if (track.Mode == Interpolation::CubicSpline) {
    // Values are (in-tangent, value, out-tangent) per key.
    const Vector3 p0 = track.Values[s.key * 3 + 1];
    // Must come before the reads below: at the last key, key + 1 would index past the end of the
    // values.
    if (s.span == 0) return p0;
    // For key 1 the value is at index 4 and its out-tangent at 5; the next key's in-tangent is at
    // 6 and its value at 7.
    const Vector3 m0 = track.Values[s.key * 3 + 2];
    const Vector3 p1 = track.Values[(s.key + 1) * 3 + 1];
    const Vector3 m1 = track.Values[(s.key + 1) * 3];
    return {Hermite(p0.x, m0.x, p1.x, m1.x, s.fraction, s.span), Hermite(p0.y, m0.y, p1.y, m1.y, s.fraction, s.span),
            Hermite(p0.z, m0.z, p1.z, m1.z, s.fraction, s.span)};
  }
  // A step track holds the value of the key at or before `time` until the next key is reached.
  if (s.span == 0 || track.Mode == Interpolation::Step) return track.Values[s.key];
  return Lerp(track.Values[s.key], track.Values[s.key + 1], s.fraction);
}

// Works as the vector overload does, but returns unit quaternions: the spline blends the four
// components independently, which does not keep the length at 1.
Quaternion Sample(const KeyTrack<Quaternion>& track, float time) {
  const Segment s = Locate(track.Times, time);
  if (track.Mode == Interpolation::CubicSpline) {
    const Quaternion p0 = track.Values[s.key * 3 + 1];
    if (s.span == 0) return Normalized(p0);
    const Quaternion m0 = track.Values[s.key * 3 + 2];
    const Quaternion p1 = track.Values[(s.key + 1) * 3 + 1];
    const Quaternion m1 = track.Values[(s.key + 1) * 3];
    const float f = s.fraction, d = s.span;
    return Normalized({Hermite(p0.x, m0.x, p1.x, m1.x, f, d), Hermite(p0.y, m0.y, p1.y, m1.y, f, d),
                       Hermite(p0.z, m0.z, p1.z, m1.z, f, d), Hermite(p0.w, m0.w, p1.w, m1.w, f, d)});
  }
  if (s.span == 0 || track.Mode == Interpolation::Step) return Normalized(track.Values[s.key]);
  return Slerp(track.Values[s.key], track.Values[s.key + 1], s.fraction);
}

[[noreturn]] void Fail(const GltfModel& model, const std::string& what) { throw GltfError(model.Name + ": " + what); }

// Little-endian blob writer.
class BlobWriter {
 public:
  void Int(std::int32_t v) { Raw(&v, 4); }
  void Float(float v) { Raw(&v, 4); }
  void Bool(bool v) { m_bytes.push_back(std::byte{v ? std::uint8_t{1} : std::uint8_t{0}}); }
  void String(const std::string& s) {
    // Seven bits go out per byte, lowest first, with the top bit set while more follow: a length
    // of 300 becomes 0xAC 0x02. The do-while still writes one zero byte for an empty string.
    std::uint64_t n = s.size();
    do {
      std::uint8_t group = n & 0x7F;
      n >>= 7;
      if (n) group |= 0x80;
      m_bytes.push_back(std::byte{group});
    } while (n);
    Raw(s.data(), s.size());
  }
  // A column-major matrix written in row order.
  void MatrixRows(const Matrix& m) {
    for (int r = 0; r < 4; ++r) {
      // Element (r, c) is stored at c * 4 + r, so the translation at indices 12 to 14 comes out as
      // the 4th, 8th and 12th floats.
      for (int c = 0; c < 4; ++c) Float(m[c * 4 + r]);
    }
  }
  void Half(float v) {
    const std::uint16_t h = FloatToHalf(v);
    m_bytes.push_back(std::byte{static_cast<std::uint8_t>(h & 0xFF)});
    m_bytes.push_back(std::byte{static_cast<std::uint8_t>(h >> 8)});
  }
  void Bytes(const std::vector<std::byte>& bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
  // Moves the bytes out, so call it once, after the last write.
  std::vector<std::byte> Take() { return std::move(m_bytes); }

 private:
  void Raw(const void* data, std::size_t n) {
    // Raw copies values as they lie in memory, so the byte order of the host becomes that of the
    // blob.
    static_assert(std::endian::native == std::endian::little, "the blob is written on little-endian hosts");
    const auto* p = static_cast<const std::byte*>(data);
    m_bytes.insert(m_bytes.end(), p, p + n);
  }
  std::vector<std::byte> m_bytes;
};

struct ClipOptions {
  bool loop = false;
  std::vector<std::pair<std::string, double>> events;
};

// Missing extras or missing keys leave the defaults, and unknown keys are ignored. A known key of
// the wrong type fails the bake.
ClipOptions ReadClipOptions(const GltfModel& model, const GltfClip& clip) {
  ClipOptions options;
  if (clip.ExtrasJson.empty()) return options;
  const std::string label = "clip " + clip.Name + " extras: ";
  // With exceptions turned off, bad JSON gives a discarded value, so the error can name the model
  // and the clip.
  const nlohmann::json extras = nlohmann::json::parse(clip.ExtrasJson, nullptr, false);
  if (extras.is_discarded() || !extras.is_object()) Fail(model, label + "not a JSON object");
  if (const auto loop = extras.find("loop"); loop != extras.end()) {
    if (!loop->is_boolean()) Fail(model, label + "\"loop\" is not true or false");
    options.loop = loop->get<bool>();
  }
  if (const auto events = extras.find("events"); events != extras.end()) {
    if (!events->is_array()) Fail(model, label + "\"events\" is not a list");
    for (const nlohmann::json& event : *events) {
      if (!event.is_object() || !event.contains("name") || !event["name"].is_string() || !event.contains("time") ||
          !event["time"].is_number()) {
        Fail(model, label + "an event is not {\"name\": text, \"time\": seconds}");
      }
      const double time = event["time"].get<double>();
      // The clip's end is not checked here; a later time is clamped to the last frame when the
      // event is written.
      if (!std::isfinite(time) || time < 0) Fail(model, label + "an event time is not a time in the clip");
      options.events.emplace_back(event["name"].get<std::string>(), time);
    }
  }
  return options;
}

}  // namespace

namespace {

// `node`'s transform at `time` from its tracks (null: none) over its rest transform.
Transform SampleTracks(const GltfNode& node, const NodeTracks* tracks, float time) {
  // Each channel is replaced on its own: a node with only rotation keys keeps its rest translation
  // and scale. The Empty checks also keep Sample from reading a track without values.
  Transform t = node.Local;
  if (tracks == nullptr) return t;
  if (!tracks->Translation.Empty()) t.Translation = Sample(tracks->Translation, time);
  if (!tracks->Rotation.Empty()) t.Rotation = Sample(tracks->Rotation, time);
  if (!tracks->Scale.Empty()) t.Scale = Sample(tracks->Scale, time);
  return t;
}

const NodeTracks* FindTracks(const GltfClip& clip, std::int32_t node) {
  for (const NodeTracks& tracks : clip.Tracks) {
    if (tracks.Node == node) return &tracks;
  }
  return nullptr;
}

}  // namespace

// `node` must be a valid index into the model's nodes; it is not checked.
Transform SampleNode(const GltfModel& model, const GltfClip& clip, std::int32_t node, float time) {
  return SampleTracks(model.Nodes[static_cast<std::size_t>(node)], FindTracks(clip, node), time);
}

std::vector<Matrix> PoseNodeMatrices(const GltfModel& model, const GltfClip& clip, float time) {
  const std::size_t count = model.Nodes.size();
  // The reader gives each node at most one entry in a clip's tracks.
  std::vector<const NodeTracks*> tracksOf(count, nullptr);
  // Indexing the tracks by node once spares a search through the clip for every node.
  for (const NodeTracks& tracks : clip.Tracks) {
    if (tracks.Node >= 0 && static_cast<std::size_t>(tracks.Node) < count) tracksOf[static_cast<std::size_t>(tracks.Node)] = &tracks;
  }
  std::vector<Matrix> local(count);
  for (std::size_t i = 0; i < count; ++i) local[i] = ToMatrix(SampleTracks(model.Nodes[i], tracksOf[i], time));
  // Parents before children: resolve each node's chain once (the reader refused cycles).
  std::vector<Matrix> global(count);
  std::vector<char> done(count, 0);
  std::vector<std::size_t> chain;
  for (std::size_t i = 0; i < count; ++i) {
    chain.clear();
    // Climbs until the root or an already resolved ancestor, then the loop below walks back down.
    // If node 0 is a child of root node 2, the chain is {0, 2}: 2 is resolved first, then 0, and
    // node 2's own turn finds nothing left to do.
    for (std::int32_t at = static_cast<std::int32_t>(i); at != -1 && !done[static_cast<std::size_t>(at)];
         at = model.Nodes[static_cast<std::size_t>(at)].Parent) {
      chain.push_back(static_cast<std::size_t>(at));
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const std::int32_t parent = model.Nodes[*it].Parent;
      global[*it] = parent == -1 ? local[*it] : Multiply(global[static_cast<std::size_t>(parent)], local[*it]);
      done[*it] = 1;
    }
  }
  return global;
}

std::int32_t BakedFrameCount(const GltfClip& clip, bool loop) {
  // Adding 0.5 before the floor rounds to the nearest frame. One second gives 30 frames when
  // looping and 31 when played once; 0.01 s rounds to 0 and gives 1 frame either way.
  const double frames = std::floor(static_cast<double>(clip.Duration) * BakeFramesPerSecond + 0.5);
  // Keeps the cast to int32 in range for very long clips; a count this large is still far over the
  // texture limit, so the bake refuses it.
  const double capped = std::min(frames, 1e6);
  return loop ? std::max<std::int32_t>(1, static_cast<std::int32_t>(capped)) : static_cast<std::int32_t>(capped) + 1;
}

std::vector<std::int32_t> AttachmentNodes(const GltfModel& model) {
  std::vector<std::int32_t> nodes;
  for (std::size_t i = 0; i < model.Nodes.size(); ++i) {
    const GltfNode& node = model.Nodes[i];
    if (node.Joint != -1 || node.Name.empty()) continue;
    // Any ancestor may be the joint, not just the parent. Stopping at the first one found lists a
    // node once.
    for (std::int32_t up = node.Parent; up != -1; up = model.Nodes[static_cast<std::size_t>(up)].Parent) {
      if (model.Nodes[static_cast<std::size_t>(up)].Joint != -1) {
        nodes.push_back(static_cast<std::int32_t>(i));
        break;
      }
    }
  }
  return nodes;
}

// Changes the exponent bias from 127 to 15 and rounds the 23-bit mantissa to 10 bits. 1.0 has
// exponent 127, so e = 15 and the result is 0x3C00.
std::uint16_t FloatToHalf(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000);
  const std::uint32_t exponent = (bits >> 23) & 0xFF;
  std::uint32_t mantissa = bits & 0x7FFFFF;
  // A NaN stays a NaN through the 0x200 bit; the rest of its payload is dropped.
  if (exponent == 0xFF) return static_cast<std::uint16_t>(sign | 0x7C00 | (mantissa ? 0x200 : 0));  // inf, NaN
  const int e = static_cast<int>(exponent) - 127 + 15;
  if (e >= 0x1F) return static_cast<std::uint16_t>(sign | 0x7C00);
  if (e <= 0) {
    // Subnormal half (or zero): shift the full mantissa down, rounding to nearest even.
    if (e < -10) return sign;
    // Puts back the leading 1 that a normal float leaves implicit, since a subnormal half has to
    // store it. With e = 0 the shift is 14, so 2^-15 becomes 512 units of 2^-24.
    mantissa |= 0x800000;
    const int shift = 14 - e;
    std::uint32_t half = mantissa >> shift;
    const std::uint32_t rest = mantissa & ((1u << shift) - 1);
    const std::uint32_t midpoint = 1u << (shift - 1);
    if (rest > midpoint || (rest == midpoint && (half & 1))) ++half;
    return static_cast<std::uint16_t>(sign | half);
  }
  std::uint32_t half = (static_cast<std::uint32_t>(e) << 10) | (mantissa >> 13);
  // The 13 dropped bits decide the rounding, and a tie goes to the even value. 65520 lies midway
  // above the largest half, 65504, so 0x7BFF rounds up to 0x7C00, infinity.
  const std::uint32_t rest = mantissa & 0x1FFF;
  if (rest > 0x1000 || (rest == 0x1000 && (half & 1))) ++half;  // a carry into the exponent is right
  return static_cast<std::uint16_t>(sign | half);
}

std::vector<std::byte> BakeAnimationBlob(const GltfModel& model) {
  if (model.Skeleton.Joints.empty()) Fail(model, "has no skin to bake");
  if (model.Clips.empty()) Fail(model, "has no clips to bake");
  const std::size_t jointCount = model.Skeleton.Joints.size();

  std::vector<ClipOptions> options;
  std::vector<std::int32_t> frames;
  std::set<std::string> clipNames;
  // Shared by all clips, so an event name must be unique in the whole model, not just within its
  // clip.
  std::set<std::string> eventNames;
  std::int64_t totalFrames = 0;
  for (const GltfClip& clip : model.Clips) {
    if (!clipNames.insert(clip.Name).second) Fail(model, "two clips are named \"" + clip.Name + "\"");
    options.push_back(ReadClipOptions(model, clip));
    for (const auto& event : options.back().events) {
      if (!eventNames.insert(event.first).second) Fail(model, "two events are named \"" + event.first + "\"");
    }
    frames.push_back(BakedFrameCount(clip, options.back().loop));
    totalFrames += frames.back();
  }
  // Three texels per joint, one for each matrix row kept. The 64-bit type holds the products below
  // before they are checked.
  const std::int64_t width = static_cast<std::int64_t>(jointCount) * 3;
  // Checked before any posing is done. The limit also keeps the byte count written at the end
  // within int32: at most 2048 x 2048 x 8 = 33,554,432.
  if (width > MaxBoneTextureSize || totalFrames > MaxBoneTextureSize) {
    Fail(model, "needs a bone texture of " + std::to_string(width) + " x " + std::to_string(totalFrames) +
                    " texels, larger than " + std::to_string(MaxBoneTextureSize) + " on a side");
  }
  const std::vector<std::int32_t> attachments = AttachmentNodes(model);
  // A matrix takes 16 floats of 4 bytes, 64 in all. At 2,048 frames one attachment needs 131,072
  // bytes, so 512 attachments just fit.
  if (static_cast<std::int64_t>(attachments.size()) * totalFrames * 64 > MaxAttachmentBytes) {
    Fail(model, "has more attachment matrices than a blob may hold");
  }

  // The blob has no tags or offsets, so the order and width of these writes are the format; a
  // change here needs the same change in whatever reads it.
  BlobWriter out;
  out.Int(static_cast<std::int32_t>(model.Clips.size()));
  for (std::size_t c = 0; c < model.Clips.size(); ++c) {
    out.String(model.Clips[c].Name);
    out.Int(static_cast<std::int32_t>(c));
    out.Int(0);
    out.Int(frames[c]);
    out.Float(static_cast<float>(BakeFramesPerSecond));
    out.Bool(false);
    out.Int(options[c].loop ? 2 : 1);
  }
  // Duplicate names were refused above, so the size of the set equals the number of events written
  // below.
  out.Int(static_cast<std::int32_t>(eventNames.size()));
  for (std::size_t c = 0; c < model.Clips.size(); ++c) {
    for (const auto& [name, time] : options[c].events) {
      const double frame = std::floor(time * BakeFramesPerSecond + 0.5);
      out.Int(static_cast<std::int32_t>(c));
      out.String(name);
      // In a looping clip of one second, an event at 1.0 s rounds to frame 30 and is clamped to
      // 29, the last one. Taking the minimum as a double keeps huge times from overflowing the
      // cast.
      out.Int(static_cast<std::int32_t>(std::min<double>(frame, frames[c] - 1)));
      out.Int(0);
    }
  }

  // One pass over every frame of every clip: the attachments' matrices, and the joints' skinning
  // rows in texture order.
  std::vector<std::vector<std::vector<Matrix>>> attached(attachments.size(),
                                                         std::vector<std::vector<Matrix>>(model.Clips.size()));
  // Collected apart from `out` because the texels follow the attachments in the blob, while both
  // come from the same poses.
  BlobWriter texels;
  for (std::size_t c = 0; c < model.Clips.size(); ++c) {
    for (std::int32_t f = 0; f < frames[c]; ++f) {
      // The time is computed from the frame index, so no error adds up. Rounding can put the last
      // frame a little past the clip's end, where sampling holds the last key.
      const std::vector<Matrix> pose =
          PoseNodeMatrices(model, model.Clips[c], static_cast<float>(f) / BakeFramesPerSecond);
      for (std::size_t a = 0; a < attachments.size(); ++a) {
        attached[a][c].push_back(pose[static_cast<std::size_t>(attachments[a])]);
      }
      for (const GltfJoint& joint : model.Skeleton.Joints) {
        // The inverse bind matrix applies first, taking a vertex into the joint's space; the pose
        // then carries it to model space.
        const Matrix skin = Multiply(pose[static_cast<std::size_t>(joint.Node)], joint.InverseBind);
        for (int r = 0; r < 3; ++r) {
          // Each row's four values fill one RGBA texel, so a joint takes 12 halves, or 24 bytes.
          // The bottom row is constant and left out.
          for (int col = 0; col < 4; ++col) texels.Half(skin[col * 4 + r]);
        }
      }
    }
  }

  out.Int(static_cast<std::int32_t>(attachments.size()));
  for (std::size_t a = 0; a < attachments.size(); ++a) {
    out.String(model.Nodes[static_cast<std::size_t>(attachments[a])].Name);
    out.Int(static_cast<std::int32_t>(model.Clips.size()));
    for (std::size_t c = 0; c < model.Clips.size(); ++c) {
      out.Int(frames[c]);
      for (const Matrix& m : attached[a][c]) out.MatrixRows(m);
    }
  }
  out.Int(0);  // no extra matrices

  out.Int(3);
  out.Int(1);
  out.Int(static_cast<std::int32_t>(width));
  out.Int(static_cast<std::int32_t>(totalFrames));
  // Must equal the size of `texels`: 50 joints over 100 frames give 150 x 100 x 8 = 120,000 bytes.
  out.Int(static_cast<std::int32_t>(width * totalFrames * 8));
  out.Bytes(texels.Take());
  return out.Take();
}

}  // namespace VORN::ZQ_AnimationSystem::Gltf
