// MIDIParserFuzz.cpp — arbitrary link bytes into the frame engine's MIDI parser, with its log on;
// the same bytes taken a read at a time must give what byte-by-byte parsing gives.
#include "support/FuzzSetup.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/MIDIParser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Each completed message as its record's first three bytes, or the sysex bytes after 0xF0.
void Record(std::vector<uint8_t>* out, const msgkit::engine::MIDIMessage& message,
            const msgkit::engine::MIDISysEx& sysex) {
  out->push_back(message.status);
  if (message.status == 0xF0) {
    out->insert(out->end(), sysex.Data(), sysex.Data() + sysex.Length());
    out->push_back(sysex.Sum());
  } else if (message.status < 0xF6) {
    out->push_back(message.data1);
    out->push_back(message.data2);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  msgkit_fuzz::StartFuzzProcess();
  msgkit::engine::SetDebugTextEcho(false);
  if (!msgkit::engine::DebugStorageExists() && !msgkit::engine::CreateDebugStorage(nullptr, nullptr)) return 0;
  msgkit::engine::MIDIParser parser("fuzz parser");
  msgkit::engine::MIDIMessage message;
  std::vector<uint8_t> byByte;
  for (size_t i = 0; i < size; ++i) {
    if (!parser.ParseByte(data[i], &message)) continue;
    const msgkit::engine::MIDISysEx& sysex = parser.Sysex();
    // A completed sysex runs from F0 to F7 and never outgrows the limit.
    if (message.status == 0xF0 &&
        (sysex.Length() < 2 || sysex.Data()[0] != 0xF0 || sysex.Data()[sysex.Length() - 1] != 0xF7 ||
         sysex.Length() > msgkit::engine::kMaxSysexBytes)) {
      abort();
    }
    Record(&byByte, message, sysex);
  }
  // Reads of a size taken from the first byte, each in a buffer overwritten after it.
  const size_t step = size > 0 ? size_t(data[0] % 64) + 1 : 1;
  msgkit::engine::MIDIParser chunked("fuzz parser");
  std::vector<uint8_t> inReads;
  std::vector<uint8_t> read;
  for (size_t at = 0; at < size; at += step) {
    read.assign(data + at, data + (size - at < step ? size : at + step));
    chunked.ParseBytes(read.data(), uint32_t(read.size()), [&](const msgkit::engine::MIDIMessage& m) {
      Record(&inReads, m, chunked.Sysex());
    });
    read.assign(read.size(), 0x55);
  }
  if (inReads != byByte) abort();
  if (chunked.GetState() != parser.GetState()) abort();
  // What the parser holds afterwards is its own copy, the same as byte by byte.
  const msgkit::engine::MIDISysEx& held = chunked.Sysex();
  if (held.Length() != parser.Sysex().Length() ||
      !std::equal(held.Data(), held.Data() + held.Length(), parser.Sysex().Data())) {
    abort();
  }
  return 0;
}
