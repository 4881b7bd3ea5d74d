// ZebIOCardInternal.h — the rows the analog and digital I/O cards share.
#pragma once

#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebEightChannelView.h"
#include "windows/frame/ZebSlot.h"

#include <QCoreApplication>

namespace msgkit {

/// The 0-based index of the card's slot, -1 without slot.
inline int32_t IOCardSlotIndex(const ZebCard& card) { return card.GetSlot() != nullptr ? card.GetSlot()->GetIndex() : -1; }

/// Inputs at card channel 8 x slot index, metered on panel slot index + 1.
inline void AddIOInputRow(ZebChannelCard& card) {
  const int32_t slot = IOCardSlotIndex(card);
  auto* row = new ZebEightChannelView(&card, &card, 0, false, QCoreApplication::translate("ZebCard", "Inputs"), 7,
                                      nullptr, slot < 0 ? 0 : slot + 1, 0, 0);
  card.AddRow(row, slot < 0 ? 0 : 8 * slot);
}

/// Outputs as row `rowNumber` whose cell 0 is card channel 8, or 0 in slot index 1 and
/// without slot; the analog card meters them on panel slot index + 1, the digital ones not.
inline void AddIOOutputRow(ZebChannelCard& card, int32_t rowNumber, bool metered) {
  const int32_t slot = IOCardSlotIndex(card);
  const bool first = slot < 0 || slot == 1;
  const int32_t meter = metered && slot >= 0 ? slot + 1 : 0;
  auto* row = new ZebEightChannelView(&card, &card, rowNumber, true, QCoreApplication::translate("ZebCard", "Outputs"),
                                      7, nullptr, meter, 1, 0);
  card.AddRow(row, (first ? 0 : 8) - 8 * rowNumber);
}

}  // namespace msgkit
