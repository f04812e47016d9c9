/*
 * Converts between the line-based path-finding text and its in-memory sections. The parser walks
 * the text once, line by line: each line is cut at its end, checked for odd characters, stripped
 * of its comment and split into words, and the current section then decides what those words may
 * mean. The first problem stops the parse with an error and no partial data. The writer emits the
 * same grammar, with vertices ahead of the triangles that name them, because the parser accepts no
 * forward references.
 */
#include "platform/pathfinding/PathfindingData.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace VORN::Platform::Pathfinding {

namespace {

constexpr std::string_view Header = "vorn-pathfinding 1";

// The words are views into the line, so they stay valid only as long as the caller's text. Runs of
// blanks count as one separator, and blanks at either end yield no empty word.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool ParseFloat(std::string_view word, float& out) {
  // from_chars reads the same format whatever the process locale.
  float v = 0.0f;
  const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  // The whole word must be consumed, so "1.5x" fails. The finite check is needed because
  // from_chars also reads "inf" and "nan". `out` is written only on success.
  if (ec != std::errc() || ptr != word.data() + word.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

template <typename T>
bool ParseInt(std::string_view word, T& out) {
  // An unsigned T refuses a minus sign, and a number too large for T fails through `ec`. With
  // trailing characters, as in "12x", `out` already holds 12 when false is returned, so callers
  // must not use it then.
  const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
  return ec == std::errc() && ptr == word.data() + word.size();
}

std::string FloatText(float v) {
  char buffer[32];
  // Nine significant digits are enough to tell any two floats apart, where the default six would
  // merge close values.
  std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
  return buffer;
}

}  // namespace

std::optional<PathfindingData> ParsePathfindingData(std::string_view text, std::string& error) {
  if (text.size() > MaxPathfindingDataBytes) {
    error = "path-finding data larger than " + std::to_string(MaxPathfindingDataBytes) + " bytes";
    return std::nullopt;
  }
  PathfindingData data;
  enum class Section { None, NavMesh, Grid } section = Section::None;
  bool sawHeader = false;
  std::size_t lineNumber = 0;
  std::size_t pos = 0;
  // Captures by reference, so the message carries the number of the line being read at the time of
  // the call.
  const auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(lineNumber) + ": " + what;
    return std::nullopt;
  };
  while (pos < text.size()) {
    std::size_t next = text.find('\n', pos);
    if (next == std::string_view::npos) next = text.size();
    std::string_view line = text.substr(pos, next - pos);
    // Steps over the newline. On a last line without one, `pos` ends up past the size, which ends
    // the loop just the same.
    pos = next + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (char c : line) {
      // The casts matter where char is signed: a byte of 0x80 or more would be negative there and
      // be reported as a control character. Comments are still in the line at this point, so they
      // must be plain ASCII too.
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return fail("control character in the text");
      if (static_cast<unsigned char>(c) >= 0x80) return fail("character outside ASCII");
    }
    const auto hash = line.find('#');
    // Inside a grid a '#' starts no comment: it stays in the line and makes a row fail, as an
    // extra word or as a bad cell.
    if (section != Section::Grid && hash != std::string_view::npos) line = line.substr(0, hash);
    const std::vector<std::string_view> w = Words(line);
    if (w.empty()) continue;
    if (!sawHeader) {
      if (w.size() != 2 || w[0] != "vorn-pathfinding") return fail("the file must start with \"" + std::string(Header) + "\"");
      if (w[1] != "1") return fail("unsupported path-finding data version " + std::string(w[1]));
      sawHeader = true;
      continue;
    }
    // Between sections only an opening line is accepted. The navmesh and the grid may come in
    // either order, each at most once.
    if (section == Section::None) {
      if (w[0] == "navmesh" && w.size() == 1) {
        if (data.NavMesh) return fail("second navmesh section");
        data.NavMesh.emplace();
        section = Section::NavMesh;
      } else if (w[0] == "grid" && w.size() == 7) {
        if (data.Grid) return fail("second grid section");
        GridSection grid;
        GridGraphSettings& s = grid.Settings;
        if (!ParseFloat(w[1], s.OriginX) || !ParseFloat(w[2], s.OriginZ) || !ParseFloat(w[3], s.CellSize) ||
            !ParseFloat(w[4], s.Height) || !ParseInt(w[5], s.Width) || !ParseInt(w[6], s.Depth)) {
          return fail("grid needs origin x, origin z, cell size, height, width and depth");
        }
        // Dividing the limit avoids multiplying two large sizes, and the sign tests come first so
        // that the divisor is never zero. With a limit of 10 and a depth of 3, 10 / 3 = 3, so
        // width 3 passes (9 cells) and width 4 fails (12).
        if (s.Width <= 0 || s.Depth <= 0 ||
            static_cast<std::int64_t>(s.Width) > MaxGridCells / s.Depth) {
          return fail("grid size out of range (more than " + std::to_string(MaxGridCells) + " cells, MaxGridCells)");
        }
        grid.Walkable.reserve(static_cast<std::size_t>(s.Width) * static_cast<std::size_t>(s.Depth));
        data.Grid = std::move(grid);
        section = Section::Grid;
      } else {
        return fail("expected \"navmesh\" or \"grid\", found \"" + std::string(w[0]) + "\"");
      }
      continue;
    }
    if (w.size() == 1 && w[0] == "end") {
      if (section == Section::Grid && data.Grid->Walkable.size() != data.Grid->Walkable.capacity()) {
        return fail("grid has fewer rows than its depth");
      }
      if (section == Section::NavMesh && data.NavMesh->Geometry.Indices.empty()) return fail("navmesh without triangles");
      section = Section::None;
      continue;
    }
    if (section == Section::NavMesh) {
      NavMeshSection& mesh = *data.NavMesh;
      // The settings lines are optional and may stand anywhere in the section: one left out keeps
      // the defaults, and a repeated one overwrites the earlier values.
      if (w[0] == "cell" && w.size() == 3) {
        if (!ParseFloat(w[1], mesh.Settings.CellSize) || !ParseFloat(w[2], mesh.Settings.CellHeight)) return fail("bad cell sizes");
      } else if (w[0] == "agent" && w.size() == 5) {
        if (!ParseFloat(w[1], mesh.Settings.AgentHeight) || !ParseFloat(w[2], mesh.Settings.AgentRadius) ||
            !ParseFloat(w[3], mesh.Settings.AgentMaxClimb) || !ParseFloat(w[4], mesh.Settings.AgentMaxSlope)) {
          return fail("bad agent settings");
        }
      } else if (w[0] == "tile" && w.size() == 2) {
        if (!ParseFloat(w[1], mesh.Settings.TileSize)) return fail("bad tile size");
      } else if (w[0] == "v" && w.size() == 4) {
        Vec3f v;
        if (!ParseFloat(w[1], v.x) || !ParseFloat(w[2], v.y) || !ParseFloat(w[3], v.z)) return fail("bad vertex");
        mesh.Geometry.Vertices.push_back(v);
      } else if (w[0] == "f" && w.size() == 4) {
        for (int k = 1; k <= 3; ++k) {
          std::uint32_t index = 0;
          if (!ParseInt(w[static_cast<std::size_t>(k)], index)) return fail("bad triangle index");
          // Indices count from zero over the vertices read so far: after three "v" lines, 0 to 2
          // pass and 3 fails.
          if (index >= mesh.Geometry.Vertices.size()) return fail("triangle names vertex " + std::to_string(index) + " before it is defined");
          mesh.Geometry.Indices.push_back(index);
        }
      } else {
        return fail("unknown navmesh line \"" + std::string(w[0]) + "\"");
      }
      continue;
    }
    // Grid rows: one word of '.' (walkable) and 'x' (blocked) per row, from z = 0 up.
    GridSection& grid = *data.Grid;
    if (w.size() != 2 || w[0] != "row") return fail("expected a grid row or \"end\"");
    if (w[1].size() != static_cast<std::size_t>(grid.Settings.Width)) return fail("grid row length differs from the width");
    if (grid.Walkable.size() + w[1].size() > grid.Walkable.capacity()) return fail("grid has more rows than its depth");
    for (char c : w[1]) {
      if (c != '.' && c != 'x') return fail("grid cells are '.' or 'x'");
      // Cells are stored row after row, so cell (x, z) is at z * Width + x: with width 4, x = 1
      // and z = 2 give index 9.
      grid.Walkable.push_back(c == '.' ? 1 : 0);
    }
  }
  ++lineNumber;
  if (!sawHeader) return fail("empty path-finding data");
  if (section != Section::None) return fail("section not closed with \"end\"");
  if (!data.NavMesh && !data.Grid) return fail("no navmesh and no grid");
  return data;
}

std::string WritePathfindingData(const PathfindingData& data) {
  std::string out(Header);
  out += '\n';
  if (data.NavMesh) {
    const NavMeshBuildSettings& s = data.NavMesh->Settings;
    out += "navmesh\ncell " + FloatText(s.CellSize) + " " + FloatText(s.CellHeight) + "\n";
    out += "agent " + FloatText(s.AgentHeight) + " " + FloatText(s.AgentRadius) + " " + FloatText(s.AgentMaxClimb) + " " +
           FloatText(s.AgentMaxSlope) + "\n";
    out += "tile " + FloatText(s.TileSize) + "\n";
    for (const Vec3f& v : data.NavMesh->Geometry.Vertices) {
      out += "v " + FloatText(v.x) + " " + FloatText(v.y) + " " + FloatText(v.z) + "\n";
    }
    const auto& idx = data.NavMesh->Geometry.Indices;
    // Comparing i + 2 with the size drops an incomplete last triangle and also holds for an empty
    // list, where size - 2 would wrap around.
    for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
      out += "f " + std::to_string(idx[i]) + " " + std::to_string(idx[i + 1]) + " " + std::to_string(idx[i + 2]) + "\n";
    }
    out += "end\n";
  }
  if (data.Grid) {
    const GridGraphSettings& s = data.Grid->Settings;
    out += "grid " + FloatText(s.OriginX) + " " + FloatText(s.OriginZ) + " " + FloatText(s.CellSize) + " " +
           FloatText(s.Height) + " " + std::to_string(s.Width) + " " + std::to_string(s.Depth) + "\n";
    for (std::int32_t z = 0; z < s.Depth; ++z) {
      out += "row ";
      for (std::int32_t x = 0; x < s.Width; ++x) {
        const std::size_t i = static_cast<std::size_t>(z) * static_cast<std::size_t>(s.Width) + static_cast<std::size_t>(x);
        // A cell beyond the stored ones is written as blocked, so the text has Depth rows of Width
        // characters even when the array is short.
        out += i < data.Grid->Walkable.size() && data.Grid->Walkable[i] != 0 ? '.' : 'x';
      }
      out += '\n';
    }
    out += "end\n";
  }
  return out;
}

}  // namespace VORN::Platform::Pathfinding
