/*
 * Stores lines under integer ids, groups lines into grids, and draws the visible ones in batches
 * each frame. A move is recorded as start, target, start time and duration; positions are worked
 * out from the clock when needed, so nothing has to step a moving line. After Init, Update has
 * Collect write each line into a package of the cache for its sprite name, and Draw submit the
 * packages. Grids are just lists of line ids, and their lines are collected like any other.
 */
#include "Animation/Lines/LineRenderingManager.h"

#include <algorithm>
#include <cmath>

#include "platform/device/Device.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Presentation {

namespace {

Vector3 Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }

Vector4 Point(Vector3 p) { return {p.x, p.y, p.z, 0.0f}; }

// The spacing of `count` + 1 lines over `extent`: a count of 0 puts its one line at the edge.
float Spacing(float extent, std::int32_t count) { return count > 0 ? extent / static_cast<float>(count) : 0.0f; }

// A count is the number of spacings, and n spacings take n + 1 lines. The cap of one below the
// maximum thus keeps a direction within MaxGridLinesPerDirection lines. A negative count passes
// unchanged and gives no lines, since the loops in CreateGrid then never run.
std::int32_t CappedCount(std::int32_t count, const char* direction) {
  if (count >= LineRenderingManager::MaxGridLinesPerDirection) {
    Platform::Log::Warning(std::string("Grid: ") + direction + " count " + std::to_string(count) + " is above " +
                           std::to_string(LineRenderingManager::MaxGridLinesPerDirection - 1) + "; drawn with " +
                           std::to_string(LineRenderingManager::MaxGridLinesPerDirection - 1));
    return LineRenderingManager::MaxGridLinesPerDirection - 1;
  }
  return count;
}

}  // namespace

Vector3 LineData::Animated(Vector3 from, Vector3 to, float time) const {
  // A line that is not moving or has arrived gets the exact target, free of rounding from the
  // interpolation. The negated comparisons also send not-a-number values this way, so they never
  // reach the division.
  if (!(movementDuration > 0.0f) || !(time < movementStartTime + movementDuration)) return to;
  // Started at 10 with a duration of 4, time 11 gives t = 0.25, so a move from x = 0 to 8 stands
  // at 2. The clamp holds the line at its origin for a time before the start.
  const float t = std::clamp((time - movementStartTime) / movementDuration, 0.0f, 1.0f);
  return Lerp(from, to, t);
}

// Seven lists in step: the same package and slot describe one line in each of them, and Draw
// passes them on by the same package index.
void LineRenderingData::AppendPackage(std::size_t size) {
  WorldMatrix.emplace_back(size);
  StartPts.emplace_back(size);
  EndPts.emplace_back(size);
  TintColor.emplace_back(size);
  Widths.emplace_back(size, 0.0f);
  RoundEnd.emplace_back(size, 0.0f);
  TexMultiplier.emplace_back(size, 0.0f);
}

LineRenderingManager::LineRenderingManager(Platform::Host::Renderer& renderer, const Platform::Host::FrameTime* time)
    : m_renderer(&renderer), m_time(time) {}

LineRenderingManager::~LineRenderingManager() = default;

void LineRenderingManager::Init() {
  m_useInstancing = Platform::Device::Facts().SupportsInstancing;
  // Set ahead of Make and of any package, since both the meshes and the array lengths follow from
  // it.
  if (!m_useInstancing) m_instancingPackageSize = InstancePerPackage;
  m_meshes.Make(*m_renderer, m_useInstancing, m_instancingPackageSize);
  m_lineMaterial = Platform::Host::Material(std::string(LineShader));
  m_lineMaterial.EnableKeyword(ScriptLineKeyword);
  m_lines.clear();
  m_grids.clear();
  // Ids start over at 1, so an id kept from before Init may come to name a different line.
  m_currentId = 0;
  m_currentGridId = 0;
  m_lineRenderingCaches.clear();
  m_spriteDict.clear();
  m_isInited = true;
}

// Without a frame time the clock stands at 0, so a move with a positive duration never progresses.
float LineRenderingManager::GameTime() const noexcept { return m_time ? static_cast<float>(m_time->Time()) : 0.0f; }

// ---- Lines and grids ----

std::int32_t LineRenderingManager::AddLine() {
  // Incremented before use, so the first id is 1. Removing a line does not free its id for reuse.
  const std::int32_t id = ++m_currentId;
  m_lines[id] = LineData{};
  return id;
}

std::int32_t LineRenderingManager::AddGrid() {
  // Grids have a counter of their own, so a line and a grid may carry the same number.
  const std::int32_t id = ++m_currentGridId;
  m_grids[id].clear();
  return id;
}

LineData* LineRenderingManager::GetLine(std::int32_t id) {
  const auto it = m_lines.find(id);
  return it == m_lines.end() ? nullptr : &it->second;
}

const LineData* LineRenderingManager::GetLine(std::int32_t id) const {
  const auto it = m_lines.find(id);
  return it == m_lines.end() ? nullptr : &it->second;
}

// The list is as CreateGrid stored it. It can still name lines that RemoveLine has since taken
// away, so each id should be looked up with GetLine and checked for null.
const std::vector<std::int32_t>* LineRenderingManager::GetGridLines(std::int32_t gridId) const {
  const auto it = m_grids.find(gridId);
  return it == m_grids.end() ? nullptr : &it->second;
}

std::int32_t LineRenderingManager::CreateLine(Vector3 startPos, Vector3 endPos, float width, Color color, bool rectCap,
                                              const OverlaySprite* sprite, float texMultiplier) {
  const std::int32_t id = AddLine();
  LineData& line = m_lines.at(id);
  line.SetStartPt(startPos);
  line.SetEndPt(endPos);
  if (sprite) line.Sprite = *sprite;
  line.Width = width;
  line.TintColor = color;
  line.RoundEnd = !rectCap;
  // Stored as the reciprocal, so 4 becomes 0.25. The argument must not be zero.
  line.TexMultiplier = 1.0f / texMultiplier;
  return id;
}

std::int32_t LineRenderingManager::CreateGrid(Vector3 center, float width, float height, std::int32_t xCount,
                                              std::int32_t zCount, float lineWidth, Color color, bool rectCap,
                                              const OverlaySprite* sprite, float texMultiplier) {
  const std::int32_t gridId = AddGrid();
  // Capped before the spacing is computed, so a reduced count still spans the full width.
  xCount = CappedCount(xCount, "x");
  zCount = CappedCount(zCount, "z");
  const float left = center.x - width / 2.0f;
  const float bottom = center.z - height / 2.0f;
  std::vector<std::int32_t> ids;
  const float dx = Spacing(width, xCount);
  // Inclusive, so both edges get a line: width 8, xCount 4 and centre 0 give a spacing of 2 and
  // lines at -4, -2, 0, 2 and 4.
  for (std::int32_t i = 0; i <= xCount; ++i) {
    // Computed from the index and not by adding dx repeatedly, so rounding errors do not build up
    // across the grid.
    const float x = left + dx * static_cast<float>(i);
    ids.push_back(CreateLine({x, center.y, bottom}, {x, center.y, bottom + height}, lineWidth, color, rectCap, sprite,
                             texMultiplier));
  }
  const float dz = Spacing(height, zCount);
  for (std::int32_t j = 0; j <= zCount; ++j) {
    const float z = bottom + dz * static_cast<float>(j);
    ids.push_back(CreateLine({left, center.y, z}, {left + width, center.y, z}, lineWidth, color, rectCap, sprite,
                             texMultiplier));
  }
  // Fills the entry AddGrid made. It is still there because CreateLine touches only the lines.
  m_grids.at(gridId) = std::move(ids);
  return gridId;
}

void LineRenderingManager::MoveLine(std::int32_t id, Vector3 newStartPt, Vector3 newEndPt, float duration) {
  LineData* line = GetLine(id);
  if (!line) return;
  const float now = GameTime();
  // Both ends are frozen where they stand now, before the timing and targets below are
  // overwritten. A line redirected halfway from x = 0 to 10 sets off from 5 and does not jump;
  // changing the start time first would falsify these readings.
  line->startPt = line->StartPt(now);
  line->endPt = line->EndPt(now);
  line->movementStartTime = now;
  line->movementDuration = duration;
  line->targetStartPt = newStartPt;
  line->targetEndPt = newEndPt;
}

void LineRenderingManager::RemoveLine(std::int32_t id) { m_lines.erase(id); }

void LineRenderingManager::RemoveGrid(std::int32_t gridId) {
  const auto it = m_grids.find(gridId);
  if (it == m_grids.end()) return;
  // Ids already removed one by one are simply not found. They cannot hit a newer line, because the
  // counter only restarts when the grids are cleared as well.
  for (const std::int32_t id : it->second) m_lines.erase(id);
  m_grids.erase(it);
}

void LineRenderingManager::RemoveAllLines() {
  m_lines.clear();
  m_grids.clear();
  // Restarting the ids is possible because lines and grids were both emptied, so no grid is left
  // pointing at a reused id. Ids still held by callers no longer mean the same line.
  m_currentId = 0;
  m_currentGridId = 0;
}

void LineRenderingManager::SetLineTintColor(std::int32_t id, Color color) {
  if (LineData* line = GetLine(id)) line->TintColor = color;
}

void LineRenderingManager::SetLineDisplay(std::int32_t id, bool display) {
  if (LineData* line = GetLine(id)) line->Hide = !display;
}

// ---- Per frame ----

void LineRenderingManager::Update() {
  if (!m_isInited) return;
  Collect();
  Draw();
}

void LineRenderingManager::CreatePackage(LineRenderingCache& cache) {
  // Needs a finished cache material, and must stay paired with AppendPackage so that package and
  // array indices agree.
  cache.PackageList.push_back(OverlayPackage::CreatePackage(m_useInstancing, m_instancingPackageSize, cache.Material));
  cache.InstanceData.AppendPackage(static_cast<std::size_t>(m_instancingPackageSize));
}

LineRenderingCache& LineRenderingManager::CacheFor(const std::string& key, const LineData& line) {
  // The key is the sprite's name, so lines that share it share one texture and UV offset, those of
  // the line that came first.
  if (LineRenderingCache* cache = m_lineRenderingCaches.Find(key)) return *cache;
  LineRenderingCache& cache = m_lineRenderingCaches.Add(key);
  cache.Material = m_lineMaterial;
  if (line.Sprite) {
    const OverlaySprite& sprite = m_spriteDict.emplace(key, *line.Sprite).first->second;
    cache.Texture = sprite.Texture;
    cache.Material.SetTexture("_MainTex", sprite.Texture);
    cache.Material.SetVector("_UV_Offset", SpriteUvOffset(sprite));
  } else {
    cache.Material.SetVector("_UV_Offset", {1.0f, 1.0f, 0.0f, 0.0f});
  }
  CreatePackage(cache);
  return cache;
}

void LineRenderingManager::Collect() {
  // Read once, so that all lines of a frame are placed for the same moment.
  const float now = GameTime();
  for (const auto& [id, line] : m_lines) {
    if (line.Hide) continue;
    static const std::string DefaultKey = "Default";
    const std::string& key = line.Sprite ? line.Sprite->Name : DefaultKey;
    // Looked up afresh for each line, and the reference is not kept: adding a cache for a later
    // line may move the existing ones.
    LineRenderingCache& cache = CacheFor(key, line);
    const std::size_t p = TakeOverlaySlot(cache.PackageList, cache.RuntimePackageIndex, [&] { CreatePackage(cache); });
    const auto slot = static_cast<std::size_t>(cache.PackageList[p].InstancingCount - 1);
    LineRenderingData& data = cache.InstanceData;
    const Vector3 start = line.StartPt(now);
    const Vector3 end = line.EndPt(now);
    data.StartPts[p][slot] = Point(start);
    data.EndPts[p][slot] = Point(end);
    data.Widths[p][slot] = line.Width;
    data.TintColor[p][slot] = {line.TintColor.r, line.TintColor.g, line.TintColor.b, line.TintColor.a};
    data.RoundEnd[p][slot] = line.RoundEnd ? 1.0f : 0.0f;
    data.TexMultiplier[p][slot] = line.TexMultiplier;
    // The box is centred between the ends and grows by the line width on each side, leaving room
    // for the thickness and caps. From x = 0 to 6 with width 0.5 the scale is 7 by 2 by 1, centred
    // at 3. The absolute values make the direction irrelevant, and a height difference does not
    // enter the scale.
    data.WorldMatrix[p][slot] =
        TranslationScale((start + end) * 0.5f, {std::fabs(end.x - start.x) + 2.0f * line.Width, 2.0f,
                                                std::fabs(end.z - start.z) + 2.0f * line.Width});
  }
}

void LineRenderingManager::Draw() {
  for (auto& [key, cache] : m_lineRenderingCaches) {
    LineRenderingData& data = cache.InstanceData;
    for (std::size_t i = 0; i < cache.PackageList.size(); ++i) {
      OverlayPackage& package = cache.PackageList[i];
      // Packages persist between frames, so a cache may hold some that no line has filled.
      if (package.InstancingCount <= 0) continue;
      Platform::Host::PropertyBlock& block = package.PropertyBlock;
      block.SetVectorArray("_StartPt", data.StartPts[i]);
      block.SetVectorArray("_EndPt", data.EndPts[i]);
      block.SetFloatArray("_Width", data.Widths[i]);
      block.SetVectorArray("tintColor", data.TintColor[i]);
      block.SetFloatArray("_RoundEnd", data.RoundEnd[i]);
      block.SetFloatArray("_TexMultiplier", data.TexMultiplier[i]);
      m_meshes.DrawPackage(*m_renderer, m_useInstancing, package, data.WorldMatrix[i]);
    }
    // Sends the next Collect back to the first package; otherwise it would carry on from where
    // this frame ended.
    cache.RuntimePackageIndex = 0;
  }
}

}  // namespace VORN::Engine::Presentation
