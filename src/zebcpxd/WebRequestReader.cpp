// WebRequestReader.cpp — reads one HTTP/1.0 request (line, headers, bounded body) from bytes as they arrive.
#include "zebcpxd/WebRequestReader.h"

#include <strings.h>

#include <cstring>

namespace msgkit {

namespace {

constexpr const char kContentLengthName[] = "content-length:";

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// A decimal Content-Length with optional blanks around it; -1 for anything else or a
// value past 32 bits (refused, never truncated to a small one).
int64_t ParseContentLength(const char* text) {
  while (IsBlankOrTab(*text)) ++text;
  if (*text < '0' || *text > '9') return -1;
  int64_t value = 0;
  while (*text >= '0' && *text <= '9') {
    value = value * 10 + (*text - '0');
    if (value > UINT32_MAX) return -1;
    ++text;
  }
  while (IsBlankOrTab(*text)) ++text;
  return *text == '\0' ? value : -1;
}

}  // namespace

WebRequestReader::State WebRequestReader::Feed(const uint8_t* bytes, size_t count, size_t* consumed) {
  size_t used = 0;
  while (state_ == State::kNeedMore && used < count) {
    if (stage_ == Stage::kBody) {
      const size_t want = request_.contentLength - request_.bodyLength;
      const size_t take = (count - used) < want ? (count - used) : want;
      memcpy(request_.body + request_.bodyLength, bytes + used, take);
      request_.bodyLength += uint32_t(take);
      used += take;
      if (request_.bodyLength == request_.contentLength) {
        stage_ = Stage::kDone;
        state_ = State::kComplete;
      }
      continue;
    }
    const char c = char(bytes[used++]);
    if (c == '\r') continue;
    if (c == '\n') {
      state_ = EndLine();
      continue;
    }
    if (c == '\0' || lineLength_ >= kWebMaxLineChars) {
      state_ = State::kUnreadable;  // no browser sends these; they would cut the text short
      continue;
    }
    line_[lineLength_++] = c;
  }
  if (consumed != nullptr) *consumed = used;
  return state_;
}

WebRequestReader::State WebRequestReader::EndLine() {
  line_[lineLength_] = '\0';
  const State next = stage_ == Stage::kRequestLine ? ParseRequestLine() : ParseHeaderLine();
  lineLength_ = 0;
  return next;
}

WebRequestReader::State WebRequestReader::ParseRequestLine() {
  const char* firstBlank = strchr(line_, ' ');
  const char* secondBlank = firstBlank != nullptr ? strchr(firstBlank + 1, ' ') : nullptr;
  if (secondBlank == nullptr) return State::kUnreadable;
  size_t methodLength = size_t(firstBlank - line_);
  if (methodLength > kWebMaxMethodChars) methodLength = kWebMaxMethodChars;
  memcpy(request_.method, line_, methodLength);
  request_.method[methodLength] = '\0';
  size_t targetLength = size_t(secondBlank - firstBlank - 1);
  if (targetLength > kWebMaxTargetChars) {
    targetLength = kWebMaxTargetChars;
    request_.targetTooLong = true;
  }
  memcpy(request_.target, firstBlank + 1, targetLength);
  request_.target[targetLength] = '\0';
  stage_ = Stage::kHeaders;
  return State::kNeedMore;
}

WebRequestReader::State WebRequestReader::ParseHeaderLine() {
  if (lineLength_ == 0) {
    if (!request_.hasContentLength || request_.contentLength == 0) {
      stage_ = Stage::kDone;
      return State::kComplete;
    }
    if (request_.contentLength > kWebMaxBodyBytes) return State::kBodyTooLarge;
    stage_ = Stage::kBody;
    return State::kNeedMore;
  }
  if (++headerLines_ > kWebMaxHeaderLines) return State::kUnreadable;
  if (strncasecmp(line_, kContentLengthName, sizeof(kContentLengthName) - 1) != 0) return State::kNeedMore;
  const int64_t length = ParseContentLength(line_ + sizeof(kContentLengthName) - 1);
  // Two different lengths would let two readers disagree on where the body ends.
  if (length < 0 || (request_.hasContentLength && request_.contentLength != uint32_t(length))) {
    return State::kUnreadable;
  }
  request_.hasContentLength = true;
  request_.contentLength = uint32_t(length);
  return State::kNeedMore;
}

}  // namespace msgkit
