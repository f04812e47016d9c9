/*
 * Turns received bytes into complete responses through small parsers driven by one loop in
 * HttpResponseParser::Push. While m_parseContent is false, bytes go to HeaderParser, which
 * collects lines; at the empty line StartBody builds a HeaderInfo from them and sets up a
 * ContentLengthParser for the body. Once no body bytes are missing, the handler receives the
 * response and Reset readies the same objects for the next one, possibly within the same chunk. A
 * failure goes through Fail, which stores the message and leaves the other state as it is, so
 * Reset has to come before the next Push.
 */
#include "Shell/Net/HttpResponseParser.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace VORN::BrackMoor::NetworkHelper {

namespace {

constexpr char Cr = '\r';
constexpr char Lf = '\n';

const char* StatusName(HeaderParser::Status status) {
  switch (status) {
    case HeaderParser::Status::Start: return "Start";
    case HeaderParser::Status::StartCr: return "StartCr";
    case HeaderParser::Status::Inline: return "Inline";
    case HeaderParser::Status::InlineCr: return "InlineCr";
    case HeaderParser::Status::Finish: return "Finish";
  }
  return "?";
}

// Header bytes are characters 0 to 255; messages are UTF-8.
std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      // Characters 0x80 to 0xFF take two bytes in UTF-8: the top two bits go into the first, the
      // low six into the second. 0xE9 becomes 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return out;
}

// 9 to 13 are tab, line feed, vertical tab, form feed and carriage return.
bool IsNumberSpace(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
// White space as the text trim knows it among characters 0 to 255.
bool IsTrimSpace(unsigned char c) { return IsNumberSpace(c) || c == 0x85 || c == 0xA0; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsTrimSpace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && IsTrimSpace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// A 32-bit decimal integer: optional white space around, an optional sign, ASCII digits.
std::optional<int> ParseInt32(std::string_view text) {
  while (!text.empty() && IsNumberSpace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && IsNumberSpace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Tested at every digit, so the 64-bit value cannot overflow however long the text is. The
    // bound is one above the largest int to let -2147483648 through; the test after the sign is
    // applied refuses the same digits without a minus.
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return std::nullopt;
  return static_cast<int>(value);
}

// The part of `text` after the first `separator` and before the next one; nothing when `text`
// has no `separator` (so fewer than two parts).
std::optional<std::string_view> SecondPart(std::string_view text, char separator) {
  const std::size_t first = text.find(separator);
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(first + 1);
  // With a space as separator, "HTTP/1.1 200 OK" gives "200". Without a second separator find
  // returns npos and substr runs to the end, so "HTTP/1.1 404" still gives "404".
  return rest.substr(0, rest.find(separator));
}

bool IsContentLengthName(std::string_view name) {
  constexpr std::string_view expected = "content-length";
  if (name.size() != expected.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    // Folds ASCII letters only, so the match does not depend on the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != expected[i]) return false;
  }
  return true;
}

std::string HeaderTooLong() {
  return "Invalid header: header longer than " + std::to_string(HttpResponseParser::MaxHeaderBytes) + " bytes";
}

std::string JoinLines(std::span<const std::string> lines) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined.push_back('\n');
    joined += Latin1ToUtf8(lines[i]);
  }
  return joined;
}

}  // namespace

// ---- HeaderParser ----

bool HeaderParser::Push(std::uint8_t byte) {
  const char c = static_cast<char>(byte);
  // For the bytes A CR LF CR LF the states run Inline, InlineCr, Start (line "A" stored), StartCr,
  // Finish, and only the last byte returns true.
  switch (m_status) {
    case Status::Start:
      if (c == Cr) {
        m_status = Status::StartCr;
      } else {
        m_status = Status::Inline;
        m_current.push_back(c);
      }
      return false;
    case Status::StartCr:
      if (c == Lf) {
        m_status = Status::Finish;
        return true;
      }
      m_status = Status::Inline;
      // The CR was held back while it might have begun the empty line; it turned out to be text,
      // so it goes in ahead of this byte.
      m_current.push_back(Cr);
      m_current.push_back(c);
      return false;
    case Status::Inline:
      if (c == Cr) {
        m_status = Status::InlineCr;
      } else {
        m_current.push_back(c);
      }
      return false;
    case Status::InlineCr:
      if (c == Lf) {
        m_status = Status::Start;
        if (m_lineCount == m_lines.size()) m_lines.emplace_back();
        // The swap hands the finished line to its slot and takes that slot's old string in
        // exchange. Its text belongs to an earlier header, so it must be cleared before the next
        // line is gathered, which keeps its storage.
        m_lines[m_lineCount++].swap(m_current);
        m_current.clear();
      } else {
        m_status = Status::Inline;
        m_current.push_back(Cr);
        m_current.push_back(c);
      }
      return false;
    case Status::Finish: break;
  }
  throw std::logic_error(std::string("Cannot push in status ") + StatusName(m_status));
}

void HeaderParser::Clear() {
  m_status = Status::Start;
  // Only the count drops; Headers() is then empty although the strings remain.
  m_lineCount = 0;
  m_current.clear();
}

// ---- HeaderInfo ----

HeaderInfo::HeaderInfo(std::span<const std::string> lines) {
  if (lines.empty()) {
    m_errorMessage = "empty header";
    return;
  }
  const std::optional<std::string_view> codeText = SecondPart(lines[0], ' ');
  if (!codeText) {
    m_errorMessage = "invalid header first line";
    return;
  }
  const std::optional<int> code = ParseInt32(*codeText);
  if (!code) {
    m_errorMessage = "invalid http status code";
    return;
  }
  // Set before the length is looked for, so a header refused further down still reports its status
  // code.
  m_responseCode = *code;
  if (lines.size() < 2) {
    m_errorMessage = "cannot find valid content length";
    return;
  }
  std::optional<int> length;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::optional<std::string_view> value = SecondPart(line, ':');
    // The name is compared exactly as it stands before the colon, without trimming: a space there
    // makes it a different header.
    if (!value || !IsContentLengthName(line.substr(0, line.find(':')))) continue;
    const std::string_view text = Trim(*value);
    // The loop goes on after a match, so of several such headers the last one decides the length,
    // while one that is not a number ends the parse at once.
    length = ParseInt32(text);
    if (!length) {
      m_errorMessage = "failed to parse content length: " + Latin1ToUtf8(text);
      return;
    }
  }
  // Covers both no such header and a negative number, which ParseInt32 accepts.
  if (!length || *length < 0) {
    m_errorMessage = "cannot find valid content length";
    return;
  }
  if (*length > HttpResponseParser::MaxContentLength) {
    m_errorMessage = "content length " + std::to_string(*length) + " is over the limit of " +
                     std::to_string(HttpResponseParser::MaxContentLength) + " bytes";
    return;
  }
  m_contentLength = *length;
  m_valid = true;
}

// ---- ContentLengthParser ----

ContentLengthParser::ContentLengthParser(int contentLength) : m_remaining(static_cast<std::size_t>(contentLength)) {
  // The length is the peer's word: reserve a little, grow as the bytes really arrive.
  m_buffer.reserve(std::min<std::size_t>(m_remaining, 64 * 1024));
}

std::size_t ContentLengthParser::Consume(std::string_view data) {
  // Bytes past the body are left to the caller, since they belong to the next response: with 10
  // missing and 25 offered, 10 are taken.
  const std::size_t taken = std::min(m_remaining, data.size());
  m_buffer.append(data.data(), taken);
  m_remaining -= taken;
  return taken;
}

// ---- HttpResponseParser ----

HttpResponseParser::HttpResponseParser(ResponseHandler handler) : m_handler(std::move(handler)) {}

void HttpResponseParser::Reset() {
  m_receivedBytes = 0;
  m_errorMessage.clear();
  m_parseContent = false;
  m_headerBytes = 0;
  m_headerParser.Clear();
  m_headerInfo.reset();
  m_contentLengthParser.reset();
}

bool HttpResponseParser::Fail(std::string message) {
  m_errorMessage = std::move(message);
  return false;
}

bool HttpResponseParser::StartBody() {
  m_parseContent = true;
  m_headerInfo.emplace(m_headerParser.Headers());
  if (!m_headerInfo->Valid()) {
    return Fail("Invalid header: " + m_headerInfo->ErrorMessage() + ". Header:\n" + JoinLines(m_headerParser.Headers()));
  }
  m_contentLengthParser.emplace(m_headerInfo->ContentLength());
  return true;
}

bool HttpResponseParser::Push(std::string_view data, std::size_t offset) {
  // Counts the whole chunk, including any bytes before offset.
  m_receivedBytes += static_cast<std::int64_t>(data.size());
  const char* bytes = data.data();
  const std::size_t size = data.size();
  while (offset < size) {
    if (!m_parseContent) {
      // Header: a run of plain text at once, every CR and the byte after it one at a time.
      const HeaderParser::Status status = m_headerParser.CurrentStatus();
      // After a CR the next byte may be the LF that ends a line or the header, so StartCr and
      // InlineCr go through the single-byte path below.
      if ((status == HeaderParser::Status::Inline || status == HeaderParser::Status::Start) && bytes[offset] != Cr) {
        const void* cr = std::memchr(bytes + offset, Cr, size - offset);
        const std::size_t end = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - bytes) : size;
        m_headerBytes += end - offset;
        // Tested before the run is stored, so an oversized header is never buffered. Line endings
        // count too, and a total of exactly 65536 bytes still passes.
        if (m_headerBytes > MaxHeaderBytes) return Fail(HeaderTooLong());
        // The run is never empty here, because its first byte is not a CR. That matters: PushText
        // moves to Inline even for empty text, and the empty line would then go unnoticed.
        m_headerParser.PushText(std::string_view(bytes + offset, end - offset));
        offset = end;
        continue;
      }
      if (++m_headerBytes > MaxHeaderBytes) return Fail(HeaderTooLong());
      const bool finished = m_headerParser.Push(static_cast<std::uint8_t>(bytes[offset]));
      ++offset;
      if (!finished) continue;
      if (!StartBody()) return false;
    } else {
      // Takes at least one byte on each pass, since a body with nothing missing is handed on and
      // reset in the same pass that completes it.
      offset += m_contentLengthParser->Consume(std::string_view(bytes + offset, size - offset));
    }
    // Complete (at once for a length of 0): hand it on, then go on with the next response.
    if (m_contentLengthParser->IsComplete()) {
      const int status = m_headerInfo->ResponseCode();
      std::optional<std::string> refusal = m_handler(status, m_contentLengthParser->TakeData());
      if (refusal) return Fail("Failed to accept response: " + *refusal);
      // Must precede the next pass, which would otherwise still be in body mode. It zeroes the
      // byte count as well: if a 100-byte chunk ends this response at byte 60, the next one starts
      // from a count of 100.
      Reset();
      // The rest of the chunk starts the next response, which counts the chunk again.
      if (offset < size) m_receivedBytes += static_cast<std::int64_t>(size);
    }
  }
  return true;
}

}  // namespace VORN::BrackMoor::NetworkHelper
