#include "Terrain/Roads/RoadGenerator.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "platform/geometry/PresentationRandom.h"
#include "platform/log/Log.h"

namespace VORN::RoadSystem {

using Platform::Host::Color;
using Platform::Host::MeshData;
namespace TD = ZQ::TerrainData;

namespace {

constexpr float SampleStep = 0.5f;              // surface sampling step along the road edge
constexpr std::int32_t CornerSamples = 3;       // samples of a half-corner shorter than the step
constexpr float BodyHeightOffset = 0.004f;
constexpr float FirstBorderHeightOffset = 0.01f;
constexpr float SecondBorderHeightOffset = 0.005f;
constexpr std::int32_t BorderSubdivisions = 1;
constexpr float RayHeight = 10.0f;              // drape rays start this far above a vertex
constexpr float RayLength = 20.0f;
// One contour's surface may hold at most this many samples (about 500,000 world units of road
// edge): a node placed absurdly far away must not make a mesh of billions of vertices.
constexpr double MaxContourSamples = 1'000'000.0;

}  // namespace

Platform::Host::Bounds RoadMeshObject::WorldBounds() const {
  Platform::Host::Bounds bounds = Platform::Host::ComputeBounds(mesh ? mesh->Positions : std::vector<Vector3>{});
  bounds.Center = bounds.Center + localPosition;
  return bounds;
}

// ---- Loading ----

void RoadGenerator::Init() {
  NodeList.clear();
  EdgeList.clear();
  PtList.clear();
  m_originalContour.clear();
  m_offsetContour.clear();
  m_widthList.clear();
  m_arcRadList.clear();
  m_curveCenterStatus.clear();
  m_texBlendList.clear();
  m_isEdgeCalculated.clear();
  m_calculatedEdgeCount = 0;
  IsInitiated = true;
  m_subMeshCount = 0;
  m_meshContainerList.clear();
  m_toDestoryList.clear();
  ReleaseMeshes();
}

void RoadGenerator::ReleaseMeshes() {
  m_bodyMeshList.clear();
  m_borderMeshList.clear();
  m_secondBorderMeshList.clear();
}

void RoadGenerator::UnwrapAndApplyData(const TD::RoadDataContainer* roadData) {
  Init();
  if (roadData == nullptr) return;
  const TD::RoadDataContainer& data = *roadData;

  // Border values of 0 keep the builder's own, except the second border's reaches.
  if (data.BorderUvScale != 0.0f) BorderUvScale = data.BorderUvScale;
  if (data.BorderInner != 0.0f || data.BorderOuter != 0.0f) {
    BorderInnerWidth = data.BorderInner;
    BorderOuterWidth = data.BorderOuter;
  }
  if (data.FirstBorderCenterHeight != 0.0f) FirstBorderCenterHeight = data.FirstBorderCenterHeight;
  if (data.UseSecondBorder) {
    UseSecondBorder = true;
    SecondBorderInnerWidth = data.SecondBorderInner;
    SecondBorderOuterWidth = data.SecondBorderOuter;
    if (data.SecondBorderUvScale != 0.0f) SecondBorderUvScale = data.SecondBorderUvScale;
  }
  if (data.DisableProjectToTerrain) DisableProjectToTerrain = true;

  // A node needs its position: nodes past the end of PtList are left out (edges naming them then
  // fail the check below).
  std::size_t nodeCount = data.NodesData.size();
  if (data.PtList.size() < nodeCount) {
    Platform::Log::Warning(fmt::format("RoadData.PtList: {} positions for {} nodes; nodes {} to {} are skipped",
                                       data.PtList.size(), nodeCount, data.PtList.size(), nodeCount - 1));
    nodeCount = data.PtList.size();
  }
  const std::size_t edgeCount = data.EdgesData.size();
  constexpr std::size_t maxIndex = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

  const auto makeNodes = [&](bool withEdges) {
    NodeList.reserve(nodeCount);
    PtList.reserve(nodeCount);
    for (std::size_t j = 0; j < nodeCount; ++j) {
      const TD::NodeData& source = data.NodesData[j];
      Node node;
      node.PtIndex = static_cast<std::int32_t>(j);
      node.PtPos = data.PtList[j].ToVector3();
      node.Radius = source.Radius;
      node.ArcRadius = source.ArcRadius;
      node.IsCurveCenter = source.IsCurveCenter;
      node.TexBlend = source.TexBlend;
      if (withEdges) {
        for (std::size_t k = 0; k < source.EIndexList.size(); ++k) {
          const std::int32_t edge = source.EIndexList[k];
          if (edge < 0 || static_cast<std::size_t>(edge) >= edgeCount) {
            Platform::Log::Warning(fmt::format("RoadData.NodesData[{}].EIndexList[{}]: {} is outside 0 to {}; skipped",
                                               j, k, edge, static_cast<std::int64_t>(edgeCount) - 1));
            continue;
          }
          node.EList.push_back(edge);
        }
      }
      PtList.push_back(node.PtPos);
      NodeList.push_back(std::move(node));
    }
  };

  // Every index of the half-edges must name an entry of its list.
  bool indicesValid = nodeCount <= maxIndex && edgeCount <= maxIndex;
  for (std::size_t i = 0; indicesValid && i < edgeCount; ++i) {
    const TD::EdgeData& edge = data.EdgesData[i];
    const std::pair<const char*, std::int32_t> fields[] = {{"StartNodeIndex", edge.StartNodeIndex},
                                                           {"EndNodeIndex", edge.EndNodeIndex},
                                                           {"NextEdgeIndex", edge.NextEdgeIndex},
                                                           {"TwinEdgeIndex", edge.TwinEdgeIndex}};
    for (const auto& [name, value] : fields) {
      const std::size_t count = name[0] == 'S' || name[0] == 'E' ? nodeCount : edgeCount;
      if (value < 0 || static_cast<std::size_t>(value) >= count) {
        Platform::Log::Warning(fmt::format(
            "RoadData.EdgesData[{}].{}: {} is outside 0 to {}; the road graph is connected afresh and not drawn", i,
            name, value, static_cast<std::int64_t>(count) - 1));
        indicesValid = false;
        break;
      }
    }
  }

  if (indicesValid) {
    EdgeList.reserve(edgeCount);
    for (std::size_t i = 0; i < edgeCount; ++i) {
      const TD::EdgeData& source = data.EdgesData[i];
      EdgeList.push_back(Edge{static_cast<std::int32_t>(i), source.StartNodeIndex, source.EndNodeIndex,
                              source.NextEdgeIndex, source.TwinEdgeIndex});
    }
    makeNodes(true);
    const bool closed = ReGenerateAllMesh();
    if (!DisableProjectToTerrain) ProjectAllMesh();
    if (closed) return;
    Platform::Log::Warning("RoadData.EdgesData: a road contour does not close; the road graph is connected afresh");
  }

  // Rebuild: the nodes again, connected by ConnectNodes per half-edge (the twin of a pair finds
  // the pair made and is ignored). The next-edge rule depends only on the finished graph, so it
  // is applied once at the end rather than after every pair.
  NodeList.clear();
  EdgeList.clear();
  PtList.clear();
  makeNodes(false);
  bool connected = false;
  for (const TD::EdgeData& edge : data.EdgesData) connected = ConnectPair(edge.StartNodeIndex, edge.EndNodeIndex) || connected;
  if (connected) ApplyNextEdgeRuleToAll();
}

std::vector<std::size_t> RoadGenerator::GetRoadsFromChunkData(Vector3 center, Vector2 size) const {
  std::vector<std::size_t> result;
  const Vector3 extents{size.x * 0.5f, 5.0f, size.y * 0.5f};
  for (std::size_t i = 0; i < m_meshContainerList.size(); ++i) {
    const Platform::Host::Bounds bounds = m_meshContainerList[i].WorldBounds();
    const auto overlaps = [](float c1, float e1, float c2, float e2) { return std::fabs(c1 - c2) <= e1 + e2; };
    if (overlaps(bounds.Center.x, bounds.Extents.x, center.x, std::fabs(extents.x)) &&
        overlaps(bounds.Center.y, bounds.Extents.y, center.y, extents.y) &&
        overlaps(bounds.Center.z, bounds.Extents.z, center.z, std::fabs(extents.z))) {
      result.push_back(i);
    }
  }
  return result;
}

// ---- Building ----

bool RoadGenerator::ReGenerateAllMesh() {
  ReleaseMeshes();
  for (RoadMeshObject& object : m_meshContainerList) {
    object.mesh.reset();  // its mesh is destroyed at once; the object waits for DestoryPreviousRoad
    m_toDestoryList.push_back(std::move(object));
  }
  m_meshContainerList.clear();

  m_isEdgeCalculated.assign(EdgeList.size(), false);
  m_subMeshCount = 0;
  m_calculatedEdgeCount = 0;
  bool result = true;
  std::size_t cursor = 0;  // every half-edge below it is walked
  while (static_cast<std::size_t>(m_calculatedEdgeCount) < EdgeList.size()) {
    while (m_isEdgeCalculated[cursor]) ++cursor;
    const bool closed = ReGenerateSubMesh(m_subMeshCount, static_cast<std::int32_t>(cursor));
    result = result && closed;
    ++m_subMeshCount;
  }
  return result;
}

bool RoadGenerator::ReGenerateSubMesh(std::int32_t /*subMeshIndex*/, std::int32_t startEdgeIndex) {
  bool isSuccess = true;
  m_originalContour = GenerateContour(startEdgeIndex, isSuccess);
  m_offsetContour = OffsetContour(m_originalContour, 0.0f);
  m_borderVerts.clear();
  m_borderNormals.clear();
  if (m_originalContour.empty()) return isSuccess;  // nothing to draw

  double samples = 0.0;
  const std::size_t n = m_originalContour.size();
  for (std::size_t i = 0; i < n; ++i) {
    samples += static_cast<double>(Vec::Distance(m_originalContour[i], m_originalContour[(i + 1) % n])) / SampleStep +
               2.0 * CornerSamples + 2.0;
  }
  if (!(samples <= MaxContourSamples)) {
    Platform::Log::Warning(fmt::format("RoadData: road contour {} would take {:.0f} samples, more than the {:.0f} of "
                                       "one road mesh; it is not drawn",
                                       m_subMeshCount, samples, MaxContourSamples));
    return isSuccess;
  }

  std::vector<Vector3> prePts, postPts, prePtsO, postPtsO;
  GetCurveCtrlPts(m_originalContour, m_offsetContour, m_arcRadList, prePts, postPts, prePtsO, postPtsO);
  DrawMesh(postPts, prePts, postPtsO, prePtsO, m_subMeshCount);
  // Built with centre height 0 whatever FirstBorderCenterHeight holds, as roads have always been
  // drawn.
  DrawBoraderMesh(BorderMaterial, BorderOuterWidth, BorderInnerWidth, BorderUvScale, m_subMeshCount, "first",
                  m_borderMeshList, 0.0f, FirstBorderHeightOffset);
  if (UseSecondBorder) {
    DrawBoraderMesh(SecondBorderMaterial, SecondBorderOuterWidth, SecondBorderInnerWidth, SecondBorderUvScale,
                    m_subMeshCount, "second", m_secondBorderMeshList, 0.0f, SecondBorderHeightOffset);
  }
  return isSuccess;
}

void RoadGenerator::AppendNode(std::vector<Vector3>& contour, const Node& node) {
  contour.push_back(node.PtPos);
  m_widthList.push_back(node.Radius);
  m_arcRadList.push_back(node.ArcRadius);
  m_curveCenterStatus.push_back(node.IsCurveCenter);
  m_texBlendList.push_back(node.TexBlend);
}

std::vector<Vector3> RoadGenerator::GenerateContour(std::int32_t edgeStartId, bool& isSuccess) {
  isSuccess = true;
  m_widthList.clear();
  m_arcRadList.clear();
  m_curveCenterStatus.clear();
  m_texBlendList.clear();
  std::vector<Vector3> contour;
  if (!IsEdge(edgeStartId)) {
    isSuccess = false;
    return contour;
  }
  if (m_isEdgeCalculated.size() != EdgeList.size()) m_isEdgeCalculated.resize(EdgeList.size(), false);
  const auto walk = [&](std::int32_t index) {
    m_isEdgeCalculated[static_cast<std::size_t>(index)] = true;
    ++m_calculatedEdgeCount;
  };
  // The start is marked walked even when there is nothing to draw, so that a rebuild always
  // moves on to the next half-edge.
  walk(edgeStartId);
  if (NodeList.size() <= 1) return contour;

  // Appends the end node of half-edge `index` (twice at a dead end); false when its next
  // half-edge does not exist, which ends the contour.
  const auto appendEnd = [&](std::int32_t index) {
    const Edge& edge = EdgeList[static_cast<std::size_t>(index)];
    if (!IsNode(edge.EndNodeIndex)) return false;
    const Node& end = NodeList[static_cast<std::size_t>(edge.EndNodeIndex)];
    AppendNode(contour, end);
    if (!IsEdge(edge.NextEdgeIndex)) {
      Platform::Log::Error("Reference to non-existing edge");
      return false;
    }
    if (edge.NextEdgeIndex == edge.TwinEdgeIndex) AppendNode(contour, end);
    return true;
  };
  if (!appendEnd(edgeStartId)) return contour;
  std::int32_t walkedAfterStart = 0;
  for (std::int32_t h = EdgeList[static_cast<std::size_t>(edgeStartId)].NextEdgeIndex; h != edgeStartId;
       h = EdgeList[static_cast<std::size_t>(h)].NextEdgeIndex) {
    if (m_isEdgeCalculated[static_cast<std::size_t>(h)] || walkedAfterStart >= MaxContourEdges) {
      isSuccess = false;
      break;
    }
    walk(h);
    ++walkedAfterStart;
    if (!appendEnd(h)) break;
  }
  return contour;
}

std::vector<Vector3> RoadGenerator::OffsetContour(const std::vector<Vector3>& originalContour, float expansion) const {
  const std::size_t n = originalContour.size();
  std::vector<Vector3> result;
  result.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Vector3 p = originalContour[i];
    const Vector3 d1 = Vec::Normalize(p - originalContour[(i + n - 1) % n]);
    const Vector3 d2 = Vec::Normalize(originalContour[(i + 1) % n] - p);
    const float w = i < m_widthList.size() ? m_widthList[i] : 0.0f;
    // A corner is pushed out along its bisector by w over the sine of half its inner angle.
    result.push_back(p + Util::CalcNormal(d1, d2) * (w / Util::HalfAngleSin(-d1, d2) + expansion));
  }
  return result;
}

void RoadGenerator::GetCurveCtrlPts(const std::vector<Vector3>& originalContour,
                                    const std::vector<Vector3>& offsettedContour, const std::vector<float>& crvRadius,
                                    std::vector<Vector3>& prePts, std::vector<Vector3>& postPts,
                                    std::vector<Vector3>& prePtsO, std::vector<Vector3>& postPtsO) {
  const std::size_t n = std::min(originalContour.size(), offsettedContour.size());
  prePts.assign(n, Vector3{});
  postPts.assign(n, Vector3{});
  prePtsO.assign(n, Vector3{});
  postPtsO.assign(n, Vector3{});
  const auto radius = [&](std::size_t i) { return i < crvRadius.size() ? crvRadius[i] : 0.0f; };
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = (i + 1) % n;
    const Vector3 P = originalContour[i], Q = originalContour[k];
    const Vector3 PO = offsettedContour[i], QO = offsettedContour[k];
    const Vector3 dn = Vec::Normalize(Q - P);
    const Vector3 dO = QO - PO;
    const Vector3 dOn = Vec::Normalize(dO);
    const Vector3 perp = Platform::Cross(dn, Vec::Up);

    // Where the corner curves at i and at k end on the road edge, and their feet on the centre.
    Vector3 A = PO + dOn * radius(i);
    Vector3 B = QO - dOn * radius(k);
    Vector3 footA, footB;
    if (!Util::ProjectPointOnLineSegment(P, Q, A, footA)) {
      footA = P;
      Util::LineLineIntersection(A, P, perp, PO, dOn);
      if (Platform::Dot(A - PO, dOn) <= 0.0f) A = PO;
    }
    if (!Util::ProjectPointOnLineSegment(P, Q, B, footB)) {
      footB = Q;
      Util::LineLineIntersection(B, Q, perp, QO, dOn);
      if (Platform::Dot(QO - B, dOn) <= 0.0f) B = QO;
    }
    if (Platform::Dot(B - A, dOn) < 0.0f) {
      // The two curves overlap: both end at the middle of the edge.
      const Vector3 M = PO + dO * 0.5f;
      A = B = M;
      Vector3 foot;
      if (!Util::ProjectPointOnLineSegment(P, Q, M, foot)) {
        foot = P + (Q - P) * Vec::Clamp01(Vec::Distance(M, PO) / Vec::Distance(PO, QO));
      }
      footA = footB = foot;
    }
    if (dn == Vector3{}) {
      // The two copies of a dead-end node.
      footA = P;
      footB = Q;
      A = B = PO + dO * 0.5f;
    }
    postPts[i] = footA;
    postPtsO[i] = A;
    prePts[k] = footB;
    prePtsO[k] = B;
  }
}

void RoadGenerator::DrawMesh(const std::vector<Vector3>& postPts, const std::vector<Vector3>& prePts,
                             const std::vector<Vector3>& postPtsO, const std::vector<Vector3>& prePtsO,
                             std::int32_t subMeshIndex) {
  std::vector<Vector3> innerVerts, borderVerts, borderNormals;
  std::vector<Vector2> innerUVs, borderUVs;
  std::vector<Color> colors;
  const std::size_t contourSize = m_originalContour.size();
  for (std::size_t i = 0; i < contourSize; ++i) {
    const std::size_t k = (i + 1) % contourSize;
    Util::GenerateSegmentData(SampleStep, CornerSamples, m_originalContour[i], m_originalContour[k],
                              m_offsetContour[i], m_offsetContour[k], postPts[i], prePts[k], postPtsO[i], prePtsO[k],
                              prePts[i], postPts[k], prePtsO[i], postPtsO[k], m_curveCenterStatus[i],
                              m_curveCenterStatus[k], innerVerts, borderVerts, innerUVs, borderUVs, borderNormals,
                              m_texBlendList[i], m_texBlendList[k], colors);
  }

  // One ring at the centre line and one at the road edge (one subdivision).
  auto mesh = std::make_shared<MeshData>();
  const std::size_t n = innerVerts.size();
  mesh->Positions = innerVerts;
  mesh->Positions.insert(mesh->Positions.end(), borderVerts.begin(), borderVerts.end());
  mesh->Uv0 = innerUVs;
  mesh->Uv0.insert(mesh->Uv0.end(), borderUVs.begin(), borderUVs.end());
  mesh->Colors = colors;
  mesh->Colors.insert(mesh->Colors.end(), colors.begin(), colors.end());
  mesh->Normals.assign(mesh->Positions.size(), Vec::Up);
  mesh->Indices.reserve(n * 6);
  for (std::size_t j = 0; j < n; ++j) {
    const auto jn = static_cast<std::uint32_t>((j + 1) % n);
    const auto jj = static_cast<std::uint32_t>(j);
    const auto ring = static_cast<std::uint32_t>(n);
    mesh->Indices.insert(mesh->Indices.end(), {jj, ring + jn, ring + jj, jj, jn, ring + jn});
  }
  m_borderVerts = std::move(borderVerts);
  m_borderNormals = std::move(borderNormals);

  m_bodyMeshList.push_back(mesh);
  m_meshContainerList.push_back(RoadMeshObject{"body" + std::to_string(subMeshIndex), RoadMeshKind::Body,
                                               Vector3{0.0f, BodyHeightOffset, 0.0f}, BodyMaterial, !DisableRoad,
                                               std::move(mesh)});
}

void RoadGenerator::DrawBoraderMesh(const std::shared_ptr<Platform::Host::Material>& mat, float outerDistance,
                                    float innerDistance, float uScale, std::int32_t subMeshIndex,
                                    const std::string& borderName, std::vector<MeshRef>& meshList, float centerHeight,
                                    float offsetY) {
  // Seeded once per mesh, so that the tiles of one border draw different variants and a
  // rebuild draws the same ones again.
  Platform::Geometry::PresentationRandom random(static_cast<std::uint32_t>(RandomSeed));
  const std::size_t m = std::min(m_borderVerts.size(), m_borderNormals.size());
  std::vector<Vector3> outer, inner;
  std::vector<float> distance, tileLength;
  std::vector<std::size_t> tileOf;
  std::vector<std::int32_t> tileVariant;
  outer.reserve(m);
  inner.reserve(m);
  const float tileBound = 1.0f / uScale;
  float running = 0.0f;
  for (std::size_t j = 0; j < m; ++j) {
    const Vector3 b = m_borderVerts[j];
    const Vector3 normal = m_borderNormals[j];  // from the edge towards the centre line
    outer.push_back(b - normal * outerDistance);
    inner.push_back(b + normal * innerDistance);
    if (j >= 2) running += Vec::Distance(b, m_borderVerts[j - 1]);
    distance.push_back(running);
    tileOf.push_back(tileLength.size());
    const bool last = j + 1 == m;
    if (last || running > tileBound) {
      tileLength.push_back(running);
      tileVariant.push_back(random.Range(0, 3));
      running = 0.0f;
      if (!last) {  // the next tile starts on this sample
        outer.push_back(outer.back());
        inner.push_back(inner.back());
        distance.push_back(0.0f);
        tileOf.push_back(tileLength.size());
      }
    }
  }

  auto mesh = std::make_shared<MeshData>();
  const std::size_t count = outer.size();
  std::vector<float> u(count);
  for (std::size_t s = 0; s < count; ++s) {
    const float length = tileLength[tileOf[s]];
    // A tile of length 0 (a last sample right after a tile closed) has nothing to stretch.
    const float along = length > 0.0f ? distance[s] * std::ceil(length * uScale) / length / 3.0f : 0.0f;
    u[s] = along + static_cast<float>(tileVariant[tileOf[s]]) * 0.33333334f;
  }
  mesh->Positions = outer;
  for (std::int32_t s = 1; s < BorderSubdivisions; ++s) {
    const float f = static_cast<float>(s) / static_cast<float>(BorderSubdivisions);
    for (std::size_t j = 0; j < count; ++j) {
      const Vector3 p = Vec::Lerp(outer[j], inner[j], f);
      mesh->Positions.push_back({p.x, (1.0f - 2.0f * std::fabs(f - 0.5f)) * centerHeight, p.z});
    }
  }
  mesh->Positions.insert(mesh->Positions.end(), inner.begin(), inner.end());
  for (std::int32_t ring = 0; ring <= BorderSubdivisions; ++ring) {
    const float v = static_cast<float>(ring) / static_cast<float>(BorderSubdivisions);
    for (std::size_t j = 0; j < count; ++j) mesh->Uv0.push_back({u[j], v});
  }
  for (std::int32_t r = 0; r < BorderSubdivisions; ++r) {
    const auto ring = static_cast<std::uint32_t>(count) * static_cast<std::uint32_t>(r);
    const auto next = ring + static_cast<std::uint32_t>(count);
    for (std::size_t j = 0; j < count; ++j) {
      const auto jj = static_cast<std::uint32_t>(j);
      const auto jn = static_cast<std::uint32_t>((j + 1) % count);
      mesh->Indices.insert(mesh->Indices.end(), {ring + jj, next + jj, next + jn, ring + jj, next + jn, ring + jn});
    }
  }

  meshList.push_back(mesh);
  m_meshContainerList.push_back(RoadMeshObject{
      borderName + "border" + std::to_string(subMeshIndex),
      &meshList == &m_secondBorderMeshList ? RoadMeshKind::SecondBorder : RoadMeshKind::FirstBorder,
      Vector3{0.0f, offsetY, 0.0f}, mat, !DisableRoad, std::move(mesh)});
}

// ---- Draping ----

void RoadGenerator::ProjectAllMesh() {
  for (const MeshRef& mesh : m_bodyMeshList) ProjectMeshToTerrain(*mesh);
  for (const MeshRef& mesh : m_borderMeshList) ProjectBorderMesh(*mesh, 2, 0.0f);
  for (const MeshRef& mesh : m_secondBorderMeshList) ProjectBorderMesh(*mesh, 2, 0.0f);
}

// Casts every vertex of `mesh` down onto the ground from RayHeight above it: a hit moves the
// vertex onto the ground with the ground's normal and sets its flag in `hits`; a miss leaves the
// vertex with the normal up. A mesh ground's cast takes the whole mesh in one call, with the same
// answers.
void RoadGenerator::DropOntoGround(MeshData& mesh, std::vector<std::uint8_t>& hits) const {
  const std::size_t count = mesh.Positions.size();
  mesh.Normals.assign(count, Vec::Up);
  hits.assign(count, 0);
  if (!Ground) return;
  if (const auto* cast = Ground.target<MeshGround::Cast>()) {
    cast->ground->DropOnto(mesh.Positions, mesh.Normals, hits, RayHeight, RayLength);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    Vector3& vertex = mesh.Positions[i];
    GroundHit hit;
    if (Ground(vertex + Vector3{0.0f, RayHeight, 0.0f}, Vector3{0.0f, -1.0f, 0.0f}, RayLength, hit)) {
      vertex = hit.point;
      mesh.Normals[i] = hit.normal;
      hits[i] = 1;
    }
  }
}

void RoadGenerator::ProjectMeshToTerrain(MeshData& mesh) const {
  std::vector<std::uint8_t> hits;
  DropOntoGround(mesh, hits);
}

void RoadGenerator::ProjectBorderMesh(MeshData& mesh, std::int32_t subdiv, float centerOffset) const {
  std::vector<std::uint8_t> hits;
  DropOntoGround(mesh, hits);
  // The vertices of the inner rings (all but the first and last ring of a border with `subdiv`
  // rings between them) may be raised above the ground.
  const std::size_t count = mesh.Positions.size();
  const std::size_t g = subdiv + 1 > 0 ? count / static_cast<std::size_t>(subdiv + 1) : 0;
  for (std::size_t i = g; i + g < count; ++i) {
    if (hits[i] != 0) mesh.Positions[i].y += centerOffset;
  }
}

// ---- Regenerate cycle ----

void RoadGenerator::CheckAndPerformRegenerate() {
  if (!m_isNeedRegenerate || !IsInitiated) return;
  ReSetPtList();
  ReGenerateAllMesh();
  if (!DisableProjectToTerrain) ProjectAllMesh();
  m_isNeedRegenerate = false;
}

void RoadGenerator::ReSetPtList() {
  PtList.resize(NodeList.size());
  for (std::size_t i = 0; i < NodeList.size(); ++i) PtList[i] = NodeList[i].PtPos;
}

void RoadGenerator::DestoryPreviousRoad() { m_toDestoryList.clear(); }

}  // namespace VORN::RoadSystem
