/*
 * Turns command-line arguments into an arcade link. FirstArcadeLink filters by scheme and passes
 * each candidate to ParseArcadeLink, which splits the raw query before it percent-decodes a value,
 * so an encoded "&" or "=" cannot break a pair apart. The decoded id then goes through a strict
 * integer parse. The helpers keep no state, and the string views they exchange point into the
 * caller's argument, which must outlive them.
 */
#include "Shell/Launch/ArcadeLink.h"

#include <cctype>
#include <charconv>

#include "platform/log/Log.h"
#include "proto/support/Utf8.h"

namespace VORN::BrackMoor {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Steps by whole sequences; a length of 0 from the helper rejects the entire text.
bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const int length = Proto::Detail::Utf8SequenceLength(text.data() + i, text.data() + text.size());
    if (length == 0) return false;
    i += static_cast<std::size_t>(length);
  }
  return true;
}

// RFC 3986 unescaping: "%XX" becomes its byte, malformed escapes stay as written, and a value
// whose decoded bytes are not UTF-8 stays as written.
std::string PercentDecode(std::string_view value) {
  std::string decoded;
  decoded.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Both digits must lie inside the value: "%41" becomes "A" and its digits are skipped, while a
    // trailing "%4" is copied as written.
    if (value[i] == '%' && i + 2 < value.size()) {
      const int high = HexValue(value[i + 1]);
      const int low = HexValue(value[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    decoded.push_back(value[i]);
  }
  return IsValidUtf8(decoded) ? decoded : std::string(value);
}

// The query's pairs as written: (key, raw value), skipping empty pairs and pairs without exactly
// one "=".
std::vector<std::pair<std::string_view, std::string_view>> QueryPairs(std::string_view argument) {
  std::vector<std::pair<std::string_view, std::string_view>> pairs;
  const std::size_t start = argument.find('?');
  if (start == std::string_view::npos) return pairs;
  std::string_view query = argument.substr(start + 1);
  query = query.substr(0, query.find('?'));
  for (;;) {
    const std::size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    const std::size_t equals = pair.find('=');
    // A pair like "a=b=c" is dropped, while "id=" is kept with an empty value.
    if (!pair.empty() && equals != std::string_view::npos && pair.find('=', equals + 1) == std::string_view::npos) {
      pairs.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
    }
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return pairs;
}

// Trims white space, takes one leading plus and requires from_chars to consume all the rest: " +12
// " gives 12, while "12x" and the overflowing "2147483648" give nothing.
std::optional<std::int32_t> ParseId(std::string_view text) {
  auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // from_chars reads a minus itself, so without this check "+-5" would come out as -5.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int32_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

}  // namespace

std::optional<ArcadeLink> ParseArcadeLink(std::string_view argument) {
  std::optional<std::string> id, name, token;
  for (const auto& [key, value] : QueryPairs(argument)) {
    if (EqualsIgnoringCase(key, "id")) {
      // The first id counts even if it fails to parse later: "?id=x&id=5" gives no link.
      if (!id) id = PercentDecode(value);
    } else if (EqualsIgnoringCase(key, "name")) {
      if (!name) name = PercentDecode(value);
    } else if (EqualsIgnoringCase(key, "token")) {
      if (!token) token = PercentDecode(value);
    }
  }
  if (!id) return std::nullopt;
  const std::optional<std::int32_t> number = ParseId(*id);
  if (!number) return std::nullopt;
  return ArcadeLink{*number, std::move(name), std::move(token)};
}

std::string MaskArcadeToken(std::string_view argument) {
  std::string masked;
  std::size_t at = 0;
  // Every "token=" key after "?" or "&", whatever its case, up to the next "&" or "?".
  for (std::size_t i = 0; i < argument.size(); ++i) {
    // Seven characters are the separator and "token=", so the substring below is always full
    // length.
    const bool keyStart = (argument[i] == '?' || argument[i] == '&') && i + 7 <= argument.size();
    if (!keyStart || !EqualsIgnoringCase(argument.substr(i + 1, 6), "token=")) continue;
    const std::size_t valueStart = i + 7;
    std::size_t valueEnd = argument.find_first_of("&?", valueStart);
    if (valueEnd == std::string_view::npos) valueEnd = argument.size();
    masked.append(argument.substr(at, valueStart - at)).append("***");
    at = valueEnd;
    // Steps back by one because the loop adds one: the separator that ended this value is looked
    // at next and may itself start another token pair.
    i = valueEnd - 1;
  }
  // Copies what follows the last masked value, or the whole argument when no token was found.
  masked.append(argument.substr(std::min(at, argument.size())));
  return masked;
}

std::optional<ArcadeLink> FirstArcadeLink(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (!std::string_view(argument).starts_with(ArcadeLinkScheme)) continue;
    if (std::optional<ArcadeLink> link = ParseArcadeLink(argument)) return link;
    Platform::Log::Error("Cannot parse id in " + MaskArcadeToken(argument));
  }
  return std::nullopt;
}

}  // namespace VORN::BrackMoor
