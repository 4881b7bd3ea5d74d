// WebRequestReader.h — reads one HTTP/1.0 request (line, headers, bounded body) from bytes as they arrive.
#pragma once

#include <cstddef>
#include <cstdint>

namespace msgkit {

constexpr uint32_t kWebMaxLineChars = 1023;
constexpr uint32_t kWebMaxMethodChars = 63;
constexpr uint32_t kWebMaxTargetChars = 127;
constexpr uint32_t kWebMaxHeaderLines = 100;
constexpr uint32_t kWebMaxBodyBytes = 8192;

/// What a browser asked for. The method and the target are cut to 63 and 127 characters;
/// `targetTooLong` tells that the target was cut, so it is never served.
struct WebRequest {
  char method[kWebMaxMethodChars + 1] = {};
  char target[kWebMaxTargetChars + 1] = {};
  bool targetTooLong = false;
  bool hasContentLength = false;
  uint32_t contentLength = 0;
  uint8_t body[kWebMaxBodyBytes + 1] = {};  // NUL after the last byte
  uint32_t bodyLength = 0;
};

/// Turns the bytes of one connection into a `WebRequest`: the request line (carriage
/// returns dropped, at most 1023 characters, two blanks), the header lines up to the
/// first empty one (each at most 1023 characters, at most 100; only Content-Length is
/// read) and, when Content-Length is given, a body of at most 8 KiB. Anything else is
/// unreadable, so a hostile peer can neither grow memory nor keep a half-read request
/// alive past the caller's deadline.
class WebRequestReader {
 public:
  enum class State : uint8_t {
    kNeedMore = 0,
    kComplete = 1,
    kUnreadable = 2,    // closed without an answer
    kBodyTooLarge = 3,  // Content-Length above 8 KiB: refused
  };

  /// Takes up to `count` bytes; stops at the end of the request. `*consumed` (optional)
  /// gets the number of bytes used. Once not `kNeedMore` the state stays.
  State Feed(const uint8_t* bytes, size_t count, size_t* consumed = nullptr);
  /// The state after the last `Feed`.
  [[nodiscard]] State GetState() const { return state_; }
  [[nodiscard]] const WebRequest& Request() const { return request_; }

 private:
  enum class Stage : uint8_t { kRequestLine, kHeaders, kBody, kDone };

  State EndLine();
  State ParseRequestLine();
  State ParseHeaderLine();

  WebRequest request_;
  Stage stage_ = Stage::kRequestLine;
  State state_ = State::kNeedMore;
  char line_[kWebMaxLineChars + 1] = {};
  uint32_t lineLength_ = 0;
  uint32_t headerLines_ = 0;
};

}  // namespace msgkit
