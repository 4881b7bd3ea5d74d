// WebRequestReaderFuzz.cpp — a browser's bytes through the web server's request reader and the page texts made from them.
#include "support/FuzzSetup.h"
#include "zebcpxd/WebPageText.h"
#include "zebcpxd/WebRequestReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

// Feeds the input after its first byte to a fresh request reader, in pieces of at most 64 bytes,
// until the reader leaves its need-more state or the input ends. Only a completed request goes
// further: its bounds are checked, then its target drives the page texts and its body the form and
// sysex parsing. A broken bound calls abort, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  msgkit_fuzz::StartFuzzProcess();
  if (size == 0) return 0;
  // The first byte sets the read size, so requests split anywhere are tried.
  const size_t chunk = size_t(data[0] % 64) + 1;
  auto reader = std::make_unique<msgkit::WebRequestReader>();
  // With data[0] = 66 the chunk is 3, so a 9-byte input is fed as 3, 3 and 2 bytes.
  for (size_t at = 1; at < size && reader->GetState() == msgkit::WebRequestReader::State::kNeedMore; at += chunk) {
    (void)reader->Feed(data + at, size - at < chunk ? size - at : chunk);
  }
  if (reader->GetState() != msgkit::WebRequestReader::State::kComplete) return 0;
  const msgkit::WebRequest& request = reader->Request();
  if (strlen(request.target) > msgkit::kWebMaxTargetChars || strlen(request.method) > msgkit::kWebMaxMethodChars ||
      request.bodyLength > msgkit::kWebMaxBodyBytes || request.body[request.bodyLength] != 0 ||
      (request.hasContentLength && request.bodyLength != request.contentLength)) {
    abort();
  }
  (void)msgkit::MimeTypeForTarget(request.target);
  (void)msgkit::FormatFrameList(msgkit::ParseWantedFrames(request.target));
  const msgkit::String page = msgkit::NotFoundPage(request.target);
  if (page.Length() > 0 && strstr(page.Cstr() + 60, "<script") != nullptr) abort();  // escaped, never markup
  const char* body = reinterpret_cast<const char*>(request.body);
  char value[msgkit::kWebMaxBodyBytes + 1];
  if (msgkit::FindFormField(body, "sysex", value, sizeof(value)) == 0) {
    uint8_t bytes[msgkit::kMaxPageSysexBytes];
    if (msgkit::ParseSysexText(value, bytes, sizeof(bytes)) > sizeof(bytes)) abort();
  }
  return 0;
}
