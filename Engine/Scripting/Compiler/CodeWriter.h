#pragma once
// The text a compiler generates, with indentation. The writer indents the first character of
// every line that has one by the current depth times the indentation unit; a line that holds
// only its line feed gets no indentation, and a line written in several chunks is indented
// once. Line ends are single line feeds.

#include <string>
#include <string_view>

namespace VORN::Engine::Data {

class CodeWriter {
 public:
  // Raises the writer's depth for its lifetime; lowers it by the same count exactly once,
  // when it is destroyed (also when its scope is left by an exception).
  class Indenter {
   public:
    Indenter(CodeWriter& writer, int count) noexcept;
    ~Indenter();
    Indenter(const Indenter&) = delete;
    Indenter& operator=(const Indenter&) = delete;

   private:
    CodeWriter& m_writer;
    int m_count;
  };

  // An empty writer whose indentation unit is `spaces` (two blanks for the trigger compiler).
  explicit CodeWriter(std::string spaces);

  void Write(std::string_view text);
  [[nodiscard]] Indenter Indent(int count) noexcept { return Indenter(*this, count); }

  const std::string& ToString() const noexcept { return m_builder; }
  std::string TakeText() noexcept { return std::move(m_builder); }
  void Reserve(std::size_t bytes) { m_builder.reserve(bytes); }

 private:
  std::string m_builder;  // the text written so far
  std::string m_spaces;   // one indentation level
  int m_indent = 0;       // current depth in levels
  bool m_newline = true;  // the next character written starts a line
};

}  // namespace VORN::Engine::Data
