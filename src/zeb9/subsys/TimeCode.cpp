// TimeCode.cpp — MIDI time code: the 8-byte time code record and the quarter-frame and full-frame assembler.
#include "zeb9/subsys/TimeCode.h"

#include "zeb9/subsys/MIDISysEx.h"

namespace msgkit::engine {

namespace {

// Rate bits of nibble 7 and of a full frame's hour byte: 24, 25, 30 drop-frame, 30.
uint8_t RateFromCode(uint32_t code) {
  switch (code & 3) {
    case 0: return 24;
    case 1: return 25;
    default: return 30;
  }
}

// F0 7F 7F 01 01 hr mn sc fr F7: the hour byte carries the rate code in bits 5-6.
constexpr uint32_t kFullFrameMinBytes = 10;

}  // namespace

uint32_t TimeCode::ToSamples() const {
  const uint32_t quarters = uint32_t(quarter) + uint32_t(hours) * 432000u + uint32_t(minutes) * 7200u +
                            uint32_t(seconds) * 120u + uint32_t(frames) * 4u;
  return quarters * 400u;
}

void TimeCode::IncrementFrame() {
  if (++frames < 30) return;
  frames = 0;
  if (++seconds < 60) return;
  seconds = 0;
  if (++minutes < 60) return;
  minutes = 0;
  if (++hours >= 24) hours = 0;
}

void TimeCode::AdvanceQuarterFrame() {
  if (quarter < 7) {
    ++quarter;
    return;
  }
  quarter = 0;
  IncrementFrame();
  IncrementFrame();
}

void TimeCode::MakeQuarterFrame(uint8_t out[2]) const {
  uint8_t nibble = 0;
  switch (quarter) {
    case 0: nibble = frames & 0xF; break;
    case 1: nibble = uint8_t(frames >> 4); break;
    case 2: nibble = seconds & 0xF; break;
    case 3: nibble = uint8_t(seconds >> 4); break;
    case 4: nibble = minutes & 0xF; break;
    case 5: nibble = uint8_t(minutes >> 4); break;
    case 6: nibble = hours & 0xF; break;
    case 7: nibble = (hours & 0x10) != 0 ? 7 : 6; break;
    default: nibble = 0; break;
  }
  out[0] = 0xF1;
  out[1] = uint8_t(((quarter & 0x0F) << 4) | (nibble & 0x0F));
}

void MTCAssembler::Reset() {
  for (uint8_t& n : nibbles_) n = 0;
  started_ = false;
  current_.Clear();
  lastIndex_ = -1;
  hold_ = 0;
  valid_ = false;
}

bool MTCAssembler::HandleMessage(const uint8_t* message, const MIDISysEx* sysex, TimeCode* out) {
  if (message != nullptr && message[0] == 0xF1) return HandleQuarterFrame(message[1], out);
  if (message != nullptr && message[0] != 0xF0) return false;
  if (sysex == nullptr || sysex->Length() < kFullFrameMinBytes) return false;
  const uint8_t* b = sysex->Data();
  if (b[1] != 0x7F || b[2] != 0x7F || b[3] != 0x01 || b[4] != 0x01) return false;
  return HandleFullFrame(b, out);
}

bool MTCAssembler::HandleQuarterFrame(uint8_t data, TimeCode* out) {
  const int32_t index = (data >> 4) & 7;
  nibbles_[index] = data & 0x0F;
  if (index == 0 && !started_) {
    started_ = true;
    valid_ = false;
  } else if (index == 7 && started_) {
    valid_ = true;
  }
  if (lastIndex_ != -1) {
    if ((lastIndex_ == 7 && index == 0) || index == lastIndex_ + 1) {
      current_.forward = 1;
      current_.moving = 1;
    } else if ((lastIndex_ == 0 && index == 7) || lastIndex_ == index + 1) {
      current_.forward = 0;
      current_.moving = 1;
    } else {
      valid_ = false;
      started_ = index == 0;
      current_.rate = kNoFrameRate;
      current_.forward = 0;
      current_.moving = 0;
    }
  }
  current_.quarter = uint8_t(index);
  current_.frames = uint8_t((nibbles_[0] + 16 * nibbles_[1]) % 32);
  current_.seconds = uint8_t((nibbles_[2] + 16 * nibbles_[3]) % 64);
  current_.minutes = uint8_t((nibbles_[4] + 16 * nibbles_[5]) % 64);
  current_.hours = uint8_t((nibbles_[6] + 16 * nibbles_[7]) % 32);
  // Bit 3 of the last nibble is not part of the rate code; such a nibble keeps the rate.
  if ((nibbles_[7] & 0x8) == 0) current_.rate = RateFromCode(nibbles_[7] >> 1);
  lastIndex_ = index;
  if (valid_) {
    *out = current_;
    hold_ = kTimeCodeHoldTicks;
  } else {
    out->Clear();
    hold_ = 0;
  }
  return current_.moving != 0 && valid_ &&
         ((current_.forward != 0 && index == 7) || (current_.forward == 0 && index == 0));
}

bool MTCAssembler::HandleFullFrame(const uint8_t* b, TimeCode* out) {
  const uint32_t rateBits = (b[5] >> 5) & 3;
  current_.rate = RateFromCode(rateBits);
  current_.hours = b[5] & 0x1F;
  current_.minutes = b[6];
  current_.seconds = b[7];
  current_.frames = b[8];
  current_.quarter = 0;
  current_.forward = 0;
  current_.moving = 0;
  valid_ = true;
  *out = current_;
  nibbles_[0] = current_.frames & 0xF;
  nibbles_[1] = uint8_t(current_.frames >> 4);
  nibbles_[2] = current_.seconds & 0xF;
  nibbles_[3] = uint8_t(current_.seconds >> 4);
  nibbles_[4] = current_.minutes & 0xF;
  nibbles_[5] = uint8_t(current_.minutes >> 4);
  nibbles_[6] = current_.hours & 0xF;
  nibbles_[7] = uint8_t(((rateBits & 7) << 1) | ((current_.hours >> 4) & 1));
  lastIndex_ = -1;
  return true;
}

bool MTCAssembler::CheckHold(TimeCode* out) {
  if (!valid_ || hold_ == 0) return false;
  if (hold_-- != 1) return false;
  valid_ = false;
  out->Clear();
  return true;
}

}  // namespace msgkit::engine
