// TKTextDisplayControl.cpp — a console text display: a control point's value as text, sent in blocks of eight characters.
#include "tkd/TKTextDisplayControl.h"

#include "controlpoints/AddressProtocolTranslator.h"

#include <cstdio>

namespace msgkit {

namespace {
// Turns a control point's value into padded text and sends it to the module in blocks. FlushUpdate
// formats and aligns the whole text once, then SendTextBlock cuts out each block that the mask
// asks for and fills missing columns with spaces.
constexpr uint8_t kDisplayCommandText = 10;
// Two header bytes plus two bytes per character: 18 for a full block of eight.
constexpr uint32_t kMaxBlockBytes = 2 + 2 * TKTextDisplayControl::kBlockChars;
}  // namespace

TKTextDisplayControl::TKTextDisplayControl(TKModuleLogic* owner, uint16_t controlId,
                                           IControlPointValueUpdateGateway* gateway, uint32_t length,
                                           int32_t alignment)
    : TKSingleControl(owner, controlId, gateway), length_(length), alignment_(alignment) {}

String TKTextDisplayControl::FormatValueText() const {
  return FormatSubscribedValueText(*this, "true", "false", String::kUnlimited);
}

void TKTextDisplayControl::FlushUpdate(uint8_t mask) {
  const bool all = (mask & kMainBit) != 0;
  String text;
  // An inactive control keeps the text empty, so the blocks sent are all spaces and wipe the old
  // value.
  if (IsActive()) {
    text = FormatValueText();
    // This test keeps the unsigned subtractions below from wrapping round. Longer text gets no
    // padding and loses its tail.
    if (text.Length() < length_) {
      uint32_t pad = 0;
      // Centres the text: 5 characters in 12 columns get 3 leading spaces. Alignment 2 would give
      // 7, pushing the text to the right edge.
      if (alignment_ == 1) pad = (length_ - text.Length()) / 2;
      if (alignment_ == 2) pad = length_ - text.Length();
      if (pad > 0) text = String().PaddedCopy(pad) + text;
    }
  }
  for (uint32_t block = 0; block < GetNumBlocks(); ++block) {
    // Bits 0 to 6 each select one block; block 7 and later are sent only with the main bit.
    if (all || (block < 7 && (mask & (1u << block)) != 0)) (void)SendTextBlock(block, text);  // refused only while not live
  }
}

int32_t TKTextDisplayControl::SendTextBlock(uint32_t block, const String& text) {
  if (block >= GetNumBlocks()) return -1;
  uint32_t n = kBlockChars;
  // A display of 20 characters ends in a block of 20 % 8 = 4, so no column past its length is
  // written.
  if (block == GetNumBlocks() - 1 && length_ % kBlockChars != 0) n = length_ % kBlockChars;
  uint8_t data[kMaxBlockBytes];
  data[0] = 0;
  // The block's first column, so block 2 starts at 16.
  data[1] = static_cast<uint8_t>(block * kBlockChars);
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t column = block * kBlockChars + k;
    data[2 + 2 * k] = column < text.Length() ? static_cast<uint8_t>(text.Cstr()[column]) : ' ';
    data[3 + 2 * k] = 0;
  }
  // The length covers only the bytes filled in: a block of 4 characters sends 10.
  return SendModuleCommand(kDisplayCommandText, static_cast<uint8_t>(block), data, static_cast<uint8_t>(2 + 2 * n));
}

}  // namespace msgkit
