#pragma once
// LineRenderingManager: the straight lines and line grids that level scripts place in the world.
// A line runs from a start point to an end point with a width, a tint, round or square caps and
// optionally a sprite repeated along it; a grid is a set of lines kept under one grid id. Lines
// move to new end points linearly over a given time, can be recoloured, hidden and removed.
//
// Every rendered frame (Update, after Init) the visible lines are dealt, by sprite, into packages
// of 32 and each filled package is drawn once: the ground quad instanced, one instance per line,
// scaled to the line's rectangle in x and z grown by the width on every side at the mean height
// of its ends; the line shader ("Effects/Line" with the keyword "SCRIPT_LINE") cuts the line
// itself out of the quad from the per-instance ends, width, caps and texture repeat. Without
// instanced drawing a package is one draw of a batch mesh of 32 quads at a fixed cover matrix,
// the shader placing each quad from the same arrays. Caches and packages are kept for the
// manager's life and reused.
//
// Ids: lines 1, 2, 3, ... and grids counted apart from 1; RemoveAllLines starts both again.
// Every operation taking an id ignores ids without a line or grid.
//
// Ownership: the renderer and the frame time are borrowed; the meshes are the manager's. Main
// thread only: scripts call in during the simulation step, Update draws in the frame.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Animation/Lines/OverlayBatch.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/Mesh.h"
#include "platform/host/Renderer.h"

namespace VORN::Engine::Presentation {

// The shader of script lines and the keyword that selects the line cut-out in it.
inline constexpr std::string_view LineShader = "Effects/Line";
inline constexpr std::string_view ScriptLineKeyword = "SCRIPT_LINE";

class LineData {
 public:
  float Width = 0.0f;
  Color TintColor = Platform::Host::Colors::White;
  bool RoundEnd = true;
  bool Hide = false;
  std::optional<OverlaySprite> Sprite;
  float TexMultiplier = 1.0f;

  // The ends at the start and at the end of the current movement, and the movement itself
  // (0 and 0 for a line that never moved).
  Vector3 startPt{}, endPt{}, targetStartPt{}, targetEndPt{};
  float movementStartTime = 0.0f;
  float movementDuration = 0.0f;

  // The animated ends at game time `time`.
  Vector3 StartPt(float time) const { return Animated(startPt, targetStartPt, time); }
  Vector3 EndPt(float time) const { return Animated(endPt, targetEndPt, time); }
  // Sets the end and its target: no movement.
  void SetStartPt(Vector3 point) { startPt = targetStartPt = point; }
  void SetEndPt(Vector3 point) { endPt = targetEndPt = point; }

 private:
  Vector3 Animated(Vector3 from, Vector3 to, float time) const;
};

// Per package one array of 32 entries in each list; a list grows by one array per package.
struct LineRenderingData {
  std::vector<std::vector<Matrix4>> WorldMatrix;
  std::vector<std::vector<Vector4>> StartPts, EndPts, TintColor;
  std::vector<std::vector<float>> Widths, RoundEnd, TexMultiplier;

  void AppendPackage(std::size_t size);
};

struct LineRenderingCache {
  LineRenderingData InstanceData;
  std::int32_t RuntimePackageIndex = 0;
  std::vector<OverlayPackage> PackageList;
  Platform::Host::TextureId Texture = 0;
  Platform::Host::Material Material;
};

class LineRenderingManager {
 public:
  static constexpr std::int32_t InstancePerPackage = 32;
  // A grid gets at most this many lines in each direction (more are refused with a warning): a
  // count from a script is passed unchecked, and two billion lines would only exhaust memory.
  static constexpr std::int32_t MaxGridLinesPerDirection = 4096;

  LineRenderingManager(Platform::Host::Renderer& renderer, const Platform::Host::FrameTime* time);
  ~LineRenderingManager();
  LineRenderingManager(const LineRenderingManager&) = delete;
  LineRenderingManager& operator=(const LineRenderingManager&) = delete;

  // Reads the device's instancing support, makes the meshes and the base material and forgets
  // every line, grid and cache.
  void Init();

  // A new line: ids 1, 2, 3, ... in order of creation. Square caps when `rectCap`; the sprite is
  // repeated along the line `texMultiplier` times as often (TexMultiplier = 1 / texMultiplier).
  std::int32_t CreateLine(Vector3 startPos, Vector3 endPos, float width, Color color, bool rectCap,
                          const OverlaySprite* sprite, float texMultiplier);
  // xCount + 1 lines along z at even spacing over `width`, then zCount + 1 lines along x over
  // `height`, centred on `center` at its height; a negative count makes no lines in that
  // direction, a count of 0 one line at the left (bottom) edge. Returns the grid id.
  std::int32_t CreateGrid(Vector3 center, float width, float height, std::int32_t xCount, std::int32_t zCount,
                          float lineWidth, Color color, bool rectCap, const OverlaySprite* sprite, float texMultiplier);
  // Moves the line from where it is now to the new ends over `duration` seconds of game time
  // (at once for 0 or less).
  void MoveLine(std::int32_t id, Vector3 newStartPt, Vector3 newEndPt, float duration);
  void RemoveLine(std::int32_t id);
  // Removes the lines of the grid that still exist, then the grid.
  void RemoveGrid(std::int32_t gridId);
  // Removes every line and grid; the next ids are 1 again.
  void RemoveAllLines();
  void SetLineTintColor(std::int32_t id, Color color);
  void SetLineDisplay(std::int32_t id, bool display);

  // A new empty line under the next id.
  std::int32_t AddLine();
  // A new empty grid under the next grid id.
  std::int32_t AddGrid();
  LineData* GetLine(std::int32_t id);
  const LineData* GetLine(std::int32_t id) const;
  const std::vector<std::int32_t>* GetGridLines(std::int32_t gridId) const;

  // Each rendered frame, once Init has run: collects the visible lines and draws them.
  void Update();

  // The engine's game time, which movements run on.
  float GameTime() const noexcept;

  // ---- State, for tests and tools ----
  const std::map<std::int32_t, LineData>& LineCollection() const noexcept { return m_lines; }
  const std::map<std::int32_t, std::vector<std::int32_t>>& GridCollection() const noexcept { return m_grids; }
  const OverlayCacheList<LineRenderingCache>& Caches() const noexcept { return m_lineRenderingCaches; }
  bool IsInited() const noexcept { return m_isInited; }
  bool UseInstancing() const noexcept { return m_useInstancing; }
  Platform::Host::MeshId QuadMesh() const noexcept { return m_meshes.QuadId(); }
  Platform::Host::MeshId MasterMesh() const noexcept { return m_meshes.MasterId(); }
  const Matrix4& CoverMapMatrix() const noexcept { return m_meshes.CoverMap; }

 private:
  void Collect();
  void Draw();
  LineRenderingCache& CacheFor(const std::string& key, const LineData& line);
  void CreatePackage(LineRenderingCache& cache);

  Platform::Host::Renderer* m_renderer;
  const Platform::Host::FrameTime* m_time;

  std::map<std::int32_t, LineData> m_lines;
  std::map<std::int32_t, std::vector<std::int32_t>> m_grids;
  std::int32_t m_currentId = 0;
  std::int32_t m_currentGridId = 0;
  OverlayCacheList<LineRenderingCache> m_lineRenderingCaches;
  std::map<std::string, OverlaySprite> m_spriteDict;
  std::int32_t m_instancingPackageSize = InstancePerPackage;
  bool m_useInstancing = true;
  OverlayMeshes m_meshes;
  Platform::Host::Material m_lineMaterial;
  bool m_isInited = false;
};

}  // namespace VORN::Engine::Presentation
