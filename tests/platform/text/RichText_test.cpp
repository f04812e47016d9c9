/*
 * Checks how marked-up text is cut into styled spans, how bytes become code points and how colour
 * values are read. The span tests turn a parse result into a short string, so each table row sets
 * an input beside its expected look. Two rules run through the cases: a tag that cannot be applied
 * is shown as text and never dropped, and bad bytes become U+FFFD without stopping the parse.
 */
#include "platform/text/RichText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace VORN::Platform::Text {
namespace {

std::string Utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) AppendUtf8(out, c);
  return out;
}

// Rounds to the nearest byte, since a channel such as 128/255 may come back slightly below 128 as
// a float and truncation would then print 7F.
std::string Hex(const Host::Color& c) {
  char buffer[16];
  auto byte = [](float v) { return static_cast<int>(std::lround(v * 255.0f)); };
  std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
  return buffer;
}

// One line per span: its look, then its text in brackets.
std::string Describe(const RichText& rich) {
  std::string out;
  // The marks have a fixed order: position, b, i, colour, size, scale. Bold italic is thus "bi[x]"
  // whichever tag came first, and a position of 50% prints as its fraction, "@0.500000%".
  for (const TextSpan& span : rich.Spans) {
    if (!out.empty()) out += " ";
    if (span.Position) out += "@" + std::to_string(span.Position->Value) + (span.Position->Fraction ? "%" : "px");
    if (span.Bold) out += "b";
    if (span.Italic) out += "i";
    if (span.Color) out += Hex(*span.Color);
    if (span.Size) out += "s" + std::to_string(static_cast<int>(*span.Size));
    if (span.SizeScale != 1.0f) out += "x" + std::to_string(span.SizeScale);
    out += "[" + Utf8(span.Text) + "]";
  }
  return out;
}

TEST(RichText, ParsesTagsAndShowsWhatItCannotRead) {
  struct Case {
    const char* input;
    const char* spans;
  };
  // A tag left open holds to the end of the text. A closing tag ends the latest open one of its
  // own kind, so </b> leaves a later <i> in force, and an inner colour gives way to the outer one
  // again.
  const Case cases[] = {
      {"plain", "[plain]"},
      {"", ""},
      {"a<b>b</b>c", "[a] b[b] [c]"},
      {"<B>x</B>", "b[x]"},
      {"<b><i>x</b>y</i>", "bi[x] i[y]"},
      {"<color=#FF8000>x</color>", "#FF8000FF[x]"},
      {"<color=#11223344>x", "#11223344[x]"},
      {"<color=red>r<color=blue>b</color>r</color>", "#FF0000FF[r] #0000FFFF[b] #FF0000FF[r]"},
      {"<color=Gray>g", "#808080FF[g]"},
      {"<size=20>x</size>y", "s20[x] [y]"},
      {"<size=50%>x", "x0.500000[x]"},
      {"<pos=50%>x", "@0.500000%[x]"},
      {"ab<pos=12>c", "[ab] @12.000000px[c]"},
      // Unknown, malformed and unmatched tags stay as text.
      {"<u>x</u>", "[<u>x</u>]"},
      {"<color=#12>x", "[<color=#12>x]"},
      {"<color=#GG0000>x", "[<color=#GG0000>x]"},
      {"<color=chartreuse>x", "[<color=chartreuse>x]"},
      {"<color=>x", "[<color=>x]"},
      {"<size=0>x<size=-3>y<size=nan>z", "[<size=0>x<size=-3>y<size=nan>z]"},
      {"<pos=abc>x<pos=5%%>", "[<pos=abc>x<pos=5%%>]"},
      {"</b>x", "[</b>x]"},
      {"</color>", "[</color>]"},
      {"a < b > c", "[a < b > c]"},
      {"<b", "[<b]"},
      {"<<b>x", "[<] b[x]"},
      {"line\nbreak", "[line\nbreak]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(ParseRichText(c.input)), c.spans) << c.input;
  }
}

TEST(RichText, TagsOffShowsEverything) {
  EXPECT_EQ(Describe(ParseRichText("<b>x</b>", false)), "[<b>x</b>]");
}

TEST(RichText, BadUtf8GivesOneReplacementPerByte) {
  struct Case {
    std::string input;
    std::u32string decoded;
  };
  // After a bad byte, decoding resumes at the very next one. In E2 28 A1 the 28 is therefore still
  // read as "(", between two replacements.
  const Case cases[] = {
      {"\xC3\xA9", U"\u00E9"},
      {"\xE2\x80\xA6", U"\u2026"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"a\xFFz", U"a\uFFFDz"},
      {"\xC3", U"\uFFFD"},                      // cut short
      {"\xC0\xAF", U"\uFFFD\uFFFD"},            // overlong
      {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},  // overlong, three bytes
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE2\x28\xA1", U"\uFFFD(\uFFFD"},
      {std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeUtf8(c.input), c.decoded);
  }
  const RichText rich = ParseRichText("<b>\xFF</b>");
  ASSERT_EQ(rich.Spans.size(), 1u);
  EXPECT_EQ(rich.Spans[0].Text, U"\uFFFD");
}

TEST(RichText, DeepNestingIsCappedNotFatal) {
  std::string input;
  for (int i = 0; i < 10000; ++i) input += "<b>";
  input += "x";
  for (int i = 0; i < 10000; ++i) input += "</b>";
  const RichText rich = ParseRichText(input);
  // The first MaxTagDepth tags open; the rest show as text, bold; the x is bold; the closing
  // tags close the open ones, then show as text, not bold.
  ASSERT_FALSE(rich.Spans.empty());
  std::size_t boldChars = 0, plainChars = 0;
  for (const TextSpan& span : rich.Spans) (span.Bold ? boldChars : plainChars) += span.Text.size();
  // Each "<b>" past the cap shows as 3 characters, and the x adds 1. As many "</b>" as there were
  // open tags are used up, and the rest show as 4 characters each, after bold has ended.
  EXPECT_EQ(boldChars, static_cast<std::size_t>(10000 - MaxTagDepth) * 3 + 1);
  EXPECT_EQ(plainChars, static_cast<std::size_t>(10000 - MaxTagDepth) * 4);
  EXPECT_FALSE(rich.Spans.back().Bold);
}

TEST(RichText, ColourValues) {
  // Hex digits may be lower case, and an eight-digit value ends with alpha. Five or seven digits
  // are refused, not padded or cut.
  EXPECT_EQ(Hex(*ParseColorValue("#ff000080")), "#FF000080");
  EXPECT_EQ(Hex(*ParseColorValue("yellow")), Hex(Host::Colors::Yellow));
  EXPECT_FALSE(ParseColorValue("#12345"));
  EXPECT_FALSE(ParseColorValue("#1234567"));
  EXPECT_FALSE(ParseColorValue(""));
}

}  // namespace
}  // namespace VORN::Platform::Text
