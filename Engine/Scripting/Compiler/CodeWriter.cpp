/*
 * Builds up generated text in one string, adding indentation only when the first character of a
 * line arrives, so the depth that counts is the one in force at that moment and not the one at the
 * preceding line feed.
 */
#include "Engine/Scripting/Compiler/CodeWriter.h"

#include <utility>

namespace VORN::Engine::Data {

CodeWriter::Indenter::Indenter(CodeWriter& writer, int count) noexcept : m_writer(writer), m_count(count) {
  m_writer.m_indent += m_count;
}

CodeWriter::Indenter::~Indenter() { m_writer.m_indent -= m_count; }

CodeWriter::CodeWriter(std::string spaces) : m_spaces(std::move(spaces)) {}

void CodeWriter::Write(std::string_view text) {
  while (!text.empty()) {
    if (m_newline && text.front() != '\n') {
      for (int i = 0; i < m_indent; ++i) m_builder += m_spaces;
      m_newline = false;
    }
    // Copy up to and including the next line feed in one piece.
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      m_builder += text;
      return;
    }
    m_builder.append(text.data(), end + 1);
    m_newline = true;
    // At depth 1 with two blanks, "a\n\nb" becomes "  a\n\n  b": the empty line stays empty.
    text.remove_prefix(end + 1);
  }
}

}  // namespace VORN::Engine::Data
