#include "Engine/Scripting/Lua/LuaPatterns.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <lua.hpp>

#include "Engine/Scripting/Lua/Sandbox.h"

namespace VORN::Scenes::LevelPlayer::Detail {

namespace {

constexpr char kEscape = '%';
constexpr char kSpecials[] = "^$*+?.([%-";
constexpr int kMaxCaptures = 32;
constexpr int kMaxDepth = 200;  // nested matching calls, as the interpreter allows
constexpr std::ptrdiff_t kUnfinished = -1;
constexpr std::ptrdiff_t kPosition = -2;
// Steps are charged in batches of this many (and what is left when a function ends).
constexpr std::uint64_t kStepBatch = 1024;

unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

// One match of a pattern against a subject. Both texts are the interpreter's, so each has a
// terminating zero byte right after its end that the matcher may read.
struct MatchState {
  const char* subject = nullptr;  // the whole subject
  const char* subjectEnd = nullptr;
  const char* patternEnd = nullptr;
  lua_State* L = nullptr;
  int depth = kMaxDepth;  // nested calls left
  int level = 0;          // captures open or closed so far
  struct Capture {
    const char* init;
    std::ptrdiff_t length;  // kUnfinished while open, kPosition for ()
  } captures[kMaxCaptures];
  std::uint64_t steps = 0;  // not yet charged
};

void Step(MatchState& ms) {
  if (++ms.steps < kStepBatch) return;
  const std::uint64_t steps = ms.steps;
  ms.steps = 0;
  ChargeWork(ms.L, steps * WorkCosts::PerMatchStep);
}

// A set ([...]) is read byte by byte each time it is matched or skipped: a long set costs a step
// per few of its bytes.
constexpr std::uint64_t kSetBytesPerStep = 4;

void StepOver(MatchState& ms, const char* from, const char* to) {
  ms.steps += static_cast<std::uint64_t>(to - from) / kSetBytesPerStep;
  Step(ms);
}

void ChargeRest(MatchState& ms) {
  const std::uint64_t steps = ms.steps;
  ms.steps = 0;
  if (steps != 0) ChargeWork(ms.L, steps * WorkCosts::PerMatchStep);
}

void Prepare(MatchState& ms, lua_State* L, const char* subject, std::size_t subjectLength, const char* pattern,
             std::size_t patternLength) {
  ms.L = L;
  ms.subject = subject;
  ms.subjectEnd = subject + subjectLength;
  ms.patternEnd = pattern + patternLength;
  ms.steps = 0;
}

void Restart(MatchState& ms) {
  ms.level = 0;
  ms.depth = kMaxDepth;
}

// The character classes of the "C" locale, fixed here so that no locale can change a match.
bool IsLower(int c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(int c) { return c >= 'A' && c <= 'Z'; }
bool IsAlpha(int c) { return IsLower(c) || IsUpper(c); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsAlnum(int c) { return IsAlpha(c) || IsDigit(c); }
bool IsControl(int c) { return c < 32 || c == 127; }
bool IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsGraph(int c) { return c > 32 && c < 127; }
bool IsPunct(int c) { return IsGraph(c) && !IsAlnum(c); }
bool IsHex(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether byte `c` is in the class %`cl` (an upper-case letter takes the complement; any other
// byte stands for itself).
bool MatchClass(int c, int cl) {
  bool result = false;
  switch (IsUpper(cl) ? cl - 'A' + 'a' : cl) {
    case 'a': result = IsAlpha(c); break;
    case 'c': result = IsControl(c); break;
    case 'd': result = IsDigit(c); break;
    case 'g': result = IsGraph(c); break;
    case 'l': result = IsLower(c); break;
    case 'p': result = IsPunct(c); break;
    case 's': result = IsSpace(c); break;
    case 'u': result = IsUpper(c); break;
    case 'w': result = IsAlnum(c); break;
    case 'x': result = IsHex(c); break;
    case 'z': result = c == 0; break;  // the zero byte (an old class, still taken)
    default: return cl == c;
  }
  return IsUpper(cl) ? !result : result;
}

// Whether byte `c` is in the set from `p` (its '[') to `end` (its ']').
bool MatchSet(int c, const char* p, const char* end) {
  bool inside = true;
  if (p[1] == '^') {
    inside = false;
    ++p;
  }
  while (++p < end) {
    if (*p == kEscape) {
      ++p;
      if (MatchClass(c, Byte(*p))) return inside;
    } else if (p[1] == '-' && p + 2 < end) {
      p += 2;
      if (Byte(p[-2]) <= c && c <= Byte(*p)) return inside;
    } else if (Byte(*p) == c) {
      return inside;
    }
  }
  return !inside;
}

// The end of the single-byte class that starts at `p`.
const char* ClassEnd(MatchState& ms, const char* p) {
  switch (*p++) {
    case kEscape:
      if (p == ms.patternEnd) luaL_error(ms.L, "malformed pattern (ends with '%%')");
      return p + 1;
    case '[': {
      const char* start = p;
      if (*p == '^') ++p;
      do {  // the first byte of a set is never its end, so "[]]" holds ']'
        if (p == ms.patternEnd) luaL_error(ms.L, "malformed pattern (missing ']')");
        if (*(p++) == kEscape && p < ms.patternEnd) ++p;
      } while (*p != ']');
      StepOver(ms, start, p);
      return p + 1;
    }
    default: return p;
  }
}

bool SingleMatch(MatchState& ms, const char* s, const char* p, const char* classEnd) {
  if (s >= ms.subjectEnd) return false;
  const int c = Byte(*s);
  switch (*p) {
    case '.': return true;
    case kEscape: return MatchClass(c, Byte(p[1]));
    case '[':
      StepOver(ms, p, classEnd);
      return MatchSet(c, p, classEnd - 1);
    default: return Byte(*p) == c;
  }
}

const char* DoMatch(MatchState& ms, const char* s, const char* p);

const char* MatchBalance(MatchState& ms, const char* s, const char* p) {
  if (p >= ms.patternEnd - 1) luaL_error(ms.L, "malformed pattern (missing arguments to '%%b')");
  if (s >= ms.subjectEnd || *s != *p) return nullptr;
  const char open = p[0];
  const char close = p[1];
  int depth = 1;
  while (++s < ms.subjectEnd) {
    Step(ms);
    if (*s == close) {
      if (--depth == 0) return s + 1;
    } else if (*s == open) {
      ++depth;
    }
  }
  return nullptr;
}

// The longest run of the class, then shorter ones, each followed by the rest of the pattern.
const char* MaxExpand(MatchState& ms, const char* s, const char* p, const char* classEnd) {
  std::ptrdiff_t count = 0;
  while (SingleMatch(ms, s + count, p, classEnd)) {
    Step(ms);
    ++count;
  }
  for (; count >= 0; --count) {
    Step(ms);
    if (const char* end = DoMatch(ms, s + count, classEnd + 1)) return end;
  }
  return nullptr;
}

// The shortest run of the class that lets the rest of the pattern match.
const char* MinExpand(MatchState& ms, const char* s, const char* p, const char* classEnd) {
  for (;;) {
    Step(ms);
    if (const char* end = DoMatch(ms, s, classEnd + 1)) return end;
    if (!SingleMatch(ms, s, p, classEnd)) return nullptr;
    ++s;
  }
}

const char* StartCapture(MatchState& ms, const char* s, const char* p, std::ptrdiff_t what) {
  if (ms.level >= kMaxCaptures) luaL_error(ms.L, "too many captures");
  ms.captures[ms.level] = {s, what};
  ++ms.level;
  const char* end = DoMatch(ms, s, p);
  if (end == nullptr) --ms.level;
  return end;
}

const char* EndCapture(MatchState& ms, const char* s, const char* p) {
  int open = ms.level - 1;
  while (open >= 0 && ms.captures[open].length != kUnfinished) --open;
  if (open < 0) luaL_error(ms.L, "invalid pattern capture");
  ms.captures[open].length = s - ms.captures[open].init;
  const char* end = DoMatch(ms, s, p);
  if (end == nullptr) ms.captures[open].length = kUnfinished;
  return end;
}

const char* MatchBackReference(MatchState& ms, const char* s, int digit) {
  const int index = digit - '1';
  if (index < 0 || index >= ms.level || ms.captures[index].length == kUnfinished)
    luaL_error(ms.L, "invalid capture index %%%d", index + 1);
  const std::ptrdiff_t length = ms.captures[index].length;
  if (length < 0 || ms.subjectEnd - s < length) return nullptr;  // a position capture matches no text
  if (std::memcmp(ms.captures[index].init, s, static_cast<std::size_t>(length)) != 0) return nullptr;
  return s + length;
}

// Matches the pattern from `p` at subject position `s`; the end of the match, or nullptr.
const char* DoMatch(MatchState& ms, const char* s, const char* p) {
  if (ms.depth-- == 0) luaL_error(ms.L, "pattern too complex");
  while (s != nullptr && p != ms.patternEnd) {
    Step(ms);
    if (*p == '(') {
      s = p[1] == ')' ? StartCapture(ms, s, p + 2, kPosition) : StartCapture(ms, s, p + 1, kUnfinished);
      break;
    }
    if (*p == ')') {
      s = EndCapture(ms, s, p + 1);
      break;
    }
    if (*p == '$' && p + 1 == ms.patternEnd) {
      if (s != ms.subjectEnd) s = nullptr;
      break;
    }
    if (*p == kEscape && p[1] == 'b') {
      s = MatchBalance(ms, s, p + 2);
      if (s != nullptr) p += 4;
      continue;
    }
    if (*p == kEscape && p[1] == 'f') {
      p += 2;
      if (*p != '[') luaL_error(ms.L, "missing '[' after '%%f' in pattern");
      const char* classEnd = ClassEnd(ms, p);
      const int previous = s == ms.subject ? 0 : Byte(s[-1]);
      const int current = s < ms.subjectEnd ? Byte(*s) : 0;
      StepOver(ms, p, classEnd);
      if (!MatchSet(previous, p, classEnd - 1) && MatchSet(current, p, classEnd - 1)) {
        p = classEnd;
        continue;
      }
      s = nullptr;
      break;
    }
    if (*p == kEscape && IsDigit(Byte(p[1]))) {
      s = MatchBackReference(ms, s, Byte(p[1]));
      if (s != nullptr) p += 2;
      continue;
    }
    // A single-byte class, perhaps repeated.
    const char* classEnd = ClassEnd(ms, p);
    if (!SingleMatch(ms, s, p, classEnd)) {
      if (*classEnd == '*' || *classEnd == '?' || *classEnd == '-') {  // may match nothing
        p = classEnd + 1;
        continue;
      }
      s = nullptr;
      break;
    }
    switch (*classEnd) {
      case '?': {
        if (const char* end = DoMatch(ms, s + 1, classEnd + 1)) {
          s = end;
          break;
        }
        p = classEnd + 1;
        continue;
      }
      case '+': s = MaxExpand(ms, s + 1, p, classEnd); break;
      case '*': s = MaxExpand(ms, s, p, classEnd); break;
      case '-': s = MinExpand(ms, s, p, classEnd); break;
      default:
        ++s;
        p = classEnd;
        continue;
    }
    break;
  }
  ++ms.depth;
  return s;
}

// Pushes capture `i` (the whole match s..e when there are none and i is 0); returns its length,
// or kPosition when it pushed a position.
std::ptrdiff_t PushCapture(MatchState& ms, int i, const char* s, const char* e) {
  if (i >= ms.level) {
    if (i != 0) luaL_error(ms.L, "invalid capture index %%%d", i + 1);
    lua_pushlstring(ms.L, s, static_cast<std::size_t>(e - s));
    return e - s;
  }
  const MatchState::Capture& capture = ms.captures[i];
  if (capture.length == kUnfinished) luaL_error(ms.L, "unfinished capture");
  if (capture.length == kPosition) {
    lua_pushinteger(ms.L, static_cast<lua_Integer>(capture.init - ms.subject) + 1);
    return kPosition;
  }
  lua_pushlstring(ms.L, capture.init, static_cast<std::size_t>(capture.length));
  return capture.length;
}

// Pushes every capture (the whole match when there are none and `s` is set); returns how many.
int PushCaptures(MatchState& ms, const char* s, const char* e) {
  const int count = ms.level == 0 && s != nullptr ? 1 : ms.level;
  luaL_checkstack(ms.L, count, "too many captures");
  for (int i = 0; i < count; ++i) PushCapture(ms, i, s, e);
  return count;
}

bool HasSpecials(const char* p, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (std::memchr(kSpecials, p[i], sizeof kSpecials - 1) != nullptr) return true;
  return false;
}

// A plain search, charged by the bytes it compares.
const char* FindPlain(lua_State* L, const char* s, std::size_t length, const char* needle, std::size_t needleLength) {
  if (needleLength == 0) return s;
  if (needleLength > length) return nullptr;
  const char first = needle[0];
  const char* from = s;
  const char* last = s + (length - needleLength);  // the last place a match can start
  std::uint64_t scanned = 0;
  const char* found = nullptr;
  while (from <= last) {
    const auto* at = static_cast<const char*>(std::memchr(from, first, static_cast<std::size_t>(last - from) + 1));
    scanned += static_cast<std::uint64_t>((at != nullptr ? at : last + 1) - from);
    if (at == nullptr) break;
    scanned += needleLength;
    if (std::memcmp(at + 1, needle + 1, needleLength - 1) == 0) {
      found = at;
      break;
    }
    from = at + 1;
    if (scanned >= kStepBatch * WorkCosts::BytesScannedPerInstruction) {
      ChargeWork(L, scanned / WorkCosts::BytesScannedPerInstruction);
      scanned %= WorkCosts::BytesScannedPerInstruction;
    }
  }
  ChargeWork(L, scanned / WorkCosts::BytesScannedPerInstruction);
  return found;
}

// A start position as string.find takes it: negative counts from the end; 1-based.
std::size_t StartIndex(lua_Integer position, std::size_t length) {
  if (position > 0) return static_cast<std::size_t>(position);
  if (position == 0) return 1;
  if (position < -static_cast<lua_Integer>(length)) return 1;
  return length + static_cast<std::size_t>(position) + 1;
}

int FindOrMatch(lua_State* L, bool find) {
  std::size_t length = 0;
  std::size_t patternLength = 0;
  const char* s = luaL_checklstring(L, 1, &length);
  const char* p = luaL_checklstring(L, 2, &patternLength);
  const std::size_t init = StartIndex(luaL_optinteger(L, 3, 1), length) - 1;
  if (init > length) {
    luaL_pushfail(L);
    return 1;
  }
  if (find && (lua_toboolean(L, 4) != 0 || !HasSpecials(p, patternLength))) {
    if (const char* at = FindPlain(L, s + init, length - init, p, patternLength)) {
      lua_pushinteger(L, static_cast<lua_Integer>(at - s) + 1);
      lua_pushinteger(L, static_cast<lua_Integer>(at - s + static_cast<std::ptrdiff_t>(patternLength)));
      return 2;
    }
    luaL_pushfail(L);
    return 1;
  }
  MatchState ms;
  const bool anchor = *p == '^';
  if (anchor) {
    ++p;
    --patternLength;
  }
  Prepare(ms, L, s, length, p, patternLength);
  const char* from = s + init;
  do {
    Restart(ms);
    if (const char* end = DoMatch(ms, from, p)) {
      ChargeRest(ms);
      if (find) {
        lua_pushinteger(L, static_cast<lua_Integer>(from - s) + 1);
        lua_pushinteger(L, static_cast<lua_Integer>(end - s));
        return PushCaptures(ms, nullptr, nullptr) + 2;
      }
      return PushCaptures(ms, from, end);
    }
  } while (from++ < ms.subjectEnd && !anchor);
  ChargeRest(ms);
  luaL_pushfail(L);
  return 1;
}

// The state of one gmatch iteration, kept in a userdata upvalue of the iterator (the subject
// and the pattern are its other upvalues, so the pointers stay valid).
struct GmatchState {
  const char* from;
  const char* pattern;
  const char* lastMatch;
  MatchState ms;
};

int GmatchNext(lua_State* L) {
  auto* state = static_cast<GmatchState*>(lua_touserdata(L, lua_upvalueindex(3)));
  state->ms.L = L;
  for (const char* from = state->from; from <= state->ms.subjectEnd; ++from) {
    Restart(state->ms);
    const char* end = DoMatch(state->ms, from, state->pattern);
    if (end != nullptr && end != state->lastMatch) {
      ChargeRest(state->ms);
      state->from = state->lastMatch = end;
      return PushCaptures(state->ms, from, end);
    }
  }
  ChargeRest(state->ms);
  return 0;
}

// Appends the replacement text of one match (with %0 to %9 and %%).
void AddReplacementText(MatchState& ms, luaL_Buffer& b, const char* s, const char* e) {
  lua_State* L = ms.L;
  std::size_t length = 0;
  const char* text = lua_tolstring(L, 3, &length);
  const char* at = nullptr;
  while ((at = static_cast<const char*>(std::memchr(text, kEscape, length))) != nullptr) {
    luaL_addlstring(&b, text, static_cast<std::size_t>(at - text));
    ++at;  // the byte after '%' (the text's terminating zero at worst)
    if (*at == kEscape) {
      luaL_addchar(&b, *at);
    } else if (*at == '0') {
      luaL_addlstring(&b, s, static_cast<std::size_t>(e - s));
    } else if (IsDigit(Byte(*at))) {
      PushCapture(ms, *at - '1', s, e);
      luaL_addvalue(&b);  // a text, or a position as its digits
    } else {
      luaL_error(L, "invalid use of '%c' in replacement string", kEscape);
    }
    length -= static_cast<std::size_t>(at + 1 - text);
    text = at + 1;
  }
  luaL_addlstring(&b, text, length);
}

// Appends the replacement of one match; true when it replaced the matched text.
bool AddReplacement(MatchState& ms, luaL_Buffer& b, const char* s, const char* e, int kind) {
  lua_State* L = ms.L;
  switch (kind) {
    case LUA_TFUNCTION: {
      lua_pushvalue(L, 3);
      const int count = PushCaptures(ms, s, e);
      lua_call(L, count, 1);
      break;
    }
    case LUA_TTABLE:
      PushCapture(ms, 0, s, e);
      lua_gettable(L, 3);
      break;
    default:
      AddReplacementText(ms, b, s, e);
      return true;
  }
  if (lua_toboolean(L, -1) == 0) {  // nil or false: the match stays
    lua_pop(L, 1);
    luaL_addlstring(&b, s, static_cast<std::size_t>(e - s));
    return false;
  }
  if (lua_isstring(L, -1) == 0) luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
  luaL_addvalue(&b);
  return true;
}

}  // namespace

int PatternFind(lua_State* L) { return FindOrMatch(L, true); }
int PatternMatch(lua_State* L) { return FindOrMatch(L, false); }

int PatternGmatch(lua_State* L) {
  std::size_t length = 0;
  std::size_t patternLength = 0;
  const char* s = luaL_checklstring(L, 1, &length);
  const char* p = luaL_checklstring(L, 2, &patternLength);
  std::size_t init = StartIndex(luaL_optinteger(L, 3, 1), length) - 1;
  lua_settop(L, 2);  // the subject and the pattern stay alive as upvalues
  auto* state = static_cast<GmatchState*>(lua_newuserdatauv(L, sizeof(GmatchState), 0));
  if (init > length) init = length + 1;  // starts after the end: matches nothing
  state->ms = MatchState{};
  Prepare(state->ms, L, s, length, p, patternLength);
  state->from = s + init;
  state->pattern = p;
  state->lastMatch = nullptr;
  lua_pushcclosure(L, &GmatchNext, 3);
  return 1;
}

int PatternGsub(lua_State* L) {
  std::size_t length = 0;
  std::size_t patternLength = 0;
  const char* src = luaL_checklstring(L, 1, &length);
  const char* p = luaL_checklstring(L, 2, &patternLength);
  const int kind = lua_type(L, 3);
  const lua_Integer maxCount = luaL_optinteger(L, 4, static_cast<lua_Integer>(length) + 1);
  luaL_argexpected(L, kind == LUA_TNUMBER || kind == LUA_TSTRING || kind == LUA_TFUNCTION || kind == LUA_TTABLE, 3,
                   "string/function/table");
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  const bool anchor = *p == '^';
  if (anchor) {
    ++p;
    --patternLength;
  }
  MatchState ms;
  Prepare(ms, L, src, length, p, patternLength);
  const char* lastMatch = nullptr;
  lua_Integer count = 0;
  bool changed = false;
  while (count < maxCount) {
    Restart(ms);
    const char* end = DoMatch(ms, src, p);
    if (end != nullptr && end != lastMatch) {
      ++count;
      changed = AddReplacement(ms, b, src, end, kind) || changed;
      src = lastMatch = end;
    } else if (src < ms.subjectEnd) {
      Step(ms);
      luaL_addchar(&b, *src++);
    } else {
      break;
    }
    if (anchor) break;
  }
  ChargeRest(ms);
  if (!changed) {
    lua_pushvalue(L, 1);
  } else {
    luaL_addlstring(&b, src, static_cast<std::size_t>(ms.subjectEnd - src));
    luaL_pushresult(&b);
  }
  lua_pushinteger(L, count);
  return 2;
}

}  // namespace VORN::Scenes::LevelPlayer::Detail
