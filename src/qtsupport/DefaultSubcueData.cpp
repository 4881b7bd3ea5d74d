// DefaultSubcueData.cpp — default subcue data by built-in subcue type.
#include "qtsupport/DefaultSubcueData.h"

#include "controlpoints/IndexRangeSet.h"
#include "db/ReelixDeckData.h"

namespace msgkit {

int32_t GetDefaultSubcueData(uint32_t subcueType, MessageRef& out) {
  if (subcueType > kSubcueTypeReelixDeck) return -1;
  if (subcueType != kSubcueTypeReelixDeck) {
    out = ObtainMessageFromPool(subcueType);
    return 0;
  }
  out = ObtainMessageFromPool(0);
  if (!out) return -1;
  // Default deck data leaves its unit and deck sets empty, and empty sets are not saved;
  // a new deck subcue must address unit 0, deck 0 explicitly.
  ReelixDeckData deck;
  deck.SetUnits(IndexRangeSet(int16_t(0)));
  deck.SetDecks(IndexRangeSet(int16_t(0)));
  if (deck.SaveToMessage(*out) != 0) return -1;
  out->what = kSubcueTypeReelixDeck;  // the save wrote the deck data's own code
  return 0;
}

}  // namespace msgkit
