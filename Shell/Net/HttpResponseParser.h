#pragma once
// The response side of the keep-alive HTTP/1.1 connection: a stream parser that cuts responses
// out of the bytes as they arrive, in any chunking, and hands each (status, body) on in order.
//
// Form accepted: a status line, header lines each ending in CR LF (a lone CR or LF is text), an
// empty line, then exactly Content-Length body bytes. A response without a Content-Length
// header (a chunked one, for example) is refused, as is a header over `MaxHeaderBytes` or a
// length over `MaxContentLength`. Header bytes are read as characters 0 to 255; the error
// messages carry them as UTF-8.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace VORN::BrackMoor::NetworkHelper {

// Cuts the header into lines at CR LF; the header ends at the first empty line.
class HeaderParser {
 public:
  enum class Status { Start = 0, StartCr = 1, Inline = 2, InlineCr = 3, Finish = 4 };

  // Feeds one byte; true when it ended the header. Raises "Cannot push in status Finish" once
  // the header has ended.
  bool Push(std::uint8_t byte);
  // Feeds bytes that hold no CR, in `Start` or `Inline`: the same as pushing them one by one.
  void PushText(std::string_view text) {
    m_status = Status::Inline;
    m_current.append(text);
  }
  void Clear();

  Status CurrentStatus() const noexcept { return m_status; }
  std::span<const std::string> Headers() const noexcept { return {m_lines.data(), m_lineCount}; }

 private:
  Status m_status = Status::Start;
  // The lines read so far are the first `m_lineCount`; the strings behind them are kept across
  // `Clear` so that their storage serves the next header.
  std::vector<std::string> m_lines;
  std::size_t m_lineCount = 0;
  std::string m_current;
};

// What the header lines say; read-only once made.
class HeaderInfo {
 public:
  explicit HeaderInfo(std::span<const std::string> lines);

  bool Valid() const noexcept { return m_valid; }
  const std::string& ErrorMessage() const noexcept { return m_errorMessage; }  // the reason when not valid
  int ResponseCode() const noexcept { return m_responseCode; }
  int ContentLength() const noexcept { return m_contentLength; }

 private:
  bool m_valid = false;
  std::string m_errorMessage;
  int m_responseCode = 0;
  int m_contentLength = 0;
};

// Gathers a body of a known length from the chunks.
class ContentLengthParser {
 public:
  explicit ContentLengthParser(int contentLength);
  // Takes at most the missing bytes from `data`; returns how many it took.
  std::size_t Consume(std::string_view data);
  bool IsComplete() const noexcept { return m_remaining == 0; }
  std::string Data() const { return m_buffer; }
  std::string TakeData() { return std::move(m_buffer); }

 private:
  std::size_t m_remaining;
  std::string m_buffer;
};

class HttpResponseParser {
 public:
  // Takes one complete response; returns nothing to accept it, or the reason it is refused.
  using ResponseHandler = std::function<std::optional<std::string>(int status, std::string body)>;

  static constexpr std::size_t MaxHeaderBytes = 64 * 1024;
  static constexpr int MaxContentLength = 64 * 1024 * 1024;

  explicit HttpResponseParser(ResponseHandler handler);

  // Pushes the chunk's bytes from `offset` on; every complete response in it goes to the
  // handler in order. False when the stream cannot be parsed or a response was refused: then
  // `ErrorMessage` says why and the parser must be `Reset` before further use.
  bool Push(std::string_view data, std::size_t offset = 0);
  // Back to the start of a response, `ReceivedBytes` 0.
  void Reset();

  // The length of every chunk pushed since the last reset (a chunk that ends one response and
  // starts the next counts again in full for the next).
  std::int64_t ReceivedBytes() const noexcept { return m_receivedBytes; }
  const std::string& ErrorMessage() const noexcept { return m_errorMessage; }

 private:
  bool Fail(std::string message);
  bool StartBody();

  ResponseHandler m_handler;
  std::int64_t m_receivedBytes = 0;
  std::string m_errorMessage;
  bool m_parseContent = false;
  std::size_t m_headerBytes = 0;
  HeaderParser m_headerParser;
  std::optional<HeaderInfo> m_headerInfo;
  std::optional<ContentLengthParser> m_contentLengthParser;
};

}  // namespace VORN::BrackMoor::NetworkHelper
