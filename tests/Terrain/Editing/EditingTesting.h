#pragma once
// Helpers of the editing tests: writing records and reading them back through the strict reader.

#include <gtest/gtest.h>

#include <string>

#include "Terrain/Editing/TerrainTextWriter.h"
#include "Terrain/Text/TerrainText.h"

namespace VORN::TerrainEditor::Testing {

// The text of `root`; fails the test when it cannot be written.
inline std::string TextOf(const ZQ::TerrainData::TerrainDataContainer& root) {
  std::string text, error;
  EXPECT_TRUE(WriteTerrainText(root, text, error)) << error;
  return text;
}

// Writes `root`, reads the text back with the strict reader and checks that the records read
// back write the same text (the writer writes every member, so equal texts are equal records).
// Returns the records read back.
inline ZQ::TerrainData::TerrainDataContainer ReadBack(const ZQ::TerrainData::TerrainDataContainer& root) {
  const std::string text = TextOf(root);
  ZQ::TerrainData::TerrainDataContainer back;
  const ZQ::TerrainData::TerrainTextResult parsed = ZQ::TerrainData::ParseTerrainText(text, back);
  EXPECT_TRUE(parsed.ok()) << parsed.ToString();
  EXPECT_EQ(TextOf(back), text);
  return back;
}

}  // namespace VORN::TerrainEditor::Testing
