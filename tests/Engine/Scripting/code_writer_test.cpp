// The code writer: indentation goes in front of the first character of a line that has one.
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "Engine/Scripting/Compiler/CodeWriter.h"

namespace VORN::Testing {
namespace {

using Engine::Data::CodeWriter;

TEST(CodeWriter, IndentsTheFirstCharacterOfEachLineThatHasOne) {
  CodeWriter writer("  ");
  writer.Write("a\n");
  {
    auto indent = writer.Indent(2);
    writer.Write("b");
    writer.Write("c\n\n");  // one line in two chunks, then an empty line
    writer.Write("  return\nd\n");
  }
  writer.Write("e");
  EXPECT_EQ(writer.ToString(), "a\n    bc\n\n      return\n    d\ne");
}

TEST(CodeWriter, AnIndenterIsReleasedWhenItsScopeIsLeftByAnError) {
  CodeWriter writer("\t");
  try {
    auto indent = writer.Indent(1);
    writer.Write("x\n");
    throw std::runtime_error("stop");
  } catch (const std::runtime_error&) {
  }
  writer.Write("y\n");
  EXPECT_EQ(writer.ToString(), "\tx\ny\n");
}

}  // namespace
}  // namespace VORN::Testing
