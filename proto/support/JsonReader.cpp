// The JSON reader: one pass over the text straight into the message, driven by the per-type
// tables (no document tree, no string copies for member names).

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <google/protobuf/message.h>

#include "proto/support/Canonical.h"
#include "proto/support/Json.h"
#include "proto/support/TypeInfo.h"
#include "proto/support/Utf8.h"

namespace VORN::Proto {

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Reflection;
using namespace Detail;

// More JSON objects than this open around a message's own object fail the read: the same
// 100-message nesting that the binary parser allows.
constexpr int kMaxObjectDepth = 100;

// The smallest magnitude that rounds to infinity as a float: the largest float plus half a step.
constexpr double kFloatOverflow = 0x1.ffffffp+127;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Checks that [p, end) starts with a JSON number; returns its end, or null when it does not.
// `integral` tells whether the number has neither a fraction nor an exponent.
const char* ScanNumber(const char* p, const char* end, bool& integral) {
  integral = true;
  if (p < end && *p == '-') ++p;
  if (p >= end) return nullptr;
  // A leading zero stands alone, so "012" scans as "0" and the returned pointer rests on the '1'.
  // The scan reports where the number stops, not that the text ends there; rejecting what follows
  // is left to the callers.
  if (*p == '0') {
    ++p;
  } else if (IsDigit(*p)) {
    while (p < end && IsDigit(*p)) ++p;
  } else {
    return nullptr;
  }
  // A digit must follow the point, so "1." and "1.e5" give null, while "1.0" passes with
  // `integral` false.
  if (p < end && *p == '.') {
    integral = false;
    ++p;
    if (p >= end || !IsDigit(*p)) return nullptr;
    while (p < end && IsDigit(*p)) ++p;
  }
  // An exponent makes the number non-integral whatever its value: "1e3" takes the floating path in
  // Integer, although it equals 1000.
  if (p < end && (*p == 'e' || *p == 'E')) {
    integral = false;
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (p >= end || !IsDigit(*p)) return nullptr;
    while (p < end && IsDigit(*p)) ++p;
  }
  return p;
}

// The double nearest to a JSON number. False only when the number is too large for a double;
// numbers too small for one read as zero of their sign.
bool NumberToDouble(std::string_view text, double& out) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars ignores the locale and leaves `out` alone when the value is out of range, which is
  // why the zero is stored by hand at the end.
  auto [ptr, ec] = std::from_chars(first, last, out);
  if (ec == std::errc() && ptr == last) return true;
  if (ec != std::errc::result_out_of_range) return false;
  // Out of range: overflow or underflow. Tell them apart by the decimal magnitude, which is far
  // beyond +-300 either way.
  const char* p = first;
  if (p < last && *p == '-') ++p;
  // The power of ten just above the number before its exponent counts: "123.4" gives 3, "0.001"
  // gives -2. With the exponent added, 1e400 comes to 1 + 400 = 401, an overflow, and 1e-400 to 1
  // - 400 = -399, which reads as zero.
  long magnitude = 0;
  bool significant = false;
  for (; p < last && IsDigit(*p); ++p) {
    if (significant || *p != '0') {
      significant = true;
      ++magnitude;
    }
  }
  if (p < last && *p == '.') {
    for (++p; p < last && IsDigit(*p); ++p) {
      // Once a significant digit has been met, further fraction digits no longer move the
      // magnitude.
      if (significant) continue;
      if (*p == '0') {
        --magnitude;
      } else {
        significant = true;
      }
    }
  }
  long exponent = 0;
  if (p < last && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negative = p < last && *p == '-';
    if (p < last && (*p == '+' || *p == '-')) ++p;
    // The cap keeps a long run of exponent digits from overflowing `long`: the largest
    // intermediate value is 1000000 * 10 + 9, which fits in 32 bits too.
    for (; p < last && IsDigit(*p); ++p) exponent = std::min(exponent * 10 + (*p - '0'), 1000000L);
    if (negative) exponent = -exponent;
  }
  if (significant && magnitude + exponent > 0) return false;
  out = text[0] == '-' ? -0.0 : 0.0;
  return true;
}

// One forward pass with a single cursor, p_. The parsing methods return false at the first fault
// and their callers pass that straight up, leaving depth, stacks and cursor as they stood, so a
// Reader serves one run. ReadDocument builds into a message, ValidateDocument checks syntax alone,
// and the two Count methods walk the same grammar without building. Result describes the fault
// recorded by Fail.
class Reader {
public:
  // The text is viewed, not copied, so it has to outlive the Reader.
  explicit Reader(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  // Reads the whole text as the JSON form of `message`.
  bool ReadDocument(Message& message) {
    SkipBom();
    SkipWs();
    if (p_ >= end_) return Syntax("the text holds no JSON value");
    // This is reported even when the text is not JSON at all; Read then decides which it is.
    // "[1,2]" stays a schema error, "[1,2" becomes a syntax error.
    if (*p_ != '{') return Schema("a message must be a JSON object");
    if (!ReadMessage(message, GetTypeInfo(message.GetDescriptor()))) return false;
    SkipWs();
    if (p_ != end_) return Syntax("unexpected text after the JSON value");
    return true;
  }

  // Checks that the whole text is one JSON value.
  bool ValidateDocument() {
    // No schema is consulted here, so a top-level array, string or number passes as well as an
    // object.
    SkipBom();
    SkipWs();
    if (p_ >= end_) return Syntax("the text holds no JSON value");
    if (!SkipValue()) return false;
    SkipWs();
    if (p_ != end_) return Syntax("unexpected text after the JSON value");
    return true;
  }

  // Counts the members of the root object's maps numbered `numbers` (CountJsonMapMembers).
  bool CountMapMembers(const TypeInfo& info, const std::vector<int>& numbers, std::vector<std::size_t>& counts) {
    counts.assign(numbers.size(), 0);
    SkipBom();
    SkipWs();
    if (p_ >= end_ || *p_ != '{') return false;
    ++p_;
    SkipWs();
    bool more = true;
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      more = false;
    }
    while (more) {
      std::string_view name;
      if (!MemberName(name)) return false;
      const int index = info.names.Find(name);
      const FieldInfo* f = index < 0 ? nullptr : &info.fields[static_cast<std::size_t>(index)];
      // Members that name no field, fields that are not maps and maps not asked for all end up at
      // numbers.end() and are skipped below.
      const auto counted = f == nullptr || !f->map ? numbers.end() : std::find(numbers.begin(), numbers.end(), f->field->number());
      // A requested map given as something other than an object, `null` for instance, adds nothing
      // to its count and is skipped like an unknown member.
      if (counted != numbers.end() && p_ < end_ && *p_ == '{') {
        std::size_t& count = counts[static_cast<std::size_t>(counted - numbers.begin())];
        ++p_;
        SkipWs();
        bool members = true;
        if (p_ < end_ && *p_ == '}') {
          ++p_;
          members = false;
        }
        while (members) {
          if (!SkipMemberName() || !SkipValue()) return false;
          // Keys are not compared, so {"a":1,"a":2} counts 2, although the reader would keep one
          // entry. The count goes up only after the member's value has been passed whole.
          ++count;
          if (!NextMember(members, '}')) return false;
        }
      } else if (!SkipValue()) {
        return false;
      }
      if (!NextMember(more, '}')) return false;
    }
    SkipWs();
    return p_ == end_;
  }

  // Counts the messages below the root object as ReadDocument would build them
  // (CountJsonMessages), stopping once past `limit`.
  bool CountMessages(const TypeInfo& info, std::size_t limit, std::size_t& count) {
    // The root object itself is not counted, only what lies below it.
    count = 0;
    SkipBom();
    SkipWs();
    if (p_ >= end_ || *p_ != '{') return false;
    if (!CountInMessage(info, limit, count)) return false;
    SkipWs();
    return p_ == end_;
  }

  JsonResult Result() const {
    JsonResult result;
    result.error = error_;
    if (error_ == JsonError::None) return result;
    int line = 1;
    const char* lineStart = begin_;
    for (const char* q = begin_; q < where_; ++q) {
      if (*q == '\n') {
        ++line;
        lineStart = q + 1;
      }
    }
    result.message = what_ + " at line " + std::to_string(line) + ", column " + std::to_string(where_ - lineStart + 1);
    return result;
  }

private:
  // ---- errors ----
  bool Syntax(std::string what) { return Fail(JsonError::Syntax, std::move(what)); }
  bool Schema(std::string what) { return Fail(JsonError::Schema, std::move(what)); }
  // The first fault wins; later calls change nothing. The position is p_ at the time of the call,
  // so a method that has already read past a value moves p_ back to its start before failing. The
  // constant false lets callers write `return Syntax(...)`.
  bool Fail(JsonError kind, std::string what) {
    if (error_ == JsonError::None) {
      error_ = kind;
      what_ = std::move(what);
      where_ = p_ < end_ ? p_ : end_;
    }
    return false;
  }
  bool WrongType(const FieldDescriptor* f, const char* expected) {
    return Schema("field \"" + f->name() + "\" of " + f->containing_type()->full_name() + " expects " + expected);
  }

  // ---- lexical level ----
  void SkipBom() {
    if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
  }
  void SkipWs() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool Literal(std::string_view word) {
    // The length is checked first so that memcmp does not read past the text. What follows the
    // word is not looked at: "nullx" passes here and fails where a ',' or a closing bracket is
    // expected.
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
      return Syntax("invalid literal");
    }
    p_ += word.size();
    return true;
  }

  // Moves p_ only after all four digits are valid, so an error points at the first of them. "00e9"
  // gives 0xE9.
  bool Hex4(std::uint32_t& out) {
    if (end_ - p_ < 4) return Syntax("truncated \\u escape");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = p_[i];
      std::uint32_t d;
      if (c >= '0' && c <= '9') {
        d = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        d = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        d = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return Syntax("invalid \\u escape");
      }
      out = out << 4 | d;
    }
    p_ += 4;
    return true;
  }

  // Reads the JSON string at p_ (which is '"'). Without escapes `out` views the text itself;
  // otherwise the decoded string is built in `scratch` and `out` views that.
  bool ReadString(std::string_view& out, std::string& scratch) {
    ++p_;
    const char* start = p_;
    for (;;) {
      while (p_ < end_) {
        const auto c = static_cast<unsigned char>(*p_);
        // The inner loop runs over plain ASCII and stops just at the bytes that need a decision:
        // the closing quote, an escape, a control character or the start of a multi-byte sequence.
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++p_;
      }
      if (p_ >= end_) return Syntax("unterminated string");
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        // No escape was met, so the result is a view of the document text and `scratch` is
        // untouched.
        out = std::string_view(start, static_cast<std::size_t>(p_ - start));
        ++p_;
        return true;
      }
      if (c == '\\') break;
      if (c < 0x20) return Syntax("control character in string");
      // A length of 0 is taken as a malformed sequence. Checking here means that both the viewed
      // and the decoded form have passed the same UTF-8 test.
      const int n = Utf8SequenceLength(p_, end_);
      if (n == 0) return Syntax("invalid UTF-8 in string");
      p_ += n;
    }
    // Escapes: decode the rest into scratch.
    scratch.assign(start, static_cast<std::size_t>(p_ - start));
    for (;;) {
      if (p_ >= end_) return Syntax("unterminated string");
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        // The view lasts until `scratch` is next written, so a caller has to use or copy the
        // string before it reads another one into the same buffer.
        out = scratch;
        return true;
      }
      if (c < 0x20) return Syntax("control character in string");
      if (c >= 0x80) {
        const int n = Utf8SequenceLength(p_, end_);
        if (n == 0) return Syntax("invalid UTF-8 in string");
        scratch.append(p_, static_cast<std::size_t>(n));
        p_ += n;
        continue;
      }
      if (c != '\\') {
        scratch += static_cast<char>(c);
        ++p_;
        continue;
      }
      ++p_;
      if (p_ >= end_) return Syntax("unterminated string");
      const char e = *p_++;
      switch (e) {
        case '"': scratch += '"'; break;
        case '\\': scratch += '\\'; break;
        case '/': scratch += '/'; break;
        case 'b': scratch += '\b'; break;
        case 'f': scratch += '\f'; break;
        case 'n': scratch += '\n'; break;
        case 'r': scratch += '\r'; break;
        case 't': scratch += '\t'; break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!Hex4(cp)) return false;
          // A low half may only follow a high half, and the branch below consumes that pair whole,
          // so one met here has no partner.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return Syntax("unpaired surrogate in \\u escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return Syntax("unpaired surrogate in \\u escape");
            p_ += 2;
            if (!Hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Syntax("unpaired surrogate in \\u escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(scratch, cp);
          break;
        }
        // The cursor already stands past the escape letter; stepping back makes the reported
        // column point at it.
        default: --p_; return Syntax("invalid escape in string");
      }
    }
  }

  // Reads the JSON number at p_.
  bool ReadNumber(std::string_view& text, bool& integral) {
    // On failure p_ stays at the start of the number, so that is the position reported.
    const char* stop = ScanNumber(p_, end_, integral);
    if (stop == nullptr) return Syntax("invalid number");
    text = std::string_view(p_, static_cast<std::size_t>(stop - p_));
    p_ = stop;
    return true;
  }

  // Skips one JSON value at p_, checking its syntax; iterative, so any nesting is safe.
  bool SkipValue() {
    // Open containers are kept as characters in skipStack_ instead of in recursive calls, so depth
    // costs one byte each and the 100-level limit does not apply to skipped values. For
    // [1,{"a":2}] the stack goes "[", "[{", "[" and empty, at which point the value is complete.
    skipStack_.clear();
    for (;;) {
      SkipWs();
      if (p_ >= end_) return Syntax("unexpected end of text");
      const char c = *p_;
      if (c == '{' || c == '[') {
        ++p_;
        SkipWs();
        // An empty container is a finished value at once: it is not pushed, and control falls
        // through to the loop that closes containers.
        if (p_ < end_ && *p_ == (c == '{' ? '}' : ']')) {
          ++p_;
        } else {
          skipStack_.push_back(c);
          // In an object the name and colon are consumed here, so the outer loop always stands
          // before a value, whichever container it is in.
          if (c == '{' && !SkipMemberName()) return false;
          continue;
        }
      } else if (c == '"') {
        std::string_view ignored;
        if (!ReadString(ignored, scratch_)) return false;
      } else if (c == 't') {
        if (!Literal("true")) return false;
      } else if (c == 'f') {
        if (!Literal("false")) return false;
      } else if (c == 'n') {
        if (!Literal("null")) return false;
      } else if (c == '-' || IsDigit(c)) {
        std::string_view ignored;
        bool integral;
        if (!ReadNumber(ignored, integral)) return false;
      } else {
        return Syntax("unexpected character");
      }
      // After a value: close finished containers, or go on to the next element.
      for (;;) {
        // Returns with p_ directly behind the value; white space after it is left to the caller.
        if (skipStack_.empty()) return true;
        SkipWs();
        if (p_ >= end_) return Syntax("unexpected end of text");
        const char top = skipStack_.back();
        if (*p_ == ',') {
          ++p_;
          if (top == '{' && !SkipMemberName()) return false;
          // Leaves the inner loop only; the outer one then reads the next value. After a trailing
          // comma it meets ']' there and fails with "unexpected character", and in an object
          // SkipMemberName fails first.
          break;
        }
        if (*p_ == (top == '{' ? '}' : ']')) {
          ++p_;
          skipStack_.pop_back();
          continue;
        }
        return Syntax(top == '{' ? "expected ',' or '}'" : "expected ',' or ']'");
      }
    }
  }

  bool SkipMemberName() {
    SkipWs();
    if (p_ >= end_ || *p_ != '"') return Syntax("expected a member name");
    std::string_view ignored;
    if (!ReadString(ignored, scratch_)) return false;
    SkipWs();
    if (p_ >= end_ || *p_ != ':') return Syntax("expected ':'");
    ++p_;
    return true;
  }

  // After a member value: true with `more` set when ',' follows, false on a syntax error.
  bool NextMember(bool& more, char close) {
    // Serves lists as well as objects, by way of `close`. A comma always sets `more`, so a
    // trailing comma makes the caller look for another member or element and fail on the closing
    // bracket.
    SkipWs();
    if (p_ < end_ && *p_ == ',') {
      ++p_;
      more = true;
      return true;
    }
    if (p_ < end_ && *p_ == close) {
      ++p_;
      more = false;
      return true;
    }
    return Syntax(close == '}' ? "expected ',' or '}'" : "expected ',' or ']'");
  }

  // Leaves p_ at the first character of the value, or at end_ when the text stops there, so
  // callers test for the end before they look at *p_. The name may view key_, which nested members
  // overwrite: it has to be used up before the value is read.
  bool MemberName(std::string_view& name) {
    SkipWs();
    if (p_ >= end_ || *p_ != '"') return Syntax("expected a member name");
    if (!ReadString(name, key_)) return false;
    SkipWs();
    if (p_ >= end_ || *p_ != ':') return Syntax("expected ':'");
    ++p_;
    SkipWs();
    return true;
  }

  // ---- counting without building ----
  // Past the '{' or '[' at p_: true when the container holds something, false (and past its end)
  // when it closes at once.
  bool OpenContainer(char close) {
    ++p_;
    SkipWs();
    if (p_ < end_ && *p_ == close) {
      ++p_;
      return false;
    }
    return true;
  }

  // At the '{' of a `info` message. The walk fails where the reader would fail to build (a
  // message field given something else than an object), so it never counts fewer messages than
  // the reader builds before it stops.
  bool CountInMessage(const TypeInfo& info, std::size_t limit, std::size_t& count) {
    // Tested before the increment, as in ReadMessage: the root enters at depth 0 and the hundredth
    // nested object at 100, while the next one finds 101 and fails.
    if (objectDepth_ > kMaxObjectDepth) return false;
    ++objectDepth_;
    for (bool more = OpenContainer('}'); more;) {
      std::string_view name;
      if (!MemberName(name)) return false;
      const int index = info.names.Find(name);
      const FieldInfo* f = index < 0 ? nullptr : &info.fields[static_cast<std::size_t>(index)];
      // A null builds nothing and a scalar is no message, so both are just skipped. At the end of
      // the text SkipValue is what returns false.
      if (f == nullptr || p_ >= end_ || *p_ == 'n' || !(f->map || f->kind == ValueKind::Message)) {
        if (!SkipValue()) return false;
      } else if (f->map) {
        if (!CountInMap(*f, limit, count)) return false;
      } else if (f->repeated) {
        if (*p_ != '[') return false;
        for (bool element = OpenContainer(']'); element;) {
          SkipWs();
          // The count is raised before the descent and the || chain stops at once when it passes
          // the limit. With a limit of 2, the third object of a list makes the count 3 and is not
          // entered.
          if (p_ >= end_ || *p_ != '{' || ++count > limit || !CountInMessage(*f->message, limit, count)) return false;
          if (!NextMember(element, ']')) return false;
        }
      } else if (*p_ != '{' || ++count > limit || !CountInMessage(*f->message, limit, count)) {
        return false;
      }
      if (!NextMember(more, '}')) return false;
    }
    --objectDepth_;
    return true;
  }

  // At the '{' of the map field `f`: each entry is a message, and so is a message value.
  bool CountInMap(const FieldInfo& f, std::size_t limit, std::size_t& count) {
    if (*p_ != '{' || objectDepth_ > kMaxObjectDepth) return false;
    ++objectDepth_;
    for (bool more = OpenContainer('}'); more;) {
      std::string_view key;
      // The entry counts as soon as its key is read, as ReadMap adds the entry before looking at
      // the value.
      if (!MemberName(key) || ++count > limit) return false;
      if (f.valueKind != ValueKind::Message) {
        if (!SkipValue()) return false;
      } else if (p_ >= end_ || *p_ != '{' || ++count > limit || !CountInMessage(*f.mapValueMessage, limit, count)) {
        return false;
      }
      if (!NextMember(more, '}')) return false;
    }
    --objectDepth_;
    return true;
  }

  // ---- the schema level ----
  bool ReadMessage(Message& message, const TypeInfo& info) {
    // Merges into whatever `message` already holds. Each open object keeps its own slice at the
    // end of the shared vectors seen_ and pendingMaps_; the slices are cut off again when the
    // object ends, so nesting needs no allocation of its own once the vectors have grown.
    if (objectDepth_ > kMaxObjectDepth) return Schema("messages nested deeper than 100 levels");
    ++p_;  // '{'
    ++objectDepth_;
    const std::size_t base = seen_.size();
    // Rounds up to whole 64-bit words: 70 oneofs take 2 words, none take 0. The new words must
    // start at zero, or marks of an earlier object would show as duplicates.
    seen_.resize(base + static_cast<std::size_t>((info.oneofCount + 63) / 64), 0);
    const std::size_t outerMapsBase = mapsBase_;
    mapsBase_ = pendingMaps_.size();
    const Reflection* r = message.GetReflection();
    SkipWs();
    bool more = true;
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      more = false;
    }
    while (more) {
      std::string_view name;
      if (!MemberName(name)) return false;
      const int index = info.names.Find(name);
      if (index < 0) {
        // The value must still be well-formed JSON, although nothing of it is kept.
        if (!SkipValue()) return false;
      } else {
        const FieldInfo& f = info.fields[static_cast<std::size_t>(index)];
        if (f.oneof >= 0) {
          // Found by index each time, since nested messages resize seen_ and may move it; the
          // reference is not used after ReadField. Oneof 70 is bit 6 of the second word.
          std::uint64_t& word = seen_[base + static_cast<std::size_t>(f.oneof / 64)];
          const std::uint64_t bit = std::uint64_t{1} << (f.oneof % 64);
          if (word & bit) return Schema("Multiple values specified for oneof " + f.field->containing_oneof()->name());
          // Marked before the value is read, so a null counts as naming the oneof too:
          // {"a":null,"a":1} fails for a field in a oneof.
          word |= bit;
        }
        if (!ReadField(message, r, f)) return false;
      }
      if (!NextMember(more, '}')) return false;
    }
    // Repeated keys are resolved once per object, after its last member: a map named again and
    // again in one object costs no more than the same entries under one member.
    for (std::size_t i = mapsBase_; i < pendingMaps_.size(); ++i) ResolveMapKeys(message, *pendingMaps_[i]);
    // Drops just this object's maps; those of the enclosing objects lie below mapsBase_ and wait
    // for their own end.
    pendingMaps_.resize(mapsBase_);
    mapsBase_ = outerMapsBase;
    seen_.resize(base);
    --objectDepth_;
    return true;
  }

  // Expects p_ at the value, with white space already skipped by MemberName.
  bool ReadField(Message& message, const Reflection* r, const FieldInfo& f) {
    if (p_ >= end_) return Syntax("unexpected end of text");
    // No other JSON value starts with 'n', so one character settles it, and a misspelt null is a
    // syntax error.
    if (*p_ == 'n') {
      if (!Literal("null")) return false;
      // null leaves the field absent (a list or map empty).
      if (f.repeated || !f.field->containing_oneof() || r->HasField(message, f.field)) r->ClearField(&message, f.field);
      return true;
    }
    // Has to come before the list test: protobuf treats a map field as a repeated field too, and
    // ReadList would demand an array.
    if (f.map) return ReadMap(message, r, f);
    if (f.repeated) return ReadList(message, r, f);
    if (f.kind == ValueKind::Message) {
      if (*p_ != '{') return WrongType(f.field, "an object");
      // MutableMessage returns the submessage already held or creates it. So a merge goes on into
      // existing content, and {} is enough to make the field present.
      return ReadMessage(*r->MutableMessage(&message, f.field), *f.message);
    }
    return ReadScalar(message, r, f.field, f.kind, f.enumNames, false);
  }

  // Elements are added behind those already in the field, which is what makes a merge append and a
  // list named twice accumulate. An empty array therefore changes nothing.
  bool ReadList(Message& message, const Reflection* r, const FieldInfo& f) {
    if (*p_ != '[') return WrongType(f.field, "an array");
    ++p_;
    SkipWs();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    for (bool more = true; more;) {
      // NextMember stops right after the comma, so white space before the next element is still to
      // be skipped.
      SkipWs();
      if (p_ >= end_) return Syntax("unexpected end of text");
      if (*p_ == 'n') return Schema("list \"" + f.field->name() + "\" holds a null element");
      if (f.kind == ValueKind::Message) {
        if (*p_ != '{') return WrongType(f.field, "objects in its array");
        if (!ReadMessage(*r->AddMessage(&message, f.field), *f.message)) return false;
      } else if (!ReadScalar(message, r, f.field, f.kind, f.enumNames, true)) {
        return false;
      }
      if (!NextMember(more, ']')) return false;
    }
    return true;
  }

  // Fills the map through reflection as a list of entry messages, one per member, repeated keys
  // included. While {"a":1,"b":2,"a":3} is being read the field holds three new entries;
  // ReadMessage has them resolved when the enclosing object ends.
  bool ReadMap(Message& message, const Reflection* r, const FieldInfo& f) {
    if (*p_ != '{') return WrongType(f.field, "an object");
    if (objectDepth_ > kMaxObjectDepth) return Schema("messages nested deeper than 100 levels");
    ++p_;
    // The map's own object takes a level, so a map with message values uses two levels for each
    // step down.
    ++objectDepth_;
    SkipWs();
    bool more = true;
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      more = false;
    }
    while (more) {
      std::string_view key;
      if (!MemberName(key)) return false;
      Message& entry = *r->AddMessage(&message, f.field);
      const Reflection* er = entry.GetReflection();
      // The key goes into the entry before the value is read, because member names inside a
      // message value reuse the buffer that `key` may view.
      if (!SetMapKey(entry, er, f, key)) return false;
      if (p_ >= end_) return Syntax("unexpected end of text");
      if (*p_ == 'n') return Schema("map \"" + f.field->name() + "\" holds a null value");
      if (f.valueKind == ValueKind::Message) {
        if (*p_ != '{') return WrongType(f.field, "objects as its values");
        if (!ReadMessage(*er->MutableMessage(&entry, f.mapValue), *f.mapValueMessage)) return false;
      } else if (!ReadScalar(entry, er, f.mapValue, f.valueKind, f.enumNames, false)) {
        return false;
      }
      if (!NextMember(more, '}')) return false;
    }
    --objectDepth_;
    // The object that holds the map resolves its repeated keys when it ends (ReadMessage); each
    // map field is listed once however often the object names it.
    const auto own = pendingMaps_.begin() + static_cast<std::ptrdiff_t>(mapsBase_);
    // Searches this object's slice only. With a recursive type the same field may already be
    // listed for an enclosing object, but that listing stands for another message and would not
    // resolve this one.
    if (std::find(own, pendingMaps_.end(), &f) == pendingMaps_.end()) {
      pendingMaps_.push_back(&f);
    }
    return true;
  }

  // JSON keys are strings, so each key kind is converted from text here. Bool keys must be exactly
  // "true" or "false".
  bool SetMapKey(Message& entry, const Reflection* r, const FieldInfo& f, std::string_view key) {
    const FieldDescriptor* k = f.mapKey;
    auto bad = [&] { return Schema("invalid key \"" + std::string(key) + "\" for map \"" + f.field->name() + "\""); };
    switch (f.keyKind) {
      case ValueKind::String: r->SetString(&entry, k, std::string(key)); return true;
      case ValueKind::Bool:
        if (key == "true" || key == "false") {
          r->SetBool(&entry, k, key == "true");
          return true;
        }
        return bad();
      case ValueKind::Int32: {
        std::int32_t v = 0;
        if (!IntegerKey(key, v)) return bad();
        r->SetInt32(&entry, k, v);
        return true;
      }
      case ValueKind::Int64: {
        std::int64_t v = 0;
        if (!IntegerKey(key, v)) return bad();
        r->SetInt64(&entry, k, v);
        return true;
      }
      case ValueKind::UInt32: {
        std::uint32_t v = 0;
        if (!IntegerKey(key, v)) return bad();
        r->SetUInt32(&entry, k, v);
        return true;
      }
      case ValueKind::UInt64: {
        std::uint64_t v = 0;
        if (!IntegerKey(key, v)) return bad();
        r->SetUInt64(&entry, k, v);
        return true;
      }
      default: return bad();
    }
  }

  template <class T>
  static bool IntegerKey(std::string_view key, T& out) {
    // The whole key must be a decimal integer in the range of T: "1.0", "+1" and " 1" fail, and so
    // does "2147483648" for a 32-bit signed key. Leading zeros are accepted, so "007" sets key 7.
    if (key.empty() || (key[0] != '-' && !IsDigit(key[0]))) return false;
    auto [ptr, ec] = std::from_chars(key.data(), key.data() + key.size(), out);
    return ec == std::errc() && ptr == key.data() + key.size();
  }

  // Reads the number at p_, or a string holding one. `special` allows "NaN", "Infinity" and
  // "-Infinity" (doubles and floats). Sets `text` to the number and `integral` to whether it has
  // neither fraction nor exponent; for the special words `text` is the word.
  bool NumberToken(const FieldDescriptor* f, std::string_view& text, bool& integral, bool special) {
    // Accepts a bare number or a quoted one, and leaves p_ behind the token. `text` may view str_,
    // so it holds until the next string value is read.
    const char c = *p_;
    if (c == '-' || IsDigit(c)) return ReadNumber(text, integral);
    if (c != '"') return WrongType(f, "a number");
    if (!ReadString(text, str_)) return false;
    if (special && (text == "NaN" || text == "Infinity" || text == "-Infinity")) {
      integral = false;
      return true;
    }
    // A quoted number must fill its string: "", "12 " and "0x10" are refused.
    const char* stop = ScanNumber(text.data(), text.data() + text.size(), integral);
    if (stop == nullptr || stop != text.data() + text.size()) {
      return Schema("field \"" + f->name() + "\" holds \"" + std::string(text) + "\", which is not a number");
    }
    return true;
  }

  template <class T>
  bool Integer(const FieldDescriptor* f, T& out) {
    std::string_view text;
    bool integral;
    // Kept so that a range error can point at the start of the value, which p_ has left by then.
    const char* at = p_;
    if (!NumberToken(f, text, integral, false)) return false;
    auto outOfRange = [&] {
      p_ = at;
      return Schema("field \"" + f->name() + "\" holds " + std::string(text) + ", which is not a valid " +
                    f->type_name() + " value");
    };
    // Plain integers are converted directly, not by way of a double, so every digit of a 64-bit
    // value counts: 9007199254740993 would come out as 9007199254740992 through a double.
    if (integral) {
      // from_chars takes no minus sign for unsigned types, so "-0" needs its own branch; "-5"
      // holds another digit and is out of range.
      if (std::is_unsigned_v<T> && text[0] == '-') {
        // Only a negative zero fits.
        if (text.find_first_not_of("-0") != std::string_view::npos) return outOfRange();
        out = 0;
        return true;
      }
      auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
      if (ec != std::errc() || ptr != text.data() + text.size()) return outOfRange();
      return true;
    }
    double d;
    // A fraction or exponent is fine as long as the value is whole: 1.0 and 1e3 read as 1 and
    // 1000, while 1.5 fails.
    if (!NumberToDouble(text, d) || !std::isfinite(d) || std::trunc(d) != d) return outOfRange();
    // 2^63 and 2^64 are exact doubles; every integral double below them converts exactly.
    if constexpr (std::is_signed_v<T>) {
      // The upper bound is written as -min() because max() of a 64-bit type has no exact double.
      // For 32 bits the limit is 2147483648.0, itself excluded, so 2147483647.0 still passes.
      if (d < static_cast<double>(std::numeric_limits<T>::min()) || d >= -static_cast<double>(std::numeric_limits<T>::min())) {
        return outOfRange();
      }
    } else {
      // For 32 bits the bound is 4294967296.0. For 64 bits max() already rounds up to 2^64 and
      // adding 1.0 leaves it there, so the same expression is right for both.
      if (d < 0 || d >= static_cast<double>(std::numeric_limits<T>::max()) + 1.0) return outOfRange();
    }
    // Comes after the range tests because converting a double that does not fit the integer type
    // is undefined behaviour.
    out = static_cast<T>(d);
    return true;
  }

  // `single` applies the float limit although the result is returned as a double; ReadScalar
  // narrows it. With it, 3.4028235e38 passes, as it rounds to the largest float, and 3.5e38 fails.
  // The words for infinity return before this test, so an explicit infinity is accepted for
  // floats.
  bool Floating(const FieldDescriptor* f, double& out, bool single) {
    std::string_view text;
    bool integral;
    const char* at = p_;
    if (!NumberToken(f, text, integral, true)) return false;
    if (text == "NaN") {
      out = std::numeric_limits<double>::quiet_NaN();
      return true;
    }
    if (text == "Infinity" || text == "-Infinity") {
      out = text[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
      return true;
    }
    if (!NumberToDouble(text, out) ||
        (single && std::fabs(out) >= kFloatOverflow)) {
      p_ = at;
      return Schema("field \"" + f->name() + "\" holds " + std::string(text) + ", which is out of range");
    }
    return true;
  }

  // Shared by singular fields, list elements and map values: `add` appends to a list, otherwise
  // the value is set. The callers have made sure that p_ is before end_ and not at a null. `names`
  // is used for enums alone.
  bool ReadScalar(Message& message, const Reflection* r, const FieldDescriptor* f, ValueKind kind, const EnumTable* names,
                  bool add) {
    switch (kind) {
      case ValueKind::Int32: {
        std::int32_t v = 0;
        if (!Integer(f, v)) return false;
        add ? r->AddInt32(&message, f, v) : r->SetInt32(&message, f, v);
        return true;
      }
      case ValueKind::Int64: {
        std::int64_t v = 0;
        if (!Integer(f, v)) return false;
        add ? r->AddInt64(&message, f, v) : r->SetInt64(&message, f, v);
        return true;
      }
      case ValueKind::UInt32: {
        std::uint32_t v = 0;
        if (!Integer(f, v)) return false;
        add ? r->AddUInt32(&message, f, v) : r->SetUInt32(&message, f, v);
        return true;
      }
      case ValueKind::UInt64: {
        std::uint64_t v = 0;
        if (!Integer(f, v)) return false;
        add ? r->AddUInt64(&message, f, v) : r->SetUInt64(&message, f, v);
        return true;
      }
      case ValueKind::Double: {
        double v = 0;
        if (!Floating(f, v, false)) return false;
        add ? r->AddDouble(&message, f, v) : r->SetDouble(&message, f, v);
        return true;
      }
      case ValueKind::Float: {
        double v = 0;
        if (!Floating(f, v, true)) return false;
        add ? r->AddFloat(&message, f, static_cast<float>(v)) : r->SetFloat(&message, f, static_cast<float>(v));
        return true;
      }
      case ValueKind::Bool: {
        bool v = false;
        // Bare literals only: the string "true" is a valid map key but not a valid bool value.
        if (*p_ == 't') {
          if (!Literal("true")) return false;
          v = true;
        } else if (*p_ == 'f') {
          if (!Literal("false")) return false;
          v = false;
        } else {
          return WrongType(f, "true or false");
        }
        add ? r->AddBool(&message, f, v) : r->SetBool(&message, f, v);
        return true;
      }
      case ValueKind::Enum: {
        int v = 0;
        if (*p_ == '"') {
          const char* at = p_;
          std::string_view name;
          if (!ReadString(name, str_)) return false;
          if (!names->Find(name, v)) {
            // Back to the opening quote, so that the error points at the name and not behind it.
            p_ = at;
            return Schema("Invalid enum value: " + std::string(name) + " for enum type: " + f->enum_type()->full_name());
          }
        } else if (*p_ == '-' || IsDigit(*p_)) {
          std::int32_t n = 0;
          // Takes the int32 path, so whole numbers such as 2.0 work and the range is that of
          // int32. The number is not looked up in the enum's names.
          if (!Integer(f, n)) return false;
          v = n;
        } else {
          return WrongType(f, "an enum name or number");
        }
        add ? r->AddEnumValue(&message, f, v) : r->SetEnumValue(&message, f, v);
        return true;
      }
      case ValueKind::String: {
        if (*p_ != '"') return WrongType(f, "a string");
        std::string_view text;
        if (!ReadString(text, str_)) return false;
        // Copied, since `text` views either the document or str_, and the message must not depend
        // on them.
        add ? r->AddString(&message, f, std::string(text)) : r->SetString(&message, f, std::string(text));
        return true;
      }
      case ValueKind::Bytes: {
        if (*p_ != '"') return WrongType(f, "a base64 string");
        const char* at = p_;
        std::string_view text;
        if (!ReadString(text, str_)) return false;
        std::string bytes;
        if (!DecodeBase64(text, bytes)) {
          p_ = at;
          return Schema("field \"" + f->name() + "\" holds invalid base64");
        }
        add ? r->AddString(&message, f, std::move(bytes)) : r->SetString(&message, f, std::move(bytes));
        return true;
      }
      case ValueKind::Message: break;  // handled by the callers
    }
    return Schema("unsupported field type");
  }

  // Standard or URL-safe alphabet, padding optional.
  static bool DecodeBase64(std::string_view text, std::string& out) {
    while (!text.empty() && text.back() == '=') {
      text.remove_suffix(1);
      // One '=' removed must leave an incomplete group. "QUI=" leaves 3 characters and passes;
      // "QUJD=" leaves 4, a full group that needs no padding, and fails.
      if (text.size() % 4 == 0) return false;  // more padding than a final group can have
    }
    // A single left-over character carries 6 bits, too few for a byte. This also catches "Q===".
    if (text.size() % 4 == 1) return false;
    out.clear();
    out.reserve(text.size() * 3 / 4);
    // `acc` collects 6 bits per character and `bits` tells how many of the low ones are still
    // unwritten; older bits shift out at the top. For "QUI" (16, 20, 8), `bits` goes 6, 12, then 4
    // after writing 'A', 10, then 2 after writing 'B', and the last two bits are dropped.
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
      std::uint32_t v;
      if (c >= 'A' && c <= 'Z') {
        v = static_cast<std::uint32_t>(c - 'A');
      } else if (c >= 'a' && c <= 'z') {
        v = static_cast<std::uint32_t>(c - 'a' + 26);
      } else if (c >= '0' && c <= '9') {
        v = static_cast<std::uint32_t>(c - '0' + 52);
      } else if (c == '+' || c == '-') {
        v = 62;
      } else if (c == '/' || c == '_') {
        v = 63;
      } else {
        return false;
      }
      acc = acc << 6 | v;
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out += static_cast<char>((acc >> bits) & 0xFF);
      }
    }
    return true;
  }

  // Needed only to work out line and column in Result.
  const char* begin_;
  // The next unread byte, from begin_ up to and including end_; it is not read through while equal
  // to end_.
  const char* p_;
  const char* end_;
  // The counting methods can return false with this still at None, as they do not record a fault
  // of their own; their callers use the bool alone.
  JsonError error_ = JsonError::None;
  std::string what_;
  const char* where_ = nullptr;
  // Objects open around p_, of messages and of maps. Arrays and skipped values do not count.
  int objectDepth_ = 0;
  std::vector<std::uint64_t> seen_;  // oneofs met, one bit range per open message object
  std::vector<const FieldInfo*> pendingMaps_;  // map fields read, per open message object
  std::size_t mapsBase_ = 0;                   // where the innermost open object's maps start
  std::string skipStack_;            // open containers while skipping a value
  // Apart from str_, so reading a string value leaves the enclosing member's name intact.
  std::string key_;                  // decoded member names that hold escapes
  std::string str_;                  // decoded string values that hold escapes
  std::string scratch_;              // strings skipped
};

// Merges `text` into `message`, which may be left half filled on failure; putting it right is up
// to the callers. The second pass over the text is made only after a schema error.
JsonResult Read(std::string_view text, Message& message) {
  Reader reader(text);
  if (reader.ReadDocument(message)) return {};
  JsonResult result = reader.Result();
  if (result.error == JsonError::Schema) {
    // Text that is not JSON is a syntax error wherever the fault sits, even past the first
    // value that does not fit the schema.
    Reader validator(text);
    // For an int32 list given as [1,] the reader stops at ']' with "expects a number"; the
    // validator finds the stray comma's effect at the same place and its syntax error is returned
    // instead. When the text is valid JSON, the schema error stands.
    if (!validator.ValidateDocument()) return validator.Result();
  }
  return result;
}

}  // namespace

JsonResult ParseJson(std::string_view text, Message& message) {
  // Read merges into what is there, so old content has to go first.
  message.Clear();
  JsonResult result = Read(text, message);
  if (!result.ok()) message.Clear();
  return result;
}

// The root object's type is taken from `type`; no message is needed. Each call uses a Reader of
// its own, since a run leaves its state behind.
bool CountJsonMapMembers(std::string_view text, const google::protobuf::Descriptor* type, const std::vector<int>& numbers,
                         std::vector<std::size_t>& counts) {
  return Reader(text).CountMapMembers(GetTypeInfo(type), numbers, counts);
}

bool CountJsonMessages(std::string_view text, const google::protobuf::Descriptor* type, std::size_t limit, std::size_t& count) {
  return Reader(text).CountMessages(GetTypeInfo(type), limit, count);
}

JsonResult MergeJson(std::string_view text, Message& message) {
  // Read writes straight into `message`, so undoing a failure needs a full copy taken beforehand.
  // That copy is paid for on every call, successful or not, which matters for large messages.
  std::unique_ptr<Message> backup(message.New());
  backup->CopyFrom(message);
  JsonResult result = Read(text, message);
  if (!result.ok()) message.CopyFrom(*backup);
  return result;
}

}  // namespace VORN::Proto
