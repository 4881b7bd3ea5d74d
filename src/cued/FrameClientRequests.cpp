// FrameClientRequests.cpp — GUI-client Messages from frame requests, and hardware reports.
#include "cued/FrameClientRequests.h"

#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "msgkit/util/Log.h"
#include "support/SysexValueHelpers.h"

#include <cstdio>

namespace msgkit {

namespace {

// Requests that open, select or capture carry their action at this byte. The custom button request
// is the exception: its window text starts here and its action comes after both texts.
constexpr uint32_t kWindowActionPos = 15;
constexpr uint32_t kCaptureWindowType = MakeTypeCode("ovwE");
constexpr int8_t kCaptureWindowAction = 3;
constexpr uint32_t kNumCaptureStates = 10;
constexpr int8_t kCustomButtonRemove = 2;

// Joins two seven-bit bytes, low one first: 5 and 2 give 5 + 128 * 2 = 261. Nothing is
// bounds-checked here, so callers must test `n` against the higher position first.
int32_t Value14(const uint8_t* f, uint32_t low, uint32_t high) { return f[low] + 128 * f[high]; }

// Adds `indexes` as "winmsg" when it holds a field; -1 when adding fails.
int32_t AddIndexes(Message& request, const MessageRef& indexes) {
  // An empty index message is left out and still counts as success, so a request without indexes
  // has no "winmsg" field at all.
  if (indexes->GetNumFields() == 0) return 0;
  return request.AppendMessage("winmsg", indexes);
}

// Reads bytes of the custom-button options one by one, never past the end.
class OptionReader {
 public:
  // Keeps only the pointer, so the bytes must outlive the reader.
  OptionReader(const uint8_t* b, uint32_t m) : b_(b), m_(m) {}
  // `pos_` never passes `m_`, which keeps this unsigned subtraction from wrapping.
  [[nodiscard]] uint32_t Remaining() const { return m_ - pos_; }
  // Past the end this gives 0 and stays put. Zero also means "absent" for a presence byte and "no
  // block" for a version byte, so truncated input reads as missing options.
  [[nodiscard]] uint8_t Byte() { return pos_ < m_ ? b_[pos_++] : 0; }
  // A presence byte and, when non-zero, the text to its NUL.
  [[nodiscard]] bool OptionalText(String& text) {
    // An absent text takes up just its presence byte. A present but empty text still returns true,
    // so its field is added with an empty value.
    if (Byte() == 0) return false;
    uint32_t next = m_;
    text = FrameClientRequests::TextAt(b_, m_, pos_, &next);
    pos_ = next;
    return true;
  }
  [[nodiscard]] uint32_t Position() const { return pos_; }

 private:
  const uint8_t* b_;
  uint32_t m_;
  uint32_t pos_ = 0;
};

// Returns 0 for an absent text as well as for an added one; only a failed append gives a non-zero
// result.
int32_t AddOptionalText(OptionReader& reader, Message& out, const char* field) {
  String text;
  if (!reader.OptionalText(text)) return 0;
  return out.AppendString(field, text);
}

// One click-action block: the version byte and its fields. 1 when reading stops.
int32_t ReadActionBlock(OptionReader& reader, Message& out, const char* pid, const char* act, const char* itype,
                        const char* iid, const char* unknownText) {
  // Version 0 means no action: one byte is consumed, no field is added and the caller reads on.
  // Version 1 is followed by action, type and a two-byte id; version 2 puts one extra byte, stored
  // under `pid`, before those.
  const uint8_t version = reader.Byte();
  if (version == 0) return 0;
  if (version != 1 && version != 2) {
    (void)WriteLogLine(kLogError, unknownText, static_cast<unsigned>(version));
    // The length of an unknown version's block can't be known, so nothing after it could be
    // located; 1 tells the caller to stop while keeping the fields added so far.
    return 1;
  }
  if (version == 2) {
    // Six bytes must follow the version byte. The test comes before the first append, so a block
    // that is too short adds none of its fields.
    if (reader.Remaining() + 1 < 7) return 1;  // counted from the version byte
    if (out.AppendInt8(pid, static_cast<int8_t>(reader.Byte())) != 0) return -1;
  }
  const int8_t action = static_cast<int8_t>(reader.Byte());
  const int8_t type = static_cast<int8_t>(reader.Byte());
  const uint8_t low = reader.Byte();
  const uint8_t high = reader.Byte();
  if (out.AppendInt8(act, action) != 0 || out.AppendInt8(itype, type) != 0 ||
      out.AppendInt16(iid, static_cast<int16_t>(low + 128 * high)) != 0) {
    return -1;
  }
  return 0;
}

}  // namespace

// With "ab" and a NUL at `pos` 15, the text is "ab" and `next` is 18. Without a NUL the text runs
// to `n` and `next` is `n`. A `pos` at or past `n` gives an empty text and `next` = `n`, so calls
// can be chained without checking in between.
String FrameClientRequests::TextAt(const uint8_t* f, uint32_t n, uint32_t pos, uint32_t* next) {
  uint32_t end = pos;
  while (end < n && f[end] != 0) ++end;
  if (next != nullptr) *next = end < n ? end + 1 : n;
  if (pos >= n) return String();
  return String(reinterpret_cast<const char*>(f + pos), end - pos);
}

MessageRef FrameClientRequests::BuildOpenWindow(const uint8_t* f, uint32_t n) {
  // Byte 26, the high half of the row index, is the last one read unconditionally; the flip and
  // mode fields beyond it each have their own length test.
  if (n < 27) return MessageRef();
  const MessageRef request = GetMessageFromPool(kOpenWindowCode);
  const MessageRef indexes = GetMessageFromPool(kWindowIndexesCode);
  if (!request || !indexes) return MessageRef();
  const int32_t type = static_cast<int32_t>(SevenBitBytesToValue64(f + 16, 5));
  bool ok = request->AppendInt32("wintype", type) == 0 &&
            request->AppendInt8("winaction", static_cast<int8_t>(f[kWindowActionPos])) == 0;
  // Each index is preceded by a flag byte, and zero means the index isn't given. This keeps a real
  // index 0 distinct from no index.
  if (ok && f[21] != 0) ok = indexes->AppendInt32("colidx", Value14(f, 22, 23)) == 0;
  if (ok && f[24] != 0) ok = indexes->AppendInt32("rowidx", Value14(f, 25, 26)) == 0;
  // The flip index arrives counted from 1 and is stored from 0: bytes 3 and 0 give 3 - 1 = 2. `n >
  // 29` covers the read of byte 29.
  if (ok && n > 29 && f[27] != 0) ok = indexes->AppendInt32("flipidx", Value14(f, 28, 29) - 1) == 0;
  // The mode has no flag byte; the value 127 itself stands for "not given".
  if (ok && n >= 31 && f[30] != 127) ok = indexes->AppendInt32("emodeidx", f[30]) == 0;
  if (!ok || AddIndexes(*request, indexes) != 0) return MessageRef();
  return request;
}

MessageRef FrameClientRequests::BuildOpenNamedWindow(const uint8_t* f, uint32_t n) {
  if (n < 23) return MessageRef();
  // Two layouts share this command. A 0 or 1 at byte 22 is a flip flag, followed by two index
  // bytes and the name at 25. Any other value is already the first character of the name, which
  // then starts at 22. The length test keeps bytes 23 and 24 readable whenever the flag is
  // accepted.
  const bool hasFlip = n >= 25 && (f[22] == 0 || f[22] == 1);
  const bool flip = hasFlip && f[22] != 0;
  const String name = TextAt(f, n, hasFlip ? 25 : 22);
  const MessageRef request = GetMessageFromPool(kOpenNamedWindowCode);
  const MessageRef indexes = GetMessageFromPool(kWindowIndexesCode);
  if (!request || !indexes) return MessageRef();
  if (request->AppendString("wintype", name) != 0 ||
      request->AppendInt8("winaction", static_cast<int8_t>(f[kWindowActionPos])) != 0) {
    return MessageRef();
  }
  bool ok = true;
  if (f[16] != 0) ok = indexes->AppendInt32("colidx", Value14(f, 17, 18)) == 0;
  if (ok && f[19] != 0) ok = indexes->AppendInt32("rowidx", Value14(f, 20, 21)) == 0;
  if (ok && flip) ok = indexes->AppendInt32("flipidx", Value14(f, 23, 24) - 1) == 0;
  if (!ok || AddIndexes(*request, indexes) != 0) return MessageRef();
  return request;
}

MessageRef FrameClientRequests::BuildSelect(const uint8_t* f, uint32_t n) {
  // The selection text starts at byte 32, so a request of exactly 32 bytes passes and yields an
  // empty text.
  if (n < 32) return MessageRef();
  ControlPointAddress address;
  ReadControlPointAddress(address, f + 16);
  const MessageRef request = GetMessageFromPool(kSelectCode);
  if (!request || request->AppendString("selindices", TextAt(f, n, 32)) != 0 ||
      request->AppendInt8("selaction", static_cast<int8_t>(f[kWindowActionPos])) != 0 ||
      AddAddressListToMessage(SingleAddressSet(address), *request) != 0) {
    return MessageRef();
  }
  return request;
}

MessageRef FrameClientRequests::BuildCaptureWindow(const uint8_t* f, uint32_t n) {
  if (n < 16) return MessageRef();
  uint32_t next = n;
  const String types = TextAt(f, n, 16, &next);
  const MessageRef request = GetMessageFromPool(kOpenWindowCode);
  const MessageRef selection = GetMessageFromPool(kCaptureSelectionCode);
  if (!request || !selection) return MessageRef();
  // One "seltypes" value per comma-separated item.
  uint32_t start = 0;
  while (start <= types.Length()) {
    // Because the loop also runs when `start` equals the length, an empty text gives one empty
    // value and "a," gives "a" and "". On the last item `end` is the length, so `start` moves past
    // it and the loop ends.
    int32_t comma = types.IndexOfChar(',', start);
    const uint32_t end = comma < 0 ? types.Length() : static_cast<uint32_t>(comma);
    if (selection->AppendString("seltypes", String(types, start, end).TrimmedCopy()) != 0) return MessageRef();
    start = end + 1;
  }
  if (selection->AppendInt8("selaction", static_cast<int8_t>(f[kWindowActionPos])) != 0) return MessageRef();
  // The states follow the text's NUL: one byte each (127 = none) but the second, which
  // takes two (0x3FFF = none). Read only when they are all there.
  if (next < n && n - next >= kNumCaptureStates + 1) {
    // Ten states take eleven bytes because the second is two wide, hence the `+ 1` in the test
    // above. Short input leaves out "capstates" entirely, so a client finds either ten values or
    // none.
    uint32_t pos = next;
    for (uint32_t i = 0; i < kNumCaptureStates; ++i) {
      int32_t state;
      if (i == 1) {
        state = Value14(f, pos, pos + 1);
        // Two bytes of 127 give 127 + 128 * 127 = 16383, which is 0x3FFF, the two-byte form of the
        // 127 marker.
        state = state == 0x3FFF ? -1 : state;
        pos += 2;
      } else {
        state = f[pos] == 127 ? -1 : f[pos];
        ++pos;
      }
      if (selection->AppendInt32("capstates", state) != 0) return MessageRef();
    }
  }
  // The action from the request went into the selection; the window itself gets the fixed action
  // `kCaptureWindowAction`.
  if (request->AppendInt32("wintype", static_cast<int32_t>(kCaptureWindowType)) != 0 ||
      request->AppendInt8("winaction", kCaptureWindowAction) != 0 || request->AppendMessage("winmsg", selection) != 0) {
    return MessageRef();
  }
  return request;
}

MessageRef FrameClientRequests::BuildCustomButton(const uint8_t* f, uint32_t n) {
  if (n < 18) return MessageRef();
  uint32_t afterWindow = n;
  const String window = TextAt(f, n, kWindowActionPos, &afterWindow);
  // The text starts at 15, so the key begins at length + 16 and at least one byte must be there. A
  // four-letter window name puts the key at 20 and needs `n` of 21 or more.
  if (window.Length() + 16 >= n) return MessageRef();
  uint32_t afterKey = n;
  const String key = TextAt(f, n, afterWindow, &afterKey);
  if (afterKey >= n) return MessageRef();  // no action byte: nothing to do
  const int8_t action = static_cast<int8_t>(f[afterKey]);
  const MessageRef request = GetMessageFromPool(kCustomButtonCode);
  if (!request || request->AppendString("wintype", window) != 0 || request->AppendString("btnkey", key) != 0 ||
      request->AppendInt8("winaction", action) != 0) {
    return MessageRef();
  }
  // A removal ignores any bytes after the action. For other actions the options may be empty: with
  // the action as last byte the parser gets length 0, adds nothing and succeeds.
  if (action != kCustomButtonRemove &&
      ParseModifyCustomButtonsOptionsFromSysex(f + afterKey + 1, n - afterKey - 1, *request) != 0) {
    return MessageRef();
  }
  return request;
}

bool FrameClientRequests::ReadLayoutRequest(const uint8_t* f, uint32_t n, bool& moreLayout, bool& loadPorts,
                                            String& fileName) {
  if (n < 17) return false;
  // Bit 0 works inverted: clear means more layout, while bit 1 must be set to load ports. The
  // output arguments stay untouched when the request is too short.
  moreLayout = (f[15] & 0x01) == 0;
  loadPorts = (f[15] & 0x02) != 0;
  fileName = TextAt(f, n, 16);
  return true;
}

int32_t FrameClientRequests::ParseColourText(const String& text) {
  int32_t parts[3] = {0, 0, 0};
  uint32_t count = 0;
  const char* c = text.Cstr();
  while (*c != '\0' && count < 3) {
    while (*c == ',' || *c == ' ' || *c == '\t') ++c;
    // Anything but a digit here ends parsing and leaves the remaining parts 0, so "10,x,5" keeps
    // only the 10. It also guarantees progress, since every pass that continues consumes a digit.
    if (*c < '0' || *c > '9') break;
    uint32_t value = 0;
    while (*c >= '0' && *c <= '9') value = (value * 10 + static_cast<uint32_t>(*c++ - '0')) % 256;
    parts[count++] = static_cast<int32_t>(value);
  }
  // "255, 128, 0" gives 255 * 65536 + 128 * 256 = 16744448. A part of 300 counts as 44.
  return parts[0] * 65536 + parts[1] * 256 + parts[2];
}

// The options are positional, so the order of reads here is the format itself. Input may end
// between options: what was read stays in `out` and the result is 0. On -1 `out` may be partly
// filled, and `BuildCustomButton` then drops the whole message.
int32_t FrameClientRequests::ParseModifyCustomButtonsOptionsFromSysex(const uint8_t* b, uint32_t m, Message& out) {
  OptionReader reader(b, m);
  if (reader.Remaining() >= 1) {
    if (AddOptionalText(reader, out, "cub_lab0") != 0) return -1;
    if (reader.Remaining() > 0 && AddOptionalText(reader, out, "cub_lab1") != 0) return -1;
  }
  // Five bytes are the size of a version 1 block: version, action, type and two id bytes.
  if (reader.Remaining() < 5) return 0;
  int32_t step = ReadActionBlock(reader, out, "cub_pid", "cub_act", "cub_itype", "cub_iid",
                                 "ParseModifyCustomButtonsOptionsFromSysex:  Unknown onClickVersion byte %x\n");
  if (step != 0) return step < 0 ? -1 : 0;
  for (const char* field : {"cub_col0", "cub_col1"}) {
    String text;
    if (reader.Remaining() == 0) return 0;
    if (reader.OptionalText(text) && out.AppendInt32(field, ParseColourText(text)) != 0) return -1;
  }
  if (reader.Remaining() == 0) return 0;
  String addressText;
  if (reader.OptionalText(addressText)) {
    IndexedBlockAddressSet addresses;
    // The address text is parsed and written back out, so clients get the set's own text form. A
    // text that doesn't parse fails the whole request instead of being skipped.
    if (addresses.SetFromString(addressText, true) != 0 ||
        out.AppendString("cub_addr", addresses.ToString(true, true)) != 0) {
      return -1;
    }
  }
  if (reader.Remaining() > 0 && AddOptionalText(reader, out, "cub_tstr") != 0) return -1;
  if (reader.Remaining() >= 3) {
    // This presence byte covers three values together: two single bytes and a match text.
    if (reader.Byte() != 0) {
      String match;
      const int8_t when = static_cast<int8_t>(reader.Byte());
      const int8_t comparison = static_cast<int8_t>(reader.Byte());
      uint32_t next = m;
      // The match text has no presence byte of its own, so `OptionalText` can't read it. `TextAt`
      // works on the raw bytes without moving the reader, and the loop below moves it past the
      // NUL; otherwise the next option would start inside this text.
      match = TextAt(b, m, reader.Position(), &next);
      while (reader.Position() < next) (void)reader.Byte();
      if (out.AppendInt8("cub_awhen", when) != 0 || out.AppendInt8("cub_acomp", comparison) != 0 ||
          out.AppendString("cub_mstr", match) != 0) {
        return -1;
      }
    }
    if (reader.Remaining() > 0 && AddOptionalText(reader, out, "cub_key") != 0) return -1;
  }
  if (reader.Remaining() < 5) return 0;
  // The release action has the same block format as the click action, stored under field names
  // ending in 1.
  step = ReadActionBlock(reader, out, "cub_pid1", "cub_act1", "cub_itype1", "cub_iid1",
                         "ParseModifyCustomButtonsOptionsFromSysex:  Unknown onReleaseVersion byte %x\n");
  if (step != 0) return step < 0 ? -1 : 0;
  if (reader.Remaining() > 0 && AddOptionalText(reader, out, "cub_tstr1") != 0) return -1;
  return 0;
}

// ---------------------------------------------------------------------------------------
// Hardware report

namespace {

// The report is laid out by position: bytes 0 to 2 are audio slot codes, 3 to 7 processing slot
// codes, 8 to 12 meter positions, 13 to 16 DSP ids, and from 17 three addresses of five bytes
// each. The offsets depend on the slot counts, so change them together.
constexpr uint32_t kNumAudioSlots = 3;
constexpr uint32_t kNumProcessingSlots = 5;
constexpr uint32_t kMeterBytes = 8;
constexpr uint32_t kNumMeterPositions = 5;
constexpr uint32_t kDspIdBytes = 13;
constexpr uint32_t kAddressBytes = 17;
constexpr uint8_t kNoDspId = 127;
constexpr int32_t kSystemDspCard = 14;

struct AudioCard {
  int32_t type;
  uint32_t rows;
  bool hasIp;
};

// Codes 4 and 5 give another card type in the third slot: code 4 is type 10 in slots 0 and 1 but
// 37 in slot 2. An unknown code gives type 0 without rows; the card is still reported, so later
// cards keep their place.
AudioCard AudioCardOf(uint8_t code, uint32_t slot) {
  switch (code) {
    case 1: return {12, 1, false};
    case 2: return {13, 1, false};
    case 3: return {4, 2, true};
    case 4: return {slot < 2 ? 10 : 37, 2, false};
    case 5: return {slot < 2 ? 11 : 35, 2, false};
    case 12: return {30, 1, false};
    default: return {0, 0, false};
  }
}

// Code 7 depends on the frame: 16 in frame 0, 17 in the others. Unknown codes give 0.
int32_t ProcessingCardOf(uint8_t code, uint8_t frame) {
  switch (code) {
    case 6: return 9;
    case 7: return frame == 0 ? 16 : 17;
    case 8:
    case 9: return 23;
    case 10: return 15;
    case 11: return 19;
    default: return 0;
  }
}

String AddressText(const uint8_t* septets) {
  const auto value = static_cast<uint32_t>(SevenBitBytesToValue64(septets, 5));
  // The longest result has 15 characters plus the NUL, which fits in 20.
  char text[20];
  std::snprintf(text, sizeof(text), "%u.%u.%u.%u", value >> 24, (value >> 16) & 0xFF, (value >> 8) & 0xFF,
                value & 0xFF);
  return String(text);
}

}  // namespace

// Short reports are accepted: each section is bounded by `length`, and whatever is missing is left
// out.
MessageRef FrameClientRequests::BuildHardwareReport(uint8_t frame, const uint8_t* d, uint32_t length) {
  const MessageRef report = GetMessageFromPool(kHardwareReportCode);
  if (!report || report->AppendInt8("frame", static_cast<int8_t>(frame)) != 0) return MessageRef();
  // Meter positions in increasing order, one per row.
  uint32_t meters[kNumMeterPositions];
  uint32_t numMeters = 0;
  for (uint32_t p = 0; p < kNumMeterPositions && kMeterBytes + p < length; ++p) {
    const uint8_t use = d[kMeterBytes + p];
    if (use == 2 || use == 6) meters[numMeters++] = p;
  }
  uint32_t nextMeter = 0;
  // Nine is the maximum: three audio cards, the system card and five processing cards. Raising a
  // slot count needs a larger array.
  MessageRef cards[9];
  uint32_t numCards = 0;
  for (uint32_t slot = 0; slot < kNumAudioSlots && slot < length; ++slot) {
    const AudioCard card = AudioCardOf(d[slot], slot);
    MessageRef msg = GetMessageFromPool(static_cast<uint32_t>(card.type));
    if (!msg || msg->AppendInt32("cardType", card.type) != 0) return MessageRef();
    if (card.hasIp) {
      char ip[24];
      // The last number is the frame plus 1, so frame 0 ends in 1.
      std::snprintf(ip, sizeof(ip), "192.168.0.%u", static_cast<unsigned>(frame) + 1);
      if (msg->AppendString("ip", ip) != 0) return MessageRef();
    }
    for (uint32_t r = 0; r < card.rows; ++r) {
      // Position p gives p - 1; none left gives 0 (as position 1 does).
      const int32_t meter = nextMeter < numMeters ? static_cast<int32_t>(meters[nextMeter++]) - 1 : 0;
      const MessageRef row = GetMessageFromPool();
      if (!row || row->AppendInt32("meteron", meter) != 0 || msg->AppendMessage("row", row) != 0) return MessageRef();
    }
    cards[numCards++] = msg;
  }
  {
    // The system card is added whatever the length, and its "dspid" is the frame number.
    MessageRef msg = GetMessageFromPool(static_cast<uint32_t>(kSystemDspCard));
    if (!msg || msg->AppendInt32("cardType", kSystemDspCard) != 0 ||
        msg->AppendInt8("dspid", static_cast<int8_t>(frame)) != 0) {
      return MessageRef();
    }
    cards[numCards++] = msg;
  }
  int32_t processingTypes[kNumProcessingSlots] = {0, 0, 0, 0, 0};
  // The processing cards start after the audio cards and the system card, at index 4 when all
  // audio slots are there. The loops below add this offset to get from slot to card.
  const uint32_t firstProcessing = numCards;
  for (uint32_t slot = 0; slot < kNumProcessingSlots && kNumAudioSlots + slot < length; ++slot) {
    processingTypes[slot] = ProcessingCardOf(d[kNumAudioSlots + slot], frame);
    MessageRef msg = GetMessageFromPool(static_cast<uint32_t>(processingTypes[slot]));
    if (!msg || msg->AppendInt32("cardType", processingTypes[slot]) != 0) return MessageRef();
    cards[numCards++] = msg;
  }
  const uint32_t numProcessing = numCards - firstProcessing;
  for (uint32_t i = 0; i < 4 && i < numProcessing && kDspIdBytes + i < length; ++i) {
    const uint8_t id = d[kDspIdBytes + i];
    // Just types 15 and 19 carry an id from the report, and 127 means none. It is stored as an
    // int32, unlike the system card's int8 field of the same name, so readers must ask for the
    // matching type.
    if (id == kNoDspId || (processingTypes[i] != 15 && processingTypes[i] != 19)) continue;
    if (cards[firstProcessing + i]->AppendInt32("dspid", id) != 0) return MessageRef();
  }
  static const char* const kAddressFields[] = {"ip", "gateway", "netmask"};
  for (uint32_t a = 0; a < 3; ++a) {
    const uint32_t at = kAddressBytes + 5 * a;
    // An address is used only when all five of its bytes are present; a cut-off one also ends the
    // search, as later ones lie further on.
    if (at + 5 > length) break;
    const String text = AddressText(d + at);
    // The report holds one set of addresses, so each matching card among the first four processing
    // slots gets the same texts. The fifth slot gets neither an id nor addresses.
    for (uint32_t i = 0; i < 4 && i < numProcessing; ++i) {
      const int32_t type = processingTypes[i];
      if (type != 16 && type != 17 && type != 31 && type != 32 && type != 33) continue;
      if (cards[firstProcessing + i]->AppendString(kAddressFields[a], text) != 0) return MessageRef();
    }
  }
  // Cards are added last, once their ids and addresses are set, in the order audio, system,
  // processing.
  for (uint32_t i = 0; i < numCards; ++i) {
    if (report->AppendMessage("card", cards[i]) != 0) return MessageRef();
  }
  return report;
}

}  // namespace msgkit
