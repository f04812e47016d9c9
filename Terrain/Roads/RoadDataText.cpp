/*
 * Builds the road section as ordered JSON, first the node, edge and point arrays, then the border
 * settings, and hands it to the caller at the very end. One Writer serves the whole call: floats
 * pass through it, and it remembers the first non-finite one together with its path. The check
 * after the last field decides between returning that error and moving the section out.
 */
#include "Terrain/Roads/RoadDataText.h"

#include <cmath>
#include <cstddef>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace VORN::RoadSystem {

namespace TD = ZQ::TerrainData;
using Json = nlohmann::ordered_json;

namespace {

// Collects the first value the text cannot hold.
struct Writer {
  // Empty means no failure so far; once set it is not overwritten, so the earliest bad value is
  // the one reported.
  std::string error;

  // A bad value is still returned, so building carries on and the caller needs one check at the
  // end instead of one per field.
  Json Number(float value, const std::string& where) {
    if (!std::isfinite(value) && error.empty()) error = fmt::format("{}: {} is not a finite number", where, value);
    return static_cast<double>(value);
  }
};

}  // namespace

bool WriteRoadData(const TD::RoadDataContainer& data, Json& out, std::string& error) {
  Writer w;
  Json nodes = Json::array();
  for (std::size_t i = 0; i < data.NodesData.size(); ++i) {
    const TD::NodeData& node = data.NodesData[i];
    const std::string where = fmt::format("RoadData.NodesData[{}].", i);
    Json entry = Json::object();
    entry["Radius"] = w.Number(node.Radius, where + "Radius");
    entry["ArcRadius"] = w.Number(node.ArcRadius, where + "ArcRadius");
    entry["IsCurveCenter"] = node.IsCurveCenter;
    entry["EIndexList"] = node.EIndexList;
    entry["TexBlend"] = w.Number(node.TexBlend, where + "TexBlend");
    nodes.push_back(std::move(entry));
  }
  Json edges = Json::array();
  // Edge fields bypass the Writer, so they can raise no error and need no path.
  for (const TD::EdgeData& edge : data.EdgesData) {
    edges.push_back(Json{{"StartNodeIndex", edge.StartNodeIndex},
                         {"EndNodeIndex", edge.EndNodeIndex},
                         {"NextEdgeIndex", edge.NextEdgeIndex},
                         {"TwinEdgeIndex", edge.TwinEdgeIndex}});
  }
  Json points = Json::array();
  for (std::size_t i = 0; i < data.PtList.size(); ++i) {
    const TD::FVector3& point = data.PtList[i];
    const std::string where = fmt::format("RoadData.PtList[{}].", i);
    Json entry = Json::object();
    entry["X"] = w.Number(point.X, where + "X");
    entry["Y"] = w.Number(point.Y, where + "Y");
    entry["Z"] = w.Number(point.Z, where + "Z");
    points.push_back(std::move(entry));
  }

  // The JSON type keeps insertion order, so the order of these assignments is the member order of
  // the text.
  Json section = Json::object();
  section["NodesData"] = std::move(nodes);
  section["EdgesData"] = std::move(edges);
  section["PtList"] = std::move(points);
  section["BorderOuter"] = w.Number(data.BorderOuter, "RoadData.BorderOuter");
  section["BorderInner"] = w.Number(data.BorderInner, "RoadData.BorderInner");
  section["BorderUvScale"] = w.Number(data.BorderUvScale, "RoadData.BorderUvScale");
  section["FirstBorderCenterHeight"] = w.Number(data.FirstBorderCenterHeight, "RoadData.FirstBorderCenterHeight");
  section["UseSecondBorder"] = data.UseSecondBorder;
  section["SecondBorderOuter"] = w.Number(data.SecondBorderOuter, "RoadData.SecondBorderOuter");
  section["SecondBorderInner"] = w.Number(data.SecondBorderInner, "RoadData.SecondBorderInner");
  section["SecondBorderUvScale"] = w.Number(data.SecondBorderUvScale, "RoadData.SecondBorderUvScale");
  section["DisableProjectToTerrain"] = data.DisableProjectToTerrain;
  if (!w.error.empty()) {
    error = w.error;
    return false;
  }
  out = std::move(section);
  return true;
}

}  // namespace VORN::RoadSystem
